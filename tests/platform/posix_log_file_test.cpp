#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <ostream>
#include <string>
#include <vector>

#include "platform/posix/LogFile.h"
#include "platform/win32/FileApi.h"
#include "platform/win32/FileFaults.h"
#include "platform/win32/FilePaths.h"
#include "platform/win32/LastError.h"
#include "tests/common/Files.h"
#include "tests/common/HangLimit.h"
#include "tests/common/TempFolder.h"

namespace {

namespace fs = std::filesystem;

// A program's log is appended to a line at a time, and made with the usual mode where there is none.
TEST(LogFile, AppendsLinesToAPlainFileOrANewOne) {
    ks6test::TempFolder dir("ks6-log-file-");
    const std::string path = dir / "program.log";
    std::ofstream(path) << "earlier run\n";
    for (int run = 0; run < 2; ++run) {
        Posix::CLogFile log;
        ASSERT_TRUE(log.Open(path));
        std::ostream out(&log);
        out << "line " << run << std::endl;
    }
    EXPECT_EQ(ks6test::FileBytes(path), "earlier run\nline 0\nline 1\n");

    Posix::CLogFile made;
    ASSERT_TRUE(made.Open(dir / "new.log"));
    const mode_t mask = ::umask(0);
    ::umask(mask);
    EXPECT_EQ(fs::status(dir / "new.log").permissions(), fs::perms(0644 & ~mask));
}

// A named pipe, a folder or a symbolic link under the name is never opened (a pipe would hold the
// program before its first line, a link would lead its lines elsewhere, also one to a plain file): the
// open fails at once with what is there.
TEST(LogFile, OpensNothingButAPlainFile) {
    ks6test::TempFolder dir("ks6-log-file-");
    ASSERT_TRUE(ks6test::MakePipe(dir / "pipe"));
    fs::create_directory(dir / "folder");
    fs::create_symlink(dir / "gone", dir / "nowhere");
    std::ofstream(dir / "elsewhere.log") << "another log\n";
    fs::create_symlink("elsewhere.log", dir / "link");
    for (const std::string name : {"pipe", "folder", "nowhere", "link"}) {
        SCOPED_TRACE(name);
        Posix::CLogFile log;
        auto open = std::async(std::launch::async, [&] { return log.Open(dir / name); });
        if (open.wait_for(ks6test::kHangLimit) != std::future_status::ready) {
            ADD_FAILURE() << "the open waits on the pipe";
            std::ifstream(dir / "pipe").get();  // a reader sets it free
        }
        EXPECT_FALSE(open.get());
        EXPECT_FALSE(log.IsOpen());
        EXPECT_EQ(log.Error(), Win32::PlainOrAbsent(Win32::WindowsPath(dir / name).c_str(), false));
        EXPECT_NE(log.Error(), DWORD(ERROR_SUCCESS));
    }
    EXPECT_TRUE(fs::is_fifo(dir / "pipe"));
    EXPECT_FALSE(fs::exists(dir / "gone"));
    EXPECT_EQ(ks6test::FileBytes(dir / "elsewhere.log"), "another log\n");
}

// A write that fails (a full disk) is told once, with its reason, and closes the log; what was
// written before stays, and the program goes on writing to nothing.
TEST(LogFile, AFailedWriteIsToldOnceAndClosesTheLog) {
    ks6test::TempFolder dir("ks6-log-file-");
    Posix::CLogFile log;
    ASSERT_TRUE(log.Open(dir / "program.log"));
    std::vector<DWORD> told;
    log.OnWriteFailure([&told](DWORD code) { told.push_back(code); });
    std::ostream out(&log);
    out << "kept" << std::endl;
    Win32::FailFileOperation(Win32::FileOperation::Write, 1);
    out << "lost" << std::endl;
    Win32::ResetFileFaults();
    out << "after" << std::endl;
    EXPECT_EQ(told, std::vector<DWORD>{ERROR_DISK_FULL});
    EXPECT_EQ(log.Error(), DWORD(ERROR_DISK_FULL));
    EXPECT_FALSE(log.IsOpen());
    EXPECT_EQ(ks6test::FileBytes(dir / "program.log"), "kept\n");
}

}  // namespace
