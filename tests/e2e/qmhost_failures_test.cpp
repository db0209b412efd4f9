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
#include "tests/common/HangLimit.h"
#include "tests/common/TempFolder.h"

namespace {

namespace fs = std::filesystem;
using ks6test::kHangLimit;

const std::string kBin = KS6_BINARY_DIR;

// Under the sanitizers no program runs at a low limit of its own: AddressSanitizer's shadow memory
// alone passes any limit on the address space (ulimit -v), and the checks of the undefined-behaviour
// sanitizer need descriptors of their own (ulimit -n), whose lack they take for a fault.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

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

// The add-in's start fails (here the host's menu refuses its first entry: qmhost's fault switch):
// every road ends with status 1, the line that says so and why, and the outcome "failed", in the
// user's language; no command runs, the log says that Init failed. Before, the start and a click
// ended "done" with no menu, an import said that the add-in has no menu entry with command 204, and
// the module's import ended "cancelled by the user".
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
        EXPECT_EQ(run.errors, c.german ? "qmhost: der Start des AddIns (AAddIn.Init) ist gescheitert: qmhost: "
                                         "CMenuItem.InsertIn ist fehlgeschlagen (Aufruf 1, Fehlerschalter)\n"
                                       : "qmhost: the add-in's start (AAddIn.Init) failed: qmhost: CMenuItem.InsertIn "
                                         "failed (call 1, fault switch)\n");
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
    if (kSanitized) GTEST_SKIP() << "the sanitizers' checks need descriptors of their own";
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
    if (kSanitized) GTEST_SKIP() << "a limit on the address space cannot be set under AddressSanitizer";
    ks6test::TempFolder folder("qmhost-failures-");
    const fs::path home = folder.Path() / "home";
    ASSERT_EQ(Posix::RunProcess(kBin + "/qmhost", {"--home", home.string(), "--unattended"}, "", kHangLimit).exitCode,
              0);
    {
        std::ofstream settings(home / "UserData/Ini/ks6addin.ini", std::ios::app | std::ios::binary);
        for (int note = 0; note < 80000; ++note)
            settings << "Note " << note << "=a note of the settings file, one of many many more\r\n";
    }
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

}  // namespace
