// Turns on a folder's path: each turn is a lock of its own (as another process's is), taken here on
// threads of the test.
#include <gtest/gtest.h>

#include <signal.h>

#include <filesystem>
#include <future>
#include <string>

#include "platform/posix/FolderTurn.h"
#include "platform/posix/Interrupt.h"
#include "tests/common/HangLimit.h"
#include "tests/common/TempFolder.h"

namespace {

namespace fs = std::filesystem;
using Posix::CFolderTurn;
using namespace std::chrono_literals;

// One start holds the turn on a data folder whose parents do not exist yet: it holds the folder
// above them and makes them. A second start on the same data folder, which now finds the folders
// made, waits for the first (told at once, with the folder held), and takes its turn once the first
// has let go: on what the first left, or on the path looked at again where it took its folders away.
TEST(FolderTurn, AStartWaitsForTheOneThatMakesTheFoldersAboveAndFindsWhatItLeft) {
    for (const bool takenAway : {false, true}) {
        SCOPED_TRACE(takenAway ? "the first takes its folders away" : "the first keeps its folders");
        ks6test::TempFolder folder("turn-");
        const fs::path home = folder.Path() / "new1/new2/home";
        CFolderTurn first;
        ASSERT_EQ(first.Take(home.string(), 0ms, nullptr), CFolderTurn::EResult::Taken);
        fs::create_directories(home);

        std::promise<std::string> told;
        auto second = std::async(std::launch::async, [&] {
            CFolderTurn turn;
            const CFolderTurn::EResult result = turn.Take(home.string(), ks6test::kHangLimit,
                                                          [&told](const std::string& held) { told.set_value(held); });
            return std::make_pair(result, fs::exists(home));
        });
        auto held = told.get_future();
        ASSERT_EQ(held.wait_for(ks6test::kHangLimit), std::future_status::ready) << "the second start never waited";
        EXPECT_EQ(held.get(), folder.Native());
        if (takenAway) fs::remove_all(folder.Path() / "new1");
        first.Release();
        ASSERT_EQ(second.wait_for(ks6test::kHangLimit), std::future_status::ready) << "the second start waits on";
        EXPECT_EQ(second.get(), std::make_pair(CFolderTurn::EResult::Taken, !takenAway));
    }
}

// A wait for a turn another holds ends after the longest wait, naming the folder held, and at once
// where a stop signal came while the signals are held back.
TEST(FolderTurn, AWaitEndsAfterTheLongestWaitOrAtAStopSignal) {
    ks6test::TempFolder folder("turn-");
    const std::string home = folder / "home";
    fs::create_directory(home);
    CFolderTurn holder;
    ASSERT_EQ(holder.Take(home, 0ms, nullptr), CFolderTurn::EResult::Taken);

    CFolderTurn waiter;
    int toldTimes = 0;
    EXPECT_EQ(waiter.Take(home, 50ms, [&](const std::string&) { ++toldTimes; }), CFolderTurn::EResult::TimedOut);
    EXPECT_EQ(waiter.Held(), home);
    EXPECT_EQ(toldTimes, 1);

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
