#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <system_error>

#include "platform/posix/Process.h"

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

TEST(PosixProcess, InputReachesTheProgramAndATimeOutKillsIt) {
    EXPECT_EQ(Posix::RunProcess("cat", {}, "a\nb\n", 10s).output, "a\nb\n");
    // A program that reads none of a large input ends normally, and so do we.
    Posix::ProcessResult ignoring = Posix::RunProcess("true", {}, std::string(1 << 20, 'x'), 10s);
    EXPECT_EQ(ignoring.exitCode, 0);
    EXPECT_FALSE(ignoring.timedOut);

    Posix::ProcessResult slow = Posix::RunProcess("sleep", {"30"}, "", 100ms);
    EXPECT_TRUE(slow.timedOut);
    EXPECT_EQ(slow.exitCode, -1);
}

// The kill condition is asked while the program runs: it ends the program early, and a program
// that ends first is left alone.
TEST(PosixProcess, KillWhenEndsTheProgramOnceItHolds) {
    const auto start = std::chrono::steady_clock::now();
    const auto after = [&](std::chrono::milliseconds wait) {
        return [=] { return std::chrono::steady_clock::now() - start >= wait; };
    };
    Posix::ProcessResult killed = Posix::RunProcess("sleep", {"30"}, "", 20s, after(50ms));
    EXPECT_TRUE(killed.timedOut);
    EXPECT_EQ(killed.exitCode, -1);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);

    Posix::ProcessResult done = Posix::RunProcess("cat", {}, "a\n", 20s, [] { return false; });
    EXPECT_FALSE(done.timedOut);
    EXPECT_EQ(done.exitCode, 0);
    EXPECT_EQ(done.output, "a\n");
}

TEST(PosixBackgroundProcess, ReadsLinesAndStopsTheProgram) {
    Posix::BackgroundProcess lines("printf", {"one\ntwo\n"});
    std::string line;
    ASSERT_TRUE(lines.ReadLine(line, 10s));
    EXPECT_EQ(line, "one");
    ASSERT_TRUE(lines.ReadLine(line, 10s));
    EXPECT_EQ(line, "two");
    EXPECT_FALSE(lines.ReadLine(line, 10s)) << "the output ended";

    Posix::BackgroundProcess silent("sleep", {"30"});
    EXPECT_FALSE(silent.ReadLine(line, 50ms));
    EXPECT_EQ(silent.Stop(), -1) << "ended by the signal";
    EXPECT_EQ(silent.Stop(), -1);

    EXPECT_THROW(Posix::BackgroundProcess("/no/such/program", {}), std::system_error);
}

}  // namespace
