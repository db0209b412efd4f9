// What a process made, taken away again through the folders it was made in: only what it made, only
// empty folders, and no folder whose turn another holds. The other process's turns are taken here by
// the test itself through opens of their own (a turn is a lock of the open folder, so they exclude
// each other as processes do).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "platform/posix/FolderTurn.h"
#include "platform/posix/Interrupt.h"
#include "platform/posix/MadeFiles.h"
#include "platform/win32/FolderWalk.h"
#include "platform/win32/LastError.h"
#include "tests/common/Files.h"
#include "tests/common/FolderChain.h"
#include "tests/common/HangLimit.h"
#include "tests/common/HeldLock.h"
#include "tests/common/PermissionsHold.h"
#include "tests/common/TempFolder.h"

namespace {
// While set, every allocation by new fails, as where memory has run out.
std::atomic<bool> gAllocationsFail{false};
// The allocations by new that succeed before every later one fails so; -1: no such limit.
std::atomic<long> gAllocationsLeft{-1};

void* Allocate(std::size_t size) noexcept {
    if (gAllocationsFail || gAllocationsLeft == 0) return nullptr;
    if (gAllocationsLeft > 0) --gAllocationsLeft;
    return std::malloc(size == 0 ? 1 : size);
}
void* AllocateOrThrow(std::size_t size) {
    if (void* allocated = Allocate(size)) return allocated;
    throw std::bad_alloc();
}
}  // namespace

// The program's new and delete (but for over-aligned ones), so that a test can make memory run out.
void* operator new(std::size_t size) { return AllocateOrThrow(size); }
void* operator new[](std::size_t size) { return AllocateOrThrow(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void operator delete(void* allocated) noexcept { std::free(allocated); }
void operator delete[](void* allocated) noexcept { std::free(allocated); }
void operator delete(void* allocated, std::size_t) noexcept { std::free(allocated); }
void operator delete[](void* allocated, std::size_t) noexcept { std::free(allocated); }
void operator delete(void* allocated, const std::nothrow_t&) noexcept { std::free(allocated); }
void operator delete[](void* allocated, const std::nothrow_t&) noexcept { std::free(allocated); }

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Posix::CFolderTurn;

void WriteFile(const fs::path& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

// Makes the file at the path with the bytes, written by the name through its folder that MakeFile
// hands its writer.
DWORD MakeFileWith(Posix::CMadeFiles& made, const fs::path& path, const std::string& bytes) {
    return made.MakeFile(path.string(), [&](const std::string& name) {
        WriteFile(name, bytes);
        return DWORD(ERROR_SUCCESS);
    });
}

// A folder made above another's data folder stays while a start holds its turn on it, though it is
// empty, and goes where none holds it. A start that opened it for its turn and has not locked it yet
// when the folder goes finds it gone: it holds no turn on a folder taken away.
TEST(MadeFiles, AFolderGoesOnlyWhereNoOtherHoldsItsTurn) {
    ks6test::TempFolder folder("made-");
    const fs::path parent = folder.Path() / "parent", home = parent / "child";
    std::string why;
    {
        Posix::CMadeFiles made;
        ASSERT_TRUE(made.MakeFolders(home.string(), why)) << why;
        CFolderTurn other;
        ASSERT_EQ(other.Take(parent.string(), 0ms, nullptr), CFolderTurn::EResult::Taken);
        made.Undo();
        EXPECT_TRUE(fs::is_directory(parent)) << "a folder another start holds was taken away";
        EXPECT_FALSE(ks6test::Unlocked(parent));
    }
    fs::remove(parent);
    {
        Posix::CMadeFiles made;
        ASSERT_TRUE(made.MakeFolders(home.string(), why)) << why;
        made.Undo();
        EXPECT_TRUE(fs::is_empty(folder.Path()));
    }
    {
        Posix::CMadeFiles made;
        ASSERT_TRUE(made.MakeFolders(parent.string(), why)) << why;
        bool undone = false;
        Posix::Testing::SetTurnWatcher([&](const std::string&, bool locked) {
            if (!locked && !std::exchange(undone, true)) made.Undo();
        });
        CFolderTurn other;
        EXPECT_EQ(other.Take(parent.string(), 0ms, nullptr), CFolderTurn::EResult::Gone);
        Posix::Testing::SetTurnWatcher(nullptr);
        EXPECT_TRUE(undone);
        EXPECT_EQ(other.Folder(), -1);
        EXPECT_FALSE(fs::exists(parent));
    }
}

// What was made in a folder held is taken away from that folder, where it was made: the folder moved
// away and another put under its name, whose folders and files bear the same names, the other keeps
// everything; what stands under a name of what was made but is something else since stays too.
TEST(MadeFiles, WhatWasMadeGoesFromTheFolderItWasMadeInAndNothingElse) {
    ks6test::TempFolder folder("made-");
    const fs::path home = folder.Path() / "home", moved = folder.Path() / "moved";
    fs::create_directory(home);
    CFolderTurn turn;
    ASSERT_EQ(turn.Take(home.string(), 0ms, nullptr), CFolderTurn::EResult::Taken);
    Posix::CMadeFiles made;
    made.Hold(turn.Folder(), home.string());
    EXPECT_FALSE(made.Moved());
    std::string why;
    ASSERT_TRUE(made.MakeFolders((home / "Log").string(), why)) << why;
    ASSERT_EQ(MakeFileWith(made, (home / "Log/qmhost.log"), "this run"), DWORD(ERROR_SUCCESS));
    ASSERT_TRUE(made.MakeFolders((home / "Bin").string(), why)) << why;
    ASSERT_EQ(MakeFileWith(made, (home / "Bin/replaced"), "this run"), DWORD(ERROR_SUCCESS));
    // Something else under the name of a file made, in the folder held.
    fs::rename(home / "Bin/replaced", folder.Path() / "made-kept");
    WriteFile(home / "Bin/replaced", "another's");

    fs::rename(home, moved);
    fs::create_directories(home / "Log");
    WriteFile(home / "Log/qmhost.log", "the other folder's history");
    EXPECT_TRUE(made.Moved());
    made.Undo();
    EXPECT_EQ(ks6test::FileBytes(home / "Log/qmhost.log"), "the other folder's history");
    EXPECT_FALSE(fs::exists(moved / "Log"));
    EXPECT_EQ(ks6test::FileBytes(moved / "Bin/replaced"), "another's");
}

// Each record of what is made has its room, and is made itself, before the thing is made: where memory
// runs out right after a file is made (every allocation failing until MakeFile is done), the file is
// recorded all the same, and Undo takes it away. Files one after another, so that one falls where the
// records' room is full.
TEST(MadeFiles, WhatIsMadeAsMemoryRunsOutIsRecordedAllTheSame) {
    ks6test::TempFolder folder("made-");
    Posix::CMadeFiles made;
    for (int i = 0; i < 12; ++i) {
        const fs::path file = folder.Path() / ("made as memory ran out " + std::to_string(i));
        try {
            made.MakeFile(file.string(), [](const std::string& name) {
                WriteFile(name, "made");
                gAllocationsFail = true;
                return DWORD(ERROR_SUCCESS);
            });
        } catch (const std::bad_alloc&) {
        }
        gAllocationsFail = false;
        EXPECT_TRUE(fs::exists(file));
    }
    made.Undo();
    EXPECT_TRUE(fs::is_empty(folder.Path()));
}

// So is each folder made as memory runs out: where MakeFolders finds no memory from its n-th allocation
// on, for each n until it needs no more, Undo takes away every folder it made, before the first
// failure and after it alike. Each name is longer than a string holds without an allocation of its own.
TEST(MadeFiles, FoldersMadeAsMemoryRunsOutAreRecordedAllTheSame) {
    ks6test::TempFolder folder("made-");
    const fs::path deepest =
        folder.Path() / "a folder with a long name" / "another one below it" / "and a third one below that";
    for (long n = 0; n < 1000; ++n) {
        SCOPED_TRACE("no memory from allocation " + std::to_string(n) + " on");
        Posix::CMadeFiles made;
        std::string why;
        bool whole = false;
        gAllocationsLeft = n;
        try {
            whole = made.MakeFolders(deepest.string(), why);
        } catch (const std::bad_alloc&) {
        }
        gAllocationsLeft = -1;
        made.Undo();
        ASSERT_TRUE(fs::is_empty(folder.Path()));
        if (whole) return;
    }
    ADD_FAILURE() << "MakeFolders never got through";
}

// Why a folder cannot be made, by what stands on its way or under its name: a file, a named pipe, a
// socket or a device is told as no folder, by one rule for the folder itself and a folder above it
// (there with the path of the part in the way); a link in a loop as a loop; a link that leads nowhere
// by its name, where it is not the folder itself. Nothing is made then.
TEST(MadeFiles, AFolderThatCannotBeMadeIsToldByWhatStandsThere) {
    ks6test::TempFolder folder("made-");
    WriteFile(folder.Path() / "file", "");
    ASSERT_TRUE(ks6test::MakePipe(folder.Path() / "pipe"));
    ASSERT_TRUE(ks6test::MakeSocket(folder.Path() / "socket"));
    fs::create_symlink("/dev/null", folder.Path() / "device");
    fs::create_symlink(folder.Path() / "loop", folder.Path() / "loop");
    fs::create_symlink(folder.Path() / "gone", folder.Path() / "nowhere");
    const struct {
        std::string folder, why;
    } cases[] = {
        {"file", "There is a file under the name, not a folder."},
        {"pipe", "The name stands for a named pipe, not a folder."},
        {"socket", "The name stands for a socket, not a folder."},
        {"device", "The name stands for a device, not a folder."},
        {"file/sub", folder / "file" + ": There is a file under the name, not a folder."},
        {"pipe/sub", folder / "pipe" + ": The name stands for a named pipe, not a folder."},
        {"socket/sub/deeper", folder / "socket" + ": The name stands for a socket, not a folder."},
        {"device/sub", folder / "device" + ": The name stands for a device, not a folder."},
        {"loop", "A symbolic link on the path leads round in a loop, never to a file."},
        {"loop/sub", "A symbolic link on the path leads round in a loop, never to a file."},
        {"nowhere", "The name is a symbolic link that leads nowhere: what it points to does not exist."},
        {"nowhere/sub",
         folder / "nowhere" + ": The name is a symbolic link that leads nowhere: what it points to does not exist."},
    };
    const std::vector<fs::path> before(fs::directory_iterator(folder.Path()), {});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folder);
        Posix::CMadeFiles made;
        std::string why;
        EXPECT_FALSE(made.MakeFolders(folder / c.folder, why));
        EXPECT_EQ(why, c.why);
    }
    EXPECT_EQ(std::vector<fs::path>(fs::directory_iterator(folder.Path()), {}).size(), before.size());
    EXPECT_FALSE(fs::exists(folder.Path() / "gone"));
}

// Below the folder held, folders are made and files written in that folder, each folder reached from
// it through no symbolic link: the folder moved away and another put under its name, the other gains
// nothing; a folder below swapped for a link to a folder outside is told as a link, and nothing is
// made where it leads.
TEST(MadeFiles, BelowTheFolderHeldEverythingIsMadeInItThroughNoLink) {
    ks6test::TempFolder folder("made-");
    const fs::path home = folder.Path() / "home", moved = folder.Path() / "moved", outside = folder.Path() / "outside";
    fs::create_directories(home / "AddIns");
    fs::create_directory(outside);
    CFolderTurn turn;
    ASSERT_EQ(turn.Take(home.string(), 0ms, nullptr), CFolderTurn::EResult::Taken);
    Posix::CMadeFiles made;
    made.Hold(turn.Folder(), home.string());
    fs::rename(home, moved);
    fs::create_directory(home);

    std::string why;
    ASSERT_TRUE(made.MakeFolders((home / "Log").string(), why)) << why;
    EXPECT_EQ(MakeFileWith(made, (home / "Log/qmhost.log"), "this run"), DWORD(ERROR_SUCCESS));
    EXPECT_EQ(ks6test::FileBytes(moved / "Log/qmhost.log"), "this run");
    EXPECT_TRUE(fs::is_empty(home));

    fs::remove(moved / "AddIns");
    fs::create_directory_symlink(outside, moved / "AddIns");
    EXPECT_FALSE(made.MakeFolders((home / "AddIns/Data").string(), why));
    EXPECT_EQ(why, (home / "AddIns").string() + ": The name stands for a symbolic link, not a folder.");
    DWORD code = ERROR_SUCCESS;
    EXPECT_EQ(made.OpenFolder((home / "AddIns").string(), code).Descriptor(), -1);
    EXPECT_EQ(code, DWORD(ERROR_LINK_NOT_FOLDER));
    EXPECT_TRUE(fs::is_empty(outside));
    made.Undo();
    EXPECT_FALSE(fs::exists(moved / "Log"));
    EXPECT_TRUE(fs::is_empty(home));
}

// The look at the folders reached goes back up any depth at once, to the next folder it has to look
// at. Where a folder on the way changed meanwhile (here as the look is about to go up from the bottom),
// it names a kept one, not one below it: one replaced (moved away, another made under its name), or
// one on the way to it that this account may no longer search. Such a folder that is neither kept nor
// made is passed over, with the folders in it, but for one exchanged for a symbolic link: the look
// goes on beside it, and names a link there (y).
TEST(MadeFiles, TheLookAtTheFoldersReachedGoesUpAnyDepthAndNamesAKeptFolderChangedOnTheWay) {
    enum class EDo { Replace, Link, Shut };
    const struct {
        EDo what;
        bool kept;         // a/d/d, and so a and a/d on the way to it
        const char* path;  // the folder named, below the data folder
        bool link, shut;
    } cases[] = {
        {EDo::Replace, true, "a/d/d", false, false}, {EDo::Replace, false, "a/y", true, false},
        {EDo::Link, false, "a/d/d", true, false},    {EDo::Shut, true, "a/d", false, true},
        {EDo::Shut, false, "a/y", true, false},
    };
    ks6test::CPermissionsHold permissions;
    if (!permissions.Holds()) GTEST_SKIP() << "file permissions cannot be made to hold here";
    ks6test::TempFolder folder("made-");
    const fs::path home = folder.Path() / "home";
    constexpr int kDepth = 1500;  // more levels than one path of "../.." can climb
    const ks6test::FolderChain chain(home / "a", kDepth);
    ASSERT_TRUE(chain.Made());
    fs::create_directory(home / "a/y");
    CFolderTurn turn;
    ASSERT_EQ(turn.Take(home.string(), 0ms, nullptr), CFolderTurn::EResult::Taken);
    Posix::CMadeFiles made;
    made.Hold(turn.Folder(), home.string());
    // Reached as the start's sweep reaches them: a, the chain in it, then y beside the chain.
    constexpr int kOpen = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
    int at = ::openat(turn.Folder(), "a", kOpen);
    ASSERT_GE(at, 0);
    const int a = made.Reached(at, -1, "a");
    for (int i = 0, above = a; i < kDepth && at >= 0; ++i) {
        const int next = ::openat(at, "d", kOpen);
        ::close(at);
        at = next;
        if (at >= 0) above = made.Reached(at, above, "d");
    }
    ASSERT_GE(at, 0);
    ::close(at);
    const int y = ::openat(turn.Folder(), "a/y", kOpen);
    made.Reached(y, a, "y");
    ::close(y);
    EXPECT_EQ(made.ChangedBelow().path, "");
    fs::rename(home / "a/y", home / "a/y2");
    fs::create_directory_symlink(home / "a/y2", home / "a/y");

    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(int(c.what)) + (c.kept ? ", kept" : ""));
        bool changed = false;
        Posix::Testing::SetUpWatcher([&] {
            if (std::exchange(changed, true)) return;
            if (c.what == EDo::Shut) {
                fs::permissions(home / "a/d", fs::perms::none);
                return;
            }
            fs::rename(home / "a/d/d", home / "a/aside");
            if (c.what == EDo::Replace) fs::create_directory(home / "a/d/d");
            if (c.what == EDo::Link) fs::create_directory_symlink(home / "a/aside", home / "a/d/d");
        });
        const Posix::CMadeFiles::CChanged found =
            made.ChangedBelow(c.kept ? std::vector<std::string>{"a/d/d"} : std::vector<std::string>{});
        Posix::Testing::SetUpWatcher(nullptr);
        EXPECT_TRUE(changed);
        EXPECT_EQ(found.path, (home / c.path).string());
        EXPECT_EQ(found.link, c.link);
        EXPECT_EQ(found.shut, c.shut);
        EXPECT_EQ(found.error, 0);
        // As it was, for the next.
        fs::permissions(home / "a/d", fs::perms::owner_all);
        if (c.what != EDo::Shut) {
            fs::remove(home / "a/d/d");
            fs::rename(home / "a/aside", home / "a/d/d");
        }
    }
}

// A stop signal pending (held back, as a start holds it) ends the look at the folders reached within a
// few folders, of hundreds: it says so and names none.
TEST(MadeFiles, TheLookAtTheFoldersReachedEndsForAStopSignal) {
    ks6test::TempFolder folder("made-");
    const fs::path home = folder.Path() / "home";
    CFolderTurn turn;
    fs::create_directory(home);
    ASSERT_EQ(turn.Take(home.string(), 0ms, nullptr), CFolderTurn::EResult::Taken);
    Posix::CMadeFiles made;
    made.Hold(turn.Folder(), home.string());
    const auto reach = [&](const std::string& path, int above, const std::string& name) {
        const int fd = ::openat(turn.Folder(), path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        const int number = made.Reached(fd, above, name);
        ::close(fd);
        return number;
    };
    // 300 folders, each with one in it, so that the look goes into each and back up.
    for (int i = 0; i < 300; ++i) {
        const std::string name = "f" + std::to_string(i);
        fs::create_directories(home / name / "in");
        reach(name + "/in", reach(name, -1, name), "in");
    }
    int ups = 0;
    Posix::Testing::SetUpWatcher([&] { ++ups; });
    EXPECT_EQ(made.ChangedBelow().path, "");
    EXPECT_EQ(ups, 299);
    ups = 0;
    Posix::CMadeFiles::CChanged changed;
    {
        const Posix::CStopHold hold(true);
        ::raise(SIGTERM);
        changed = made.ChangedBelow();
        sigset_t term;
        sigemptyset(&term);
        sigaddset(&term, SIGTERM);
        const timespec now{};
        EXPECT_EQ(::sigtimedwait(&term, nullptr, &now), SIGTERM);
    }
    Posix::Testing::SetUpWatcher(nullptr);
    EXPECT_TRUE(changed.stopped);
    EXPECT_EQ(changed.path, "");
    EXPECT_LE(ups, Win32::CFolderWalk::kStopLook);
}

// A file is made or read through no symbolic link: where one stands under its name, whatever it leads
// to (a plain file beside it by a relative link too), MakeFile runs nothing and OpenFile opens nothing,
// each telling it as a link. A file opened is read by its own name, which reads that very file once
// another is put under its name.
TEST(MadeFiles, AFileIsMadeOrReadThroughNoLink) {
    ks6test::TempFolder folder("made-");
    WriteFile(folder.Path() / "file", "its own");
    WriteFile(folder.Path() / "target", "elsewhere");
    fs::create_symlink("target", folder.Path() / "relative");
    fs::create_symlink(folder.Path() / "gone", folder.Path() / "nowhere");
    Posix::CMadeFiles made;
    for (const char* link : {"relative", "nowhere"}) {
        SCOPED_TRACE(link);
        bool ran = false;
        EXPECT_EQ(made.MakeFile(folder / link,
                                [&ran](const std::string&) {
                                    ran = true;
                                    return DWORD(ERROR_SUCCESS);
                                }),
                  DWORD(ERROR_NAME_IS_LINK));
        EXPECT_FALSE(ran);
        DWORD code = ERROR_SUCCESS;
        EXPECT_EQ(made.OpenFile(folder / link, code).Descriptor(), -1);
        EXPECT_EQ(code, DWORD(ERROR_NAME_IS_LINK));
    }
    EXPECT_EQ(ks6test::FileBytes(folder.Path() / "target"), "elsewhere");
    EXPECT_FALSE(fs::exists(folder.Path() / "gone"));

    DWORD code = ERROR_SUCCESS;
    EXPECT_EQ(made.OpenFile(folder / "absent", code).Descriptor(), -1);
    EXPECT_EQ(code, DWORD(ERROR_FILE_NOT_FOUND));
    const Win32::CHeldFolder file = made.OpenFile(folder / "file", code);
    ASSERT_EQ(code, DWORD(ERROR_SUCCESS));
    fs::rename(folder.Path() / "target", folder.Path() / "file");
    EXPECT_EQ(ks6test::FileBytes(file.Through("")), "its own");
}

// A folder made goes only where its name still leads to the very folder made: one replaced by another
// empty folder before the clean-up stays, and so does one replaced once the clean-up has taken its
// turn on it, before it takes it away.
TEST(MadeFiles, AFolderReplacedByAnotherStays) {
    ks6test::TempFolder folder("made-");
    const fs::path made1 = folder.Path() / "made";
    for (const bool atTheTurn : {false, true}) {
        SCOPED_TRACE(atTheTurn ? "replaced at the clean-up's turn" : "replaced before the clean-up");
        Posix::CMadeFiles made;
        std::string why;
        ASSERT_TRUE(made.MakeFolders(made1.string(), why)) << why;
        const auto replace = [&] {
            fs::rename(made1, folder.Path() / "kept");
            fs::create_directory(made1);
        };
        if (!atTheTurn) replace();
        Posix::Testing::SetTurnWatcher([&](const std::string&, bool locked) {
            if (atTheTurn && locked) replace();
        });
        made.Undo();
        Posix::Testing::SetTurnWatcher(nullptr);
        EXPECT_TRUE(fs::is_directory(made1));
        EXPECT_TRUE(fs::is_directory(folder.Path() / "kept"));
        fs::remove(made1);
        fs::remove(folder.Path() / "kept");
    }
}

}  // namespace
