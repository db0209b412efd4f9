// The seam check on a small project of one source that reads a seam from the environment: it passes
// where only a build with the tests compiles the reading, and fails, naming the file the reading
// stands in (the source or a header it includes) and the seam, where the product's build defines the
// tests' switch or the reading stands unguarded. It runs as many preprocessors at once as the build
// runs jobs. The project's own tree passes.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "platform/posix/Process.h"
#include "tests/common/Files.h"
#include "tests/common/HangLimit.h"
#include "tests/common/TempFolder.h"

namespace {

namespace fs = std::filesystem;

const std::string kScript = std::string(KS6_SOURCE_DIR) + "/scripts/check-seams.sh";
// A configure of the whole project takes a while on a loaded machine.
constexpr auto kConfigureLimit = 2 * ks6test::kHangLimit;

Posix::ProcessResult Check(const std::string& root, const std::string& build) {
    return Posix::RunProcess("bash", {kScript, root, build}, "", kConfigureLimit);
}

TEST(SeamCheck, FailsWhereTheProductReadsASeam) {
    const std::string guarded =
        "#ifdef KS6_TEST_SEAMS\n"
        "    if (const char* root = std::getenv(\"KS6_FAKE_ROOT\")) return root;\n"
        "#endif\n";
    const std::string unguarded = "    if (const char* root = std::getenv(\"KS6_FAKE_ROOT\")) return root;\n";
    const std::string testsOnly =
        "if(KS6_TESTS)\n"
        "  target_compile_definitions(seam PRIVATE KS6_TEST_SEAMS)\n"
        "endif()\n";
    const std::string always = "target_compile_definitions(seam PRIVATE KS6_TEST_SEAMS)\n";
    // A header that reads the seam in an inline function, as the source does in Root().
    const auto header = [](const std::string& reading) {
        return "#include <cstdlib>\ninline const char* HeaderRoot() {\n" + reading + "    return \"\";\n}\n";
    };
    const struct {
        const char* label;
        std::string reading, definition, header;
        const char* named;
    } cases[] = {
        {"read in a build with the tests alone", guarded, testsOnly, header(guarded), nullptr},
        {"the switch defined for every build", guarded, always, "", "platform/Seam.cpp"},
        {"read unguarded", unguarded, testsOnly, "", "platform/Seam.cpp"},
        {"read unguarded in a header", "", testsOnly, header(unguarded), "platform/Seam.h"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        ks6test::TempFolder tree("ks6-seams-");
        fs::create_directories(tree.Path() / "platform");
        std::ofstream(tree.Path() / "CMakeLists.txt") << "cmake_minimum_required(VERSION 3.25)\n"
                                                         "project(seams LANGUAGES CXX)\n"
                                                         "option(KS6_TESTS \"Build the tests\" ON)\n"
                                                         "add_library(seam STATIC platform/Seam.cpp)\n"
                                                      << c.definition;
        if (!c.header.empty()) std::ofstream(tree.Path() / "platform/Seam.h") << c.header;
        std::ofstream(tree.Path() / "platform/Seam.cpp") << (c.header.empty() ? "" : "#include \"Seam.h\"\n")
                                                         << "#include <cstdlib>\n"
                                                            "// Reads KS6_FAKE_ROOT in a build with the tests.\n"
                                                            "const char* Root() {\n"
                                                         << c.reading << "    return \"\";\n}\n";
        const Posix::ProcessResult run = Check(tree.Native(), tree / "build");
        ASSERT_FALSE(run.timedOut);
        EXPECT_EQ(run.exitCode, c.named ? 1 : 0) << run.errors;
        if (c.named) {
            EXPECT_EQ(run.errors, tree / c.named +
                                      ": the product reads the test seam KS6_FAKE_ROOT: only a build with the tests "
                                      "may\n");
        }
    }
}

// As many preprocessors run at once as the build runs jobs (CMAKE_BUILD_PARALLEL_LEVEL), one a
// processor where that is no positive number: as many as nproc counts, under a processor set too
// (taskset). The compiler notes each preprocessing as it begins ("+") and ends ("-"). Those that must
// run at once wait for each other before they go on (a preprocessing waits until as many as the
// lower bound have begun, at most the hang limit), so that they overlap however loaded the machine;
// then each is held a while, in which one more than may run at once would begin and overlap too.
TEST(SeamCheck, RunsAsManyPreprocessorsAtOnceAsTheBuildRunsJobs) {
    ks6test::TempFolder tree("ks6-seams-");
    fs::create_directories(tree.Path() / "platform");
    std::string sources;
    for (int i = 0; i < 4; ++i) {
        const std::string source = "platform/Unit" + std::to_string(i) + ".cpp";
        std::ofstream(tree / source) << "int Unit" << i << "() { return " << i << "; }\n";
        sources += " " + source;
    }
    std::ofstream(tree / "CMakeLists.txt") << "cmake_minimum_required(VERSION 3.25)\n"
                                              "project(seams LANGUAGES CXX)\n"
                                              "add_library(units STATIC"
                                           << sources << ")\n";
    const std::string compiler = tree / "compiler", notes = tree / "notes";
    const auto waits = std::chrono::duration_cast<std::chrono::milliseconds>(ks6test::kHangLimit).count() / 10;
    std::ofstream(compiler) << "#!/bin/sh\n"
                               "case \" $* \" in *\" -E \"*) ;; *) exec c++ \"$@\" ;; esac\n"
                               "echo + >>'"
                            << notes << "'\nwaited=0\nwhile [ \"$(grep -c + '" << notes
                            << "')\" -lt \"$AT_ONCE\" ] && [ $waited -lt " << waits
                            << " ]; do sleep 0.01; waited=$((waited + 1)); done\n"
                               "sleep 0.3\nc++ \"$@\"\nstatus=$?\necho - >>'"
                            << notes << "'\nexit $status\n";
    fs::permissions(compiler, fs::perms::owner_all);
    // One a processor: as many as nproc says, but there are 4 sources.
    const int cores = std::stoi(Posix::RunProcess("nproc", {}, "", kConfigureLimit).output);
    const int perCore = std::min(cores, 4);
    struct Case {
        std::vector<std::string> prefix;  // what the script runs under
        const char* level;
        int least, most;  // preprocessors at once
    };
    std::vector<Case> cases = {{{}, "1", 1, 1},
                               {{}, "2", 2, 2},
                               {{}, "0", std::min(perCore, 2), perCore},
                               {{}, "x", std::min(perCore, 2), perCore}};
    // Two processors of a set, where the machine has them and lets the test use them.
    if (Posix::RunProcess("taskset", {"-c", "0,1", "true"}, "", kConfigureLimit).exitCode == 0)
        cases.push_back({{"taskset", "-c", "0,1"}, "", 2, 2});
    else
        std::cout << "no processors 0 and 1 to run on: the seam check is not run under a processor set\n";
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("CMAKE_BUILD_PARALLEL_LEVEL=") + c.level + (c.prefix.empty() ? "" : " under taskset"));
        fs::remove(notes);
        std::vector<std::string> command{"CXX=" + compiler, std::string("CMAKE_BUILD_PARALLEL_LEVEL=") + c.level,
                                         "AT_ONCE=" + std::to_string(c.least)};
        command.insert(command.end(), c.prefix.begin(), c.prefix.end());
        command.insert(command.end(), {"bash", kScript, tree.Native(), tree / "build"});
        const Posix::ProcessResult run = Posix::RunProcess("env", command, "", kConfigureLimit);
        ASSERT_FALSE(run.timedOut);
        EXPECT_EQ(run.exitCode, 0) << run.errors;
        int running = 0, most = 0, begun = 0;
        for (const char note : ks6test::FileBytes(notes)) {
            if (note == '+') ++begun;
            running += note == '+' ? 1 : note == '-' ? -1 : 0;
            most = std::max(most, running);
        }
        EXPECT_EQ(begun, 4);
        EXPECT_LE(most, c.most);
        EXPECT_GE(most, c.least);
    }
}

TEST(SeamCheck, TheProjectPasses) {
    ks6test::TempFolder build("ks6-seams-");
    const Posix::ProcessResult run = Check(KS6_SOURCE_DIR, build.Native());
    ASSERT_FALSE(run.timedOut);
    EXPECT_EQ(run.exitCode, 0) << run.errors;
}

}  // namespace
