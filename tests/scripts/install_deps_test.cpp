// The set-up of the Debian packages on a PATH of stand-ins: dpkg-query says which packages are
// missing, id who runs it, and sudo and apt-get write down how they were called. Root installs
// what is missing; another user goes through sudo, and where there is none, or it cannot run, is
// told the packages and the command to run as root.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/posix/Process.h"
#include "tests/common/Files.h"
#include "tests/common/TempFolder.h"

namespace {

namespace fs = std::filesystem;

const std::string kScript = std::string(KS6_SOURCE_DIR) + "/scripts/install-deps.sh";

class InstallDeps : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directory(bin_);
        for (const char* tool : {"grep", "true", "env"})
            fs::create_symlink(std::string("/usr/bin/") + tool, bin_ / tool);
        // Every package is installed but those in $MISSING.
        Program("dpkg-query", "case \" $MISSING \" in *\" $3 \"*) exit 1;; esac\nprintf 'install ok installed'\n");
        // The install must not stop to ask: it names the front end that asks nothing.
        Program("apt-get", "echo \"apt-get $*${DEBIAN_FRONTEND:+ ($DEBIAN_FRONTEND)}\" >> '" + calls_.string() + "'\n");
    }

    void Program(const std::string& name, const std::string& body) {
        std::ofstream(bin_ / name) << "#!/bin/sh\n" << body;
        fs::permissions(bin_ / name, fs::perms::owner_all);
    }
    // A user with this number runs it; sudo as given: absent, refusing or running the command with an
    // environment of its own, as sudo's default keeps none of the caller's.
    void User(int uid) { Program("id", "echo " + std::to_string(uid) + "\n"); }
    void Sudo(bool runs) {
        Program("sudo", "echo \"sudo $*\" >> '" + calls_.string() + "'\n" +
                            (runs ? "exec env -i PATH=\"$PATH\" \"$@\"\n" : "exit 1\n"));
    }

    Posix::ProcessResult Run(const std::string& missing) {
        return Posix::RunProcess("/usr/bin/env",
                                 {"-i", "PATH=" + bin_.string(), "MISSING=" + missing, "/bin/bash", kScript});
    }
    std::string Calls() const { return ks6test::FileBytes(calls_); }

    ks6test::TempFolder folder_{"ks6-install-deps-"};
    const fs::path bin_ = folder_.Path() / "bin";
    const fs::path calls_ = folder_.Path() / "calls";
};

TEST_F(InstallDeps, WithoutRootOrAWorkingSudoItNamesThePackagesAndTheCommandForRoot) {
    User(1000);
    for (const bool sudoThere : {false, true}) {
        SCOPED_TRACE(sudoThere ? "sudo refuses" : "no sudo");
        if (sudoThere) Sudo(false);
        const Posix::ProcessResult run = Run("clang zlib1g-dev");
        EXPECT_EQ(run.exitCode, 1) << run.errors;
        EXPECT_NE(run.errors.find("install-deps.sh: these Debian packages are missing: clang zlib1g-dev\n"),
                  std::string::npos)
            << run.errors;
        EXPECT_NE(run.errors.find("As root, run:\n  apt-get update && apt-get install -y clang zlib1g-dev\n"),
                  std::string::npos)
            << run.errors;
        EXPECT_EQ(Calls(), sudoThere ? "sudo true\n" : "") << "nothing installed";
    }
}

TEST_F(InstallDeps, RootOrAWorkingSudoInstallsWhatIsMissingAndNothingElse) {
    const struct {
        const char* label;
        int uid;
        bool sudo;
        const char* missing;
        std::string calls;
    } cases[] = {
        {"root", 0, false, "cmake", "apt-get update -q\napt-get install -y -q cmake (noninteractive)\n"},
        {"a user with sudo", 1000, true, "cmake unzip",
         "sudo true\nsudo apt-get update -q\napt-get update -q\n"
         "sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -q cmake unzip\n"
         "apt-get install -y -q cmake unzip (noninteractive)\n"},
        {"nothing missing", 1000, false, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        fs::remove(calls_);
        fs::remove(bin_ / "sudo");
        User(c.uid);
        if (c.sudo) Sudo(true);
        const Posix::ProcessResult run = Run(c.missing);
        EXPECT_EQ(run.exitCode, 0) << run.errors;
        EXPECT_EQ(Calls(), c.calls);
    }
}

}  // namespace
