#include <gtest/gtest.h>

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

}  // namespace
