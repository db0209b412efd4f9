// What the support package stands on: files opened through no symbolic link, a turn on a folder and a
// folder of copies of its own.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/win32/FileFaults.h"
#include "platform/win32/FilePaths.h"
#include "platform/win32/LastError.h"
#include "platform/win32/PrivateFolder.h"
#include "tests/common/AwaitSleep.h"
#include "tests/common/Files.h"
#include "tests/common/TempFolder.h"

namespace {

namespace fs = std::filesystem;

// Drive D: is the scratch folder, so that no link above it (the system's temporary folder) counts.
class PrivateFolderTest : public ::testing::Test {
protected:
    PrivateFolderTest() { Win32::SetDriveFolder(u'D', scratch_.Native()); }
    ~PrivateFolderTest() override {
        Win32::SetDriveFolder(u'D', "");
        Win32::ResetFileFaults();
    }
    static UnicodeString Win(const std::string& relative) {
        std::string path = "D:\\" + relative;
        for (char& c : path)
            if (c == '/') c = '\\';
        return UnicodeString::FromUtf8(path);
    }
    fs::path Native(const std::string& relative) const { return scratch_.Path() / relative; }
    void Put(const std::string& relative, const std::string& bytes) const {
        fs::create_directories(Native(relative).parent_path());
        std::ofstream(Native(relative), std::ios::binary) << bytes;
    }

    ks6test::TempFolder scratch_{"ks6-private-folder-"};
};

// Only a plain file is opened, and no symbolic link is followed, under its name or on its way below the
// drive's folder: each other kind is told by what it is, and a pipe holds nothing up.
TEST_F(PrivateFolderTest, AFileIsOpenedThroughNoLinkAndOnlyWherePlain) {
    Put("data/plain", "bytes");
    Put("elsewhere/secret", "another's");
    fs::create_directories(Native("data/folder"));
    ASSERT_TRUE(ks6test::MakePipe(Native("data/pipe")));
    fs::create_symlink(Native("elsewhere/secret"), Native("data/link"));
    fs::create_symlink(Native("data/pipe"), Native("data/link to a pipe"));
    fs::create_symlink(Native("elsewhere"), Native("data/linked"));
    fs::create_symlink(Native("data/gone"), Native("data/link to nothing"));
    const struct {
        const char* name;
        DWORD code;
    } cases[] = {
        {"data/plain", ERROR_SUCCESS},
        {"data/folder", ERROR_NAME_IS_FOLDER},
        {"data/pipe", ERROR_NAME_IS_PIPE},
        {"data/link", ERROR_NAME_IS_LINK},
        {"data/link to a pipe", ERROR_NAME_IS_LINK},
        {"data/link to nothing", ERROR_NAME_IS_LINK},
        {"data/linked/secret", ERROR_LINK_NOT_FOLDER},
        {"data/missing", ERROR_FILE_NOT_FOUND},
        {"data/missing folder/file", ERROR_PATH_NOT_FOUND},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Win32::CHeldFolder file;
        EXPECT_EQ(Win32::OpenWithoutLinks(Win(c.name), file), c.code);
        EXPECT_EQ(file.Descriptor() >= 0, c.code == ERROR_SUCCESS);
    }
    Win32::CHeldFolder file;
    ASSERT_EQ(Win32::OpenWithoutLinks(Win("data/plain"), file), DWORD(ERROR_SUCCESS));
    EXPECT_EQ(ks6test::FileBytes(file.Through("")), "bytes");
    // A device of the machine, on the drive of its root.
    EXPECT_EQ(Win32::OpenWithoutLinks(u"Z:\\dev\\null", file), DWORD(ERROR_NAME_IS_DEVICE));
}

// A turn on a folder keeps out every other, of this process too; a wait says so once as it begins, and
// ends as soon as the other lets go, or with ERROR_LOCK_VIOLATION when it runs out. A symbolic link on
// the way leads to no turn.
TEST_F(PrivateFolderTest, ATurnOnAFolderIsWaitedForAndTold) {
    fs::create_directories(Native("data/Temp"));
    fs::create_symlink(Native("data"), Native("linked"));
    auto first = std::make_unique<Win32::CFolderLock>();
    ASSERT_EQ(first->Acquire(Win("data/Temp"), 0), DWORD(ERROR_SUCCESS));
    Win32::CFolderLock second;
    int told = 0;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(second.Acquire(Win("data/Temp"), 100, [&] { ++told; }), DWORD(ERROR_LOCK_VIOLATION));
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(100));
    EXPECT_EQ(told, 1);
    EXPECT_FALSE(second.Held());

    // The other lets go once this thread sleeps in its wait, which it has told by then.
    const pid_t waiting = ::gettid();
    std::thread other([&] {
        ks6test::AwaitSleep(waiting);
        first.reset();
    });
    EXPECT_EQ(second.Acquire(Win("data/Temp"), ks6test::kHangLimitMs, [&] { ++told; }), DWORD(ERROR_SUCCESS));
    other.join();
    EXPECT_EQ(told, 2);
    EXPECT_TRUE(second.Held());
    second.Release();

    // The fault switch's lock held by another at the first try: a wait that ends at once.
    Win32::FailFileOperation(Win32::FileOperation::Lock, 1);
    EXPECT_EQ(second.Acquire(Win("data/Temp"), 1000, [&] { ++told; }), DWORD(ERROR_SUCCESS));
    EXPECT_EQ(told, 3);
    EXPECT_EQ(Win32::CFolderLock().Acquire(Win("linked/Temp"), 0), DWORD(ERROR_LINK_NOT_FOLDER));
    EXPECT_EQ(Win32::CFolderLock().Acquire(Win("data/missing"), 0), DWORD(ERROR_PATH_NOT_FOUND));
}

// A copy is made of the file held, wherever its name leads now, in a folder only its owner may enter.
TEST_F(PrivateFolderTest, ACopyIsOfTheFileHeld) {
    Put("data/Temp/x", "");
    Put("data/file", "held");
    Win32::CHeldFolder file;
    ASSERT_EQ(Win32::OpenWithoutLinks(Win("data/file"), file), DWORD(ERROR_SUCCESS));
    fs::rename(Native("data/file"), Native("data/moved"));
    Put("data/file", "put there since");
    Win32::CPrivateFolder copies;
    ASSERT_TRUE(copies.Make(Win("data/Temp"), u"Copies"));
    bool sourceFailed = true;
    EXPECT_EQ(copies.Copy(file, u"file", sourceFailed), DWORD(ERROR_SUCCESS));
    EXPECT_FALSE(sourceFailed);
    EXPECT_EQ(ks6test::FileBytes(Win32::NativePath(copies.PathOf(u"file"))), "held");
    const fs::path folder = Native("data/Temp/Copies." + std::to_string(::getpid()));
    EXPECT_EQ(fs::status(folder).permissions(), fs::perms::owner_all);
    copies.Remove();
    EXPECT_FALSE(fs::exists(folder));
}

}  // namespace
