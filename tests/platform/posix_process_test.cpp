#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <system_error>

#include <sys/wait.h>
#include <unistd.h>

#include "platform/posix/Process.h"
#include "tests/common/HangLimit.h"

namespace {

TEST(PosixProcess, ArgumentsReachTheProgramUntouchedByAnyShell) {
    Posix::ProcessResult run = Posix::RunProcess("printf", {"%s|", "a b", "$HOME;echo x", "'q'"});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.output, "a b|$HOME;echo x|'q'|");
}

TEST(PosixProcess, ExitCodeAndErrorOutputAreKeptApart) {
    Posix::ProcessResult failed = Posix::RunProcess("ls", {"/no/such/folder"});
    EXPECT_EQ(failed.exitCode, 2);
    EXPECT_TRUE(failed.output.empty());
    EXPECT_FALSE(failed.errors.empty());

    EXPECT_EQ(Posix::RunProcess("/no/such/program", {}).exitCode, -1);
}

using namespace std::chrono_literals;
using ks6test::kHangLimit;

TEST(PosixProcess, InputReachesTheProgramAndATimeOutKillsIt) {
    EXPECT_EQ(Posix::RunProcess("cat", {}, "a\nb\n", kHangLimit).output, "a\nb\n");
    // A program that reads none of a large input ends normally, and so do we.
    Posix::ProcessResult ignoring = Posix::RunProcess("true", {}, std::string(1 << 20, 'x'), kHangLimit);
    EXPECT_EQ(ignoring.exitCode, 0);
    EXPECT_FALSE(ignoring.timedOut);

    Posix::ProcessResult slow = Posix::RunProcess("sleep", {"30"}, "", 100ms);
    EXPECT_TRUE(slow.timedOut);
    EXPECT_EQ(slow.exitCode, -1);
}

// The kill condition is asked while the program runs: it ends the program as soon as it holds,
// asked no more, and a program that ends first is left alone.
TEST(PosixProcess, KillWhenEndsTheProgramOnceItHolds) {
    int asked = 0;
    Posix::ProcessResult killed = Posix::RunProcess("sleep", {"600"}, "", kHangLimit, [&] { return ++asked == 3; });
    EXPECT_TRUE(killed.timedOut);
    EXPECT_EQ(killed.exitCode, -1);
    EXPECT_EQ(asked, 3) << "the program ran on after the condition held";

    Posix::ProcessResult done = Posix::RunProcess("cat", {}, "a\n", kHangLimit, [] { return false; });
    EXPECT_FALSE(done.timedOut);
    EXPECT_EQ(done.exitCode, 0);
    EXPECT_EQ(done.output, "a\n");
}

TEST(PosixBackgroundProcess, ReadsLinesAndStopsTheProgram) {
    Posix::BackgroundProcess lines("printf", {"one\ntwo\n"});
    std::string line;
    ASSERT_TRUE(lines.ReadLine(line, kHangLimit));
    EXPECT_EQ(line, "one");
    ASSERT_TRUE(lines.ReadLine(line, kHangLimit));
    EXPECT_EQ(line, "two");
    EXPECT_FALSE(lines.ReadLine(line, kHangLimit)) << "the output ended";

    Posix::BackgroundProcess silent("sleep", {"30"});
    EXPECT_FALSE(silent.ReadLine(line, 50ms));
    EXPECT_EQ(silent.Stop(), -1) << "ended by the signal";
    EXPECT_EQ(silent.Stop(), -1);

    EXPECT_THROW(Posix::BackgroundProcess("/no/such/program", {}), std::system_error);
}

// The tests' wait for a forked child tells its end and status; a process that is no child of this
// one (one already waited for, this process itself) cannot be waited for, which is no end.
TEST(PosixProcess, TheTestsWaitForAChildTellsItsEndOrThatItCannotWait) {
    const pid_t child = ::fork();
    if (child == 0) ::_exit(7);
    ASSERT_GT(child, 0);
    int status = -1;
    ASSERT_TRUE(ks6test::WaitForChild(child, status));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 7) << status;
    for (const pid_t none : {child, ::getpid()}) EXPECT_FALSE(ks6test::WaitForChild(none, status)) << none;
}

}  // namespace
