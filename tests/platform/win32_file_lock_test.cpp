#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/posix/Process.h"
#include "platform/win32/FileFaults.h"
#include "platform/win32/FileLock.h"
#include "platform/win32/FilePaths.h"
#include "platform/win32/LastError.h"
#include "platform/win32/OpenFolder.h"
#include "tests/common/Files.h"
#include "tests/common/HangLimit.h"
#include "tests/common/TempFolder.h"

namespace {

namespace fs = std::filesystem;

class FileLockTest : public ::testing::Test {
protected:
    ks6test::TempFolder folder_{"ks6-lock-"};
    const std::string native_ = (folder_.Path() / "a.lock").string();
    const UnicodeString path_ = Win32::WindowsPath(native_);
};

// Another process (util-linux flock, on the same system lock) is kept out while this one holds
// the lock, and gets it once it is released.
TEST_F(FileLockTest, AnotherProcessIsKeptOutWhileTheLockIsHeld) {
    Win32::CFileLock lock;
    ASSERT_TRUE(lock.Acquire(path_, 0));
    EXPECT_EQ(Posix::RunProcess("/usr/bin/flock", {"-n", native_, "true"}).exitCode, 1);
    lock.Release();
    EXPECT_EQ(Posix::RunProcess("/usr/bin/flock", {"-n", native_, "true"}).exitCode, 0);
}

// A lock that another process holds is waited for, and is free as soon as that process is killed.
TEST_F(FileLockTest, ALockOfAKilledProcessIsFreeForTheWaiter) {
    std::atomic<bool> ended{false}, waiting{false};
    std::thread other([&] {
        // -o: only flock itself holds the lock, not the sleep it starts. It is killed once the
        // waiter has begun to wait, and holds the lock until then however long that takes.
        Posix::RunProcess("/usr/bin/flock",
                          {"-o", native_, "sleep", std::to_string(std::chrono::seconds(ks6test::kHangLimit).count())},
                          "", ks6test::kHangLimit, [&] { return waiting.load(); });
        ended = true;
    });
    // Until the other process has taken it, the lock is had at once.
    Win32::CFileLock probe;
    while (!ended && probe.Acquire(path_, 0)) {
        probe.Release();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_FALSE(ended) << "the other process did not take the lock";
    EXPECT_EQ(GetLastError(), ERROR_LOCK_VIOLATION);
    Win32::CFileLock waiter;
    EXPECT_TRUE(waiter.Acquire(path_, ks6test::kHangLimitMs, [&] { waiting = true; }));
    EXPECT_TRUE(waiting);
    other.join();
}

// A folder or a symbolic link under the lock file's name gives no lock, is told as what it is and is
// left alone: nothing is made or changed where a link leads, by its path or in the folder opened.
TEST_F(FileLockTest, AFolderOrALinkUnderTheNameIsRefused) {
    const fs::path outside = folder_.Path() / "outside", nowhere = folder_.Path() / "made-here";
    std::ofstream(outside) << "outside";
    Win32::COpenFolder opened;
    ASSERT_TRUE(opened.Open(Win32::WindowsPath(folder_.Native())));
    const std::vector<std::pair<std::function<void()>, DWORD>> cases{
        {[&] { fs::create_directory(native_); }, ERROR_NAME_IS_FOLDER},
        {[&] { fs::create_symlink(outside, native_); }, ERROR_NAME_IS_LINK},
        {[&] { fs::create_symlink(nowhere, native_); }, ERROR_LINK_LEADS_NOWHERE},
    };
    for (const auto& [take, code] : cases) {
        SCOPED_TRACE(code);
        take();
        for (const bool inFolder : {false, true}) {
            Win32::CFileLock lock;
            EXPECT_FALSE(inFolder ? lock.Acquire(opened, u"a.lock", 0) : lock.Acquire(path_, 0));
            EXPECT_EQ(GetLastError(), code);
        }
        EXPECT_FALSE(fs::exists(fs::symlink_status(nowhere)));
        EXPECT_EQ(ks6test::FileBytes(outside), "outside");
        EXPECT_TRUE(fs::exists(fs::symlink_status(native_)));
        fs::remove(native_);
    }
}

// The waiter hears once, as its wait begins, that another holds the lock; it then gets the lock as
// soon as the other lets go, or fails when the wait runs out.
TEST_F(FileLockTest, AWaitForAnotherHolderIsToldAsItBegins) {
    Win32::CFileLock other, waiter;
    ASSERT_TRUE(other.Acquire(path_, 0));
    int told = 0;
    EXPECT_FALSE(waiter.Acquire(path_, 30, [&] { ++told; }));
    EXPECT_EQ(GetLastError(), ERROR_LOCK_VIOLATION);
    EXPECT_EQ(told, 1);
    told = 0;
    EXPECT_TRUE(waiter.Acquire(path_, 60000, [&] {
        ++told;
        other.Release();
    }));
    EXPECT_EQ(told, 1);
    waiter.Release();
    EXPECT_TRUE(waiter.Acquire(path_, 0, [&] { ++told; }));
    EXPECT_EQ(told, 1) << "a free lock is no wait";
}

// A lock that fails for any other reason than another holder is not waited for: the failure is
// told at once with its own code.
TEST_F(FileLockTest, AnyOtherFailureIsToldAtOnce) {
    int told = 0;
    const auto onWait = [&] { ++told; };
    Win32::CFileLock lock;
    // The system refuses the lock itself (a file system without locks).
    Win32::FailFileOperation(Win32::FileOperation::Lock, 1, ENOLCK);
    EXPECT_FALSE(lock.Acquire(path_, 60000, onWait));
    EXPECT_EQ(GetLastError(), ERROR_NOT_SUPPORTED);
    // The lock file cannot be made: its folder is a file.
    std::ofstream(folder_ / "file");
    EXPECT_FALSE(lock.Acquire(Win32::WindowsPath(folder_ / "file/a.lock"), 60000, onWait));
    EXPECT_EQ(GetLastError(), ERROR_PATH_PART_IS_FILE);
    EXPECT_EQ(told, 0);
    // A lock that another holds at the first attempt only is had after the wait has begun.
    Win32::FailFileOperation(Win32::FileOperation::Lock, 1);
    EXPECT_TRUE(lock.Acquire(path_, 60000, onWait));
    EXPECT_EQ(told, 1);
}

}  // namespace
