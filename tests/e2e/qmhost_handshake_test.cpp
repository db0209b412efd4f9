#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <sys/wait.h>

namespace {

// Runs a command and returns its standard output and exit code.
std::pair<std::string, int> RunCommand(const std::string& command) {
    std::string output;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return {output, -1};
    char buffer[512];
    while (std::size_t n = fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, n);
    int status = pclose(pipe);
    return {output, WIFEXITED(status) ? WEXITSTATUS(status) : -1};
}

TEST(QmHost, LoadsTheAddInRunsTheHandshakeAndInit) {
    const std::string bin = KS6_BINARY_DIR;
    auto [output, code] = RunCommand(bin + "/qmhost --addin " + bin + "/ks6addin.so");
    EXPECT_EQ(code, 0) << output;
    EXPECT_NE(output.find("handshake: Brannoc_Instruments::KESTA_6XX_VELTRONA (interface 1100"), std::string::npos)
        << output;
    EXPECT_NE(output.find("AAddIn.Init done"), std::string::npos) << output;
}

TEST(QmHost, ReportsALibraryThatCannotBeLoaded) {
    const std::string bin = KS6_BINARY_DIR;
    auto [output, code] = RunCommand(bin + "/qmhost --addin " + bin + "/no-such-addin.so 2>/dev/null");
    EXPECT_EQ(code, 1);
}

}  // namespace
