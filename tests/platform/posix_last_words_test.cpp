// Where the runtime would end the process with abort for want of memory, the process says so and ends
// with a status of its own; any other end by std::terminate stays the runtime's.
#include <gtest/gtest.h>

#include <unistd.h>

#include <csignal>
#include <exception>
#include <new>
#include <stdexcept>

#include "platform/posix/LastWords.h"

namespace {

int TellLack() noexcept {
    constexpr char kTold[] = "no memory was left\n";
    return ::write(STDERR_FILENO, kTold, sizeof kTold - 1) < 0 ? 9 : 7;
}

// What nothing catches on its way out of a function that lets nothing out.
void LetNothingOut(void (*raise)()) noexcept { raise(); }

TEST(LastWordsDeathTest, ALackOfMemoryThatWouldEndInAbortIsTold) {
    EXPECT_EXIT(
        {
            Posix::EndLackOfMemoryWith(&TellLack);
            LetNothingOut([] { throw std::bad_alloc(); });
        },
        testing::ExitedWithCode(7), "^no memory was left\n$");
}

TEST(LastWordsDeathTest, AnyOtherEndStaysTheRuntimes) {
    EXPECT_EXIT(
        {
            Posix::EndLackOfMemoryWith(&TellLack);
            LetNothingOut([] { throw std::runtime_error("no lack"); });
        },
        testing::KilledBySignal(SIGABRT), "terminate called after throwing");
    EXPECT_EXIT(
        {
            Posix::EndLackOfMemoryWith(&TellLack);
            std::terminate();
        },
        testing::KilledBySignal(SIGABRT), "terminate called without an active exception");
}

}  // namespace
