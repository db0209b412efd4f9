// Turns on a folder: each turn is a lock of its own open folder (as another process's is), taken here
// by the test, one of them on a thread that waits.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/file.h>
#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <future>
#include <string>

#include "platform/posix/FolderTurn.h"
#include "platform/posix/Interrupt.h"
#include "tests/common/HangLimit.h"
#include "tests/common/HeldLock.h"
#include "tests/common/TempFolder.h"

namespace {

namespace fs = std::filesystem;
using Posix::CFolderTurn;
using namespace std::chrono_literals;

// Every spelling of one folder meets one turn: a turn taken through one spelling holds up a wait
// through any other, either way round, and one taken alone is had at once.
TEST(FolderTurn, EverySpellingOfAFolderMeetsOneTurn) {
    ks6test::TempFolder folder("turn-");
    const fs::path home = folder.Path() / "home";
    // A link made before the folder it leads to, and a link to the folder above.
    fs::create_symlink(home, folder.Path() / "link");
    fs::create_directories(home);
    fs::create_directories(folder.Path() / "other");
    fs::create_symlink(folder.Path(), folder.Path() / "above");
    const std::string spellings[] = {
        home.string(),
        home.string() + "/",
        home.string() + "//",
        home.string() + "/.",
        folder.Native() + "//home",
        folder.Native() + "/./home/",
        folder.Native() + "/other/../home",
        folder.Native() + "/link",
        folder.Native() + "/link/",
        folder.Native() + "/above/home",
    };
    for (const std::string& first : {spellings[0], spellings[3], spellings[7]})
        for (const std::string& second : spellings) {
            SCOPED_TRACE(first + " held, " + second + " waited for");
            CFolderTurn alone;
            ASSERT_EQ(alone.Take(second, 0ms, nullptr), CFolderTurn::EResult::Taken);
            alone.Release();
            CFolderTurn holder, waiter;
            ASSERT_EQ(holder.Take(first, 0ms, nullptr), CFolderTurn::EResult::Taken);
            int told = 0;
            EXPECT_EQ(waiter.Take(second, 30ms, [&] { ++told; }), CFolderTurn::EResult::TimedOut);
            EXPECT_EQ(told, 1);
        }
}

// A wait whose folder is taken away by the holder ends as gone, so that the folder is made again. The
// folder a turn holds is the one it locked: where the name leads elsewhere once the lock is had, the
// folder was taken away (gone, to be looked at again) or moved away with another put under its name
// (moved: the turn held on the folder locked, the one under the name left alone), whether that came
// between the open and the lock or after it.
TEST(FolderTurn, TheFolderHeldIsTheOneLockedAndAnotherUnderItsNameIsNotTaken) {
    ks6test::TempFolder folder("turn-");
    const fs::path home = folder.Path() / "home", old = folder.Path() / "old";
    CFolderTurn turn;
    EXPECT_EQ(turn.Take(home.string(), 0ms, nullptr), CFolderTurn::EResult::Gone);

    fs::create_directory(home);
    CFolderTurn holder;
    ASSERT_EQ(holder.Take(home.string(), 0ms, nullptr), CFolderTurn::EResult::Taken);
    std::promise<void> told;
    auto waiter = std::async(std::launch::async, [&] {
        CFolderTurn turn;
        return turn.Take(home.string(), ks6test::kHangLimit, [&] { told.set_value(); });
    });
    ASSERT_EQ(told.get_future().wait_for(ks6test::kHangLimit), std::future_status::ready) << "it never waited";
    fs::remove(home);
    holder.Release();
    ASSERT_EQ(waiter.wait_for(ks6test::kHangLimit), std::future_status::ready);
    EXPECT_EQ(waiter.get(), CFolderTurn::EResult::Gone);

    const struct {
        const char* label;
        bool locked, moved;
        CFolderTurn::EResult result;
    } cases[] = {
        {"taken away and made anew before the lock", false, false, CFolderTurn::EResult::Gone},
        {"moved away and another put there before the lock", false, true, CFolderTurn::EResult::Moved},
        {"moved away and another put there after the lock", true, true, CFolderTurn::EResult::Moved},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        fs::create_directory(home);
        bool replaced = false;
        Posix::Testing::SetTurnWatcher([&](const std::string& opened, bool locked) {
            if (locked != c.locked || std::exchange(replaced, true)) return;
            if (c.moved)
                fs::rename(opened, old);
            else
                fs::remove(opened);
            fs::create_directory(opened);
        });
        EXPECT_EQ(turn.Take(home.string(), 0ms, nullptr), c.result);
        Posix::Testing::SetTurnWatcher(nullptr);
        ASSERT_TRUE(replaced);
        EXPECT_TRUE(ks6test::Unlocked(home)) << "the turn was taken on the folder put under the name";
        if (c.moved) {
            EXPECT_FALSE(ks6test::Unlocked(old)) << "no turn held on the folder locked";
            EXPECT_NE(turn.Folder(), -1);
        }
        turn.Release();
        fs::remove_all(home);
        fs::remove_all(old);
    }
}

// A wait for a turn another holds ends after the longest wait, and at once where a stop signal came
// while the signals are held back.
TEST(FolderTurn, AWaitEndsAfterTheLongestWaitOrAtAStopSignal) {
    ks6test::TempFolder folder("turn-");
    const std::string home = folder / "home";
    fs::create_directory(home);
    CFolderTurn holder;
    ASSERT_EQ(holder.Take(home, 0ms, nullptr), CFolderTurn::EResult::Taken);

    CFolderTurn waiter;
    EXPECT_EQ(waiter.Take(home, 50ms, nullptr), CFolderTurn::EResult::TimedOut);
    {
        const Posix::CStopHold hold(true);
        ::raise(SIGTERM);
        EXPECT_EQ(waiter.Take(home, ks6test::kHangLimit, nullptr), CFolderTurn::EResult::Stopped);
        // Taken here, so that it ends no test.
        sigset_t term;
        sigemptyset(&term);
        sigaddset(&term, SIGTERM);
        const timespec now{};
        EXPECT_EQ(::sigtimedwait(&term, nullptr, &now), SIGTERM);
    }
    holder.Release();
    EXPECT_EQ(waiter.Take(home, 0ms, nullptr), CFolderTurn::EResult::Taken);
}

}  // namespace
