// The format check on a small git checkout: it names the files clang-format would change and no
// others, leaves data of the fuzz corpus alone, --fix formats them, and a missing or other-version
// clang-format stops it with a clear message.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/posix/Process.h"
#include "tests/common/Files.h"
#include "tests/common/TempFolder.h"

namespace {

const std::string kScript = std::string(KS6_SOURCE_DIR) + "/scripts/check-format.sh";
const char kFormatted[] = "int Sum(int a, int b) { return a + b; }\n";
const char kUnformatted[] = "int  Sum( int a,int b ){return a+b;}\n";

// Each test works on its own small checkout. Of its files only lib/bad.h should be reported; the
// others are each left out for a different reason: already formatted, fuzz corpus, no source file,
// or not known to git.
class FormatCheck : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::copy_file(std::string(KS6_SOURCE_DIR) + "/.clang-format", tree_ / ".clang-format");
        Write("lib/good.cpp", kFormatted);
        Write("lib/bad.h", kUnformatted);
        Write("tests/fuzz/corpus/target/seed.cpp", kUnformatted);
        Write("notes.txt", kUnformatted);
        Write("untracked.cpp", kUnformatted, false);
    }

    void Write(const std::string& file, const std::string& text, bool track = true) {
        const std::filesystem::path path = tree_.Path() / file;
        std::filesystem::create_directories(path.parent_path());
        // The unnamed stream is closed at the end of this statement, so the text is on disk before
        // git adds the file.
        std::ofstream(path) << text;
        if (!track) return;
        // The first tracked file creates the repository; later calls find .git and only add.
        // Nothing is committed, so being in the index is enough to count as tracked.
        if (!std::filesystem::exists(tree_.Path() / ".git")) Git({"init", "-q"});
        Git({"add", file});
    }

    void Git(const std::vector<std::string>& arguments) {
        std::vector<std::string> all{"-C", tree_.Native()};
        all.insert(all.end(), arguments.begin(), arguments.end());
        const Posix::ProcessResult run = Posix::RunProcess("git", all);
        ASSERT_EQ(run.exitCode, 0) << run.errors;
    }

    // The check with CLANG_FORMAT set to clangFormat when it is not empty.
    Posix::ProcessResult Check(const std::vector<std::string>& options, const std::string& clangFormat = "") {
        std::vector<std::string> arguments;
        // The env program takes NAME=value pairs ahead of the command. Without one, the script
        // sees CLANG_FORMAT just as the test run itself has it.
        if (!clangFormat.empty()) arguments.push_back("CLANG_FORMAT=" + clangFormat);
        arguments.insert(arguments.end(), {"bash", kScript});
        arguments.insert(arguments.end(), options.begin(), options.end());
        arguments.push_back(tree_.Native());
        return Posix::RunProcess("env", arguments);
    }

    ks6test::TempFolder tree_{"ks6-format-"};
};

TEST_F(FormatCheck, NamesOnlyTheTrackedSourcesThatAreNotFormatted) {
    const Posix::ProcessResult run = Check({});
    // Exit code 1 means that files need formatting. Code 2, in the tests below, means that the
    // check could not be done.
    EXPECT_EQ(run.exitCode, 1) << run.errors;
    EXPECT_NE(run.errors.find("  lib/bad.h\n"), std::string::npos) << run.errors;
    EXPECT_NE(run.errors.find("--fix"), std::string::npos) << run.errors;
    for (const char* other : {"good.cpp", "seed.cpp", "notes.txt", "untracked.cpp"}) {
        EXPECT_EQ(run.errors.find(other), std::string::npos) << other << "\n" << run.errors;
    }
}

TEST_F(FormatCheck, FixFormatsThemAndTheCheckThenPasses) {
    const Posix::ProcessResult fix = Check({"--fix"});
    EXPECT_EQ(fix.exitCode, 0) << fix.errors;
    EXPECT_EQ(ks6test::FileBytes(tree_ / "lib/bad.h"), kFormatted);
    // The corpus file must keep every byte, even though it is tracked and has a source suffix.
    EXPECT_EQ(ks6test::FileBytes(tree_ / "tests/fuzz/corpus/target/seed.cpp"), kUnformatted);
    const Posix::ProcessResult check = Check({});
    EXPECT_EQ(check.exitCode, 0) << check.errors;
    EXPECT_EQ(check.errors, "");
}

TEST_F(FormatCheck, AMissingOrOtherClangFormatIsNamed) {
    // A shell script that only prints a version line stands in for another release. It stays
    // untracked, so it is no part of what is checked.
    Write("fake-clang-format", "#!/bin/sh\necho 'Ubuntu clang-format version 17.0.6'\n", false);
    std::filesystem::permissions(tree_.Path() / "fake-clang-format", std::filesystem::perms::owner_all);
    const struct {
        std::string program;
        const char* message;
    } cases[] = {
        {tree_ / "no-such-clang-format", "not found: install clang-format 14"},
        {tree_ / "fake-clang-format",
         "is version 17 (Ubuntu clang-format version 17.0.6); the tree is formatted with "
         "clang-format 14"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.program);
        const Posix::ProcessResult run = Check({}, c.program);
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_NE(run.errors.find(c.message), std::string::npos) << run.errors;
    }
}

// Doesn't use the fixture, because the first half needs a folder without a repository.
TEST(FormatCheckUse, OutsideAGitCheckoutOrWithAnUnknownOptionItStops) {
    ks6test::TempFolder plain("ks6-format-plain-");
    const Posix::ProcessResult outside = Posix::RunProcess("bash", {kScript, plain.Native()});
    EXPECT_EQ(outside.exitCode, 2);
    EXPECT_NE(outside.errors.find("is not a git checkout"), std::string::npos) << outside.errors;
    const Posix::ProcessResult unknown = Posix::RunProcess("bash", {kScript, "--check"});
    EXPECT_EQ(unknown.exitCode, 2);
    EXPECT_NE(unknown.errors.find("usage: scripts/check-format.sh [--fix] [source root]"), std::string::npos);
}

}  // namespace
