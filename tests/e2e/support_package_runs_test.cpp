// The about box's support package in the real programs, on a data folder that two of them, a killed one,
// a symbolic link planted by someone else or a named pipe under the box's picture meet: each package ends
// whole or told, never with a half file put in place nor the previous package lost; nothing is readable
// by others while it is written; no link is followed, and the about box waits for nothing.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstddef>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "platform/posix/Process.h"
#include "tests/common/Files.h"
#include "tests/common/HangLimit.h"
#include "tests/common/TempFolder.h"
#include "tests/e2e/AsUser.h"

namespace {

namespace fs = std::filesystem;
using ks6test::kHangLimit;

const std::string kBin = KS6_BINARY_DIR;
// Enter on the read-me, the e-mail picture, its menu's support entry, then Enter on each box.
const std::string kPackageAnswers = "\n4\n2\n\n\n\n";
const char kMade[] = ") wurde auf dem Desktop angelegt.";
const char kNotMade[] = "Die Supportdatei konnte nicht erstellt werden.";
const char kWaits[] = "Das AddIn wartet höchstens 30 Sekunden, bis er wieder frei ist.";

class SupportPackageRuns : public testing::Test {
protected:
    SupportPackageRuns() {
        fs::permissions(scratch_.Path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                             fs::perms::others_read | fs::perms::others_exec);
        // A first start makes the data folder.
        const Posix::ProcessResult start = QmHost({"click", "200"}, "\n");
        EXPECT_EQ(start.exitCode, 0) << start.output << start.errors;
    }
    fs::path Data() const { return scratch_.Path() / "data"; }
    fs::path Package() const { return Data() / "users/tester/Desktop/ks6addin.msf"; }
    fs::path NewPackage() const { return Package().string() + ".new"; }

    // qmhost in German on the data folder, as the login "tester", under the umask given.
    std::vector<std::string> Command(const std::vector<std::string>& arguments,
                                     const std::string& umask = "022") const {
        std::vector<std::string> command{"-c",
                                         "umask " + umask + "; exec \"$@\"",
                                         "sh",
                                         "env",
                                         "LC_ALL=",
                                         "LC_MESSAGES=",
                                         "LANG=de_DE.UTF-8",
                                         "USER=tester",
                                         kBin + "/qmhost",
                                         "--home",
                                         Data().string()};
        command.insert(command.end(), arguments.begin(), arguments.end());
        return command;
    }
    Posix::ProcessResult QmHost(const std::vector<std::string>& arguments, const std::string& input,
                                const std::string& umask = "022") const {
        return Posix::RunProcess("/bin/sh", Command(arguments, umask), input, kHangLimit);
    }
    Posix::ProcessResult SendPackage(const std::string& umask = "022") const {
        return QmHost({"click", "201"}, kPackageAnswers, umask);
    }
    // A package run beside the test, whose process number it writes to pidFile before it becomes qmhost.
    std::thread SendPackageBeside(Posix::ProcessResult& result, const fs::path& pidFile) const {
        std::vector<std::string> command = Command({"click", "201"});
        command[1] = "echo $$ > '" + pidFile.string() + "'; " + command[1];
        return std::thread(
            [command, &result] { result = Posix::RunProcess("/bin/sh", command, kPackageAnswers, kHangLimit); });
    }
    // A traffic log large enough that a package takes a while to write.
    void PutLargeLog(std::size_t bytes) const {
        fs::create_directories(Data() / "UserData/Log");
        std::mt19937 random(7);
        std::string text(bytes, ' ');
        for (char& c : text) c = char('A' + random() % 26);
        std::ofstream(Data() / "UserData/Log/ks6addin.log", std::ios::binary) << text;
    }
    // Whether the package is a whole ZIP archive: every entry read back and its CRC checked.
    static bool Whole(const fs::path& package) {
        const Posix::ProcessResult test = Posix::RunProcess(
            "python3", {"-c", "import sys, zipfile\nassert zipfile.ZipFile(sys.argv[1]).testzip() is None\n", package},
            "", kHangLimit);
        return test.exitCode == 0;
    }
    static mode_t ModeOf(const fs::path& path) {
        struct stat st {};
        return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : mode_t(-1);
    }
    // Waits until the path is there, at most the hang limit.
    static bool Appears(const fs::path& path) {
        const auto deadline = std::chrono::steady_clock::now() + kHangLimit;
        while (!fs::exists(fs::symlink_status(path))) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }
    static pid_t PidIn(const fs::path& file) {
        for (const auto deadline = std::chrono::steady_clock::now() + kHangLimit;
             std::chrono::steady_clock::now() < deadline; std::this_thread::sleep_for(std::chrono::milliseconds(1))) {
            const std::string text = ks6test::FileBytes(file);
            if (!text.empty() && text.back() == '\n') return pid_t(std::stol(text));
        }
        return -1;
    }

    ks6test::TempFolder scratch_{"qmhost-package-runs-"};
};

// A run ends in one of two ways only: the package made, with its place, status 0; or not made, told so
// with why, status 1. Never "cannot find the file", never a half archive in place.
void ExpectMadeOrTold(const Posix::ProcessResult& run) {
    ASSERT_FALSE(run.timedOut) << run.output << run.errors;
    EXPECT_EQ(run.output.find("nicht finden"), std::string::npos) << run.output;
    if (run.exitCode == 0) {
        EXPECT_NE(run.output.find(kMade), std::string::npos) << run.output;
    } else {
        EXPECT_EQ(run.exitCode, 1) << run.output << run.errors;
        EXPECT_NE(run.output.find(kNotMade), std::string::npos) << run.output;
        EXPECT_NE(run.errors.find("ist gescheitert: Die Supportdatei konnte nicht erstellt werden."), std::string::npos)
            << run.errors;
    }
}

// Two packages at once on one data folder, twenty times: the second waits for the first (or says why it
// could not), each ends made or told, and the package on the desktop is a whole archive after each pair.
TEST_F(SupportPackageRuns, TwoAtOnceEachEndWholeOrTold) {
    PutLargeLog(2 << 20);
    std::ofstream(Package(), std::ios::binary) << "previous package";
    for (int pair = 1; pair <= 20; ++pair) {
        SCOPED_TRACE("pair " + std::to_string(pair));
        Posix::ProcessResult first, second;
        std::thread one([&] { first = SendPackage(); });
        std::thread two([&] { second = SendPackage(); });
        one.join();
        two.join();
        ExpectMadeOrTold(first);
        ExpectMadeOrTold(second);
        EXPECT_TRUE(first.exitCode == 0 || second.exitCode == 0);
        EXPECT_TRUE(Whole(Package()));
        EXPECT_FALSE(fs::exists(NewPackage()));
    }
}

// One package stopped (SIGSTOP) while its new file is written: that file is its owner's alone; another
// package meanwhile says at once that it waits, takes nothing of the stopped one's, and once that one
// goes on both are made, whole.
TEST_F(SupportPackageRuns, OneStoppedAtItsNewFileIsWaitedForAndBothEndWhole) {
    PutLargeLog(40 << 20);
    std::ofstream(Package(), std::ios::binary) << "previous package";
    ASSERT_EQ(::chmod(Package().c_str(), 0640), 0);
    Posix::ProcessResult stopped, waiting;
    const fs::path pidFile = scratch_.Path() / "stopped.pid";
    std::thread one = SendPackageBeside(stopped, pidFile);
    const pid_t pid = PidIn(pidFile);
    const bool appeared = pid > 0 && Appears(NewPackage());
    if (pid > 0) ::kill(pid, SIGSTOP);
    if (!appeared) {
        if (pid > 0) ::kill(pid, SIGCONT);
        one.join();
        FAIL() << "no new package appeared: " << stopped.output << stopped.errors;
    }
    EXPECT_EQ(ModeOf(NewPackage()), 0600u);
    // The other's output goes to a file too, so that the test sees its window say that it waits.
    const fs::path shown = scratch_.Path() / "waiting.out";
    std::vector<std::string> command = Command({"click", "201"});
    command[1] = "umask 022; \"$@\" > '" + shown.string() + "'; status=$?; cat '" + shown.string() + "'; exit $status";
    std::atomic<bool> ended = false;
    std::thread two([&] {
        waiting = Posix::RunProcess("/bin/sh", command, kPackageAnswers, kHangLimit);
        ended = true;
    });
    const auto deadline = std::chrono::steady_clock::now() + kHangLimit;
    while (ks6test::FileBytes(shown).find(kWaits) == std::string::npos && !ended &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_NE(ks6test::FileBytes(shown).find(kWaits), std::string::npos) << "the other package never said it waits";
    EXPECT_TRUE(fs::exists(NewPackage())) << "the stopped package's new file was taken away";
    EXPECT_EQ(ks6test::FileBytes(Package()), "previous package");
    ::kill(pid, SIGCONT);
    one.join();
    two.join();
    for (const Posix::ProcessResult* run : {&stopped, &waiting}) {
        ASSERT_FALSE(run->timedOut) << run->output;
        EXPECT_EQ(run->exitCode, 0) << run->output << run->errors;
        EXPECT_NE(run->output.find(kMade), std::string::npos) << run->output;
    }
    EXPECT_NE(waiting.output.find(kWaits), std::string::npos) << waiting.output;
    EXPECT_EQ(stopped.output.find(kWaits), std::string::npos) << stopped.output;
    EXPECT_TRUE(Whole(Package()));
    EXPECT_EQ(ModeOf(Package()), 0640u) << "the previous package's mode";
    EXPECT_FALSE(fs::exists(NewPackage()));
}

// One package slowed at its rename (strace holds the rename of its whole new file, which already has its
// final mode): another started meanwhile finds the turn held (its lock refused, as a trace of its locks
// shows), says that it waits, leaves the new file alone, and once the first has put it in place makes its
// own; both are made, whole.
TEST_F(SupportPackageRuns, OneSlowedAtItsRenameIsWaitedForAndBothEndWhole) {
    if (Posix::RunProcess("strace", {"-qq", "-o", "/dev/null", "true"}, "", kHangLimit).exitCode != 0)
        GTEST_SKIP() << "no strace that may trace here";
    PutLargeLog(1 << 20);
    // A run of qmhost under strace with its arguments; the sanitizer's leak check cannot run traced.
    const char* asan = std::getenv("ASAN_OPTIONS");
    const auto traced = [&](const std::vector<std::string>& strace) {
        std::vector<std::string> command = Command({"click", "201"});
        command.insert(command.begin() + 3, strace.begin(), strace.end());
        command.insert(command.begin() + 3 + std::ptrdiff_t(strace.size()) + 1,
                       std::string("ASAN_OPTIONS=") + (asan ? std::string(asan) + ":" : "") + "detect_leaks=0");
        return command;
    };
    const fs::path locks = scratch_.Path() / "locks.trace";
    const std::vector<std::string> slowed =
        traced({"strace", "-f", "-qq", "-o", "/dev/null", "-e", "trace=rename", "-e", "inject=rename:delay_enter=20s"});
    const std::vector<std::string> waiting = traced({"strace", "-f", "-qq", "-o", locks.string(), "-e", "trace=flock"});
    Posix::ProcessResult first, second;
    std::thread one([&] { first = Posix::RunProcess("/bin/sh", slowed, kPackageAnswers, kHangLimit); });
    // The new file whole and given its final mode (no previous package: 0666 less the umask) is at its rename.
    const auto deadline = std::chrono::steady_clock::now() + kHangLimit;
    while (ModeOf(NewPackage()) != 0644u && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const bool atRename = ModeOf(NewPackage()) == 0644u;
    std::thread two;
    bool refused = false;
    if (atRename) {
        EXPECT_TRUE(Whole(NewPackage()));
        two = std::thread([&] { second = Posix::RunProcess("/bin/sh", waiting, kPackageAnswers, kHangLimit); });
        while (!refused && fs::exists(NewPackage()) && std::chrono::steady_clock::now() < deadline) {
            refused = ks6test::FileBytes(locks).find("EAGAIN") != std::string::npos;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        EXPECT_TRUE(refused) << "the second package never met the first's turn";
        EXPECT_TRUE(fs::exists(NewPackage())) << "the slowed package's new file was taken away";
        EXPECT_FALSE(fs::exists(Package()));
    }
    one.join();
    if (two.joinable()) two.join();
    ASSERT_TRUE(atRename) << first.output << first.errors;
    for (const Posix::ProcessResult* run : {&first, &second}) {
        ASSERT_FALSE(run->timedOut) << run->output;
        EXPECT_EQ(run->exitCode, 0) << run->output << run->errors;
        EXPECT_NE(run->output.find(kMade), std::string::npos) << run->output;
    }
    EXPECT_NE(second.output.find(kWaits), std::string::npos) << second.output;
    EXPECT_TRUE(Whole(Package()));
    EXPECT_EQ(ModeOf(Package()), 0644u);
    EXPECT_FALSE(fs::exists(NewPackage()));
}

// A package killed while it writes leaves a new file that only its owner may read; the next package
// takes it away and makes its own, whose mode is that of a file made new under its umask.
TEST_F(SupportPackageRuns, AKilledPackageLeavesNothingOthersMayRead) {
    PutLargeLog(40 << 20);
    Posix::ProcessResult killed;
    const fs::path pidFile = scratch_.Path() / "killed.pid";
    std::thread one = SendPackageBeside(killed, pidFile);
    const pid_t pid = PidIn(pidFile);
    const bool appeared = pid > 0 && Appears(NewPackage());
    if (pid > 0) ::kill(pid, SIGKILL);
    one.join();
    ASSERT_TRUE(appeared) << killed.output << killed.errors;
    EXPECT_EQ(killed.signal, SIGKILL);
    EXPECT_EQ(ModeOf(NewPackage()), 0600u);
    EXPECT_FALSE(fs::exists(Package()));

    const Posix::ProcessResult next = SendPackage("027");
    EXPECT_EQ(next.exitCode, 0) << next.output << next.errors;
    EXPECT_TRUE(Whole(Package()));
    EXPECT_EQ(ModeOf(Package()), 0640u);
    EXPECT_FALSE(fs::exists(NewPackage()));
}

// A package that is not made (here its new file's name is taken by a named pipe) ends the run with status
// 1 and the line that says why; the box stays, and the previous package too.
TEST_F(SupportPackageRuns, APackageNotMadeFailsTheRunWithItsLine) {
    std::ofstream(Package(), std::ios::binary) << "previous package";
    ASSERT_TRUE(ks6test::MakePipe(NewPackage()));
    const Posix::ProcessResult taken = SendPackage();
    ExpectMadeOrTold(taken);
    EXPECT_EQ(taken.exitCode, 1);
    EXPECT_NE(taken.output.find("Ergebnis: fehlgeschlagen (Exit-Status 1)"), std::string::npos) << taken.output;
    EXPECT_NE(taken.errors.find("ks6addin.msf.new“ (" + NewPackage().string() +
                                ") lässt sich nicht anlegen: Unter dem Namen steht eine benannte Pipe, keine Datei."),
              std::string::npos)
        << taken.errors;
    EXPECT_EQ(ks6test::FileBytes(Package()), "previous package");
    EXPECT_TRUE(fs::is_fifo(NewPackage()));
}

// Root, asked for a package, follows no symbolic link planted under a listed name to another account's
// file of mode 600: the file is named as left out, and its bytes go into no package.
TEST_F(SupportPackageRuns, RootPacksNoOtherAccountsFileThroughALink) {
    if (::geteuid() != 0) GTEST_SKIP() << "a test of root's run";
    const fs::path secret = scratch_.Path() / "secret";
    std::ofstream(secret) << "another account's secret";
    ASSERT_EQ(::chown(secret.c_str(), 1000, 1000), 0);
    ASSERT_EQ(::chmod(secret.c_str(), 0600), 0);
    const fs::path listed = Data() / "UserData/Temp/ks6addin.dat";
    fs::create_symlink(secret, listed);
    const Posix::ProcessResult run = SendPackage();
    EXPECT_EQ(run.exitCode, 0) << run.output << run.errors;
    EXPECT_NE(run.output.find("Diese Dateien konnten nicht gelesen werden und fehlen in der Supportdatei:\n"
                              "C:\\UserData\\Temp\\ks6addin.dat (" +
                              listed.string() +
                              "): Unter dem Namen steht eine symbolische Verknüpfung, nicht die Datei selbst.\n"),
              std::string::npos)
        << run.output;
    EXPECT_TRUE(Whole(Package()));
    EXPECT_EQ(ks6test::FileBytes(Package()).find("ks6addin.dat"), std::string::npos);
    EXPECT_TRUE(fs::is_symlink(listed));
}

// Whatever stands under the about box's picture (a named pipe, a link to one, a link to a device, a
// folder) is never opened: the box comes up without the picture, and the run ends.
TEST_F(SupportPackageRuns, TheAboutBoxWaitsForNothingUnderItsPicture) {
    const fs::path image = Data() / "AddIns/Docs/Image.bmp";
    const struct {
        const char* label;
        std::function<void()> make;
    } cases[] = {
        {"a named pipe", [&] { ks6test::MakePipe(image); }},
        {"a link to a named pipe",
         [&] {
             ks6test::MakePipe(scratch_.Path() / "pipe");
             fs::create_symlink(scratch_.Path() / "pipe", image);
         }},
        {"a link to a device", [&] { fs::create_symlink("/dev/zero", image); }},
        {"a folder", [&] { fs::create_directory(image); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        c.make();
        const Posix::ProcessResult run = QmHost({"click", "201"}, "\n\n");
        ASSERT_FALSE(run.timedOut) << run.output;
        EXPECT_EQ(run.exitCode, 0) << run.output << run.errors;
        EXPECT_NE(run.output.find("== Info über KESTA 6XX - VELTRONA - AddIn =="), std::string::npos) << run.output;
        fs::remove_all(image);
        fs::remove(scratch_.Path() / "pipe");
    }
}

}  // namespace
