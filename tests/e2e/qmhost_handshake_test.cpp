#include <gtest/gtest.h>

#include <string>

#include "platform/posix/Process.h"

namespace {

const std::string kBin = KS6_BINARY_DIR;

TEST(QmHost, LoadsTheAddInRunsTheHandshakeAndInit) {
    Posix::ProcessResult run = Posix::RunProcess(kBin + "/qmhost", {"--addin", kBin + "/ks6addin.so"});
    EXPECT_EQ(run.exitCode, 0) << run.output << run.errors;
    EXPECT_NE(run.output.find("handshake: Brannoc_Instruments::KESTA_6XX_VELTRONA (interface 1100"),
              std::string::npos)
        << run.output;
    EXPECT_NE(run.output.find("AAddIn.Init done"), std::string::npos) << run.output;
}

TEST(QmHost, ReportsALibraryThatCannotBeLoaded) {
    Posix::ProcessResult run = Posix::RunProcess(kBin + "/qmhost", {"--addin", kBin + "/no-such-addin.so"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.errors.find("cannot load"), std::string::npos) << run.errors;
}

}  // namespace
