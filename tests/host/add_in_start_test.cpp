// The run's start as main runs it, in this process: qmhost's start in the data folder, then the
// add-in's own ("AAddIn.Init") in the library as built.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "host/AddInSession.h"
#include "host/AddInStart.h"
#include "host/HomeFolder.h"
#include "platform/posix/FolderTurn.h"
#include "platform/posix/LogFile.h"
#include "platform/rtl/SysUtils.h"
#include "tests/common/TempFolder.h"
#include "tests/common/UiLanguageGuard.h"

namespace {

namespace fs = std::filesystem;

const std::string kTexts = "AddIn_KESTA_6XX_VELTRONA_German.ids";

// A copy of the add-in with the files that ship beside it; the library's path.
fs::path CopyOfTheAddIn(const fs::path& folder) {
    fs::create_directories(folder);
    fs::copy_file(std::string(KS6_BINARY_DIR) + "/ks6addin.so", folder / "ks6addin.so");
    for (const char* sub : {"Data", "Docs", "IDS"})
        fs::copy(std::string(KS6_BINARY_DIR) + "/" + sub, folder / sub, fs::copy_options::recursive);
    return folder / "ks6addin.so";
}

// The data folder moved away, replaced by another or removed after the start's last look, before the
// add-in starts: the add-in misses its texts file, which its box names, where it is on this machine
// too, and the run ends failed with a line of qmhost's own that says why, in the user's language. An
// add-in that lacks the file among its own, its data folder in place, gets its box alone. Before, such
// a run ended with the box alone, which named a file that the start had put in place. Under the old
// name the add-in makes its settings and its cache folder alone.
TEST(AddInStart, ADataFolderGoneAsTheAddInStartsIsTold) {
    enum class EGone { Moved, Replaced, Removed, Stays };
    const struct {
        const char* label;
        EGone gone;
        TUiLanguage language;
        const char* said;  // H stands for the data folder
    } cases[] = {
        {"moved away", EGone::Moved, TUiLanguage::English,
         "qmhost: the data folder H was moved away, replaced or removed while qmhost started, so the add-in did not "
         "find its files; start qmhost again.\n"},
        {"replaced", EGone::Replaced, TUiLanguage::German,
         "qmhost: der Datenordner H wurde verschoben, ersetzt oder entfernt, während qmhost startete; das AddIn hat "
         "seine Dateien deshalb nicht gefunden. Starten Sie qmhost erneut.\n"},
        {"removed", EGone::Removed, TUiLanguage::English,
         "qmhost: the data folder H was moved away, replaced or removed while qmhost started, so the add-in did not "
         "find its files; start qmhost again.\n"},
        {"in place, the add-in without the file", EGone::Stays, TUiLanguage::English, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const UiLanguageGuard language(c.language);
        ks6test::TempFolder folder("qmhost-add-in-start-");
        const fs::path home = folder.Path() / "home", away = folder.Path() / "away";
        const fs::path library = CopyOfTheAddIn(folder.Path() / "build");
        if (c.gone == EGone::Stays) fs::remove(folder.Path() / "build/Data" / kTexts);

        std::ostringstream errors, developer;
        Posix::CLogFile log;
        QMHost::CStarted started;  // outlives the session, as in main
        QMHost::CAddInSession session;
        QMHost::CPlatformSetup setup;
        setup.driveC = home.string();
        setup.processImage = QMHost::HostProgramPath(setup.driveC);
        setup.unattended = true;
        ASSERT_TRUE(session.Load(library.string(), errors, developer)) << errors.str();
        session.SetUp(setup);
        ASSERT_TRUE(session.Handshake(developer, errors)) << errors.str();
        QMHost::Testing::SetInitWatcher([&] {
            if (c.gone == EGone::Stays) return;
            if (c.gone == EGone::Removed) {
                fs::remove_all(home);
                return;
            }
            fs::rename(home, away);
            if (c.gone == EGone::Replaced) fs::create_directory(home);
        });
        const int status = QMHost::StartAddIn(session, {home.string(), {}, library.string(), {}},
                                              {errors, developer, log, nullptr}, started);
        QMHost::Testing::SetInitWatcher(nullptr);

        EXPECT_EQ(status, 1);
        std::string said = c.said;
        if (const std::size_t at = said.find(" H "); at != std::string::npos) said.replace(at + 1, 1, home.string());
        EXPECT_EQ(errors.str(), said);
        // The box names the file by its drive path and where that is on this machine.
        const std::string place = " (" + (home / "AddIns/Data" / kTexts).string() + ")";
        bool named = false;
        for (const auto& box : session.Host().boxes)
            named = named || (box.text.find("C:\\AddIns\\Data\\" + kTexts) != std::string::npos &&
                              box.text.find(place) != std::string::npos);
        EXPECT_TRUE(named) << "no box names " << kTexts << place;
        // By their paths the add-in makes its settings, with its defaults, and its cache folder under the old
        // name (README, "What the system does not do"), and nothing else.
        if (c.gone != EGone::Stays) {
            std::vector<std::string> left;
            for (const auto& entry : fs::recursive_directory_iterator(home))
                left.push_back(entry.path().lexically_relative(home).string());
            std::sort(left.begin(), left.end());
            EXPECT_EQ(left, (std::vector<std::string>{"UserData", "UserData/Ini", "UserData/Ini/ks6addin.ini",
                                                      "UserData/Temp", "UserData/Temp/KESTA_6XX-VELTRONA"}));
        }
        // The folder the start set up is held on for the look, but its turn is let go.
        Posix::CFolderTurn turn;
        if (c.gone == EGone::Stays) {
            EXPECT_EQ(turn.Take(home.string(), std::chrono::milliseconds(0), nullptr),
                      Posix::CFolderTurn::EResult::Taken);
        }
    }
}

// No descriptor left as the add-in's library is opened: told as qmhost's own lack, with the limit and
// how to raise it, not as a file that cannot be opened.
TEST(AddInStart, ALoadWithoutADescriptorLeftIsToldAsSuch) {
    ks6test::TempFolder folder("qmhost-add-in-start-");
    const fs::path library = CopyOfTheAddIn(folder.Path() / "build");
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
    rlimit lowered = saved;
    lowered.rlim_cur = std::min<rlim_t>(saved.rlim_cur, 512);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &lowered), 0);
    std::vector<int> taken;
    for (int fd; (fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;) taken.push_back(fd);
    std::ostringstream errors, log;
    QMHost::CAddInSession session;
    const bool loaded = session.Load(library.string(), errors, log);
    for (const int fd : taken) ::close(fd);
    ::setrlimit(RLIMIT_NOFILE, &saved);
    EXPECT_FALSE(loaded);
    EXPECT_EQ(errors.str(), "qmhost: no file descriptor was left for qmhost as it loaded the add-in " +
                                library.string() + ": this process may have at most " +
                                std::to_string(lowered.rlim_cur) +
                                " files open at once (ulimit -n). qmhost stopped; raise the limit in the shell that "
                                "starts it, e.g. with \"ulimit -n 4096\", and start qmhost again.\n");
}

}  // namespace
