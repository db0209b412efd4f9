// The names below UserData that the add-in writes by their paths as it downloads, found by watching it
// write rather than listed here: a symbolic link under any of them, put there before a start, refuses
// the start, which names it, so the add-in never writes where such a link leads.
#include <filesystem>
#include <set>
#include <string>

#include "platform/posix/Process.h"
#include "platform/win32/FileFaults.h"
#include "tests/common/HangLimit.h"
#include "tests/common/TempFolder.h"
#include "tests/e2e/DownloadRunFixture.h"

namespace {

namespace fs = std::filesystem;
using namespace download_run;

TEST_F(DownloadRun, ALinkUnderANameTheAddInWritesAsItDownloadsRefusesTheStart) {
    // The fixture's host program lies in P/Host/Bin: the add-in's user data in P/Host/UserData, laid out
    // as in qmhost's data folder. A whole-file write's temporary names are its own, not the add-in's.
    const fs::path install = root / "P/Host";
    std::set<std::string> written;
    Win32::SetFileOperationObserver([&](Win32::FileOperation operation, const std::string& path) {
        const fs::path below = fs::path(path).lexically_relative(install);
        if (operation != Win32::FileOperation::FlushFolder && !below.empty() && *below.begin() == "UserData" &&
            path.find(".~wr") == std::string::npos)
            written.insert(below.generic_string());
    });
    StartInstrument();
    UserPicks({0, 2});
    const bool downloaded = driver->ImportToDatabase();
    Win32::SetFileOperationObserver(nullptr);
    ASSERT_TRUE(downloaded);
    ASSERT_FALSE(written.empty());

    ks6test::TempFolder folder("qmhost-layout-links-");
    const fs::path home = folder.Path() / "home";
    const auto start = [&] {
        return Posix::RunProcess(std::string(KS6_BINARY_DIR) + "/qmhost", {"--home", home.string(), "--unattended"}, "",
                                 ks6test::kHangLimit);
    };
    ASSERT_EQ(start().exitCode, 0);
    for (const std::string& name : written) {
        SCOPED_TRACE(name);
        const fs::path link = home / name;
        fs::create_directories(link.parent_path());
        fs::remove(link);
        fs::create_symlink(folder.Path() / "outside", link);
        const Posix::ProcessResult run = start();
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.errors, "qmhost: cannot use the file " + link.string() +
                                  ": The name stands for a symbolic link, not for the file itself. Below the data "
                                  "folder qmhost follows no symbolic link. Put the file itself there, or name another "
                                  "data folder with --home.\n");
        EXPECT_FALSE(fs::exists(folder.Path() / "outside"));
        fs::remove(link);
    }
}

}  // namespace
