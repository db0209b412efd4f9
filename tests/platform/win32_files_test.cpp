#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <linux/magic.h>
#include <sched.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <sys/wait.h>
#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <memory>
#include <numeric>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/posix/Interrupt.h"
#include "platform/vcl/Streams.h"
#include "platform/win32/FileApi.h"
#include "platform/win32/FilePaths.h"
#include "platform/win32/FolderWalk.h"
#include "platform/win32/LastError.h"
#include "platform/win32/PosixError.h"
#include "platform/win32/Profile.h"
#include "tests/common/TempFolder.h"
#include "tests/common/FileOperationLog.h"
#include "tests/common/Files.h"
#include "tests/common/HeldLock.h"
#include "tests/common/HangLimit.h"

namespace fs = std::filesystem;

namespace {

// Windows forms of the paths in a fresh folder.
class FilesFolder : public ks6test::TempFolder {
public:
    FilesFolder() : TempFolder("ks6-files-") {}
    UnicodeString Win(const std::string& rest = "") const {
        return Win32::WindowsPath(Native() + (rest.empty() ? "" : "/" + rest));
    }
};

void WriteFile(const std::string& path, const std::string& data) { std::ofstream(path, std::ios::binary) << data; }

// The names in the folder, sorted.
std::vector<std::string> Names(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}
std::vector<std::string> Names(const FilesFolder& dir) { return Names(dir.Path()); }

// What a file holds, told short: "old", "whole" (the bytes) or its size.
std::string Held(const std::string& path, const std::string& bytes) {
    const std::string held = ks6test::FileBytes(path);
    return held == "old" ? held : held == bytes ? "whole" : std::to_string(held.size()) + " bytes";
}

// The number of a process that has ended and been reaped.
pid_t EndedProcess() {
    const pid_t child = ::fork();
    if (child == 0) ::_exit(0);
    int status = 0;
    if (child < 0 || !ks6test::WaitForChild(child, status)) ADD_FAILURE() << "no ended process";
    return child;
}

TEST(Win32Paths, MapsDrivesBothWays) {
    Win32::SetDriveFolder(u'D', "/srv/data/");
    struct Case {
        const char16_t* windows;
        const char* native;
    };
    const Case cases[] = {
        {u"Z:\\opt\\x\\addin.so", "/opt/x/addin.so"},
        {u"z:/opt/x", "/opt/x"},
        {u"Z:\\", "/"},
        {u"\\tmp\\a.ini", "/tmp/a.ini"},
        {u"/tmp/a.ini", "/tmp/a.ini"},
        {u"d:\\Ini\\a.ini", "/srv/data/Ini/a.ini"},
        {u"D:", "/srv/data"},
        {u"Data\\x.ids", "Data/x.ids"},
        {u"Q:\\x", ""},  // unmapped drive
        {u"\\\\server\\share", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(Win32::NativePath(c.windows), c.native) << UnicodeString(c.windows);
    EXPECT_EQ(Win32::WindowsPath("/opt/x/addin.so"), UnicodeString(u"Z:\\opt\\x\\addin.so"));
    EXPECT_EQ(Win32::WindowsPath("Data/x.ids"), UnicodeString(u"Data\\x.ids"));
    EXPECT_EQ(Win32::WindowsPath("/"), UnicodeString(u"Z:\\"));
    EXPECT_EQ(Win32::NativePath(Win32::WindowsPath("/a/Ü b")), "/a/Ü b");
    Win32::SetDriveFolder(u'D', "");
}

TEST(Win32Paths, CDriveHasAPerUserDefaultAndCanBeMoved) {
    const std::string saved = Win32::DriveFolder(u'C');
    EXPECT_FALSE(saved.empty());
    Win32::SetDriveFolder(u'c', "/home/u/qm");
    EXPECT_EQ(Win32::NativePath(u"C:\\Users\\Public"), "/home/u/qm/Users/Public");
    Win32::SetDriveFolder(u'z', "/elsewhere");  // Z: stays the root
    EXPECT_EQ(Win32::NativePath(u"Z:\\etc"), "/etc");
    Win32::SetDriveFolder(u'C', saved);
}

// The environment and the account a data folder test looks at: name and value pairs, then null.
const char* const* gEnvironment = nullptr;
const char* LookUp(const char* name) {
    for (const char* const* entry = gEnvironment; entry && *entry; entry += 2)
        if (std::string(*entry) == name) return entry[1];
    return nullptr;
}
std::string gAccountHome;
std::string AccountHome() { return gAccountHome; }

// The user's data folder by the XDG rules, which qmhost's data folder and the default C: take: an
// absolute XDG_DATA_HOME, else ~/.local/share of HOME, else of the account's home folder in the
// password database; an empty or relative XDG_DATA_HOME or HOME counts as not set.
TEST(Win32Paths, TheDataFolderFollowsTheXdgRules) {
    const struct {
        const char* environment[5];
        const char* account;
        std::string data;
    } cases[] = {
        {{"XDG_DATA_HOME", "/srv/data", "HOME", "/home/u", nullptr}, "/home/a", "/srv/data"},
        {{"XDG_DATA_HOME", "/srv/data", nullptr}, "", "/srv/data"},
        {{"XDG_DATA_HOME", "data", "HOME", "/home/u", nullptr}, "/home/a", "/home/u/.local/share"},
        {{"XDG_DATA_HOME", "", "HOME", "/home/u", nullptr}, "/home/a", "/home/u/.local/share"},
        {{"HOME", "/home/u", nullptr}, "", "/home/u/.local/share"},
        {{"XDG_DATA_HOME", "./data", nullptr}, "/home/a", "/home/a/.local/share"},
        {{"HOME", "", nullptr}, "/home/a", "/home/a/.local/share"},
        {{"HOME", "home/u", nullptr}, "/home/a", "/home/a/.local/share"},
        {{"HOME", ".", nullptr}, "/home/a", "/home/a/.local/share"},
        {{nullptr}, "/home/a", "/home/a/.local/share"},
        {{"XDG_DATA_HOME", "data", "HOME", "home/u", nullptr}, "", ""},
        {{nullptr}, "", ""},
        // Joined by one slash: the root as the home folder, or a folder that ends with a slash.
        {{"HOME", "/", nullptr}, "/home/a", "/.local/share"},
        {{nullptr}, "/", "/.local/share"},
        {{"HOME", "/home/u//", nullptr}, "", "/home/u/.local/share"},
        {{"XDG_DATA_HOME", "/srv/data/", nullptr}, "", "/srv/data"},
    };
    for (const auto& c : cases) {
        std::string label;
        for (const char* const* entry = c.environment; *entry; entry += 2)
            label += std::string(entry[0]) + "=" + entry[1] + " ";
        SCOPED_TRACE(label + "account " + c.account);
        gEnvironment = c.environment;
        gAccountHome = c.account;
        EXPECT_EQ(Win32::XdgDataHome(LookUp, AccountHome), c.data);
        EXPECT_EQ(Win32::DefaultCDriveFolder(LookUp, AccountHome), c.data.empty() ? "" : c.data + "/ks6addin/drive_c");
    }
    const char* const root[] = {"XDG_DATA_HOME", "/", nullptr};
    gEnvironment = root;
    EXPECT_EQ(Win32::XdgDataHome(LookUp, AccountHome), "/");
    EXPECT_EQ(Win32::DefaultCDriveFolder(LookUp, AccountHome), "/ks6addin/drive_c");
    gEnvironment = nullptr;
}

// Without a data folder the library's default C: has no folder: every path on it is refused as not
// found, and nothing lands where the process stands, as a path without its drive would.
TEST(Win32Paths, WithoutADataFolderTheDefaultCDriveRefusesItsPathsAndWritesNothingElsewhere) {
    const std::string saved = Win32::DriveFolder(u'C');
    FilesFolder dir, source;
    WriteFile(source.Native() + "/a.txt", "x");
    const fs::path started = fs::current_path();
    fs::current_path(dir.Path());
    const char* const relative[] = {"XDG_DATA_HOME", "data", "HOME", ".", nullptr};
    gEnvironment = relative;
    gAccountHome.clear();
    Win32::SetDriveFolder(u'C', Win32::DefaultCDriveFolder(LookUp, AccountHome));
    gEnvironment = nullptr;
    EXPECT_EQ(Win32::DriveFolder(u'C'), "");
    EXPECT_EQ(Win32::NativePath(u"C:\\UserData\\Ini\\ks6addin.ini"), "");
    EXPECT_FALSE(CopyFileW(source.Win("a.txt").c_str(), u"C:\\a.txt", FALSE));
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
    EXPECT_FALSE(CreateDirectoryW(u"C:\\Ini", nullptr));
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
    EXPECT_FALSE(WritePrivateProfileStringW(u"Port", u"Name", u"COM3", u"C:\\a.ini"));
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
    EXPECT_THROW(Classes::TFileStream(u"C:\\a.bin", Classes::fmCreate), Classes::EFCreateError);
    EXPECT_TRUE(fs::is_empty(dir.Path()));
    fs::current_path(started);
    Win32::SetDriveFolder(u'C', saved);
}

TEST(Win32Files, AttributesAndExistence) {
    FilesFolder dir;
    WriteFile(dir.Native() + "/f.txt", "abc");
    EXPECT_EQ(GetFileAttributesW(dir.Win().c_str()), FILE_ATTRIBUTE_DIRECTORY);
    EXPECT_EQ(GetFileAttributesW(dir.Win("f.txt").c_str()), FILE_ATTRIBUTE_NORMAL);

    SetLastError(0);
    EXPECT_EQ(GetFileAttributesW(dir.Win("none.txt").c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(GetFileAttributesW(dir.Win("no\\none.txt").c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);

    ASSERT_TRUE(SetFileAttributesW(dir.Win("f.txt").c_str(), FILE_ATTRIBUTE_READONLY));
    EXPECT_EQ(GetFileAttributesW(dir.Win("f.txt").c_str()), FILE_ATTRIBUTE_READONLY);
    // The attribute holds even for a process that could write anyway.
    EXPECT_FALSE(DeleteFileW(dir.Win("f.txt").c_str()));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    ASSERT_TRUE(SetFileAttributesW(dir.Win("f.txt").c_str(), FILE_ATTRIBUTE_NORMAL));
    EXPECT_TRUE(DeleteFileW(dir.Win("f.txt").c_str()));
    EXPECT_FALSE(fs::exists(dir.Native() + "/f.txt"));
    EXPECT_FALSE(DeleteFileW(dir.Win("f.txt").c_str()));
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}

TEST(Win32Files, ModificationTimeAndSize) {
    FilesFolder dir;
    WriteFile(dir.Native() + "/old", "abcd");
    WriteFile(dir.Native() + "/new", "");
    const auto when = fs::last_write_time(dir.Native() + "/new");
    fs::last_write_time(dir.Native() + "/old", when - std::chrono::hours(1));
    auto ticksOf = [&](const char* name, WIN32_FILE_ATTRIBUTE_DATA& data) {
        EXPECT_TRUE(GetFileAttributesExW(dir.Win(name).c_str(), GetFileExInfoStandard, &data));
        return (std::uint64_t(data.ftLastWriteTime.dwHighDateTime) << 32) | data.ftLastWriteTime.dwLowDateTime;
    };
    WIN32_FILE_ATTRIBUTE_DATA data{};
    const std::uint64_t newTicks = ticksOf("new", data);
    EXPECT_EQ(newTicks - ticksOf("old", data), 36000000000ULL);  // 100 ns steps
    EXPECT_EQ(data.nFileSizeLow, 4u);
    const auto unixSeconds = std::int64_t(newTicks / 10000000ULL) - 11644473600LL;  // 1601 to 1970
    EXPECT_GT(unixSeconds, 1600000000);
    EXPECT_FALSE(GetFileAttributesExW(dir.Win("none").c_str(), GetFileExInfoStandard, &data));
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}

TEST(Win32Files, CreateAndRemoveDirectory) {
    FilesFolder dir;
    EXPECT_TRUE(CreateDirectoryW(dir.Win("a\\").c_str(), nullptr));
    EXPECT_FALSE(CreateDirectoryW(dir.Win("a").c_str(), nullptr));
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    EXPECT_FALSE(CreateDirectoryW(dir.Win("x\\y").c_str(), nullptr));  // no parents
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
    EXPECT_FALSE(CreateDirectoryW(u"Q:\\x", nullptr));
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
    WriteFile(dir.Native() + "/a/f", "");
    EXPECT_FALSE(RemoveDirectoryW(dir.Win("a").c_str()));
    EXPECT_EQ(GetLastError(), ERROR_DIR_NOT_EMPTY);
}

TEST(Win32Files, CopyAndMove) {
    FilesFolder dir;
    WriteFile(dir.Native() + "/a", "one");
    WriteFile(dir.Native() + "/b", "two");
    EXPECT_FALSE(CopyFileW(dir.Win("a").c_str(), dir.Win("b").c_str(), TRUE));
    EXPECT_EQ(GetLastError(), ERROR_FILE_EXISTS);
    EXPECT_TRUE(CopyFileW(dir.Win("a").c_str(), dir.Win("b").c_str(), FALSE));
    EXPECT_EQ(ks6test::FileBytes(dir.Native() + "/b"), "one");
    EXPECT_FALSE(CopyFileW(dir.Win("none").c_str(), dir.Win("c").c_str(), FALSE));
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);

    EXPECT_FALSE(MoveFileExW(dir.Win("a").c_str(), dir.Win("b").c_str(), 0));
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    EXPECT_TRUE(MoveFileExW(dir.Win("a").c_str(), dir.Win("b").c_str(), MOVEFILE_REPLACE_EXISTING));
    EXPECT_FALSE(fs::exists(dir.Native() + "/a"));
}

// A copy is whole or not at all: it is written into a file of the process's own beside the target,
// flushed, and only then renamed over the target, the folder flushed after. A copy that fails at any
// write, at its flush or at its rename leaves the target as it was, or absent, and no temporary file;
// one that may not replace a file leaves it unread and unwritten.
TEST(Win32Files, ACopyIsWholeOrNotAtAll) {
    FilesFolder dir;
    const std::string source = dir.Native() + "/source", target = dir.Native() + "/target";
    const std::string bytes(150000, 'n');  // three writes of the copy's buffer
    WriteFile(source, bytes);
    {
        ks6test::FileOperationLog log;
        ASSERT_EQ(Win32::CopyFileNative(source, target, false), DWORD(ERROR_SUCCESS));
        const std::string folder = dir.Path().filename().string();
        EXPECT_EQ(log.Steps(), (std::vector<std::string>{"write target.~wr", "flush target.~wr", "rename to target",
                                                         "flush folder " + folder}));
    }
    EXPECT_EQ(ks6test::FileBytes(target), bytes);

    using Win32::FileOperation;
    const struct {
        FileOperation operation;
        unsigned n;
        DWORD code;
    } failures[] = {{FileOperation::Write, 1, ERROR_DISK_FULL},
                    {FileOperation::Write, 3, ERROR_DISK_FULL},
                    {FileOperation::Flush, 1, ERROR_DISK_FULL},
                    {FileOperation::Rename, 1, ERROR_ACCESS_DENIED}};
    for (const bool existed : {true, false})
        for (const bool failIfExists : {false, true}) {
            if (existed && failIfExists) continue;
            for (const auto& failure : failures) {
                SCOPED_TRACE(std::string(existed ? "over a file" : "where none is") +
                             (failIfExists ? ", failing if one is" : "") + ", failure " +
                             std::to_string(int(failure.operation)) + ":" + std::to_string(failure.n));
                if (existed)
                    WriteFile(target, "old");
                else
                    fs::remove(target);
                Win32::FailFileOperation(failure.operation, failure.n);
                EXPECT_EQ(Win32::CopyFileNative(source, target, failIfExists), failure.code);
                Win32::ResetFileFaults();
                std::vector<std::string> left;
                for (const auto& entry : fs::directory_iterator(dir.Path())) left.push_back(entry.path().string());
                std::sort(left.begin(), left.end());
                std::vector<std::string> expected{source};
                if (existed) expected.push_back(target);
                EXPECT_EQ(left, expected);
                if (existed) {
                    EXPECT_EQ(ks6test::FileBytes(target), "old");
                }
            }
        }

    WriteFile(target, "old");
    Win32::ResetFileFaults();
    EXPECT_EQ(Win32::CopyFileNative(source, target, true), DWORD(ERROR_FILE_EXISTS));
    EXPECT_EQ(Win32::AllFileOperationsCount(), 0u);
    EXPECT_EQ(ks6test::FileBytes(target), "old");
    fs::remove(target);
    EXPECT_EQ(Win32::CopyFileNative(source, target, true), DWORD(ERROR_SUCCESS));
    EXPECT_EQ(ks6test::FileBytes(target), bytes);
}

// A copy that fails names the file that failed: the source where it cannot be looked at, opened or
// read, else the target. A read that fails by an input or output error (/proc/self/mem, whose first
// page is mapped to nothing) is a read fault, for the copy and the file stream alike.
TEST(Win32Files, AFailedCopyNamesTheFileThatFailedAndAReadFaultIsOne) {
    FilesFolder dir;
    const std::string plain = dir / "plain", unreadable = dir / "unreadable", copy = dir / "copy";
    WriteFile(plain, "bytes");
    fs::create_symlink("/proc/self/mem", unreadable);
    fs::create_directory(dir / "folder");
    const struct {
        std::string from, to;
        DWORD code;
        std::string failed;
    } cases[] = {
        {unreadable, copy, ERROR_READ_FAULT, unreadable},
        {dir / "none", copy, ERROR_FILE_NOT_FOUND, dir / "none"},
        {plain, dir / "folder", ERROR_NAME_IS_FOLDER, dir / "folder"},
        {plain, dir / "none/copy", ERROR_PATH_NOT_FOUND, dir / "none/copy"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.from + " to " + c.to);
        std::string failed;
        EXPECT_EQ(Win32::CopyFileNative(c.from, c.to, false, &failed), c.code);
        EXPECT_EQ(failed, c.failed);
        EXPECT_FALSE(fs::exists(copy));
    }
    std::string failed = "untouched";
    EXPECT_EQ(Win32::CopyFileNative(plain, copy, false, &failed), DWORD(ERROR_SUCCESS));
    EXPECT_EQ(failed, "untouched");

    Classes::TFileStream stream(dir.Win("unreadable"), Classes::fmOpenRead | Classes::fmShareDenyNone);
    char bytes[8];
    EXPECT_EQ(stream.Read(bytes, sizeof bytes), -1);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_READ_FAULT));
}

// A write of a file takes away the temporary names of it that killed writers left: a plain file under
// the file's name, ".~wr" and 1 to 9 digits whose lock (flock) can be had, whatever the number (an
// ended process's, a live one's, 1). One whose lock a live writer holds stays, and so does every other
// name: another suffix, another file's, no digits or ten, a folder, a pipe or a link. The sweep of the
// folder takes those of every file in it and in the folders below it.
TEST(Win32Files, AWriteTakesAwayTheTemporaryNamesThatKilledWritersLeft) {
    FilesFolder dir;
    const std::string source = dir / "source", target = dir / "target";
    WriteFile(source, "new");
    const std::string ended = std::to_string(EndedProcess());
    enum Kind { Plain, Locked, Folder, Pipe, Link };
    const struct {
        std::string name;
        Kind kind;
        bool byWrite, bySweep;  // taken away by a write of target, by the sweep of the folder
    } cases[] = {
        // clang-format off
        {"target.~wr" + ended, Plain, true, true},
        {"target.~wr" + std::to_string(::getppid()), Plain, true, true},
        {"target.~wr1", Plain, true, true},
        {"target.~wr123456789", Plain, true, true},
        {"other.~wr" + ended, Plain, false, true},
        {"target.~wr2", Locked, false, false},
        {"other.~wr3", Locked, false, false},
        {"target.~wr1234567890", Plain, false, false},
        {"target.~wr", Plain, false, false},
        {"target.~wr" + ended + "x", Plain, false, false},
        {"target.~tmp" + ended, Plain, false, false},
        {".~wr4", Plain, false, false},
        {"target.~wr5", Folder, false, false},
        {"target.~wr6", Pipe, false, false},
        {"target.~wr7", Link, false, false},
        // clang-format on
    };
    std::vector<std::unique_ptr<ks6test::HeldLock>> locks;
    for (const auto& c : cases) {
        const std::string path = dir / c.name;
        if (c.kind == Locked) {
            WriteFile(path, "being written");
            locks.push_back(std::make_unique<ks6test::HeldLock>(path));
        } else if (c.kind == Folder) {
            fs::create_directory(path);
            WriteFile(path + "/inner.~wr1", "left");
        } else if (c.kind == Pipe) {
            ASSERT_TRUE(ks6test::MakePipe(path));
        } else if (c.kind == Link) {
            fs::create_symlink(source, path);
        }
    }
    const char* const ways[] = {"a store", "a copy", "the sweep of the folder"};
    for (const char* way : ways) {
        SCOPED_TRACE(way);
        std::vector<std::string> stay = {"source", "target"};
        for (const auto& c : cases) {
            if (c.kind == Plain) WriteFile(dir / c.name, "left");
            if (!(way == ways[2] ? c.bySweep : c.byWrite)) stay.push_back(c.name);
        }
        std::sort(stay.begin(), stay.end());
        if (way == ways[2])
            Win32::RemoveEndedTempsBelow(AT_FDCWD, dir.Native());
        else
            ASSERT_EQ(
                way == ways[1] ? Win32::CopyFileNative(source, target, false) : Win32::StoreFileNative(target, "new"),
                DWORD(ERROR_SUCCESS));
        EXPECT_EQ(Names(dir), stay);
        EXPECT_EQ(ks6test::FileBytes(target), "new");
        EXPECT_EQ(ks6test::FileBytes(source), "new");
        EXPECT_EQ(fs::exists(dir / "target.~wr5/inner.~wr1"), way != ways[2]);
    }
}

// A live writer under the writer's own name (one of the same number in another pid namespace; here a
// lock this process holds) makes the writer take another name of that form: the write stands, the
// held file stays as it was, and nothing else is left. A store, a file made new and a settings write.
TEST(Win32Files, ALiveWriterUnderTheWritersOwnNameMakesItTakeAnother) {
    const struct {
        const char* way;
        std::function<DWORD(const FilesFolder& dir)> write;
        std::string written;
    } ways[] = {
        {"a store", [](const FilesFolder& dir) { return Win32::StoreFileNative(dir / "target", "new"); }, "new"},
        {"a file made new",
         [](const FilesFolder& dir) {
             return Win32::MakeFileNative(dir / "target", 0644, [](const std::string& temp) {
                 WriteFile(temp, "new");
                 return DWORD(ERROR_SUCCESS);
             });
         },
         "new"},
        {"a settings write",
         [](const FilesFolder& dir) {
             return WritePrivateProfileStringW(u"S", u"k", u"new", dir.Win("target").c_str()) ? DWORD(ERROR_SUCCESS)
                                                                                              : GetLastError();
         },
         "[S]\r\nk=new\r\n"},
    };
    for (const auto& w : ways) {
        SCOPED_TRACE(w.way);
        FilesFolder dir;
        const std::string own = "target" + Win32::StoreTempSuffix();
        WriteFile(dir / own, "being written");
        const ks6test::HeldLock live(dir / own);
        EXPECT_EQ(w.write(dir), DWORD(ERROR_SUCCESS));
        EXPECT_EQ(Names(dir), (std::vector<std::string>{"target", own}));
        EXPECT_EQ(ks6test::FileBytes(dir / own), "being written");
        EXPECT_EQ(ks6test::FileBytes(dir / "target"), w.written);
    }
}

// A write ends in the folder it opened: where that folder is moved away and another made under its
// name at the write or at the rename, the file is written whole in the moved folder and the new one
// gets nothing; a write that fails there leaves the file as it was and no temporary file anywhere.
TEST(Win32Files, AWriteEndsInTheFolderItOpenedThoughThatIsReplacedMeanwhile) {
    using Win32::FileOperation;
    const struct {
        FileOperation moment;
        DWORD code;  // ERROR_SUCCESS: no failure there
    } cases[] = {{FileOperation::Write, ERROR_SUCCESS},
                 {FileOperation::Rename, ERROR_SUCCESS},
                 {FileOperation::Write, ERROR_DISK_FULL},
                 {FileOperation::Rename, ERROR_ACCESS_DENIED}};
    for (const auto& c : cases) {
        SCOPED_TRACE("replaced at step " + std::to_string(int(c.moment)) + ", code " + std::to_string(c.code));
        FilesFolder dir;
        const std::string folder = dir / "F", moved = dir / "F.old";
        fs::create_directory(folder);
        WriteFile(folder + "/target", "old");
        bool replaced = false;
        Win32::SetFileOperationObserver([&](FileOperation operation, const std::string&) {
            if (operation != c.moment || replaced) return;
            replaced = true;
            fs::rename(folder, moved);
            fs::create_directory(folder);
        });
        if (c.code != ERROR_SUCCESS) Win32::FailFileOperation(c.moment, 1);
        const DWORD code = Win32::StoreFileNative(folder + "/target", "new");
        Win32::SetFileOperationObserver(nullptr);
        Win32::ResetFileFaults();
        ASSERT_TRUE(replaced);
        EXPECT_EQ(code, c.code);
        EXPECT_EQ(Names(moved), std::vector<std::string>{"target"});
        EXPECT_EQ(ks6test::FileBytes(moved + "/target"), c.code == ERROR_SUCCESS ? "new" : "old");
        EXPECT_EQ(Names(folder), std::vector<std::string>{});
    }
}

// The sweep below a folder follows no symbolic link, also none put in a folder's place while it walks,
// nor in the place of the folder above it (each folder is opened from the one above, never by a path):
// the ended writer's temporary name in the folder the link leads to stays, and so does the one in the
// folder moved away, which the sweep may open through the folder above it, held already, but where it
// takes nothing away.
TEST(Win32Files, TheSweepBelowFollowsNoLinkPutInAFoldersPlaceMeanwhile) {
    for (const bool parent : {false, true}) {
        SCOPED_TRACE(parent ? "the folder above swapped" : "the folder swapped");
        FilesFolder dir, outside;
        const std::string ended = ".~wr" + std::to_string(EndedProcess());
        fs::create_directories(dir / "a/b");
        WriteFile(dir / ("a/b/y" + ended), "left");
        fs::create_directories(outside / "b");
        WriteFile(outside / ("x" + ended), "left");
        WriteFile(outside / ("b/x" + ended), "left");
        std::vector<std::string> opened;
        Win32::Testing::SetSweepWatcher([&](int, const std::string& name) {
            opened.push_back(name);
            if (name != "b") return;
            const fs::path swapped = parent ? dir / "a" : dir / "a/b";
            fs::rename(swapped, dir / "away");
            fs::create_directory_symlink(outside.Path(), swapped);
        });
        Win32::RemoveEndedTempsBelow(AT_FDCWD, dir.Native());
        Win32::Testing::SetSweepWatcher(nullptr);
        EXPECT_EQ(opened, (std::vector<std::string>{dir.Native(), "a", "b"}));
        EXPECT_EQ(Names(outside), (std::vector<std::string>{"b", "x" + ended}));
        EXPECT_EQ(Names(outside / "b"), std::vector<std::string>{"x" + ended});
        EXPECT_EQ(Names(parent ? dir / "away/b" : dir / "away"), std::vector<std::string>{"y" + ended});
    }
}

// An ended writer's temporary name goes only where the folder it is in is still where the sweep came
// down to it: a folder moved out of the folder swept, or exchanged with one outside, as the sweep is
// about to take a name away in it or in a folder below it, keeps its names there and below it, and the
// folder put in its place is not swept; the folders still in place are. So whether the sweep watches
// the folders of its way, as it does once it has taken a name away (here the one in t), or goes over
// the whole way before each name (where it cannot watch them).
TEST(Win32Files, TheSweepTakesNothingAwayInAFolderMovedOutMeanwhile) {
    const struct {
        const char* moved;
        bool exchanged;  // with the folder outside, else moved there
        const char* at;  // the name about to be taken away: y in t/a, z in t/a/b
    } cases[] = {{"t/a", false, "y"}, {"t/a", true, "y"}, {"t", false, "y"},
                 {"t", false, "z"},   {"t", true, "z"},   {"t/a", true, "z"}};
    for (const bool watched : {true, false}) {
        Win32::Testing::SetWayWatches(watched);
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.moved) + (c.exchanged ? " exchanged" : " moved out") + " at " + c.at +
                         (watched ? "" : ", without watches"));
            FilesFolder dir, outside;
            const std::string ended = ".~wr" + std::to_string(EndedProcess());
            fs::create_directories(dir / "t/a/b");
            fs::create_directories(dir / "u");
            fs::create_directories(outside / "x/a");
            for (const char* file : {"t/v", "t/a/y", "t/a/b/z", "u/w"}) WriteFile(dir / (file + ended), "left");
            WriteFile(outside / ("x/o" + ended), "left");
            WriteFile(outside / ("x/a/o" + ended), "left");
            int taken = 0;
            Win32::Testing::SetSweepTakeWatcher([&](const std::string& name) {
                if (name != c.at + ended || taken++ > 0) return;
                const std::string from = dir / c.moved, to = outside / "x";
                if (c.exchanged)
                    ASSERT_EQ(::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_EXCHANGE), 0);
                else
                    fs::rename(from, outside / "moved");
            });
            EXPECT_EQ(Win32::RemoveEndedTempsBelow(AT_FDCWD, dir.Native()), 0);
            Win32::Testing::SetSweepTakeWatcher(nullptr);
            EXPECT_EQ(taken, 1);
            // The folder that was t (or t/a), wherever it is now: t's own name went before the move; the
            // one about to go and those below it stay.
            const fs::path moved = c.exchanged ? outside / "x" : outside / "moved";
            const fs::path was = c.moved == std::string("t") ? moved / "a" : moved;
            EXPECT_EQ(Names(was), c.at == std::string("y") ? (std::vector<std::string>{"b", "y" + ended})
                                                           : std::vector<std::string>{"b"});
            EXPECT_EQ(Names(was / "b"), std::vector<std::string>{"z" + ended});
            EXPECT_FALSE(fs::exists((c.moved == std::string("t") ? moved : fs::path(dir / "t")) / ("v" + ended)));
            // What stands in its place now is not swept; the folders in place are.
            if (c.exchanged) {
                EXPECT_EQ(Names(dir / c.moved), (std::vector<std::string>{"a", "o" + ended}));
                EXPECT_EQ(Names(fs::path(dir / c.moved) / "a"), std::vector<std::string>{"o" + ended});
            }
            EXPECT_FALSE(fs::exists(dir / ("u/w" + ended)));
        }
    }
    Win32::Testing::SetWayWatches(true);
}

// Whether a sweep below the folder can watch its way: an inotify instance can be had now, and the
// folder's file system tells every rename.
bool WatchesCanBeHad(const fs::path& folder) {
    const int instance = ::inotify_init1(IN_CLOEXEC);
    if (instance < 0) return false;
    ::close(instance);
    struct statfs system {};
    return ::statfs(folder.c_str(), &system) == 0 && Win32::RenamesTold(std::uint32_t(system.f_type));
}

// Drops the watch on the folder that an inotify instance of this process holds, as the system drops
// one (its file system unmounted): the instance and the watch as /proc/self/fdinfo lists them. False
// where none watches it.
bool DropWatchOn(const fs::path& folder) {
    struct stat st {};
    if (::stat(folder.c_str(), &st) != 0) return false;
    for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
        std::error_code error;
        if (fs::read_symlink(entry.path(), error).string() != "anon_inode:inotify") continue;
        const std::string fd = entry.path().filename().string();
        std::ifstream info("/proc/self/fdinfo/" + fd);
        for (std::string line; std::getline(info, line);) {
            unsigned long wd = 0, inode = 0;
            if (std::sscanf(line.c_str(), "inotify wd:%lx ino:%lx", &wd, &inode) == 2 && inode == st.st_ino)
                return ::inotify_rm_watch(std::stoi(fd), int(wd)) == 0;
        }
    }
    return false;
}

// The sweep looks over the whole way down to a folder once, not before each name it takes away: down
// a chain of folders with an ended writer's temporary name in each, it goes over the way from the
// folder swept a few times in all, not once a folder (which costs as the square of the depth), and
// takes every name away. Where it cannot watch the way (no inotify instance left to it, here as the
// test forbids it; a file system whose every rename it is not told of) it goes over the whole way
// before each name, once each, and takes every name all the same.
TEST(Win32Files, TheSweepLooksOverItsWayOnceNotBeforeEachName) {
    constexpr std::size_t kDepth = 300;
    const std::string ended = "x.~wr" + std::to_string(EndedProcess());
    for (const bool allowed : {true, false}) {
        SCOPED_TRACE(allowed ? "watches allowed" : "no inotify instance");
        FilesFolder dir;
        // Runs on each folder of the chain below the folder swept, made where asked, held open.
        const auto eachFolder = [&](bool make, const std::function<void(int folder)>& run) {
            int at = ::open(dir.Native().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            for (std::size_t depth = 0; at >= 0 && depth < kDepth; ++depth) {
                if (make) ::mkdirat(at, "d", 0777);
                const int next = ::openat(at, "d", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
                ::close(at);
                if ((at = next) >= 0) run(at);
            }
            if (at >= 0) ::close(at);
            return at >= 0;
        };
        ASSERT_TRUE(eachFolder(
            true, [&](int folder) { ::close(::openat(folder, ended.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600)); }));
        Win32::Testing::SetWayWatches(allowed);
        std::vector<std::size_t> looks;  // the depth of each way gone over
        Win32::Testing::SetWayLookWatcher([&](std::size_t depth) { looks.push_back(depth); });
        const bool watched = allowed && WatchesCanBeHad(dir.Path());
        EXPECT_EQ(Win32::RemoveEndedTempsBelow(AT_FDCWD, dir.Native()), 0);
        Win32::Testing::SetWayLookWatcher(nullptr);
        Win32::Testing::SetWayWatches(true);
        if (watched) {
            std::size_t looked = 0;  // folders looked at again, on every way gone over
            for (const std::size_t depth : looks) looked += depth;
            EXPECT_LE(looked, 2 * kDepth);
        } else {
            std::vector<std::size_t> each(kDepth);  // each folder of the chain, below the folder swept
            std::iota(each.begin(), each.end(), std::size_t(2));
            EXPECT_EQ(looks, each);
        }
        std::size_t left = 0;
        eachFolder(false, [&](int folder) { left += ::faccessat(folder, ended.c_str(), F_OK, 0) == 0; });
        EXPECT_EQ(left, 0u);
    }
}

// The sweep's watches miss no move of a folder on its way, once they watch it (an ended writer's name
// in the folder swept taken away first): the folder read last keeps its names where it is moved out
// before its watch is set (as the sweep hands it on), after the system dropped its watch (as an
// unmount does), or after more events than the watches' queue holds (each folder the sweep left
// queued the end of its watch). The folders swept before it go round: as the sweep is about to open
// the last folder in the one it stands in, the others there, swept already, are moved into that
// one, to be swept again (k folders give k(k-1)/2 such ends), so that a few hundred folders queue
// 20,000 events.
TEST(Win32Files, TheSweepsWatchesMissNoMove) {
    std::size_t queued = 16384;  // the most events an inotify instance queues
    std::ifstream("/proc/sys/fs/inotify/max_queued_events") >> queued;
    const std::size_t overflow = std::max<std::size_t>(20000, queued + 100);
    std::size_t folders = 1;
    while (folders * (folders - 1) / 2 < overflow) ++folders;
    enum Moment { BeforeItsWatch, AfterItsWatchDropped, AfterTheQueueOverflowed };
    const struct {
        const char* what;
        Moment moment;
        std::size_t folders;
    } cases[] = {{"moved out before its watch was set", BeforeItsWatch, 1},
                 {"moved out after its watch was dropped", AfterItsWatchDropped, 1},
                 {"moved out after the queue overflowed", AfterTheQueueOverflowed, folders}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FilesFolder dir, outside;
        const std::string ended = ".~wr" + std::to_string(EndedProcess());
        WriteFile(dir / ("r" + ended), "left");
        for (std::size_t i = 0; i < c.folders; ++i) fs::create_directory(dir / std::to_string(i));
        fs::path at = dir.Path();        // the folder the sweep stands in
        std::size_t left = c.folders;    // the folders in it still to open
        std::vector<std::string> swept;  // those in it opened already
        Win32::Testing::SetSweepWatcher([&](int, const std::string& name) {
            if (name == dir.Native()) return;
            if (--left > 0) {
                swept.push_back(name);
                return;
            }
            for (const std::string& again : swept) fs::rename(at / again, at / name / again);
            at /= name;
            left = swept.size();
            swept.clear();
            // The folder read last gets the names a and b.
            if (left == 0)
                for (const char* file : {"a", "b"}) WriteFile(at / (file + ended), "left");
        });
        const auto moveOut = [&] { fs::rename(at, outside / "moved"); };
        std::vector<std::string> taken;  // the names of the folder read last the sweep was about to take
        const bool watched = WatchesCanBeHad(dir.Path());
        bool dropped = false;
        Win32::Testing::SetSweepTakeWatcher([&](const std::string& name) {
            if (name == "r" + ended) return;
            taken.push_back(name);
            if (c.moment == AfterItsWatchDropped && taken.size() == 1)
                dropped = DropWatchOn(at);
            else if (c.moment != BeforeItsWatch && !fs::exists(outside / "moved"))
                moveOut();
        });
        const auto reached = [&](const Win32::CIdentity&, int, const std::string& name) {
            if (c.moment == BeforeItsWatch && name != dir.Native()) moveOut();
            return 0;
        };
        EXPECT_EQ(Win32::RemoveEndedTempsBelow(AT_FDCWD, dir.Native(), reached), 0);
        Win32::Testing::SetSweepTakeWatcher(nullptr);
        Win32::Testing::SetSweepWatcher(nullptr);
        ASSERT_EQ(taken.size(), 2u);
        EXPECT_EQ(dropped, watched && c.moment == AfterItsWatchDropped);
        EXPECT_FALSE(fs::exists(dir / ("r" + ended)));
        std::vector<std::string> kept = taken;  // in the folder moved out
        if (c.moment == AfterItsWatchDropped) kept.erase(kept.begin());
        std::sort(kept.begin(), kept.end());
        EXPECT_EQ(Names(outside / "moved"), kept);
    }
}

// The sweep trusts its watches only on a file system whose every rename this system makes and so tells
// them of: its own disks' and memory's; not a network's, FUSE's or an overlay's, whose lower layers
// change unseen by a watch on the overlay.
TEST(Win32Files, TheSweepTrustsItsWatchesOnlyWhereEveryRenameIsTold) {
    const struct {
        const char* system;
        std::uint32_t type;
        bool told;
    } cases[] = {
        {"ext4", EXT4_SUPER_MAGIC, true},  {"xfs", XFS_SUPER_MAGIC, true},    {"btrfs", BTRFS_SUPER_MAGIC, true},
        {"tmpfs", TMPFS_MAGIC, true},      {"vfat", MSDOS_SUPER_MAGIC, true}, {"overlay", OVERLAYFS_SUPER_MAGIC, false},
        {"fuse", FUSE_SUPER_MAGIC, false}, {"nfs", NFS_SUPER_MAGIC, false},   {"cifs", CIFS_SUPER_MAGIC, false},
        {"smb2", SMB2_SUPER_MAGIC, false}, {"9p", V9FS_MAGIC, false},         {"proc", PROC_SUPER_MAGIC, false},
    };
    for (const auto& c : cases) EXPECT_EQ(Win32::RenamesTold(c.type), c.told) << c.system;
}

// The sweep goes back up only into the folder it came down from: where the folder above the one it is
// in is moved away meanwhile, so that ".." leads elsewhere, it reaches the folder it came from again
// from the folder swept and goes on there, and sweeps nothing that ".." leads to.
TEST(Win32Files, TheSweepGoesBackUpOnlyIntoTheFolderItCameFrom) {
    FilesFolder dir, outside;
    const std::string ended = ".~wr" + std::to_string(EndedProcess());
    // In a, p and q, whichever the sweep takes first, each with a folder x in it; and outside, folders
    // of those names too.
    for (const char* folder : {"a/p/x", "a/q/x"}) fs::create_directories(dir / folder);
    for (const char* folder : {"p", "q"}) {
        WriteFile(dir / ("a/" + std::string(folder) + "/z" + ended), "left");
        fs::create_directories(outside / folder);
        WriteFile(outside / (folder + ("/o" + ended)), "left");
    }
    Win32::CIdentity p;
    ASSERT_TRUE(Win32::IdentityOf(AT_FDCWD, (dir / "a/p").c_str(), p));
    std::string first;  // the one the sweep was in, moved away into the folder outside
    Win32::Testing::SetSweepWatcher([&](int folder, const std::string& name) {
        if (name != "x" || !first.empty()) return;
        Win32::CIdentity in;
        first = Win32::IdentityOf(folder, "", in) && in == p ? "p" : "q";
        fs::rename(dir / ("a/" + first), outside / "moved");
    });
    EXPECT_EQ(Win32::RemoveEndedTempsBelow(AT_FDCWD, dir.Native()), 0);
    Win32::Testing::SetSweepWatcher(nullptr);
    ASSERT_FALSE(first.empty());
    const std::string other = first == "p" ? "q" : "p";
    EXPECT_EQ(Names(dir / ("a/" + other)), std::vector<std::string>{"x"});
    EXPECT_EQ(Names(outside), (std::vector<std::string>{"moved", "p", "q"}));
    for (const char* folder : {"p", "q"}) EXPECT_EQ(Names(outside / folder), std::vector<std::string>{"o" + ended});
}

// The sweep below a folder goes to any depth on a few descriptors: down a chain of 1500 folders and
// back, under a limit of 64 open files, it takes away the ended writers' names at the bottom and half
// way, and hands each folder on with the number of the one above it, once. With no descriptor left it
// says so (EMFILE), rather than pass the folders over.
TEST(Win32Files, TheSweepBelowGoesToAnyDepthOnAFewDescriptors) {
    FilesFolder dir;
    const std::string ended = ".~wr" + std::to_string(EndedProcess());
    constexpr int kDepth = 1500;
    // The folders half way and at the bottom, held to look into: their paths are longer than a call takes.
    int half = -1, at = ::open(dir.Native().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    for (int depth = 1; at >= 0 && depth <= kDepth; ++depth) {
        ASSERT_EQ(::mkdirat(at, "d", 0777), 0);
        const int next = ::openat(at, "d", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (depth - 1 != kDepth / 2) ::close(at);
        at = next;
        if (depth == kDepth / 2 || depth == kDepth)
            ::close(::openat(at, ("x" + ended).c_str(), O_CREAT | O_WRONLY, 0600));
        if (depth == kDepth / 2) {
            half = at;
            ASSERT_EQ(::mkdirat(half, "side", 0777), 0);
        }
    }
    ASSERT_GE(at, 0);
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
    rlimit lowered = saved;
    lowered.rlim_cur = 64;
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &lowered), 0);
    // Each folder handed on, by its number: the number given for the one above, its name.
    std::vector<std::pair<int, std::string>> reached;
    const int swept = Win32::RemoveEndedTempsBelow(AT_FDCWD, dir.Native(),
                                                   [&](const Win32::CIdentity&, int above, const std::string& name) {
                                                       reached.emplace_back(above, name);
                                                       return int(reached.size()) - 1;
                                                   });
    // None left: the first open fails.
    std::vector<int> taken;
    for (int fd; (fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;) taken.push_back(fd);
    const int lacked = Win32::RemoveEndedTempsBelow(AT_FDCWD, dir.Native());
    for (const int fd : taken) ::close(fd);
    ::setrlimit(RLIMIT_NOFILE, &saved);
    EXPECT_EQ(swept, 0);
    EXPECT_EQ(lacked, EMFILE);
    // The folder, the chain one below the other, the side folder in the one half way.
    ASSERT_EQ(reached.size(), std::size_t(kDepth + 2));
    EXPECT_EQ(reached[0], (std::pair<int, std::string>{-1, dir.Native()}));
    std::vector<int> chain{0};  // the numbers of the folder and of each "d" below it
    int side = -2;              // the number given for the folder above the side folder
    for (std::size_t n = 1; n < reached.size(); ++n) {
        if (reached[n].second == "side") {
            side = reached[n].first;
            continue;
        }
        EXPECT_EQ(reached[n], (std::pair<int, std::string>{chain.back(), "d"})) << n;
        chain.push_back(int(n));
    }
    ASSERT_EQ(chain.size(), std::size_t(kDepth + 1));
    EXPECT_EQ(side, chain[kDepth / 2]);
    EXPECT_EQ(Names("/proc/self/fd/" + std::to_string(half)), (std::vector<std::string>{"d", "side"}));
    EXPECT_EQ(Names("/proc/self/fd/" + std::to_string(at)), std::vector<std::string>{});
    ::close(half);
    ::close(at);
}

// A writer holds its temporary file's lock until after the rename, so that no sweep takes the file
// meanwhile. Where a sweep takes the new file between its create and its lock (removes it, or holds
// its lock and removes it later), the writer makes it again: the write stands, nothing else is left.
TEST(Win32Files, AWriterHoldsItsTemporaryFilesLockToTheRenameAndMakesItAgainWhereASweepTookIt) {
    FilesFolder dir;
    const std::string target = dir / "target";
    std::vector<bool> heldAtRename;
    Win32::SetFileOperationObserver([&](Win32::FileOperation operation, const std::string&) {
        if (operation != Win32::FileOperation::Rename) return;
        for (const std::string& name : Names(dir))
            if (name != "target") heldAtRename.push_back(!ks6test::Unlocked(dir / name));
    });
    EXPECT_EQ(Win32::StoreFileNative(target, "one"), DWORD(ERROR_SUCCESS));
    Win32::SetFileOperationObserver(nullptr);
    EXPECT_EQ(heldAtRename, std::vector<bool>{true});

    for (const bool sweepHolds : {false, true}) {
        SCOPED_TRACE(sweepHolds ? "the sweep holds it a while" : "the sweep removes it");
        int tries = 0, held = -1;
        std::string first;
        Win32::Testing::SetTempWatcher([&](const std::string& temp) {
            if (++tries > 1) {
                if (held >= 0) {
                    ::unlink(first.c_str());  // the sweep's removal, then its lock let go
                    ::close(held);
                }
                return;
            }
            first = temp;
            if (!sweepHolds) {
                ::unlink(temp.c_str());
                return;
            }
            held = ::open(temp.c_str(), O_RDONLY | O_CLOEXEC);
            EXPECT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
        });
        EXPECT_EQ(Win32::StoreFileNative(target, "two"), DWORD(ERROR_SUCCESS));
        Win32::Testing::SetTempWatcher(nullptr);
        EXPECT_EQ(tries, 2);
        EXPECT_EQ(Names(dir), std::vector<std::string>{"target"});
        EXPECT_EQ(ks6test::FileBytes(target), "two");
    }
}

// A writer killed while its temporary file stands (SIGKILL, which gives it no time to take it away)
// and not yet reaped by its parent has ended: the system let its lock go. A write of its file and the
// sweep of the folder take its temporary name away.
TEST(Win32Files, AKilledWritersTemporaryNameGoesBeforeItIsReaped) {
    FilesFolder dir;
    const std::string made = dir / "made";
    for (const bool sweep : {false, true}) {
        SCOPED_TRACE(sweep ? "the sweep of the folder" : "a write");
        int started[2];
        ASSERT_EQ(::pipe(started), 0);
        const pid_t writer = ::fork();
        ASSERT_GE(writer, 0);
        if (writer == 0) {
            ::close(started[0]);
            Win32::MakeFileNative(made, 0644, [&](const std::string&) -> DWORD {
                if (::write(started[1], "w", 1) != 1) ::_exit(1);
                for (;;) ::pause();
            });
            ::_exit(1);
        }
        ::close(started[1]);
        char byte = 0;
        const bool writing = ::read(started[0], &byte, 1) == 1;
        ::close(started[0]);
        ::kill(writer, SIGKILL);
        siginfo_t ending{};
        EXPECT_EQ(::waitid(P_PID, id_t(writer), &ending, WEXITED | WNOWAIT), 0);  // ended, not reaped
        EXPECT_TRUE(writing);
        EXPECT_EQ(Names(dir), (std::vector<std::string>{"made.~wr" + std::to_string(writer)}));
        if (sweep)
            Win32::RemoveEndedTempsBelow(AT_FDCWD, dir.Native());
        else
            EXPECT_EQ(Win32::StoreFileNative(made, "new"), DWORD(ERROR_SUCCESS));
        EXPECT_EQ(Names(dir), sweep ? std::vector<std::string>{} : std::vector<std::string>{"made"});
        fs::remove(made);
        int status = 0;
        EXPECT_TRUE(ks6test::WaitForChild(writer, status));
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "status " << status;
    }
}

// A writer in another pid namespace (a container that shares the folder) bears a number that means
// nothing here, or another process: while it runs, its temporary name stays, for a write of its file
// and for the sweep of the folder alike, though no process of that number runs here.
TEST(Win32Files, ALiveWriterInAnotherPidNamespaceKeepsItsTemporaryName) {
    FilesFolder dir;
    const std::string target = dir / "target", temp = target + ".~wr" + std::to_string(EndedProcess());
    WriteFile(temp, "being written");
    int ready[2], stop[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(stop), 0);
    // The child makes the namespace, in a user namespace of its own where the account may not make one
    // otherwise; its first process there locks the temporary file and says so, and the child ends it
    // once the test lets go of stop.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(ready[0]);
        ::close(stop[1]);
        if (::unshare(CLONE_NEWPID) != 0 && ::unshare(CLONE_NEWUSER | CLONE_NEWPID) != 0) ::_exit(3);
        const pid_t writer = ::fork();
        if (writer == 0) {
            const int fd = ::open(temp.c_str(), O_RDONLY | O_CLOEXEC);
            if (fd < 0 || ::flock(fd, LOCK_EX) != 0 || ::write(ready[1], "w", 1) != 1) ::_exit(1);
            for (;;) ::pause();
        }
        ::close(ready[1]);
        char byte;
        while (::read(stop[0], &byte, 1) < 0 && errno == EINTR) {
        }
        int status = 0;
        if (writer > 0) ::kill(writer, SIGKILL);
        ::_exit(writer > 0 && ::waitpid(writer, &status, 0) == writer ? 0 : 1);
    }
    ::close(ready[1]);
    ::close(stop[0]);
    char byte = 0;
    const bool writing = ::read(ready[0], &byte, 1) == 1;
    ::close(ready[0]);
    DWORD written = ERROR_SUCCESS;
    std::vector<std::string> afterWrite, afterSweep;
    if (writing) {
        written = Win32::StoreFileNative(target, "new");
        afterWrite = Names(dir);
        Win32::RemoveEndedTempsBelow(AT_FDCWD, dir.Native());
        afterSweep = Names(dir);
    }
    ::close(stop[1]);
    int status = 0;
    ASSERT_TRUE(ks6test::WaitForChild(child, status));
    if (WIFEXITED(status) && WEXITSTATUS(status) == 3) GTEST_SKIP() << "no pid namespace may be made here";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    ASSERT_TRUE(writing);
    const std::vector<std::string> both = {"target", fs::path(temp).filename().string()};
    EXPECT_EQ(written, DWORD(ERROR_SUCCESS));
    EXPECT_EQ(afterWrite, both);
    EXPECT_EQ(afterSweep, both);
}

// Sweeps of the folder that run all the while (other processes' starts) find each new temporary file
// before its writer has its lock, now and then, and take it: the writer makes it again, so every
// write stands whole, and the sweeps never take a file whose writer holds it.
TEST(Win32Files, SweepsMeanwhileTakeNoWrite) {
    FilesFolder dir;
    const std::string target = dir / "target";
    std::atomic<bool> done{false};
    const auto sweep = [&] {
        while (!done) Win32::RemoveEndedTempsBelow(AT_FDCWD, dir.Native());
    };
    std::thread sweeps[] = {std::thread(sweep), std::thread(sweep)};
    std::vector<std::string> failed;
    for (int i = 0; i < 300; ++i) {
        const DWORD code = Win32::StoreFileNative(target, std::to_string(i));
        if (code != ERROR_SUCCESS || ks6test::FileBytes(target) != std::to_string(i))
            failed.push_back(std::to_string(i) + ": " + std::to_string(code));
    }
    done = true;
    for (std::thread& thread : sweeps) thread.join();
    EXPECT_EQ(failed, std::vector<std::string>{});
    EXPECT_EQ(Names(dir), std::vector<std::string>{"target"});
}

// A stop signal (SIGTERM, its handler ending the process at once as qmhost's does) that comes at any
// step of a write takes effect once the temporary file is renamed into place or removed: no temporary
// name is left, and the file is whole or as it was. A copy gives up at the chunk after the signal; a
// short store is written whole.
TEST(Win32Files, AStopSignalDuringAWriteLeavesNoTemporaryName) {
    FilesFolder dir;
    const std::string source = dir / "source", target = dir / "target";
    const std::string bytes(150000, 'n');  // three chunks of a copy
    WriteFile(source, bytes);
    using Win32::FileOperation;
    const struct {
        bool copy;
        FileOperation step;
        bool whole;
    } cases[] = {{false, FileOperation::Write, true},  {false, FileOperation::Flush, true},
                 {false, FileOperation::Rename, true}, {true, FileOperation::Write, false},
                 {true, FileOperation::Flush, true},   {true, FileOperation::Rename, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.copy ? "a copy" : "a store") + ", signal at step " + std::to_string(int(c.step)));
        WriteFile(target, "old");
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            Posix::ExitOnStopSignals("", {});
            Win32::SetFileOperationObserver([&c](FileOperation operation, const std::string&) {
                if (operation == c.step) ::kill(::getpid(), SIGTERM);
            });
            if (c.copy)
                Win32::CopyFileNative(source, target, false);
            else
                Win32::StoreFileNative(target, bytes);
            ::_exit(91);  // the signal was lost
        }
        int status = 0;
        ASSERT_TRUE(ks6test::WaitForChild(child, status))
            << "the child ran past the hang limit, or it cannot be waited for";
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 143) << "status " << status;
        EXPECT_EQ(Names(dir), (std::vector<std::string>{"source", "target"}));
        EXPECT_EQ(Held(target, bytes), c.whole ? "whole" : "old");
    }
}

// A copy with a stop signal pending gives up before its next chunk, also where an outer hold keeps the
// signal back: the target as it was, its temporary file gone, the call aborted; the outer hold's
// blocking stays as it was, the signal still waiting.
TEST(Win32Files, ACopyWithAStopSignalPendingGivesUp) {
    FilesFolder dir;
    const std::string source = dir / "source", target = dir / "target";
    const std::string bytes(150000, 'n');  // three chunks
    WriteFile(source, bytes);
    WriteFile(target, "old");
    sigset_t term;
    sigemptyset(&term);
    sigaddset(&term, SIGTERM);
    DWORD code = ERROR_SUCCESS;
    sigset_t pending;
    {
        const Posix::CStopHold hold(true);
        Win32::SetFileOperationObserver([](Win32::FileOperation operation, const std::string&) {
            if (operation == Win32::FileOperation::Write) ::raise(SIGTERM);
        });
        code = Win32::CopyFileNative(source, target, false);
        Win32::SetFileOperationObserver(nullptr);
        sigpending(&pending);
        // Taken here, so that the hold's end lets nothing go.
        const timespec now{};
        sigtimedwait(&term, nullptr, &now);
    }
    EXPECT_EQ(code, DWORD(ERROR_OPERATION_ABORTED));
    EXPECT_EQ(Win32::FileOperationCount(Win32::FileOperation::Write), 1u);
    EXPECT_EQ(sigismember(&pending, SIGTERM), 1);
    EXPECT_EQ(Names(dir), (std::vector<std::string>{"source", "target"}));
    EXPECT_EQ(Held(target, bytes), "old");
}

// A named pipe, a device, a folder or a symbolic link that leads nowhere is never opened, to be read
// or written, by the file stream or by a copy on either side: an open of a pipe to read would wait
// for a writer for ever, a write to one once it is full. A create through a link that leads nowhere
// would make a file wherever it points. Each refusal gives its reason; a symbolic link to a plain
// file is read and written as the file.
TEST(Win32Files, OnlyPlainFilesAreOpened) {
    FilesFolder dir;
    ASSERT_TRUE(ks6test::MakePipe(dir.Native() + "/pipe"));
    fs::create_directory(dir.Native() + "/folder");
    WriteFile(dir.Native() + "/plain", "bytes");
    fs::create_symlink(dir.Native() + "/gone", dir.Native() + "/nowhere");
    fs::create_symlink(dir.Native() + "/plain", dir.Native() + "/link");
    const UnicodeString names[] = {dir.Win("pipe"), UnicodeString(u"Z:\\dev\\null"), dir.Win("folder"),
                                   dir.Win("nowhere")};
    auto opens = std::async(std::launch::async, [&] {
        std::vector<std::vector<DWORD>> results;
        for (const UnicodeString& path : names) {
            std::vector<DWORD>& codes = results.emplace_back();
            for (unsigned short mode : {Classes::fmOpenRead | Classes::fmShareDenyNone, int(Classes::fmOpenWrite),
                                        int(Classes::fmOpenReadWrite), int(Classes::fmCreate)}) {
                try {
                    Classes::TFileStream stream(path, mode);
                    codes.push_back(ERROR_SUCCESS);
                } catch (const Classes::EStreamError&) {
                    codes.push_back(GetLastError());
                }
            }
            codes.push_back(CopyFileW(path.c_str(), dir.Win("copy").c_str(), FALSE) ? ERROR_SUCCESS : GetLastError());
            codes.push_back(CopyFileW(dir.Win("plain").c_str(), path.c_str(), FALSE) ? ERROR_SUCCESS : GetLastError());
            codes.push_back(Win32::PlainOrAbsent(path.c_str()));
        }
        return results;
    });
    if (opens.wait_for(ks6test::kHangLimit) != std::future_status::ready) {
        ADD_FAILURE() << "an open waits on the pipe";
        std::ofstream(dir.Native() + "/pipe") << "";  // a writer sets it free
    }
    const std::vector<std::vector<DWORD>> results = opens.get();
    for (std::size_t i = 0; i < results.size(); ++i) {
        SCOPED_TRACE(names[i].ToUtf8());
        const DWORD refused = Win32::PlainOrAbsent(names[i].c_str());
        EXPECT_NE(refused, DWORD(ERROR_SUCCESS));
        EXPECT_EQ(results[i], std::vector<DWORD>(7, refused));
    }
    EXPECT_EQ(Win32::PlainOrAbsent(dir.Win("folder").c_str()), DWORD(ERROR_NAME_IS_FOLDER));
    EXPECT_FALSE(fs::exists(dir.Native() + "/copy"));
    EXPECT_FALSE(fs::exists(dir.Native() + "/gone"));
    EXPECT_TRUE(fs::is_fifo(dir.Native() + "/pipe"));

    // Nothing under the name, or a plain file through a link: opened.
    EXPECT_EQ(Win32::PlainOrAbsent(dir.Win("none").c_str()), DWORD(ERROR_SUCCESS));
    EXPECT_EQ(Win32::PlainOrAbsent(dir.Win("link").c_str()), DWORD(ERROR_SUCCESS));
    {
        Classes::TFileStream plain(dir.Win("link"), Classes::fmOpenRead | Classes::fmShareDenyNone);
        char bytes[8] = {};
        EXPECT_EQ(plain.Read(bytes, sizeof bytes), 5);
        EXPECT_EQ(std::string(bytes), "bytes");
    }
    Classes::TFileStream(dir.Win("link"), Classes::fmCreate).Write("new", 3);
    EXPECT_EQ(ks6test::FileBytes(dir.Native() + "/plain"), "new");
    EXPECT_TRUE(fs::is_symlink(dir.Native() + "/link"));
}

// A file made new follows no link: a symbolic link under its name, also one to a plain file, is
// refused with what it is, and nothing is written where it leads. A rename replaces only a plain file
// (or a link itself): a pipe or a link in a loop or to nothing under the new name stays.
TEST(Win32Files, AFileMadeNewFollowsNoLinkAndARenameReplacesNoPipe) {
    FilesFolder dir;
    const std::string root = dir.Native();
    WriteFile(root + "/plain", "bytes");
    ASSERT_TRUE(ks6test::MakePipe(root + "/pipe"));
    fs::create_symlink(root + "/plain", root + "/link");
    fs::create_symlink(root + "/pipe", root + "/link-to-pipe");
    fs::create_symlink("loop", root + "/loop");
    fs::create_symlink(root + "/gone", root + "/nowhere");
    const struct {
        const char* name;
        DWORD followed, itself;
    } cases[] = {
        {"plain", ERROR_SUCCESS, ERROR_SUCCESS},     {"none", ERROR_SUCCESS, ERROR_SUCCESS},
        {"link", ERROR_SUCCESS, ERROR_NAME_IS_LINK}, {"link-to-pipe", ERROR_NAME_IS_PIPE, ERROR_NAME_IS_PIPE},
        {"loop", ERROR_LINK_LOOP, ERROR_LINK_LOOP},  {"nowhere", ERROR_LINK_LEADS_NOWHERE, ERROR_LINK_LEADS_NOWHERE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = root + "/" + c.name;
        EXPECT_EQ(Win32::PlainOrAbsentNative(path), c.followed);
        EXPECT_EQ(Win32::PlainOrAbsentNative(path, false), c.itself);
        EXPECT_EQ(Win32::PlainOrAbsent(dir.Win(c.name).c_str(), false), c.itself);
        if (c.itself == ERROR_SUCCESS) continue;
        SetLastError(0);
        EXPECT_EQ(Win32::OpenNative(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0644, true, ERROR_ALREADY_EXISTS),
                  -1);
        EXPECT_EQ(GetLastError(), c.itself);
    }
    // The open itself refuses a link to a file by its true cause, not as a loop.
    EXPECT_EQ(::open((root + "/link").c_str(), O_RDONLY | O_NOFOLLOW), -1);
    EXPECT_EQ(Win32::ErrorFromErrno(ELOOP, root + "/link", ERROR_ALREADY_EXISTS), DWORD(ERROR_NAME_IS_LINK));
    EXPECT_EQ(Win32::ErrorFromErrno(ELOOP, root + "/loop", ERROR_ALREADY_EXISTS), DWORD(ERROR_LINK_LOOP));
    EXPECT_EQ(ks6test::FileBytes(root + "/plain"), "bytes");
    EXPECT_FALSE(fs::exists(root + "/gone"));

    for (const char* taken : {"pipe", "loop", "nowhere"}) {
        SCOPED_TRACE(taken);
        WriteFile(root + "/new", "new");
        const DWORD refused = Win32::PlainOrAbsentNative(root + "/" + taken);
        EXPECT_FALSE(MoveFileExW(dir.Win("new").c_str(), dir.Win(taken).c_str(), MOVEFILE_REPLACE_EXISTING));
        EXPECT_EQ(GetLastError(), refused);
        EXPECT_TRUE(fs::exists(root + "/new"));
    }
    EXPECT_TRUE(fs::is_fifo(root + "/pipe"));
    EXPECT_TRUE(fs::is_symlink(root + "/nowhere"));
    EXPECT_TRUE(MoveFileExW(dir.Win("new").c_str(), dir.Win("link").c_str(), MOVEFILE_REPLACE_EXISTING));
    EXPECT_FALSE(fs::is_symlink(root + "/link"));
    EXPECT_EQ(ks6test::FileBytes(root + "/plain"), "bytes");
}

// Asked to follow no link, a store and a copy refuse a symbolic link under the file's name, whatever it
// leads to (a plain file beside it by a relative link too), with what it is, and write nothing where it
// leads nor beside it; asked to follow one, they replace the file it leads to.
TEST(Win32Files, AStoreOrACopyAskedToFollowNoLinkRefusesOne) {
    FilesFolder dir;
    const std::string root = dir.Native();
    WriteFile(root + "/shipped", "new bytes");
    WriteFile(root + "/target", "old bytes");
    fs::create_symlink("target", root + "/relative");
    fs::create_symlink(root + "/target", root + "/absolute");
    fs::create_symlink(root + "/gone", root + "/nowhere");
    const std::vector<std::string> names = Names(dir);
    const std::pair<const char*, std::function<DWORD(const std::string&, bool)>> writes[] = {
        {"a store",
         [](const std::string& path, bool follow) { return Win32::StoreFileNative(path, "new bytes", follow); }},
        {"a copy",
         [&root](const std::string& path, bool follow) {
             return Win32::CopyFileNative(root + "/shipped", path, false, nullptr, follow);
         }},
    };
    for (const auto& [label, write] : writes) {
        SCOPED_TRACE(label);
        for (const auto& [link, code] :
             {std::pair{"relative", ERROR_NAME_IS_LINK}, std::pair{"absolute", ERROR_NAME_IS_LINK},
              std::pair{"nowhere", ERROR_LINK_LEADS_NOWHERE}})
            EXPECT_EQ(write(root + "/" + link, false), DWORD(code)) << link;
        EXPECT_EQ(ks6test::FileBytes(root + "/target"), "old bytes");
        EXPECT_EQ(Names(dir), names);
        EXPECT_EQ(write(root + "/relative", true), DWORD(ERROR_SUCCESS));
        EXPECT_EQ(ks6test::FileBytes(root + "/target"), "new bytes");
        EXPECT_TRUE(fs::is_symlink(root + "/relative"));
        WriteFile(root + "/target", "old bytes");
    }
}

// A copy holds its file's bytes already only where it is a plain file of its own with the same bytes:
// not one of the same size alone, nor a symbolic link under its name to a file of the same bytes, nor
// anything but a plain file (a named pipe opened for it would wait for a writer).
TEST(Win32Files, ACopyHoldsItsFilesBytesOnlyAsAPlainFileOfItsOwn) {
    FilesFolder dir;
    const std::string root = dir.Native();
    const std::string bytes = std::string(100000, 'x');  // more than a read takes at once
    WriteFile(root + "/shipped", bytes);
    WriteFile(root + "/same", bytes);
    WriteFile(root + "/changed", bytes.substr(1) + "y");
    WriteFile(root + "/shorter", bytes.substr(1));
    fs::create_symlink("same", root + "/link");
    fs::create_directory(root + "/folder");
    ASSERT_TRUE(ks6test::MakePipe(root + "/pipe"));
    for (const auto& [copy, same] :
         {std::pair{"same", true}, std::pair{"changed", false}, std::pair{"shorter", false}, std::pair{"link", false},
          std::pair{"folder", false}, std::pair{"pipe", false}, std::pair{"absent", false}}) {
        SCOPED_TRACE(copy);
        auto compared = std::async(std::launch::async, [&, copy = copy] {
            return Win32::SameBytesNative(root + "/shipped", root + "/" + copy);
        });
        ASSERT_EQ(compared.wait_for(ks6test::kHangLimit), std::future_status::ready);
        EXPECT_EQ(compared.get(), same);
    }
}

TEST(Win32Files, FullPathName) {
    struct Case {
        const char16_t* in;
        const char16_t* out;
    };
    const Case cases[] = {
        {u"C:\\a\\.\\b\\..\\c.ini", u"C:\\a\\c.ini"},
        {u"C:\\a\\b\\", u"C:\\a\\b\\"},
        {u"\\x\\..\\..\\y", u"Z:\\y"},
        {u"C:", u"C:\\"},
    };
    char16_t buffer[260];
    for (const auto& c : cases) {
        const DWORD n = GetFullPathNameW(c.in, 260, buffer, nullptr);
        EXPECT_EQ(UnicodeString(buffer, int(n)), UnicodeString(c.out)) << UnicodeString(c.in);
    }
    LPWSTR name = nullptr;
    EXPECT_EQ(GetFullPathNameW(u"C:\\a\\c.ini", 3, buffer, &name), 11u);  // too small: size with zero
    GetFullPathNameW(u"C:\\a\\c.ini", 260, buffer, &name);
    EXPECT_EQ(UnicodeString(name), UnicodeString(u"c.ini"));
    const DWORD n = GetFullPathNameW(u"rel.txt", 260, buffer, nullptr);
    EXPECT_EQ(UnicodeString(buffer, int(n)), Win32::WindowsPath(fs::current_path().string() + "/rel.txt"));
}

}  // namespace
