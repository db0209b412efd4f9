// qmhost's start in its data folder, as processes meet there: starts on one data folder take turns,
// whatever spelling of its path each was given, and nothing else holds a start up; a stop signal ends
// a start at once with one line, and a start that fails takes away only what it made.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/types.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <future>
#include <optional>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "platform/posix/Process.h"
#include "platform/sqlite/Sqlite.h"
#include "tests/common/AwaitSleep.h"
#include "tests/common/Files.h"
#include "tests/common/FolderChain.h"
#include "tests/common/HangLimit.h"
#include "tests/common/HeldInput.h"
#include "tests/common/HeldLock.h"
#include "tests/common/SqlRows.h"
#include "tests/common/TempFolder.h"
#include "tests/e2e/AsUser.h"

namespace {

namespace fs = std::filesystem;
using ks6test::kHangLimit;

const std::string kBin = KS6_BINARY_DIR;

// Whether a file of a copy under way (its temporary name) is in the folder.
bool Copying(const fs::path& folder) {
    std::error_code error;
    for (fs::directory_iterator entry(folder, error), end; !error && entry != end; entry.increment(error))
        if (entry->path().filename().string().find(".~wr") != std::string::npos) return true;
    return false;
}

// How a shell starts qmhost: as it is, as nohup does (SIGHUP ignored), or as a script's background
// job (a shell without job control starts one with SIGINT and SIGQUIT ignored).
enum class Launch { Plain, NoHangUp, Background };

// qmhost running in the background, in the folder given (else the test's), with its standard output
// and error in files that the test reads while it runs; its standard input is empty.
class Running {
public:
    explicit Running(const std::vector<std::string>& arguments, const std::string& environment = "LC_ALL=C",
                     const fs::path& in = {}, Launch launch = Launch::Plain) {
        std::string qmhost = "env " + environment + " '" + kBin + "/qmhost'";
        for (const std::string& argument : arguments) qmhost += " '" + argument + "'";
        qmhost += " </dev/null >'" + folder_ / "output" + "' 2>'" + folder_ / "errors" + "'";
        const std::string pid = folder_ / "pid";
        std::string command = in.empty() ? "" : "cd '" + in.string() + "' || exit; ";
        if (launch == Launch::Background)
            command += qmhost + " & echo $! >'" + pid + "'; wait $!";
        else
            command += (launch == Launch::NoHangUp ? "trap '' HUP; " : "") + ("echo $$ >'" + pid + "'; exec ") + qmhost;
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
    bool Ended() const { return end_.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }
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

    // Whether it comes to copy a file into the folder (a temporary name stands there) before it ends.
    bool Copies(const fs::path& folder) const {
        bool copying = false;
        Until([&] { return (copying = Copying(folder)) || Ended(); });
        return copying;
    }

    // Whether it says the line on standard error: looked for until it says so or ends, whichever
    // comes first, so that a start that never waits fails the test at once, and one that waits where
    // it must not too.
    bool Says(const std::string& line) const {
        const auto said = [&] { return Errors().find(line) != std::string::npos; };
        Until([&] { return said() || Ended(); });
        return said();
    }

private:
    ks6test::TempFolder folder_{"qmhost-running-"};
    std::future<int> end_;
};

// What a start says at once where another holds the data folder; without the folder, its beginning.
std::string Waiting(const std::string& home = {}) {
    const std::string start = "qmhost: another program, perhaps another start of qmhost, holds the data folder ";
    return home.empty() ? start : start + home + " locked; qmhost waits at most 30 seconds for it.\n";
}

// A start alone on the data folder, to the end; its run.
Posix::ProcessResult Start(const fs::path& home) {
    return Posix::RunProcess(kBin + "/qmhost", {"--home", home.string(), "--unattended"}, "", kHangLimit);
}

const std::string kTerminated = "outcome: terminated, nothing of it in the database (exit status 143)\n";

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

// In a child just forked: the program (the first of the arguments) with its standard input empty,
// its standard output in the file and its standard error on the descriptor, under the locale.
[[noreturn]] void ExecInChild(std::vector<std::string> arguments, const std::string& output, int errors,
                              const char* locale = "C") {
    const int out = ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int in = ::open("/dev/null", O_RDONLY);
    if (out < 0 || in < 0 || ::dup2(in, 0) < 0 || ::dup2(out, 1) < 0 || ::dup2(errors, 2) < 0) ::_exit(127);
    ::setenv("LC_ALL", locale, 1);
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    ::execv(argv[0], argv.data());
    ::_exit(127);
}

std::vector<fs::path> Entries(const fs::path& folder) {
    std::vector<fs::path> entries(fs::recursive_directory_iterator(folder), {});
    std::sort(entries.begin(), entries.end());
    return entries;
}

// Whether the process has the file open.
bool HasOpen(pid_t pid, const fs::path& file) {
    std::error_code error;
    for (fs::directory_iterator entry("/proc/" + std::to_string(pid) + "/fd", error), end; !error && entry != end;
         entry.increment(error))
        if (fs::read_symlink(entry->path(), error) == file) return true;
    return false;
}

// What lies below the folder, by paths below it: each file with a digest of its bytes, each folder.
std::map<fs::path, std::size_t> Contents(const fs::path& folder) {
    std::map<fs::path, std::size_t> contents;
    for (const fs::path& entry : Entries(folder))
        contents[entry.lexically_relative(folder)] =
            fs::is_regular_file(entry) ? std::hash<std::string>()(ks6test::FileBytes(entry)) : 0;
    return contents;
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
// its data folder whole, where the first took it away, with its own log and outcome.
TEST(QmHostStarts, ASecondStartWaitsForOneThatFailsAndFindsNothingOfIt) {
    ks6test::TempFolder folder("qmhost-two-starts-"), addIn("qmhost-broken-addin-");
    const fs::path broken = AddInWithALargeFile(addIn.Path());
    fs::create_symlink("/proc/self/mem", addIn.Path() / "Docs/unreadable.pdf");
    const fs::path home = folder.Path() / "new1/new2/home";

    Running first({"--home", home.string(), "--addin", broken.string(), "--unattended"});
    ASSERT_TRUE(first.Copies(home / "AddIns/Data")) << first.Errors();
    ::kill(first.Pid(), SIGSTOP);
    Running second({"--home", home.string(), "--unattended"});
    const bool waited = second.Says(Waiting(home));
    ::kill(first.Pid(), SIGCONT);
    ASSERT_TRUE(waited) << second.Errors();

    EXPECT_EQ(first.Status(), 1);
    EXPECT_EQ(first.Output(), "outcome: failed (exit status 1)\n");
    EXPECT_EQ(first.Errors(), "qmhost: cannot read the add-in's file " +
                                  (addIn.Path() / "Docs/unreadable.pdf").string() +
                                  ": The system cannot read from the specified device. Install the add-in again.\n");
    EXPECT_EQ(second.Status(), 0) << second.Errors();
    EXPECT_EQ(second.Errors(), Waiting(home));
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

// Every spelling of an existing data folder's path (a trailing or repeated slash, "." and "..", a
// relative path, a link made before the folder, XDG_DATA_HOME ending in "/."): a start alone never
// waits, not for itself either, and ends done; one while another program holds the folder locked says
// at once that it waits, and a stop request then ends it with one line.
TEST(QmHostStarts, EverySpellingOfTheDataFolderMeetsOneTurn) {
    ks6test::TempFolder folder("qmhost-spellings-");
    const fs::path home = folder.Path() / "qmhost";
    fs::create_symlink(home, folder.Path() / "link");
    fs::create_directories(folder.Path() / "other");
    ASSERT_EQ(Start(home).exitCode, 0);
    const struct {
        const char* label;
        std::string home;  // --home's value; none for XDG_DATA_HOME's
        std::string environment;
        fs::path in;
    } cases[] = {
        {"a trailing slash", home.string() + "/", "", {}},
        {"repeated slashes", folder.Native() + "//qmhost//", "", {}},
        {"a dot", home.string() + "/.", "", {}},
        {"two dots", folder.Native() + "/other/../qmhost", "", {}},
        {"relative", "qmhost", "", folder.Path()},
        {"the current folder", ".", "", home},
        {"a link made before the folder", folder.Native() + "/link", "", {}},
        {"XDG_DATA_HOME", "", "XDG_DATA_HOME=" + folder.Native() + "/.", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const std::vector<std::string> arguments = c.home.empty()
                                                       ? std::vector<std::string>{"--unattended"}
                                                       : std::vector<std::string>{"--home", c.home, "--unattended"};
        const std::string environment = "LC_ALL=C " + c.environment;
        {
            Running alone(arguments, environment, c.in);
            EXPECT_FALSE(alone.Says(Waiting())) << alone.Errors();
            if (!alone.Ended()) ::kill(alone.Pid(), SIGTERM);
            EXPECT_EQ(alone.Status(), 0) << alone.Errors();
            EXPECT_TRUE(alone.Output().ends_with("outcome: done (exit status 0)\n")) << alone.Output();
        }
        const ks6test::HeldLock held(home);
        Running waiting(arguments, environment, c.in);
        EXPECT_TRUE(waiting.Says(Waiting())) << waiting.Errors();
        ::kill(waiting.Pid(), SIGTERM);
        EXPECT_EQ(waiting.Status(), 143);
        EXPECT_EQ(waiting.Output(), kTerminated);
    }
}

// Starts on one new data folder through a link made before it and through its own path: the start
// through its path makes the folder and is held still as it copies the add-in's files; the one through
// the link, whose add-in has a file that cannot be read, says at once that it waits. Once the first is
// done, the second fails and takes away only what it made (its add-in's extra file): the first's
// files stay whole.
TEST(QmHostStarts, AStartThroughALinkWaitsForTheStartThroughThePathAndLeavesItsFilesWhole) {
    ks6test::TempFolder folder("qmhost-link-pair-"), large("qmhost-large-addin-"), broken("qmhost-broken-addin-");
    const fs::path home = folder.Path() / "new/home", link = folder.Path() / "link";
    fs::create_symlink(home, link);
    const fs::path library = AddInWithALargeFile(large.Path());
    const fs::path brokenLibrary = CopyOfTheAddIn(broken.Path());
    std::ofstream(broken.Path() / "Data/zz-extra.bin") << "extra";
    fs::create_symlink("/proc/self/mem", broken.Path() / "Docs/unreadable.pdf");

    Running first({"--home", home.string(), "--addin", library.string(), "--unattended"});
    ASSERT_TRUE(first.Copies(home / "AddIns/Data")) << first.Errors();
    ::kill(first.Pid(), SIGSTOP);
    Running second({"--home", link.string(), "--addin", brokenLibrary.string(), "--unattended"});
    const bool waited = second.Says(Waiting(link));
    ::kill(first.Pid(), SIGCONT);
    ASSERT_TRUE(waited) << second.Errors();

    EXPECT_EQ(first.Status(), 0) << first.Errors();
    EXPECT_TRUE(first.Output().ends_with("outcome: done (exit status 0)\n")) << first.Output();
    EXPECT_EQ(second.Status(), 1);
    EXPECT_EQ(second.Errors(), Waiting(link) + "qmhost: cannot read the add-in's file " +
                                   (broken.Path() / "Docs/unreadable.pdf").string() +
                                   ": The system cannot read from the specified device. Install the add-in again.\n");
    for (const char* sub : {"Data", "Docs"})
        for (const auto& shipped : fs::directory_iterator(large.Path() / sub))
            EXPECT_EQ(ks6test::FileBytes(home / "AddIns" / sub / shipped.path().filename()),
                      ks6test::FileBytes(shipped.path()))
                << shipped.path();
    EXPECT_FALSE(fs::exists(home / "AddIns/Data/zz-extra.bin"));
    EXPECT_EQ(ks6test::FileBytes(home / "ProgramData/Product/Application.ini"),
              "[Application]\r\nUserDataPath=C:\\UserData\\\r\n");
    EXPECT_EQ(
        ks6test::SqlRows((home / "Database/qmhost.db").string(), "SELECT F_DSGN FROM EI_TASK_KIND WHERE K_ID = 5"),
        (std::vector<std::vector<std::string>>{{"Torvane"}}));
    const std::string log = ks6test::FileBytes(home / "Log/qmhost.log");
    // Once the first has its database open, the two runs share the log.
    EXPECT_EQ(Count(log, "outcome: done (exit status 0)\n"), 1u) << log;
    EXPECT_EQ(Count(log, "outcome: failed (exit status 1)\n"), 1u) << log;
    for (const fs::path& entry : Entries(folder.Path()))
        EXPECT_EQ(entry.filename().string().find(".~wr"), std::string::npos) << entry;
}

// Only a start on the same data folder holds a start up: neither another program's lock on the folders
// above the data folder nor a start held still as it makes a sibling data folder holds up a start on
// an existing data folder or a new one beside them.
TEST(QmHostStarts, NoLockAboveTheDataFolderAndNoStartOnASiblingHoldsAStartUp) {
    ks6test::TempFolder folder("qmhost-siblings-"), large("qmhost-large-addin-");
    const fs::path parent = folder.Path() / "parent";
    const fs::path existing = parent / "existing";
    ASSERT_EQ(Start(existing).exitCode, 0);
    const ks6test::HeldLock above(parent), further(folder.Path());
    const fs::path library = AddInWithALargeFile(large.Path());
    Running sibling({"--home", (parent / "new1").string(), "--addin", library.string(), "--unattended"});
    ASSERT_TRUE(sibling.Copies(parent / "new1/AddIns/Data")) << sibling.Errors();
    ::kill(sibling.Pid(), SIGSTOP);
    for (const fs::path& home : {existing, parent / "new2"}) {
        SCOPED_TRACE(home);
        Running start({"--home", home.string(), "--unattended"});
        EXPECT_FALSE(start.Says(Waiting())) << start.Errors();
        if (!start.Ended()) ::kill(start.Pid(), SIGTERM);
        EXPECT_EQ(start.Status(), 0) << start.Errors();
    }
    ::kill(sibling.Pid(), SIGCONT);
    EXPECT_EQ(sibling.Status(), 0) << sibling.Errors();
}

// A stop request (SIGTERM) while a start waits for the database that another program made and holds
// locked as it writes (its journal beside it), with something made (the log and Application.ini,
// which were missing): the start ends at once, long before the wait for the lock would, with the
// signal's line alone and its status, and takes away what it made, but neither the other program's
// database nor its journal: its write then commits whole. A second start that waited for it makes
// them anew: its log holds its own run.
TEST(QmHostStarts, AStopSignalWhileAStartWaitsForTheDatabaseEndsItAtOnceWithOneLine) {
    ks6test::TempFolder folder("qmhost-start-wait-");
    const fs::path home = folder.Path() / "home";
    const std::string database = (home / "Database/qmhost.db").string();
    ASSERT_EQ(Start(home).exitCode, 0);
    fs::remove(home / "Log/qmhost.log");
    fs::remove(home / "ProgramData/Product/Application.ini");
    fs::remove(database);
    Sqlite::Database other(database);
    other.Exec(
        "CREATE TABLE theirs (x); INSERT INTO theirs VALUES (1); BEGIN EXCLUSIVE; INSERT INTO theirs VALUES (2)");
    ASSERT_TRUE(fs::exists(database + "-journal"));

    Running first({"--home", home.string(), "--unattended"});
    // Waiting for the database: it has it open, and sleeps.
    ASSERT_TRUE(Running::Until([&] { return HasOpen(first.Pid(), database) || first.Ended(); }));
    ASSERT_FALSE(first.Ended()) << first.Errors();
    ks6test::AwaitSleep(first.Pid());
    Running second({"--home", home.string(), "--unattended"});
    ASSERT_TRUE(second.Says(Waiting(home))) << second.Errors();
    const auto signalled = std::chrono::steady_clock::now();
    ::kill(first.Pid(), SIGTERM);
    EXPECT_EQ(first.Status(), 143);
    // The wait for the lock lasts ten seconds.
    EXPECT_LT(std::chrono::steady_clock::now() - signalled, std::chrono::seconds(8));
    EXPECT_EQ(first.Output(), kTerminated);
    EXPECT_EQ(first.Errors(), "");
    EXPECT_TRUE(fs::exists(database + "-journal")) << "the other program's journal is gone";
    other.Exec("COMMIT");
    EXPECT_EQ(ks6test::SqlRows(database, "SELECT x FROM theirs ORDER BY x"),
              (std::vector<std::vector<std::string>>{{"1"}, {"2"}}));

    EXPECT_EQ(second.Status(), 0) << second.Errors();
    EXPECT_TRUE(second.Output().ends_with("-> [OK]\noutcome: done (exit status 0)\n")) << second.Output();
    const std::string log = ks6test::FileBytes(home / "Log/qmhost.log");
    EXPECT_EQ(Count(log, " qmhost --home "), 1u) << log;
    EXPECT_EQ(Count(log, "outcome: "), 1u) << log;
    EXPECT_TRUE(fs::is_regular_file(home / "ProgramData/Product/Application.ini"));
}

// A stop request that comes while a start is held between its steps (its standard error, a pipe that
// nobody reads, full as it names the ports given), in a data folder where no later step waits or
// copies: the start asks for it before its next step, takes away what it made (the log and
// Application.ini) and ends with the signal's line alone.
TEST(QmHostStarts, AStopSignalBetweenTheStepsOfAStartTakesAwayWhatItMade) {
    ks6test::TempFolder folder("qmhost-start-steps-");
    const fs::path home = folder.Path() / "home";
    ASSERT_EQ(Start(home).exitCode, 0);
    fs::remove(home / "Log/qmhost.log");
    fs::remove(home / "ProgramData/Product/Application.ini");
    const std::vector<fs::path> before = Entries(folder.Path());
    // Ports beyond those the add-in searches, each named on a line of its own.
    std::vector<std::string> arguments{kBin + "/qmhost", "--home", home.string(), "--unattended"};
    for (int port = 21; port <= 60; ++port) arguments.push_back("--port=COM" + std::to_string(port) + "=/dev/null");

    int errors[2];
    ASSERT_EQ(::pipe2(errors, O_CLOEXEC), 0);
    const int capacity = ::fcntl(errors[1], F_SETPIPE_SZ, 4096);
    ASSERT_GT(capacity, 0);
    const std::string output = folder / "output";
    const pid_t start = ::fork();
    ASSERT_GE(start, 0);
    if (start == 0) ExecInChild(arguments, output, errors[1]);
    ::close(errors[1]);
    // Full for the next line: a line of it takes less than 1 KiB.
    const bool full = Running::Until([&] {
        int waiting = 0;
        return ::ioctl(errors[0], FIONREAD, &waiting) == 0 && waiting > capacity - 1024;
    });
    if (full) ks6test::AwaitSleep(start);
    ::kill(start, SIGTERM);
    char bytes[4096];
    while (::read(errors[0], bytes, sizeof bytes) > 0) {
    }
    ::close(errors[0]);
    int status = 0;
    ASSERT_TRUE(ks6test::WaitForChild(start, status));
    ASSERT_TRUE(full) << "the start never filled its standard error";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 143) << status;
    EXPECT_EQ(ks6test::FileBytes(output), kTerminated);
    fs::remove(output);
    EXPECT_EQ(Entries(folder.Path()), before);
}

// A stop signal that is there as qmhost starts (blocked and pending as it is executed, so that it
// comes the moment qmhost lets it through) ends the run with its line and status before the command
// line is read. qmhost once let it through only after the parse: a run that the parse ended (its
// help, a usage error) never told it, as a signal that came during the parse ended it without a line.
TEST(QmHostStarts, AStopSignalFromTheFirstMomentEndsTheRunWithItsLine) {
    const struct {
        int signal;
        std::vector<std::string> arguments;
        const char* locale;
        std::string line;
    } cases[] = {
        {SIGTERM, {"--help"}, "C", kTerminated},
        {SIGINT, {"x."}, "de_DE.UTF-8", "Ergebnis: unterbrochen, nichts davon in der Datenbank (Exit-Status 130)\n"},
        // The module road's line, as its arguments name it.
        {SIGHUP,
         {"module-import", "--kind", "3"},
         "C",
         "outcome: terminal closed, the module received no result (exit status 129)\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.front());
        ks6test::TempFolder folder("qmhost-first-signal-");
        std::vector<std::string> arguments{kBin + "/qmhost"};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        const int errors = ::open((folder / "errors").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        ASSERT_GE(errors, 0);
        const pid_t start = ::fork();
        ASSERT_GE(start, 0);
        if (start == 0) {
            sigset_t held;
            ::sigemptyset(&held);
            ::sigaddset(&held, c.signal);
            if (::signal(c.signal, SIG_DFL) == SIG_ERR || ::sigprocmask(SIG_BLOCK, &held, nullptr) != 0 ||
                ::raise(c.signal) != 0)
                ::_exit(127);
            ExecInChild(arguments, folder / "output", errors, c.locale);
        }
        ::close(errors);
        int status = 0;
        ASSERT_TRUE(ks6test::WaitForChild(start, status));
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 128 + c.signal) << status;
        EXPECT_EQ(ks6test::FileBytes(folder / "output"), c.line);
        EXPECT_EQ(ks6test::FileBytes(folder / "errors"), "");
    }
}

// A stop signal that qmhost was started with ignored stays ignored: nohup's SIGHUP, and SIGINT of a
// script's background job, sent while a start waits for the data folder that another program holds,
// leave it waiting, and it ends done once the folder is let go; a signal not ignored still ends it at
// once with its line and status.
TEST(QmHostStarts, AStopSignalIgnoredAtTheStartStaysIgnored) {
    const struct {
        const char* label;
        Launch launch;
        int signal;
        int status;
        std::string output;  // its end
    } cases[] = {
        {"nohup's SIGHUP", Launch::NoHangUp, SIGHUP, 0, "outcome: done (exit status 0)\n"},
        {"a background job's SIGINT", Launch::Background, SIGINT, 0, "outcome: done (exit status 0)\n"},
        {"SIGTERM under nohup", Launch::NoHangUp, SIGTERM, 143, kTerminated},
        {"a background job's SIGHUP", Launch::Background, SIGHUP, 129,
         "outcome: terminal closed, nothing of it in the database (exit status 129)\n"},
    };
    ks6test::TempFolder folder("qmhost-ignored-signal-");
    const fs::path home = folder.Path() / "home";
    ASSERT_EQ(Start(home).exitCode, 0);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        std::optional<ks6test::HeldLock> held(std::in_place, home);
        Running start({"--home", home.string(), "--unattended"}, "LC_ALL=C", {}, c.launch);
        ASSERT_TRUE(start.Says(Waiting(home))) << start.Errors();
        ::kill(start.Pid(), c.signal);
        // Sent while the start waits: an ignored one is gone, one not ignored ends the wait.
        held.reset();
        EXPECT_EQ(start.Status(), c.status) << start.Errors();
        EXPECT_TRUE(start.Output().ends_with(c.output)) << start.Output();
        EXPECT_EQ(start.Errors(), Waiting(home));
    }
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
    ASSERT_TRUE(start.Copies(home / "AddIns/Data")) << start.Errors();
    ::kill(start.Pid(), SIGINT);
    EXPECT_EQ(start.Status(), 130);
    EXPECT_EQ(start.Output(), "outcome: interrupted, nothing of it in the database (exit status 130)\n");
    EXPECT_EQ(start.Errors(), "");
    EXPECT_EQ(Entries(folder.Path()), before);
}

// A start takes away the temporary names that killed writers left in the folders where files are
// written whole (the database's, the add-in's files, the host's and the add-in's settings), also
// where it writes none of those files again; a live writer's (one that holds its lock) stays, and so
// does every other name.
TEST(QmHostStarts, AStartTakesAwayTheTemporaryNamesThatKilledWritersLeft) {
    ks6test::TempFolder folder("qmhost-left-temps-");
    const fs::path home = folder.Path() / "home";
    ASSERT_EQ(Start(home).exitCode, 0);
    fs::create_directories(home / "UserData/FormIni");
    const std::vector<fs::path> left = {
        home / "Database/qmhost.db.~wr4242",
        home / "AddIns/Data/AddIn_KESTA_6XX_VELTRONA_German.ids.~wr77",
        home / "ProgramData/Product/Application.ini.~wr5",
        home / "ProgramData/IDS/AWU_German.ids.~wr6",
        home / "UserData/Ini/ks6addin.ini.~wr12",
        home / "UserData/FormIni/Filter.ini.~wr13",
    };
    const std::vector<fs::path> stay = {home / "Database/qmhost.db.~wr99", home / "Database/qmhost.db.~wr",
                                        home / "UserData/Ini/notes.txt"};
    for (const fs::path& path : left) std::ofstream(path) << "left";
    for (const fs::path& path : stay) std::ofstream(path) << "kept";
    const ks6test::HeldLock live(stay.front());
    const Posix::ProcessResult run = Start(home);
    EXPECT_EQ(run.exitCode, 0) << run.errors;
    for (const fs::path& path : left) EXPECT_FALSE(fs::exists(path)) << path;
    for (const fs::path& path : stay) EXPECT_EQ(ks6test::FileBytes(path), "kept") << path;
}

// After a first start, a file below the data folder replaced by a symbolic link to a file outside (the
// log, an empty Application.ini, one of the add-in's documents, its settings, the database): a start
// follows no such link. It ends with status 1 and a line, in the user's language, that names the link
// and what to do instead, and the file outside keeps every byte.
TEST(QmHostStarts, AStartFollowsNoLinkToAFileBelowTheDataFolder) {
    ks6test::TempFolder folder("qmhost-file-links-");
    const fs::path home = folder.Path() / "home", outside = folder.Path() / "outside";
    ASSERT_EQ(Start(home).exitCode, 0);
    fs::create_directory(outside);
    fs::path document;
    for (const fs::directory_entry& entry : fs::directory_iterator(home / "AddIns/Docs"))
        if (entry.is_regular_file() && document.empty()) document = entry.path().lexically_relative(home);
    ASSERT_FALSE(document.empty());
    const std::string english =
        ": The name stands for a symbolic link, not for the file itself. Below the data "
        "folder qmhost follows no symbolic link. Put the file itself there, or name another data folder with --home.\n";
    const std::string german =
        ": Unter dem Namen steht eine symbolische Verknüpfung, nicht die Datei selbst. "
        "Unterhalb des Datenordners folgt qmhost keiner symbolischen Verknüpfung. Legen Sie "
        "die Datei selbst dort ab, oder geben Sie mit --home einen anderen Datenordner an.\n";
    const struct {
        fs::path file;
        bool german;
        std::string before, after;  // the line's parts around the link's path
    } cases[] = {
        {"Log/qmhost.log", false, "qmhost: cannot write the log ", english},
        {"ProgramData/Product/Application.ini", false, "qmhost: cannot write ", english},
        {document, false, "qmhost: cannot copy the add-in's file to ", english},
        // Looked at before the check of the ports reads it.
        {"UserData/Ini/ks6addin.ini", true, "qmhost: die Datei ", " lässt sich nicht verwenden" + german},
        {"Database/qmhost.db", false, "qmhost: cannot open the database ", english},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const fs::path link = home / c.file, there = outside / c.file.filename();
        fs::rename(link, there);
        // An empty Application.ini is one that a start writes anew.
        if (c.file.filename() == "Application.ini") fs::resize_file(there, 0);
        const std::string bytes = ks6test::FileBytes(there);
        fs::create_symlink(there, link);
        const Posix::ProcessResult run = Posix::RunProcess(
            "/usr/bin/env",
            {c.german ? "LC_ALL=de_DE.UTF-8" : "LC_ALL=C", kBin + "/qmhost", "--home", home.string(), "--unattended"},
            "", kHangLimit);
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.errors, c.before + link.string() + c.after);
        EXPECT_EQ(run.output,
                  c.german ? "Ergebnis: fehlgeschlagen (Exit-Status 1)\n" : "outcome: failed (exit status 1)\n");
        EXPECT_EQ(ks6test::FileBytes(there), bytes);
        EXPECT_TRUE(fs::is_symlink(link));
        fs::remove(link);
        fs::rename(there, link);
    }
}

// A data folder that a start and an import of the sample store filled: the add-in's settings (which
// have it search COM3 alone, and 30 ports), its traffic log, the cache pair and its lock.
void FillByAnImport(const fs::path& home) {
    ASSERT_EQ(Start(home).exitCode, 0);
    std::ofstream(home / "UserData/Ini/ks6addin.ini", std::ios::binary)
        << "[COMMUNICATION]\r\nUsed port=2\r\nMax. ports number=30\r\n";
    Posix::BackgroundProcess instrument(kBin + "/ks6sim",
                                        {std::string(KS6_SOURCE_DIR) + "/examples/sample_store.json", "--baud", "0"});
    std::string device;
    ASSERT_TRUE(instrument.ReadLine(device, kHangLimit)) << "ks6sim did not start";
    // The first-use window, the connection hint, every marker ("3" twice, as the list has an entry 3),
    // then Enter at every dialog.
    const Posix::ProcessResult import =
        Posix::RunProcess(kBin + "/qmhost", {"--home", home.string(), "--port", "COM3=" + device, "import"},
                          "\n\n3\n3\n" + std::string(10, '\n'), kHangLimit);
    ASSERT_EQ(import.exitCode, 0) << import.output << import.errors;
    for (const char* file : {"UserData/Log/ks6addin.log", "UserData/Temp/KESTA_6XX-VELTRONA/KESTA_6XX-VELTRONA.lock",
                             "UserData/Temp/KESTA_6XX-VELTRONA/KESTA_6XX-VELTRONA_Measure_data"})
        ASSERT_TRUE(fs::is_regular_file(home / file)) << file;
}

// A folder that the add-in makes below UserData, replaced by a symbolic link (absolute or relative) to
// a folder outside, in a used data folder, or in a new one before the first start: the start follows
// no such link. It ends with status 1 and a line, in the user's language, that names the link and
// what to do instead, before it reads the settings (so it names no --port the add-in would search
// through the link), and nothing is made or changed where the link leads.
TEST(QmHostStarts, AStartFollowsNoLinkToAFolderBelowTheDataFolder) {
    ks6test::TempFolder folder("qmhost-folder-links-");
    const fs::path used = folder.Path() / "used";
    ASSERT_NO_FATAL_FAILURE(FillByAnImport(used));
    const struct {
        const char* where;
        bool relative, german, firstStart;
    } cases[] = {
        {"UserData/Ini", false, false, false},  {"UserData/Log", true, true, false},
        {"UserData/Temp", false, false, false}, {"UserData/Temp/KESTA_6XX-VELTRONA", true, false, false},
        {"UserData/Ini", false, false, true},   {"UserData/FormIni", true, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.where) + (c.relative ? ", relative" : "") + (c.firstStart ? ", first start" : ""));
        const fs::path home = folder.Path() / "home", outside = folder.Path() / "outside", link = home / c.where;
        fs::create_directories(outside);
        if (c.firstStart) {
            fs::create_directories(link.parent_path());
        } else {
            fs::copy(used, home, fs::copy_options::recursive);
            fs::rename(link, outside / "moved");
        }
        const fs::path target = c.firstStart ? outside : outside / "moved";
        fs::create_directory_symlink(c.relative ? target.lexically_relative(link.parent_path()) : target, link);
        const std::map<fs::path, std::size_t> before = Contents(outside);
        const Posix::ProcessResult run =
            Posix::RunProcess("/usr/bin/env",
                              {c.german ? "LC_ALL=de_DE.UTF-8" : "LC_ALL=C", kBin + "/qmhost", "--home", home.string(),
                               "--port", "COM25=/dev/null", "--unattended"},
                              "", kHangLimit);
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.errors,
                  c.german ? "qmhost: der Ordner " + link.string() +
                                 " lässt sich nicht verwenden: Unter dem Namen steht eine symbolische Verknüpfung, "
                                 "kein Ordner. Unterhalb des Datenordners folgt qmhost keiner symbolischen "
                                 "Verknüpfung. Legen Sie den Ordner selbst dort an, oder geben Sie mit --home einen "
                                 "anderen Datenordner an.\n"
                           : "qmhost: cannot use the folder " + link.string() +
                                 ": The name stands for a symbolic link, not a folder. Below the data folder qmhost "
                                 "follows no symbolic link. Put the folder itself there, or name another data folder "
                                 "with --home.\n");
        EXPECT_EQ(run.output,
                  c.german ? "Ergebnis: fehlgeschlagen (Exit-Status 1)\n" : "outcome: failed (exit status 1)\n");
        EXPECT_EQ(Contents(outside), before);
        EXPECT_TRUE(fs::is_symlink(link));
        fs::remove_all(home);
        fs::remove_all(outside);
    }
}

// A start with at most so many files open at once, as "ulimit -n" sets it in the shell that starts it.
Posix::ProcessResult StartWithOpenFiles(const fs::path& home, rlim_t most) {
    rlimit saved{};
    if (::getrlimit(RLIMIT_NOFILE, &saved) != 0) return {};
    rlimit lowered = saved;
    lowered.rlim_cur = std::min(saved.rlim_cur, most);
    ::setrlimit(RLIMIT_NOFILE, &lowered);
    Posix::ProcessResult run = Start(home);
    ::setrlimit(RLIMIT_NOFILE, &saved);
    return run;
}

// Below UserData/Temp or in another add-in's folder below AddIns: 1100 folders side by side, or a chain
// 2000 deep, under a limit of 1024 open files. A start walks them all and looks at each again before it
// lets its turn go, holding a few at a time: it ends as any start does.
TEST(QmHostStarts, AStartWorksAtAnyNumberAndDepthOfFoldersInTheDataFolder) {
    ks6test::TempFolder folder("qmhost-many-folders-");
    const fs::path home = folder.Path() / "home";
    ASSERT_EQ(Start(home).exitCode, 0);
    const struct {
        const char* where;
        int side, deep;  // folders side by side, the chain's depth
    } cases[] = {
        {"UserData/Temp/archiv", 1100, 0},
        {"AddIns/Other", 1100, 0},
        {"UserData/Temp/tief", 0, 2000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.where);
        for (int i = 0; i < c.side; ++i) fs::create_directories(home / c.where / ("f" + std::to_string(1000 + i)));
        const ks6test::FolderChain chain(home / c.where, c.deep);
        ASSERT_TRUE(chain.Made());
        const Posix::ProcessResult run = StartWithOpenFiles(home, 1024);
        EXPECT_EQ(run.exitCode, 0) << run.errors;
        EXPECT_EQ(run.errors, "");
    }
}

// Folders below UserData/Temp that the account may read but not search (mode 0444, an archive after
// "chmod -R 644"), among 30 that hold ended writers' temporary names: a start passes over each and goes
// on, so that the names in every folder it may search go, and it ends as any start does.
TEST(QmHostStarts, AStartPassesOverAFolderItMayNotSearchAndGoesOn) {
    if (!ks6test::CanRunAsUser()) GTEST_SKIP() << "no way to run qmhost where file permissions hold";
    ks6test::TempFolder folder("qmhost-unsearchable-");
    const fs::path home = folder.Path() / "home", temp = home / "UserData/Temp";
    ASSERT_EQ(Start(home).exitCode, 0);
    const std::string ended = "bericht.txt.~wr1";  // a writer's that holds no lock: one that has ended
    std::vector<fs::path> searchable, closed;
    for (int i = 0; i < 30; ++i) {
        const fs::path in = temp / ("k" + std::to_string(10 + i));
        fs::create_directories(in / "2019");
        for (const fs::path& at : {in, in / "2019"}) std::ofstream(at / ended) << "left";
        (i % 3 == 1 ? closed : searchable).push_back(in);
    }
    // The archive as "chmod -R 644" leaves it, each folder changed after the ones in it.
    fs::create_directories(temp / "archiv/2018/Kunde-0012");
    std::ofstream(temp / "archiv/2018" / ended) << "left";
    for (const char* in : {"archiv/2018/Kunde-0012", "archiv/2018", "archiv"})
        fs::permissions(temp / in, fs::perms(0644));
    for (const fs::path& in : closed) fs::permissions(in, fs::perms(0444));
    std::vector<std::string> command = ks6test::AsUser();
    command.insert(command.end(), {kBin + "/qmhost", "--home", home.string(), "--unattended"});
    const Posix::ProcessResult run = Posix::RunProcess(
        command.front(), std::vector<std::string>(command.begin() + 1, command.end()), "", kHangLimit);
    ASSERT_EQ(Posix::RunProcess("/bin/chmod", {"-R", "u+rwx", temp.string()}, "", kHangLimit).exitCode, 0);
    EXPECT_EQ(run.exitCode, 0) << run.errors;
    EXPECT_EQ(run.errors, "");
    for (const fs::path& in : searchable) {
        EXPECT_FALSE(fs::exists(in / ended)) << in;
        EXPECT_FALSE(fs::exists(in / "2019" / ended)) << in;
    }
}

// A stop request (SIGTERM) while a start sweeps ended writers' temporary names below thousands of
// folders ends it within a few folders: the start, held still (SIGSTOP) once it is seen in those
// folders and let go again with the signal waiting, takes away only a few more names, not the rest, and
// ends with the signal's line alone and its status.
TEST(QmHostStarts, AStopSignalDuringTheSweepEndsItWithinAFewFolders) {
    ks6test::TempFolder folder("qmhost-sweep-signal-");
    const fs::path home = folder.Path() / "home", many = home / "UserData/Temp/viele";
    ASSERT_EQ(Start(home).exitCode, 0);
    constexpr int kFolders = 5000;
    const std::string ended = "bericht.txt.~wr1";  // a writer's that holds no lock: one that has ended
    const auto left = [&] {
        int count = 0;
        for (int i = 0; i < kFolders; ++i) count += fs::exists(many / std::to_string(i) / ended);
        return count;
    };
    for (int i = 0; i < kFolders; ++i) {
        fs::create_directories(many / std::to_string(i));
        std::ofstream(many / std::to_string(i) / ended) << "left";
    }
    Running start({"--home", home.string(), "--unattended"});
    const pid_t pid = start.Pid();
    // Seen in those folders: a descriptor of it leads into one.
    const auto inThem = [&] {
        std::error_code error;
        for (fs::directory_iterator entry("/proc/" + std::to_string(pid) + "/fd", error), end; !error && entry != end;
             entry.increment(error))
            if (fs::read_symlink(entry->path(), error).string().starts_with(many.string() + "/")) return true;
        return false;
    };
    ASSERT_TRUE(Running::Until([&] { return inThem() || start.Ended(); }));
    ASSERT_EQ(::kill(pid, SIGSTOP), 0);
    ASSERT_FALSE(start.Ended()) << start.Errors();
    const int before = left();
    ASSERT_EQ(::kill(pid, SIGTERM), 0);
    ASSERT_EQ(::kill(pid, SIGCONT), 0);
    EXPECT_EQ(start.Status(), 143);
    EXPECT_EQ(start.Output(), kTerminated);
    EXPECT_EQ(start.Errors(), "");
    EXPECT_GT(before, kFolders / 2);
    EXPECT_LE(before - left(), 2 * 32) << before << " names left before the signal";
}

// An installation of the add-in that lacks a folder or a file the add-in reads: the start names it and
// says to install the add-in again, makes nothing (not on a first start either) and changes nothing, and
// the run ends failed, the start alone as a click or an import, in the user's language. Before, a
// missing folder was passed over, and a missing texts file was left to the add-in's box.
TEST(QmHostStarts, AnInstallationThatLacksWhatTheAddInReadsEndsTheStartBeforeAnythingIsMade) {
    const struct {
        const char* lacked;
        bool firstStart;
        std::vector<std::string> command;
        const char* locale;
        const char* said;  // after the path of what is lacked
        const char* outcome;
    } cases[] = {
        {"Data",
         true,
         {},
         "LC_ALL=C",
         ", which ships with it; install the add-in again.\n",
         "outcome: failed (exit status 1)\n"},
        {"Data/AddIn_KESTA_6XX_VELTRONA_German.ids",
         false,
         {"click", "200"},
         "LC_ALL=de_DE.UTF-8",
         ", die zum Lieferumfang des AddIns gehört. Installieren Sie das AddIn erneut.\n",
         "Ergebnis: fehlgeschlagen (Exit-Status 1)\n"},
        {"IDS",
         false,
         {"import"},
         "LC_ALL=C",
         ", which ships with it; install the add-in again.\n",
         "outcome: failed (exit status 1)\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lacked);
        ks6test::TempFolder folder("qmhost-missing-file-"), addIn("qmhost-addin-");
        const fs::path library = CopyOfTheAddIn(addIn.Path()), home = folder.Path() / "home";
        if (!c.firstStart) {
            ASSERT_EQ(Start(home).exitCode, 0);
        }
        const std::map<fs::path, std::size_t> before =
            c.firstStart ? std::map<fs::path, std::size_t>() : Contents(home);
        fs::remove_all(addIn.Path() / c.lacked);
        std::vector<std::string> arguments{c.locale,  kBin + "/qmhost", "--home",      home.string(),
                                           "--addin", library.string(), "--unattended"};
        arguments.insert(arguments.end(), c.command.begin(), c.command.end());
        const Posix::ProcessResult run = Posix::RunProcess("/usr/bin/env", arguments, "", kHangLimit);
        EXPECT_EQ(run.exitCode, 1) << run.output << run.errors;
        const bool german = std::string(c.locale).starts_with("LC_ALL=de");
        const bool folderLacked = std::string(c.lacked).find('/') == std::string::npos;
        const std::string what =
            german ? (folderLacked ? "der Ordner " : "die Datei ") : (folderLacked ? "the folder " : "the file ");
        EXPECT_EQ(run.errors,
                  (german ? "qmhost: der Installation des AddIns fehlt " : "qmhost: the add-in's installation lacks ") +
                      what + (addIn.Path() / c.lacked).string() + c.said);
        EXPECT_EQ(run.output, c.outcome);
        if (c.firstStart) {
            EXPECT_FALSE(fs::exists(home));
        } else {
            EXPECT_EQ(Contents(home), before);
        }
    }
}

// As root with an account's HOME kept ("sudo -E qmhost"), where the account's data folder is still to be
// made: the start makes nothing in the account's home folder, names whose it is and how to run instead,
// and ends as a usage error with its outcome line. Before, it made root's folders and files there, which
// the account's own later starts could not use.
TEST(QmHostStarts, ARunAsRootInAnotherAccountsHomeMakesNothingThere) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root runs as root";
    const unsigned other = 1000;
    ks6test::TempFolder folder("qmhost-root-");
    const fs::path user = folder.Path() / "user", share = user / ".local/share";
    fs::create_directories(share);
    for (const fs::path& mine : {user, user / ".local", share}) ASSERT_EQ(::chown(mine.c_str(), other, other), 0);
    const std::vector<fs::path> before = Entries(user);
    const Posix::ProcessResult run = Posix::RunProcess(
        "/usr/bin/env", {"-u", "XDG_DATA_HOME", "HOME=" + user.string(), "LC_ALL=C", kBin + "/qmhost", "--unattended"},
        "", kHangLimit);
    EXPECT_EQ(run.exitCode, 2);
    const passwd* account = ::getpwuid(other);
    const std::string name = account ? account->pw_name : std::to_string(other);
    const std::string sudo = account ? name : "'#" + name + "'";
    EXPECT_EQ(run.errors,
              "qmhost: the data folder " + (share / "qmhost").string() + " would be made in " + share.string() +
                  ", which belongs to the account " + name +
                  ", and qmhost runs as root: what it made or changed there would be root's, and qmhost could "
                  "not change it in that account's later starts. Run qmhost as that account, with \"sudo -u " +
                  sudo + "\" before it, or name a data folder of root's own with --home.\n");
    EXPECT_EQ(run.output, "outcome: usage error (exit status 2)\n");
    EXPECT_EQ(Entries(user), before);
}

// The data folder removed while the first start's read-me waits for its answer: the framework's texts
// went with it, yet the box that follows (the settings cannot be saved) is not empty: it says that their
// file is missing, not that a text is missing in it, in the user's language, by its Windows name (on Z:)
// and where it is on this machine.
TEST(QmHostStarts, ABoxWhoseTextsFileWentWithTheDataFolderSaysThatTheFileIsMissing) {
    ks6test::TempFolder folder("qmhost-texts-gone-"), addIn("qmhost-addin-");
    const fs::path library = CopyOfTheAddIn(addIn.Path()), home = folder.Path() / "home";
    const std::string place = " (" + (home / "ProgramData/IDS/AWU_German.ids").string() + ")";
    const struct {
        const char* locale;
        std::string line, file;  // the line's beginning, the file's name and what follows it
    } cases[] = {
        {"LC_ALL=C", "IDS File \n'Z:\\", "\\ProgramData\\IDS\\AWU_German.ids'" + place + "\n is missing."},
        {"LC_ALL=de_DE.UTF-8", "Die Textdatei\n„Z:\\",
         "\\ProgramData\\IDS\\AWU_German.ids“" + place + "\nist nicht vorhanden."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.locale);
        ks6test::HeldInput input;
        ASSERT_TRUE(input.Ready());
        bool removed = false;
        // The read-me waits for its answer meanwhile; the end of the input answers it.
        const Posix::ProcessResult run = input.Run(
            "/usr/bin/env", {c.locale, kBin + "/qmhost", "--home", home.string(), "--addin", library.string()}, "",
            kHangLimit,
            [&] {
                if (!removed && input.Output().find("Nicht mehr anzeigen") != std::string::npos) {
                    fs::remove_all(home);
                    input.End();
                    removed = true;
                }
                return false;
            },
            SIGKILL);
        EXPECT_TRUE(removed) << run.output;
        EXPECT_EQ(run.exitCode, 1) << run.output;
        EXPECT_EQ(run.output.find("==\n\n<1>"), std::string::npos) << "an empty box:\n" << run.output;
        EXPECT_NE(run.output.find(c.line), std::string::npos) << run.output;
        EXPECT_NE(run.output.find(c.file), std::string::npos) << run.output;
        EXPECT_EQ(run.output.find("600007304"), std::string::npos) << run.output;
    }
}

// A data folder moved away and another put under its name while a start copies the add-in's files
// into it (the start held still at its copy): the start ends its copy in the folder it holds, says
// what happened and takes away from that folder what it made; the folder now under the name keeps
// every file as it was (its log, Application.ini, the add-in's files, the database), and no
// temporary file is left anywhere.
TEST(QmHostStarts, ADataFolderMovedWhileAStartRunsLosesNothingUnderItsName) {
    ks6test::TempFolder folder("qmhost-moved-"), large("qmhost-large-addin-");
    const fs::path home = folder.Path() / "home", other = folder.Path() / "other", old = folder.Path() / "home.old";
    ASSERT_EQ(Start(other).exitCode, 0);
    const std::map<fs::path, std::size_t> before = Contents(other);
    const fs::path library = AddInWithALargeFile(large.Path());

    Running start({"--home", home.string(), "--addin", library.string(), "--unattended"});
    ASSERT_TRUE(start.Copies(home / "AddIns/Data")) << start.Errors();
    ::kill(start.Pid(), SIGSTOP);
    fs::rename(home, old);
    fs::rename(other, home);
    ::kill(start.Pid(), SIGCONT);

    EXPECT_EQ(start.Status(), 1);
    EXPECT_EQ(start.Output(), "outcome: failed (exit status 1)\n");
    EXPECT_EQ(start.Errors(), "qmhost: the data folder " + home.string() +
                                  " was moved away, replaced or removed while qmhost set it up, so qmhost stopped; "
                                  "start it again.\n");
    EXPECT_EQ(Contents(home), before);
    EXPECT_EQ(Entries(old), std::vector<fs::path>{}) << "what the start made is left in the folder it held";
    for (const fs::path& entry : Entries(folder.Path()))
        EXPECT_EQ(entry.filename().string().find(".~wr"), std::string::npos) << entry;
}

// A start that fails takes away only empty folders of those it made: one above its data folder, in
// which another start has made its whole data folder meanwhile (through a symbolic link made before
// the folder), stays with that data folder and its database.
TEST(QmHostStarts, AFailingStartLeavesAnotherStartsDataFolderInAFolderItMade) {
    ks6test::TempFolder folder("qmhost-made-above-"), broken("qmhost-broken-addin-");
    const fs::path brokenLibrary = AddInWithALargeFile(broken.Path());
    fs::create_symlink("/proc/self/mem", broken.Path() / "Docs/unreadable.pdf");
    const fs::path made = folder.Path() / "new", link = folder.Path() / "link";
    fs::create_symlink(made, link);

    Running failing({"--home", (made / "failing").string(), "--addin", brokenLibrary.string(), "--unattended"});
    ASSERT_TRUE(failing.Copies(made / "failing/AddIns/Data")) << failing.Errors();
    ::kill(failing.Pid(), SIGSTOP);
    const Posix::ProcessResult other = Start(link / "other");
    ::kill(failing.Pid(), SIGCONT);
    EXPECT_EQ(other.exitCode, 0) << other.errors;
    EXPECT_EQ(failing.Status(), 1) << failing.Errors();

    EXPECT_FALSE(fs::exists(made / "failing"));
    EXPECT_EQ(ks6test::SqlRows((made / "other/Database/qmhost.db").string(),
                               "SELECT F_DSGN FROM EI_TASK_KIND WHERE K_ID = 5"),
              (std::vector<std::vector<std::string>>{{"Torvane"}}));
    EXPECT_TRUE(ks6test::FileBytes(made / "other/Log/qmhost.log").ends_with("outcome: done (exit status 0)\n"));
}

// A data folder the account may write and search but not read takes no lock, so no turn: the start is
// refused before anything is made, as a usage error whose line names the folder and what to change
// (the path quoted for the shell where it has a blank, so that the command can be pasted as it stands):
// a folder of mode 000 needs writing and searching too, and the command names all three. A start that
// made such folders itself on the way (a umask that leaves new folders unreadable) takes them away.
TEST(QmHostStarts, ADataFolderTheAccountMayNotReadIsRefused) {
    if (!ks6test::CanRunAsUser()) GTEST_SKIP() << "no way to run qmhost where file permissions hold";
    ks6test::TempFolder folder("qmhost-unreadable-");
    const fs::path home = folder.Path() / "my home", none = folder.Path() / "none";
    fs::create_directory(home);
    fs::permissions(home, fs::perms::owner_write | fs::perms::owner_exec);
    fs::create_directory(none);
    fs::permissions(none, fs::perms::none);
    const fs::path made = folder.Path() / "x/deep";
    const auto run = [](const fs::path& home, bool german, const std::string& umask) {
        std::vector<std::string> command = ks6test::AsUser();
        command.insert(command.end(), {"/bin/sh", "-c", "umask " + umask + " && exec \"$0\" \"$@\"", "/usr/bin/env",
                                       german ? "LC_ALL=de_DE.UTF-8" : "LC_ALL=C", kBin + "/qmhost", "--home",
                                       home.string(), "--unattended"});
        return Posix::RunProcess(command.front(), std::vector<std::string>(command.begin() + 1, command.end()), "",
                                 kHangLimit);
    };
    for (const auto& [german, umask, refused] :
         {std::tuple{false, "022", home}, std::tuple{true, "022", home}, std::tuple{false, "0477", made},
          std::tuple{false, "022", none}, std::tuple{true, "022", none}}) {
        SCOPED_TRACE(std::string(german ? "German" : "English") + ", umask " + umask + ", " + refused.string());
        const Posix::ProcessResult started = run(refused, german, umask);
        EXPECT_EQ(started.exitCode, 2) << started.output;
        // The path quoted for the shell where it has a blank.
        const std::string path = refused == home ? "'" + refused.string() + "'" : refused.string();
        const bool all = refused == none;
        EXPECT_EQ(started.errors,
                  german ? "qmhost: dieses Konto darf den Datenordner " + refused.string() +
                               " nicht lesen. qmhost sperrt den Ordner beim Start und muss ihn dafür lesen können." +
                               (all ? " Um ihn einzurichten, muss qmhost außerdem in ihn schreiben und ihn "
                                      "durchsuchen können."
                                    : "") +
                               " Der Ordner gehört diesem Konto: Geben Sie dem Konto mit „chmod u+" +
                               (all ? "rwx " : "r ") + path +
                               "“ seine Rechte daran zurück. Oder geben Sie mit --home einen anderen Datenordner an.\n"
                         : "qmhost: this account may not read the data folder " + refused.string() +
                               ". qmhost locks the folder as it starts, and it needs to read the folder for that." +
                               (all ? " To set it up, qmhost must also be able to write in it and search it." : "") +
                               " The folder is this account's: give the account its rights to it back with \"chmod u+" +
                               (all ? "rwx " : "r ") + path + "\". Or name another data folder with --home.\n");
        EXPECT_EQ(started.output,
                  german ? "Ergebnis: Aufruffehler (Exit-Status 2)\n" : "outcome: usage error (exit status 2)\n");
    }
    // Only reading and searching lacked: the German puts "ihn" before "außerdem", and the English reads as
    // the German does.
    const fs::path writable = folder.Path() / "writable";
    fs::create_directory(writable);
    fs::permissions(writable, fs::perms::owner_write);
    const Posix::ProcessResult started = run(writable, true, "022");
    EXPECT_EQ(started.exitCode, 2) << started.output;
    EXPECT_NE(started.errors.find(" Um ihn einzurichten, muss qmhost ihn außerdem durchsuchen können. Der Ordner "
                                  "gehört diesem Konto: Geben Sie dem Konto mit „chmod u+rx " +
                                  writable.string() + "“"),
              std::string::npos)
        << started.errors;
    const Posix::ProcessResult english = run(writable, false, "022");
    EXPECT_NE(english.errors.find(" To set it up, qmhost must also be able to search it. The folder is this "
                                  "account's: give the account its rights to it back with \"chmod u+rx " +
                                  writable.string() + "\""),
              std::string::npos)
        << english.errors;
    for (const fs::path& refused : {home, none, writable}) {
        fs::permissions(refused, fs::perms::owner_all);
        EXPECT_TRUE(fs::is_empty(refused)) << refused;
    }
    EXPECT_FALSE(fs::exists(folder.Path() / "x")) << "the folders the start made stay";
}

}  // namespace
