// The seam check on a small project of one source that reads a seam from the environment: it passes
// where only a build with the tests compiles the reading, and fails, naming the file the reading
// stands in (the source or a header it includes) and the seam, where the product's build defines the
// tests' switch or the reading stands unguarded. It runs as many preprocessors at once as the build
// runs jobs. The project's own tree passes.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>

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

// As many preprocessors run at once as the build runs jobs (CMAKE_BUILD_PARALLEL_LEVEL), one a core
// where that is no positive number. The compiler notes each preprocessing as it begins ("+") and ends
// ("-"), held a while between, so that those that run at once overlap in its notes.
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
    std::ofstream(compiler) << "#!/bin/sh\n"
                               "case \" $* \" in *\" -E \"*) ;; *) exec c++ \"$@\" ;; esac\n"
                               "echo + >>'"
                            << notes << "'\nsleep 0.3\nc++ \"$@\"\nstatus=$?\necho - >>'" << notes
                            << "'\nexit $status\n";
    fs::permissions(compiler, fs::perms::owner_all);
    // One a core: as many as nproc says, but there are 4 sources.
    const int cores = std::stoi(Posix::RunProcess("nproc", {}, "", kConfigureLimit).output);
    const int perCore = std::min(cores, 4);
    const struct {
        const char* level;
        int least, most;  // preprocessors at once
    } cases[] = {{"1", 1, 1}, {"2", 2, 2}, {"0", std::min(perCore, 2), perCore}, {"x", std::min(perCore, 2), perCore}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("CMAKE_BUILD_PARALLEL_LEVEL=") + c.level);
        fs::remove(notes);
        const Posix::ProcessResult run =
            Posix::RunProcess("env",
                              {"CXX=" + compiler, std::string("CMAKE_BUILD_PARALLEL_LEVEL=") + c.level, "bash", kScript,
                               tree.Native(), tree / "build"},
                              "", kConfigureLimit);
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
