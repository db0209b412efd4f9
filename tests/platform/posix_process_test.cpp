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
