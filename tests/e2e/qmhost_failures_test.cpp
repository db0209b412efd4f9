// An add-in that fails is told as failing: an export of the add-in that fails ends qmhost's run with
// status 1 and a line that says what failed and why, never "done" and never the user's cancel; and
// qmhost tells a lack of its own, descriptors or memory, as such wherever the run meets it.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/posix/Process.h"
#include "tests/common/Files.h"
#include "tests/common/Sanitized.h"
#include "tests/common/HangLimit.h"
#include "tests/common/TempFolder.h"
#include "tests/e2e/SampleDownload.h"

namespace {

namespace fs = std::filesystem;
using ks6test::kHangLimit;

const std::string kBin = KS6_BINARY_DIR;

bool Holds(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// What stands below the folder, each by its path there, sorted; nothing where the folder is not there.
std::vector<std::string> Below(const fs::path& folder) {
    std::vector<std::string> below;
    if (fs::exists(folder))
        for (const auto& entry : fs::recursive_directory_iterator(folder))
            below.push_back(fs::relative(entry.path(), folder).string());
    std::sort(below.begin(), below.end());
    return below;
}

// qmhost under a limit on its address space (ulimit -v) of kib KiB, with the arguments; under a German
// locale where asked.
Posix::ProcessResult RunUnder(int kib, const std::vector<std::string>& arguments, bool german = false) {
    std::string command =
        "ulimit -v " + std::to_string(kib) + " && " + (german ? "LC_ALL=de_DE.UTF-8 " : "") + "exec \"$0\"";
    for (std::size_t i = 0; i < arguments.size(); ++i) command += " \"$" + std::to_string(i + 1) + "\"";
    std::vector<std::string> shell{"-c", command, kBin + "/qmhost"};
    shell.insert(shell.end(), arguments.begin(), arguments.end());
    return Posix::RunProcess("/bin/sh", shell, "", kHangLimit);
}

// Appends notes to the data folder's settings file until it holds 4.8 MB.
void GrowSettingsFile(const fs::path& home) {
    std::ofstream settings(home / "UserData/Ini/ks6addin.ini", std::ios::app | std::ios::binary);
    for (int note = 0; note < 80000; ++note)
        settings << "Note " << note << "=a note of the settings file, one of many many more\r\n";
}

// The add-in's start fails (here the host's menu refuses its first entry: qmhost's fault switch):
// every road ends with status 1, the line that says so and why, and the outcome "failed", in the
// user's language; no command runs, the log says that Init failed. The line is one sentence that names
// qmhost once, with one verb, and ends with a full stop. Before, the start and a click ended "done"
// with no menu, an import said that the add-in has no menu entry with command 204, and the module's
// import ended "cancelled by the user"; then the line named qmhost twice, said that it failed twice
// and ended without a full stop.
TEST(QmHostFailures, AnAddInWhoseStartFailsEndsEveryRoadFailed) {
    const struct {
        std::vector<std::string> command;
        bool german;
    } cases[] = {
        {{}, false}, {{"click", "201"}, false}, {{"import"}, false}, {{"module-import"}, false}, {{"import"}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE((c.command.empty() ? std::string("a start") : c.command.front()) + (c.german ? ", German" : ""));
        ks6test::TempFolder home("qmhost-failures-");
        std::vector<std::string> arguments{"LC_ALL=" + std::string(c.german ? "de_DE.UTF-8" : "C"),
                                           kBin + "/qmhost",
                                           "--home",
                                           home.Native(),
                                           "--unattended",
                                           "--fail",
                                           "CMenuItem.InsertIn:1"};
        arguments.insert(arguments.end(), c.command.begin(), c.command.end());
        const Posix::ProcessResult run = Posix::RunProcess("/usr/bin/env", arguments, "", kHangLimit);
        EXPECT_EQ(run.exitCode, 1) << run.output << run.errors;
        EXPECT_EQ(run.errors, c.german ? "qmhost: der Start des AddIns (AAddIn.Init) ist gescheitert: "
                                         "CMenuItem.InsertIn (Aufruf 1, Fehlerschalter).\n"
                                       : "qmhost: the add-in's start (AAddIn.Init) failed: CMenuItem.InsertIn (call 1, "
                                         "fault switch).\n");
        EXPECT_TRUE(run.output.ends_with(c.german ? "Ergebnis: fehlgeschlagen (Exit-Status 1)\n"
                                                  : "outcome: failed (exit status 1)\n"))
            << run.output;
        const std::string log = ks6test::FileBytes(home.Path() / "Log/qmhost.log");
        EXPECT_TRUE(Holds(log, "AAddIn.Init failed\nexport failed: AAddIn.Init: qmhost: CMenuItem.InsertIn")) << log;
        EXPECT_FALSE(Holds(log, "AAddIn.Init done")) << log;
        EXPECT_FALSE(Holds(log, "import: command")) << "a command ran:\n" << log;
    }
}

// qmhost started with few file descriptors allowed (ulimit -n), each number from 4 (below, the
// system's loader cannot start it) up to the first that lets a start through, on a new data folder
// and on one set up before: each start that fails says that no descriptor was left for qmhost, with
// what it did then and how to raise the limit, never that the system cannot open a file or folder, and
// takes away what it made: on a new data folder nothing stays but a database it put in place. Before,
// a start at 5 or 6 said "cannot make the data folder ...: The system cannot open the file.", and
// starts from 5 to 12 left the data folder or folders of its layout, made where no descriptor was left
// to take them away again.
TEST(QmHostFailures, AStartWithFewDescriptorsAllowedSaysSoWhereverItRunsOut) {
    if (ks6test::kSanitized) GTEST_SKIP() << "the sanitizers' checks need descriptors of their own";
    ks6test::TempFolder folder("qmhost-failures-");
    const fs::path existing = folder.Path() / "existing";
    ASSERT_EQ(
        Posix::RunProcess(kBin + "/qmhost", {"--home", existing.string(), "--unattended"}, "", kHangLimit).exitCode, 0);
    for (const bool fresh : {true, false}) {
        int failed = 0;
        for (int most = 4; most < 64; ++most) {
            SCOPED_TRACE((fresh ? "a new data folder, ulimit -n " : "a data folder set up, ulimit -n ") +
                         std::to_string(most));
            const fs::path home = fresh ? folder.Path() / ("new" + std::to_string(most)) : existing;
            const Posix::ProcessResult run = Posix::RunProcess(
                "/bin/sh",
                {"-c", "ulimit -n " + std::to_string(most) + " && exec \"$0\" --home \"$1\" --unattended",
                 kBin + "/qmhost", home.string()},
                "", kHangLimit);
            ASSERT_FALSE(run.timedOut);
            if (run.exitCode == 0) break;
            ++failed;
            EXPECT_EQ(run.exitCode, 1) << run.errors;
            EXPECT_TRUE(Holds(run.errors, "qmhost: no file descriptor was left for qmhost as it ")) << run.errors;
            EXPECT_TRUE(Holds(run.errors, "files open at once (ulimit -n). qmhost stopped; raise the limit"))
                << run.errors;
            EXPECT_FALSE(Holds(run.errors, "The system cannot open the file.")) << run.errors;
            EXPECT_TRUE(run.output.ends_with("outcome: failed (exit status 1)\n")) << run.output;
            if (fresh) {
                const std::vector<std::string> left = Below(home);
                const std::vector<std::string> database{"Database", "Database/qmhost.db"};
                EXPECT_TRUE(left.empty() ? !fs::exists(home) : left == database)
                    << ::testing::PrintToString(left) << run.errors;
            }
        }
        EXPECT_GT(failed, 0) << "no start ran out of descriptors";
    }
}

// A settings file of 4.8 MB, and qmhost started with ever more address space allowed (ulimit -v),
// from where the system's loader can start it up to where the start gets through: the add-in's library
// cannot be mapped, then the start finds no memory, then the add-in's start (AAddIn.Init) throws
// std::bad_alloc; each run says that no memory was left for qmhost, as it did what, and how to raise
// the limit, and ends with status 1, on every road. Before, the start ended "done" (exit status 0),
// the module's import "cancelled by the user", and the library was told as no add-in library.
TEST(QmHostFailures, AStartShortOfMemorySaysSoOnEveryRoad) {
    if (ks6test::kSanitized) GTEST_SKIP() << "a limit on the address space cannot be set under AddressSanitizer";
    ks6test::TempFolder folder("qmhost-failures-");
    const fs::path home = folder.Path() / "home";
    ASSERT_EQ(Posix::RunProcess(kBin + "/qmhost", {"--home", home.string(), "--unattended"}, "", kHangLimit).exitCode,
              0);
    GrowSettingsFile(home);
    for (const std::string command : {"", "import", "module-import"}) {
        const auto runUnder = [&](int kib) {
            return Posix::RunProcess(
                "/bin/sh",
                {"-c", "ulimit -v " + std::to_string(kib) + " && exec \"$0\" --home \"$1\" --unattended " + command,
                 kBin + "/qmhost", home.string()},
                "", kHangLimit);
        };
        bool spoke = false, load = false, init = false;
        for (int kib = 2000; kib < 400000; kib += 1000) {
            SCOPED_TRACE((command.empty() ? "a start" : command) + ", ulimit -v " + std::to_string(kib));
            const Posix::ProcessResult run = runUnder(kib);
            ASSERT_FALSE(run.timedOut);
            // Below some limit the system cannot start qmhost at all (its loader says so, or the process
            // dies before qmhost runs); from the first run where qmhost speaks on, each run tells its end.
            if (!spoke && Holds(run.output, "outcome: ")) {
                // Just below, memory runs out before the run's outcome line can be told (reading the
                // command line): qmhost says so all the same, never ended by the runtime.
                for (int below = kib - 1000; below < kib; below += 25) {
                    SCOPED_TRACE("ulimit -v " + std::to_string(below));
                    const Posix::ProcessResult early = runUnder(below);
                    ASSERT_FALSE(early.timedOut);
                    EXPECT_FALSE(Holds(early.errors, "terminate called after throwing")) << early.errors;
                    if (early.exitCode == 1) {
                        EXPECT_TRUE(Holds(early.errors, "qmhost: no memory was left for qmhost as it "))
                            << early.errors;
                    }
                }
            }
            spoke = spoke || Holds(run.output, "outcome: ");
            if (!spoke) continue;
            // Enough memory: the run ends as it would with any (unattended: without a cancel).
            if (run.exitCode != 1) {
                EXPECT_NE(run.exitCode, 4) << run.output;
                EXPECT_FALSE(Holds(run.errors, "bad_alloc")) << run.errors;
                break;
            }
            EXPECT_TRUE(Holds(run.errors, "qmhost: no memory was left for qmhost as it ")) << run.errors;
            EXPECT_TRUE(Holds(run.errors, " KiB of memory (ulimit -v). qmhost stopped;")) << run.errors;
            EXPECT_TRUE(run.output.ends_with("outcome: failed (exit status 1)\n")) << run.output;
            load = load || Holds(run.errors, "as it loaded the add-in " + kBin + "/ks6addin.so:");
            init = init || Holds(run.errors, "as it started the add-in (AAddIn.Init):");
        }
        EXPECT_TRUE(load) << "no run found no memory for the add-in's library";
        EXPECT_TRUE(init) << "no run found no memory for the add-in's start";
    }
}

// The replay of the whole sample store, from the add-in's menu and into its module, with a settings
// file of 4.8 MB, under ever more address space allowed (ulimit -v), from some 6 MB below where the
// import gets through: each run that memory fails says that no memory was left for qmhost, as it did
// what, with the limit and how to raise it, and ends failed, its outcome line saying what the module
// received; no run shows the name of an exception, and the settings file stays byte for byte. Before,
// the menu import showed a box that read only "std::bad_alloc" and ended "failed" without a line, the
// database's lack of memory ended "database write rolled back" (status 5) without a word of the limit,
// and the module's import ended "done, tests left out" (status 7) with "bad_alloc" on the screen.
TEST(QmHostFailures, AnImportShortOfMemorySaysSoWhereverItRunsOut) {
    if (ks6test::kSanitized) GTEST_SKIP() << "a limit on the address space cannot be set under AddressSanitizer";
    const ks6test::CSampleDownload sample;
    ks6test::TempFolder folder("qmhost-failures-");
    const fs::path home = folder.Path() / "home";
    sample.WriteHome(home, true);
    GrowSettingsFile(home);
    // The first start writes the add-in's settings; a start after it leaves the file as it is.
    ASSERT_EQ(Posix::RunProcess(kBin + "/qmhost", {"--home", home.string(), "--unattended"}, "", kHangLimit).exitCode,
              0);
    const std::string settings = ks6test::FileBytes(home / "UserData/Ini/ks6addin.ini");
    for (const std::string command : {"import", "module-import"}) {
        const std::vector<std::string> arguments{"--home", home.string(), "--unattended", command};
        int enough = 10000;
        while (enough < 400000 && RunUnder(enough, arguments).exitCode != 0) enough += 1000;
        int importLacked = 0;
        for (int kib = enough - 6000; kib <= enough; kib += 200) {
            SCOPED_TRACE(command + ", ulimit -v " + std::to_string(kib));
            const Posix::ProcessResult run = RunUnder(kib, arguments);
            ASSERT_FALSE(run.timedOut);
            EXPECT_FALSE(Holds(run.output + run.errors, "bad_alloc")) << run.output << run.errors;
            EXPECT_EQ(ks6test::FileBytes(home / "UserData/Ini/ks6addin.ini"), settings);
            if (run.exitCode == 0) continue;
            EXPECT_EQ(run.exitCode, 1) << run.output;
            EXPECT_TRUE(Holds(run.errors, "qmhost: no memory was left for qmhost as it ")) << run.errors;
            EXPECT_TRUE(Holds(run.errors, " KiB of memory (ulimit -v). qmhost stopped;")) << run.errors;
            EXPECT_TRUE(run.output.ends_with(" (exit status 1)\n")) << run.output;
            if (Holds(run.errors, command == "import" ? "as it ran the add-in's import (menu command 204):"
                                                      : "as it ran the add-in's import into the installation-tester"))
                ++importLacked;
        }
        EXPECT_GT(importLacked, 0) << "no import ran out of memory, " << enough << " KiB were enough";
    }
}

// qmhost under ever more address space allowed (ulimit -v), in steps of 10 KiB from just below where
// the system's loader can start it: --version, and a start under a German locale. No run ends by a
// signal: neither in the runtime's abort nor in a crash. Below the loader's need the loader fails to
// start it, in its own words (status 127); above it each run that finds no memory before a step of
// qmhost's own can tell it, as the program's static objects are made or its command line is read, says
// that no memory was left while qmhost ran, with the limit, and ends with status 1. (Below the least
// the loader speaks at, the system cannot even map the program, and its start ends by a signal before
// anything of it runs: the runs begin above that.) Before, the runs in the first 80 KiB above the
// loader's need ended "terminate called without an active exception" (status 134), and the line said
// "als es lief".
TEST(QmHostFailures, NoRunShortOfMemoryEndsInTheRuntimesAbort) {
    if (ks6test::kSanitized) GTEST_SKIP() << "a limit on the address space cannot be set under AddressSanitizer";
    ks6test::TempFolder folder("qmhost-failures-");
    const fs::path home = folder.Path() / "home";
    ASSERT_EQ(Posix::RunProcess(kBin + "/qmhost", {"--home", home.string(), "--unattended"}, "", kHangLimit).exitCode,
              0);
    const struct {
        std::vector<std::string> arguments;
        bool german;
    } cases[] = {
        {{"--version"}, false},
        {{"--home", home.string(), "--unattended"}, true},
    };
    for (const auto& c : cases) {
        const auto run = [&c](int kib) { return RunUnder(kib, c.arguments, c.german); };
        int kib = 2000;
        while (kib < 100000 && run(kib).signal != 0) kib += 100;  // the program not even mapped
        while (kib < 100000 && run(kib).exitCode == 127) kib += 100;
        int ran = 0;
        bool spoke = false;
        for (kib -= 100; kib < 100000; kib += 10) {
            SCOPED_TRACE((c.german ? "a start, ulimit -v " : "--version, ulimit -v ") + std::to_string(kib));
            const Posix::ProcessResult ended = run(kib);
            ASSERT_FALSE(ended.timedOut);
            ASSERT_EQ(ended.signal, 0) << "ended by a signal, after these words: " << ended.errors;
            EXPECT_FALSE(Holds(ended.errors, "terminate called")) << ended.errors;
            // Until qmhost has said a word, the system's loader may fail to start it, in its own words.
            if (!spoke && ended.exitCode == 127) {
                EXPECT_FALSE(ended.errors.empty());
                continue;
            }
            spoke = true;
            if (ended.exitCode == 0) break;
            EXPECT_EQ(ended.exitCode, 1) << ended.errors;
            EXPECT_TRUE(Holds(ended.errors, c.german ? " KiB Arbeitsspeicher belegen (ulimit -v). qmhost hat deshalb"
                                                     : " KiB of memory (ulimit -v). qmhost stopped;"))
                << ended.errors;
            // Once a step of qmhost tells its own lack (the add-in's load), the runs go on as another test sweeps them.
            if (!Holds(ended.errors, c.german ? ", während qmhost lief: " : " as it ran: ")) break;
            ++ran;
        }
        EXPECT_GT(ran, 0) << "no run found no memory before a step of qmhost's own";
    }
}

}  // namespace
