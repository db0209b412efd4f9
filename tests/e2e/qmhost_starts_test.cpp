// qmhost's start in its data folder, as processes meet there: two starts on one data folder take
// turns, a stop signal ends a start at once with one line, and a start that fails takes away only
// what it made.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "platform/posix/Process.h"
#include "platform/sqlite/Sqlite.h"
#include "tests/common/AwaitSleep.h"
#include "tests/common/Files.h"
#include "tests/common/HangLimit.h"
#include "tests/common/SqlRows.h"
#include "tests/common/TempFolder.h"

namespace {

namespace fs = std::filesystem;
using ks6test::kHangLimit;

const std::string kBin = KS6_BINARY_DIR;

// qmhost running in the background, with its standard output and error in files that the test
// reads while it runs; its standard input is empty.
class Running {
public:
    explicit Running(const std::vector<std::string>& arguments) {
        std::string command = "echo $$ >'" + folder_ / "pid" + "'; exec env LC_ALL=C '" + kBin + "/qmhost'";
        for (const std::string& argument : arguments) command += " '" + argument + "'";
        command += " </dev/null >'" + folder_ / "output" + "' 2>'" + folder_ / "errors" + "'";
        end_ = std::async(std::launch::async, [command] {
            return Posix::RunProcess("/bin/sh", {"-c", command}, "", kHangLimit).exitCode;
        });
    }
    ~Running() {
        if (end_.valid()) end_.wait();
    }
    Running(const Running&) = delete;
    Running& operator=(const Running&) = delete;

    // Its process number, once the shell has written it.
    pid_t Pid() const {
        std::string pid;
        Until([&] { return !(pid = ks6test::FileBytes(folder_ / "pid")).empty(); });
        return pid.empty() ? 0 : pid_t(std::stol(pid));
    }
    std::string Output() const { return ks6test::FileBytes(folder_ / "output"); }
    std::string Errors() const { return ks6test::FileBytes(folder_ / "errors"); }
    // Its exit status (-1 once it ran past the hang limit).
    int Status() { return end_.get(); }

    // Asks the condition every millisecond until it holds, at most the hang limit.
    static bool Until(const std::function<bool()>& holds) {
        const auto deadline = std::chrono::steady_clock::now() + kHangLimit;
        while (!holds()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }

private:
    ks6test::TempFolder folder_{"qmhost-running-"};
    std::future<int> end_;
};

const std::string kWaiting =
    "qmhost: waiting for another start of qmhost that is making or taking away folders and files at ";

// A copy of the add-in with the files that ship beside it; the library's path.
fs::path CopyOfTheAddIn(const fs::path& folder) {
    fs::create_directories(folder);
    fs::copy_file(kBin + "/ks6addin.so", folder / "ks6addin.so");
    for (const char* sub : {"Data", "Docs", "IDS"})
        fs::copy(kBin + "/" + sub, folder / sub, fs::copy_options::recursive);
    return folder / "ks6addin.so";
}

// A copy of the add-in whose data holds a large file, so that its copy at a start takes a while.
fs::path AddInWithALargeFile(const fs::path& folder) {
    const fs::path library = CopyOfTheAddIn(folder);
    std::ofstream(folder / "Data/zz-large.bin").close();
    fs::resize_file(folder / "Data/zz-large.bin", std::uintmax_t(64) << 20);
    return library;
}

// Whether a file of a copy under way (its temporary name) is in the folder.
bool Copying(const fs::path& folder) {
    std::error_code error;
    for (fs::directory_iterator entry(folder, error), end; !error && entry != end; entry.increment(error))
        if (entry->path().filename().string().find(".~wr") != std::string::npos) return true;
    return false;
}

std::vector<fs::path> Entries(const fs::path& folder) {
    std::vector<fs::path> entries(fs::recursive_directory_iterator(folder), {});
    std::sort(entries.begin(), entries.end());
    return entries;
}

std::size_t Count(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (std::size_t at = 0; (at = text.find(part, at)) != std::string::npos; at += part.size()) ++count;
    return count;
}

// Two starts on one new data folder whose parents do not exist, the first failing at the add-in's
// files (its copy has a file that cannot be read) after it made the folders, Application.ini, the log
// and a part of the add-in's files. The second comes while the first copies (the first is held still
// there until the second says that it waits): it waits for the first, told at once, and then makes
// its data folder whole, with its own log and outcome.
TEST(QmHostStarts, ASecondStartWaitsForOneThatFailsAndFindsNothingOfIt) {
    ks6test::TempFolder folder("qmhost-two-starts-"), addIn("qmhost-broken-addin-");
    const fs::path broken = AddInWithALargeFile(addIn.Path());
    fs::create_symlink("/proc/self/mem", addIn.Path() / "Docs/unreadable.pdf");
    const fs::path home = folder.Path() / "new1/new2/home";

    Running first({"--home", home.string(), "--addin", broken.string(), "--unattended"});
    ASSERT_TRUE(Running::Until([&] { return Copying(home / "AddIns/Data"); })) << first.Errors();
    ::kill(first.Pid(), SIGSTOP);
    Running second({"--home", home.string(), "--unattended"});
    const bool waited = Running::Until([&] { return second.Errors().starts_with(kWaiting); });
    ::kill(first.Pid(), SIGCONT);
    ASSERT_TRUE(waited) << second.Errors();

    EXPECT_EQ(first.Status(), 1);
    EXPECT_EQ(first.Output(), "outcome: failed (exit status 1)\n");
    EXPECT_EQ(first.Errors(), "qmhost: cannot read the add-in's file " +
                                  (addIn.Path() / "Docs/unreadable.pdf").string() +
                                  ": The system cannot read from the specified device.\n");
    EXPECT_EQ(second.Status(), 0) << second.Errors();
    EXPECT_EQ(second.Errors(), kWaiting + folder.Native() + ", at most 30 seconds.\n");
    EXPECT_TRUE(second.Output().ends_with("-> [OK]\noutcome: done (exit status 0)\n")) << second.Output();

    const std::string log = ks6test::FileBytes(home / "Log/qmhost.log");
    EXPECT_EQ(Count(log, " qmhost --home "), 1u) << log;
    EXPECT_TRUE(log.ends_with("outcome: done (exit status 0)\n")) << log;
    EXPECT_TRUE(fs::is_regular_file(home / "ProgramData/Product/Application.ini"));
    for (const char* sub : {"Data", "Docs"})
        for (const auto& shipped : fs::directory_iterator(kBin + "/" + sub))
            EXPECT_EQ(ks6test::FileBytes(home / "AddIns" / sub / shipped.path().filename()),
                      ks6test::FileBytes(shipped.path()))
                << shipped.path();
    EXPECT_FALSE(fs::exists(home / "AddIns/Data/zz-large.bin"));
    EXPECT_NE(ks6test::SqlRows((home / "Database/qmhost.db").string(), "SELECT count(*) FROM sqlite_master"),
              (std::vector<std::vector<std::string>>{{"0"}}));
    for (const fs::path& entry : Entries(folder.Path()))
        EXPECT_EQ(entry.filename().string().find(".~wr"), std::string::npos) << entry;
}

// A stop request (SIGTERM) while a start waits for the database that another program holds locked,
// with something made (the log and Application.ini, which were missing): the start ends at once,
// long before the wait for the lock would, with the signal's line alone and its status, and takes
// away what it made. A second start that waited for it makes them anew: its log holds its own run.
TEST(QmHostStarts, AStopSignalWhileAStartWaitsForTheDatabaseEndsItAtOnceWithOneLine) {
    ks6test::TempFolder folder("qmhost-start-wait-");
    const fs::path home = folder.Path() / "home";
    ASSERT_EQ(Posix::RunProcess(kBin + "/qmhost", {"--home", home.string(), "--unattended"}, "", kHangLimit).exitCode,
              0);
    fs::remove(home / "Log/qmhost.log");
    fs::remove(home / "ProgramData/Product/Application.ini");
    Sqlite::Database other((home / "Database/qmhost.db").string());
    other.Exec("BEGIN EXCLUSIVE");

    Running first({"--home", home.string(), "--unattended"});
    ASSERT_TRUE(Running::Until([&] { return fs::exists(home / "Log/qmhost.log"); })) << first.Errors();
    ks6test::AwaitSleep(first.Pid());
    Running second({"--home", home.string(), "--unattended"});
    ASSERT_TRUE(Running::Until([&] { return second.Errors().starts_with(kWaiting); })) << second.Errors();
    const auto signalled = std::chrono::steady_clock::now();
    ::kill(first.Pid(), SIGTERM);
    EXPECT_EQ(first.Status(), 143);
    // The wait for the lock lasts ten seconds.
    EXPECT_LT(std::chrono::steady_clock::now() - signalled, std::chrono::seconds(8));
    EXPECT_EQ(first.Output(), "outcome: terminated, nothing of it in the database (exit status 143)\n");
    EXPECT_EQ(first.Errors(), "");
    other.Exec("ROLLBACK");

    EXPECT_EQ(second.Status(), 0) << second.Errors();
    EXPECT_TRUE(second.Output().ends_with("-> [OK]\noutcome: done (exit status 0)\n")) << second.Output();
    const std::string log = ks6test::FileBytes(home / "Log/qmhost.log");
    EXPECT_EQ(Count(log, " qmhost --home "), 1u) << log;
    EXPECT_EQ(Count(log, "outcome: "), 1u) << log;
    EXPECT_TRUE(fs::is_regular_file(home / "ProgramData/Product/Application.ini"));
}

// Ctrl-C during a start that would then fail (a named pipe stands under the database's name): one
// outcome line, the signal's, with its status, and what the start made is taken away.
TEST(QmHostStarts, AStopSignalDuringAStartThatFailsGivesOneLineAndLeavesNothing) {
    ks6test::TempFolder folder("qmhost-start-signal-"), addIn("qmhost-large-addin-");
    const fs::path library = AddInWithALargeFile(addIn.Path());
    const fs::path home = folder.Path() / "home";
    fs::create_directories(home / "Database");
    ASSERT_TRUE(ks6test::MakePipe(home / "Database/qmhost.db"));
    const std::vector<fs::path> before = Entries(folder.Path());

    Running start({"--home", home.string(), "--addin", library.string(), "--unattended"});
    ASSERT_TRUE(Running::Until([&] { return Copying(home / "AddIns/Data"); })) << start.Errors();
    ::kill(start.Pid(), SIGINT);
    EXPECT_EQ(start.Status(), 130);
    EXPECT_EQ(start.Output(), "outcome: interrupted, nothing of it in the database (exit status 130)\n");
    EXPECT_EQ(start.Errors(), "");
    EXPECT_EQ(Entries(folder.Path()), before);
}

// An add-in that misses a file of its own (its numbered texts) says so in a box as it starts, and
// runs no command: the run ends failed, the start alone as a click or an import.
TEST(QmHostStarts, AnAddInThatMissesAFileOfItsOwnEndsTheRunFailed) {
    ks6test::TempFolder folder("qmhost-missing-file-"), addIn("qmhost-addin-");
    const fs::path library = CopyOfTheAddIn(addIn.Path());
    fs::remove(addIn.Path() / "Data/AddIn_KESTA_6XX_VELTRONA_German.ids");
    for (const std::vector<std::string>& command :
         {std::vector<std::string>{}, std::vector<std::string>{"click", "200"}, std::vector<std::string>{"import"}}) {
        SCOPED_TRACE(command.empty() ? "a start" : command.front());
        std::vector<std::string> arguments{"--home", folder.Native(), "--addin", library.string(), "--unattended"};
        arguments.insert(arguments.end(), command.begin(), command.end());
        const Posix::ProcessResult run = Posix::RunProcess(kBin + "/qmhost", arguments, "", kHangLimit);
        EXPECT_EQ(run.exitCode, 1) << run.output << run.errors;
        EXPECT_NE(run.output.find("AddIn_KESTA_6XX_VELTRONA_German.ids"), std::string::npos) << run.output;
        EXPECT_TRUE(run.output.ends_with("outcome: failed (exit status 1)\n")) << run.output;
    }
}

}  // namespace
