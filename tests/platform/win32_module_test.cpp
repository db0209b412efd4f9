// A module's file name is the file in full, whatever folder the program was started from.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/posix/Process.h"
#include "platform/win32/FilePaths.h"
#include "platform/win32/Module.h"
#include "tests/common/HangLimit.h"

namespace {

namespace fs = std::filesystem;

// The test program's file name as GetModuleFileNameW gives it for its own module.
std::u16string OwnFileName() {
    HMODULE self = nullptr;
    if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, reinterpret_cast<LPCWSTR>(&OwnFileName), &self))
        return {};
    char16_t name[4096] = {};
    const DWORD length = GetModuleFileNameW(self, name, DWORD(std::size(name)));
    return std::u16string(name, length);
}

TEST(ModuleFileName, OfTheMainProgramIsItsFileInFull) {
    EXPECT_EQ(OwnFileName(), Win32::WindowsPath(fs::canonical("/proc/self/exe").string()).str());
}

// The program as a shell starts it by a relative path: it changes to its build folder before its
// first test, where that path names nothing.
TEST(ModuleFileName, OfAProgramStartedByARelativePathIsItsFileInFull) {
    const fs::path program = fs::canonical("/proc/self/exe");
    const fs::path start = program.parent_path().parent_path();
    const std::string relative = "./" + (program.parent_path().filename() / program.filename()).string();
    const Posix::ProcessResult run = Posix::RunProcess(
        "/bin/sh",
        {"-c", "cd \"$1\" && exec \"$2\" --gtest_filter=ModuleFileName.OfTheMainProgramIsItsFileInFull", "sh",
         start.string(), relative},
        "", ks6test::kHangLimit);
    ASSERT_FALSE(run.timedOut);
    EXPECT_EQ(run.exitCode, 0) << run.output << run.errors;
    EXPECT_NE(run.output.find("[  PASSED  ] 1 test."), std::string::npos) << run.output;
}

}  // namespace
