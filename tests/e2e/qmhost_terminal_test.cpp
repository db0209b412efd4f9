// What qmhost prints on the terminal: under a German locale its own words are German, and its
// developer lines (handshake, menus, the host functions the add-in called) go to its log, on the
// terminal only with --verbose.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/posix/Process.h"
#include "platform/posix/PseudoTerminal.h"
#include "platform/sqlite/Sqlite.h"
#include "simulator/Simulator.h"
#include "tests/common/Files.h"
#include "tests/common/HangLimit.h"
#include "tests/common/HeldInput.h"
#include "tests/common/HeldLock.h"
#include "tests/common/SqlRows.h"
#include "tests/common/TempFolder.h"
#include "tests/e2e/AsUser.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using ks6test::kHangLimit;

const std::string kBin = KS6_BINARY_DIR;
const std::string kStore = std::string(KS6_SOURCE_DIR) + "/examples/sample_store.json";
// The tests' own processes run under LC_ALL=C; empty variables count as unset.
const std::vector<std::string> kGerman{"LC_ALL=", "LC_MESSAGES=", "LANG=de_DE.UTF-8"};

// qmhost under the locale's variables, through env(1).
Posix::ProcessResult QmHost(const std::vector<std::string>& locale, const std::vector<std::string>& arguments,
                            const std::string& input = "") {
    std::vector<std::string> command = locale;
    command.push_back(kBin + "/qmhost");
    command.insert(command.end(), arguments.begin(), arguments.end());
    return Posix::RunProcess("env", command, input, kHangLimit);
}

// Lines that only a developer reads, each by a part that no other line has: those of every run,
// then those of each road.
const std::vector<std::string> kDeveloperLines{"database: ",      "handshake: ", "record objects: ", "AAddIn.Init done",
                                               " module results", "menu 36:",    "Info [201]"};
const std::vector<std::string> kImportLines{"import: command 204"};
const std::vector<std::string> kModuleLines{"module-import: AM_InstallationTester.Import3, kind 0",
                                            "module-import: imported", "module: result "};

// "host: _ARoObject.SetInteger x14276": how often the add-in called a host function.
bool HasCallCounts(const std::string& text) {
    static const std::regex count(R"(host: _?[A-Za-z]+\.[A-Za-z0-9]+ x[0-9]+)");
    return std::regex_search(text, count);
}

void ExpectDeveloperLines(const std::string& text, bool shown, const std::vector<std::string>& road,
                          const std::string& label) {
    std::vector<std::string> lines = kDeveloperLines;
    lines.insert(lines.end(), road.begin(), road.end());
    for (const std::string& line : lines)
        EXPECT_EQ(text.find(line) != std::string::npos, shown) << label << ": " << line << " in\n" << text;
}

// The whole sample store through the import form and a new facility, then the module road;
// every run under a German locale, the first and last without --verbose.
TEST(QmHostTerminal, DeveloperLinesGoToTheLogAndToTheScreenOnlyWithVerbose) {
    ks6test::TempFolder home("qmhost-terminal-");
    fs::create_directories(home.Path() / "UserData/Ini");
    std::ofstream(home.Path() / "UserData/Ini/ks6addin.ini", std::ios::binary) << "[COMMUNICATION]\r\nUsed port=2\r\n";
    Sim::Simulator sim(Sim::LoadStore(kStore), Sim::Options{0, {}});
    sim.Start();
    const std::vector<std::string> common{"--home", home.Path().string(), "--port", "COM3=" + sim.DevicePath()};
    auto with = [&common](std::vector<std::string> more) {
        more.insert(more.begin(), common.begin(), common.end());
        return more;
    };
    const std::string answers = "\n\n3\n3\n\n\n\n\n\n\n";
    const fs::path log = home.Path() / "Log/qmhost.log";

    const Posix::ProcessResult import = QmHost(kGerman, with({"import"}), answers);
    ASSERT_EQ(import.exitCode, 0) << import.output << import.errors;
    ASSERT_NE(import.output.find("== Datenimport =="), std::string::npos) << import.output;
    ExpectDeveloperLines(import.output + import.errors, false, kImportLines, "import");
    EXPECT_FALSE(HasCallCounts(import.output)) << import.output;
    std::string logged = ks6test::FileBytes(log);
    ExpectDeveloperLines(logged, true, kImportLines, "log of the import");
    EXPECT_TRUE(HasCallCounts(logged)) << logged;

    const Posix::ProcessResult verbose = QmHost(kGerman, with({"--verbose", "import"}), answers);
    ASSERT_EQ(verbose.exitCode, 0) << verbose.output << verbose.errors;
    ExpectDeveloperLines(verbose.output, true, kImportLines, "--verbose");
    EXPECT_TRUE(HasCallCounts(verbose.output)) << verbose.output;
    // The developer lines stand where they happened: the handshake before the first dialog,
    // the host's record after the last.
    EXPECT_LT(verbose.output.find("handshake: "), verbose.output.find("== "));
    EXPECT_GT(verbose.output.find("host: _ARoObject."), verbose.output.rfind("== "));
    // So do the host's lists between the dialogs around them: a new facility's customer at the
    // first import, the facility then made at the second.
    for (const std::string& output : {import.output, verbose.output}) {
        const std::size_t list =
            output.find("\n> -> [Ja]\nhost: Anlagen (Zeile: Anlagennummer | Bezeichnung | Kunde | Ort der Anlage):\n");
        EXPECT_NE(list, std::string::npos) << output;
        const std::size_t chosen = output.find("\nhost: gewählt: 1 | ", list);
        EXPECT_NE(chosen, std::string::npos) << output;
        EXPECT_EQ(output.find("\n== ", chosen), output.find('\n', chosen + 1)) << output;
    }

    const std::size_t before = ks6test::FileBytes(log).size();
    const Posix::ProcessResult module = QmHost(kGerman, with({"module-import", "--kind", "0"}), "\n\n3\n3\n\n\n");
    sim.Stop();
    ASSERT_EQ(module.exitCode, 0) << module.output << module.errors;
    ExpectDeveloperLines(module.output + module.errors, false, kModuleLines, "module-import");
    EXPECT_FALSE(HasCallCounts(module.output)) << module.output;
    logged = ks6test::FileBytes(log).substr(before);
    ExpectDeveloperLines(logged, true, kModuleLines, "log of the module import");
    EXPECT_TRUE(HasCallCounts(logged)) << logged;
    // Without --verbose the user hears, in German, what the module received (the log lists each
    // entry), results apart from field definitions; the log keeps it.
    const auto entries = [&logged](const std::string& kind) {
        std::size_t n = 0;
        for (std::size_t at = logged.find("\nmodule: " + kind); at != std::string::npos;
             at = logged.find("\nmodule: " + kind, at + 1))
            ++n;
        return std::to_string(n);
    };
    ASSERT_NE(entries("result "), "0") << logged;
    const std::string received = "qmhost: das Modul hat " + entries("result ") + " Ergebnisse, " +
                                 entries("extra value field ") + " Felddefinitionen, " + entries("value group ") +
                                 " Wertegruppen und " + entries("protocol field ") + " Protokollfelder erhalten.\n";
    EXPECT_TRUE(module.output.ends_with(received + "Ergebnis: abgeschlossen (Exit-Status 0)\n")) << module.output;
    EXPECT_NE(logged.find(received), std::string::npos) << logged;
}

// Ctrl-C, a closed terminal (SIGHUP) and a stop request (SIGTERM) at a dialog: the run ends
// with the shell's status for the signal and its outcome line on the terminal and at the end of
// the log, which keeps every line written before it (the device named at start, the developer
// lines).
TEST(QmHostTerminal, ASignalAtADialogLeavesTheOutcomeLineAndTheLogBeforeIt) {
    const struct {
        int signal;
        bool german;
        const char* line;
    } cases[] = {
        {SIGINT, false, "outcome: interrupted, nothing of it in the database (exit status 130)"},
        {SIGHUP, false, "outcome: terminal closed, nothing of it in the database (exit status 129)"},
        {SIGTERM, false, "outcome: terminated, nothing of it in the database (exit status 143)"},
        {SIGINT, true, "Ergebnis: unterbrochen, nichts davon in der Datenbank (Exit-Status 130)"},
        {SIGHUP, true, "Ergebnis: Terminal geschlossen, nichts davon in der Datenbank (Exit-Status 129)"},
        {SIGTERM, true, "Ergebnis: von außen beendet, nichts davon in der Datenbank (Exit-Status 143)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        ks6test::TempFolder home("qmhost-signal-");
        const std::string device = (home.Path() / "no-such-tty").string();
        std::vector<std::string> command = c.german ? kGerman : std::vector<std::string>{};
        command.insert(command.end(),
                       {kBin + "/qmhost", "--home", home.Path().string(), "--port", "COM3=" + device, "import"});
        ks6test::HeldInput input;
        ASSERT_TRUE(input.Ready());
        // Enter on the read-me; the connection hint waits for its answer.
        const auto atTheHint = [&input] {
            const std::string output = input.Output();
            return output.ends_with("> ") && output.find("\n> ") != output.rfind("\n> ");
        };
        const Posix::ProcessResult run = input.Run("env", command, "\n", kHangLimit, atTheHint, c.signal);
        ASSERT_TRUE(run.timedOut) << "qmhost ended before the signal: " << run.output << run.errors;
        EXPECT_EQ(run.exitCode, 128 + c.signal) << run.output << run.errors;
        EXPECT_TRUE(run.output.ends_with("> \n" + std::string(c.line) + "\n")) << run.output;

        const std::string log = ks6test::FileBytes(home.Path() / "Log/qmhost.log");
        const std::string named = c.german ? "Das Gerät " + device + " gibt es nicht" : "there is no device " + device;
        // The handshake comes before anything is made in the data folder, its lines wait for the log.
        const std::vector<std::string> before{
            " qmhost --home ", "handshake: ", "record objects: ",   named, "database: ", "AAddIn.Init done",
            "menu 36:",        "Info [201]",  "import: command 204"};
        std::size_t at = 0;
        for (const std::string& line : before) {
            const std::size_t found = log.find(line, at);
            EXPECT_NE(found, std::string::npos) << line << " in order in\n" << log;
            if (found != std::string::npos) at = found;
        }
        EXPECT_TRUE(log.ends_with("\n" + std::string(c.line) + "\n")) << log;
    }
}

// Input that nohup took away (started from a terminal, it leaves standard input on /dev/null
// opened for writing only, which cannot be read), a closed standard input and an empty one: the
// dialogs are cancelled, each told on its line as the input's end, and so is the run, with the
// status of a cancel; nothing says that the user cancelled.
TEST(QmHostTerminal, InputThatEndedOrCannotBeReadIsToldAsSuch) {
    enum class Input { Nohup, Closed, Empty };
    const struct {
        Input input;
        bool german;
        const char* closed;  // the connection hint's line
        const char* outcome;
    } cases[] = {
        {Input::Nohup, false, "-> input ended: closed\n", "outcome: input ended, import cancelled (exit status 4)"},
        {Input::Closed, true, "-> keine Eingabe mehr: geschlossen\n",
         "Ergebnis: keine Eingabe mehr, Import abgebrochen (Exit-Status 4)"},
        {Input::Empty, false, "-> input ended: closed\n", "outcome: input ended, import cancelled (exit status 4)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.input));
        ks6test::TempFolder folder("qmhost-no-input-");
        const fs::path home = folder.Path() / "home";
        std::vector<std::string> command = c.german ? kGerman : std::vector<std::string>{};
        command.insert(command.end(), {kBin + "/qmhost", "--home", home.string(), "--port",
                                       "COM3=" + (folder.Path() / "no-such-tty").string(), "import"});
        Posix::ProcessResult run;
        if (c.input == Input::Nohup) {
            // script(1) gives it a terminal; nohup puts its output into nohup.out in the folder.
            std::string line = "cd '" + folder.Native() + "' && exec nohup env";
            for (const std::string& word : command) line += " '" + word + "'";
            run = Posix::RunProcess("script", {"-qfec", line, "/dev/null"}, "", kHangLimit);
            run.output = ks6test::FileBytes(folder.Path() / "nohup.out");
        } else {
            if (c.input == Input::Closed) command.insert(command.begin(), {"-c", "exec env \"$@\" 0<&-", "sh"});
            // Without input, standard input is /dev/null.
            run = Posix::RunProcess(c.input == Input::Closed ? "sh" : "env", command, "", kHangLimit);
        }
        ASSERT_FALSE(run.timedOut) << run.output;
        EXPECT_EQ(run.exitCode, 4) << run.output << run.errors;
        const std::size_t hint = run.output.find("== Hinweis ==\n");
        ASSERT_NE(hint, std::string::npos) << run.output;
        EXPECT_NE(run.output.find(c.closed, hint), std::string::npos) << run.output;
        EXPECT_TRUE(run.output.ends_with(std::string(c.outcome) + "\n")) << run.output;
        EXPECT_TRUE(ks6test::FileBytes(home / "Log/qmhost.log").ends_with(std::string(c.outcome) + "\n"));
    }
}

// What a terminal shows of the bytes written to it, a screen line each: a carriage return goes
// back to the line's start, ESC [ K clears the line from there, and what follows writes over it.
std::vector<std::string> ScreenLines(const std::string& bytes) {
    std::vector<std::string> lines(1);
    std::size_t column = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        std::string& line = lines.back();
        if (bytes[i] == '\n') {
            lines.emplace_back();
            column = 0;
        } else if (bytes[i] == '\r') {
            column = 0;
        } else if (bytes.compare(i, 3, "\x1b[K") == 0) {
            line.resize(std::min(line.size(), column));
            i += 2;
        } else {
            if (column < line.size())
                line[column] = bytes[i];
            else
                line += bytes[i];
            ++column;
        }
    }
    return lines;
}

// On a terminal, standard output and standard error alike, a line qmhost writes while the progress
// bar is drawn (here a device of the machine that this account may not open, named as the search
// tries it) stands on a screen line of its own, and the bar goes on below it.
TEST(QmHostTerminal, NoScreenLineHoldsTheProgressBarAndAnotherLine) {
    if (!ks6test::CanRunAsUser()) GTEST_SKIP() << "needs setpriv to run qmhost as root without its rights";
    Sim::Simulator sim(Sim::LoadStore(kStore), Sim::Options{0, {}});
    sim.Start();
    ks6test::TempFolder machine("qmhost-machine-"), home("qmhost-bar-");
    Posix::PseudoTerminal denied;
    ASSERT_EQ(::chmod(denied.DevicePath().c_str(), 0), 0);
    fs::create_directories(machine / "sys/class/tty/ttyUSB0/device");
    fs::create_directories(machine / "dev");
    denied.LinkTo(machine / "dev/ttyUSB0");
    std::string command = "exec env LC_ALL=C KS6_DEVICE_ROOT='" + machine.Native() + "'";
    std::vector<std::string> runner = ks6test::AsUser();
    if (!runner.empty()) runner.push_back("--clear-groups");
    for (const std::string& word : runner) command += " '" + word + "'";
    command += " '" + kBin + "/qmhost' --home '" + home.Native() + "' --port 'COM3=" + sim.DevicePath() +
               "' --unattended import";
    // script(1) runs the command on a pseudo-terminal of its own, standard output and error both.
    const Posix::ProcessResult run = Posix::RunProcess("script", {"-qfec", command, "/dev/null"}, "", kHangLimit);
    sim.Stop();
    EXPECT_EQ(run.exitCode, 6) << run.output;
    const std::vector<std::string> lines = ScreenLines(run.output);
    static const std::regex bar(R"(\[[#-]{10,}\] [0-9]+/[0-9]+)");
    const auto isBar = [](const std::string& line) { return std::regex_search(line, bar); };
    std::size_t named = lines.size();
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (isBar(lines[i])) {
            EXPECT_EQ(lines[i].find_first_not_of("[#-"), lines[i].find(']')) << lines[i];
        }
        if (lines[i].find("qmhost: ") != std::string::npos) {
            EXPECT_EQ(lines[i].find("qmhost: COM1 (" + machine.Native() + "/dev/ttyUSB0): "), 0u) << lines[i];
            named = i;
        }
    }
    ASSERT_LT(named, lines.size()) << run.output;
    EXPECT_TRUE(std::any_of(lines.begin() + std::ptrdiff_t(named), lines.end(), isBar)) << run.output;
}

// The module road through the import form: Enter on the read-me and the connection hint, Weiter
// in the marker filter, then in the transfer's summary; the import form waits for its Weiter.
const char kModuleAnswers[] = "\n\n3\n3\n\n";
const std::vector<std::string> kStdMeasurings{"40001", "40003", "40004", "40000", "20000", "20001", "20002"};

// How many of the seven standard measuring definitions the hand-over makes sure of are stored.
std::size_t StoredStdMeasurings(const fs::path& home) {
    std::string ids;
    for (const std::string& id : kStdMeasurings) ids += (ids.empty() ? "" : ", ") + id;
    return std::stoul(ks6test::SqlRows((home / "Database/qmhost.db").string(),
                                       "SELECT count(*) FROM LU_EI_STD_MEASURING WHERE K_ID IN (" + ids + ")")[0][0]);
}

// A signal while the module's hand-over stands at its failure's box, after the standard
// definitions were committed: the line says how many results the module received, not that a
// database write is saved; on the terminal and at the end of the log, with the shell's status.
TEST(QmHostTerminal, ASignalOnTheModuleRoadSaysHowManyResultsTheModuleReceived) {
    Sim::Simulator sim(Sim::LoadStore(kStore), Sim::Options{0, {}});
    sim.Start();
    const struct {
        int signal;
        bool german;
        int failingResult;  // the call of AddResult that fails
        const char* line;
    } cases[] = {
        {SIGINT, false, 1, "outcome: interrupted, the module received no result (exit status 130)"},
        {SIGTERM, true, 1, "Ergebnis: von außen beendet, das Modul hat kein Ergebnis erhalten (Exit-Status 143)"},
        {SIGINT, true, 2, "Ergebnis: unterbrochen, das Modul hat 1 Ergebnis erhalten (Exit-Status 130)"},
        {SIGHUP, false, 5, "outcome: terminal closed, the module received 4 results (exit status 129)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        ks6test::TempFolder home("qmhost-module-signal-");
        std::vector<std::string> command = c.german ? kGerman : std::vector<std::string>{};
        command.insert(command.end(),
                       {kBin + "/qmhost", "--home", home.Path().string(), "--port", "COM3=" + sim.DevicePath(),
                        "--fail", "CM_PwrInstTester.AddResult:" + std::to_string(c.failingResult), "module-import"});
        ks6test::HeldInput input;
        ASSERT_TRUE(input.Ready());
        // Weiter in the import form; the box that tells the failed hand-over waits for its OK.
        const auto atTheBox = [&input] {
            const std::string output = input.Output();
            return output.ends_with("> ") && output.find("AddResult") != std::string::npos;
        };
        const Posix::ProcessResult run =
            input.Run("env", command, kModuleAnswers + std::string("\n"), kHangLimit, atTheBox, c.signal);
        ASSERT_TRUE(run.timedOut) << "qmhost ended before the signal: " << run.output << run.errors;
        EXPECT_EQ(run.exitCode, 128 + c.signal) << run.output << run.errors;
        EXPECT_TRUE(run.output.ends_with("> \n" + std::string(c.line) + "\n")) << run.output;
        const std::string log = ks6test::FileBytes(home.Path() / "Log/qmhost.log");
        EXPECT_NE(log.find("module-import: AM_InstallationTester.Import3, kind 0\n"), std::string::npos) << log;
        EXPECT_TRUE(log.ends_with("\n" + std::string(c.line) + "\n")) << log;
        EXPECT_EQ(StoredStdMeasurings(home.Path()), kStdMeasurings.size());
    }
    sim.Stop();
}

// Standard output is a file: the lines printed before a signal reach it, also those no prompt
// flushed. The import form's Weiter is echoed, then the hand-over waits for the database, which
// another connection holds locked: the signal comes while it waits, once the Weiter is in the file
// and the program sleeps, before any standard definition was written. (A line held back in a
// buffer would never show: the run would end at its time-out.) The outcome line follows the last
// line, which had ended, with no empty line between.
TEST(QmHostTerminal, LinesPrintedBeforeASignalReachAFile) {
    Sim::Simulator sim(Sim::LoadStore(kStore), Sim::Options{0, {}});
    sim.Start();
    ks6test::TempFolder home("qmhost-signal-file-");
    ks6test::HeldInput input;
    ASSERT_TRUE(input.Ready());
    std::unique_ptr<Sqlite::Database> locker;
    const auto whileTheHandOverWaits = [&] {
        const std::string output = input.Output();
        if (!locker) {
            if (!output.ends_with("> ") || output.find("== Datenimport ==") == std::string::npos) return false;
            locker = std::make_unique<Sqlite::Database>((home.Path() / "Database/qmhost.db").string());
            locker->Exec("BEGIN EXCLUSIVE");
            input.Type("\n");
            return false;
        }
        // Nothing but the lock is left to wait for: the Weiter was read and the form is gone.
        return output.ends_with("> -> [Weiter]\n") && input.Asleep();
    };
    const Posix::ProcessResult run = input.Run(
        kBin + "/qmhost", {"--home", home.Path().string(), "--port", "COM3=" + sim.DevicePath(), "module-import"},
        kModuleAnswers, kHangLimit, whileTheHandOverWaits, SIGTERM);
    sim.Stop();
    ASSERT_TRUE(run.timedOut) << "qmhost ended before the signal: " << run.output << run.errors;
    ASSERT_TRUE(locker);
    locker.reset();
    EXPECT_EQ(run.exitCode, 128 + SIGTERM) << run.errors;
    EXPECT_TRUE(
        run.output.ends_with("> -> [Weiter]\noutcome: terminated, the module received no result (exit "
                             "status 143)\n"))
        << run.output.substr(run.output.size() - std::min<std::size_t>(run.output.size(), 300));
    EXPECT_EQ(StoredStdMeasurings(home.Path()), 0u);
}

// qmhost with the standard descriptors that set puts in place (posix_spawn's file actions) and the
// variables added to its environment, its signals as a shell leaves them (SIGPIPE at its default).
// Its exit status, 128 + the signal's number where one ended it, -1 where it could not be started or
// ran past the hang limit.
int RunWithDescriptors(const std::vector<std::string>& arguments,
                       const std::function<void(posix_spawn_file_actions_t&)>& set,
                       std::vector<std::string> variables = {}) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    set(actions);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none, pipe;
    sigemptyset(&none);
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &pipe);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    const std::string program = kBin + "/qmhost";
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    // The variables given first: where the environment has one too, the first counts.
    std::vector<char*> environment;
    for (std::string& variable : variables) environment.push_back(variable.data());
    for (char** variable = environ; *variable; ++variable) environment.push_back(*variable);
    environment.push_back(nullptr);
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, program.c_str(), &actions, &attributes, argv.data(), environment.data());
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    if (spawned != 0 || !ks6test::WaitForChild(pid, status)) return -1;
    return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : WEXITSTATUS(status);
}

// qmhost with its standard input from the file and its standard output a pipe whose reader has gone
// away, as `qmhost … | head -n 1` leaves it once head has its line; standard error goes nowhere.
int RunWithoutAReader(const std::vector<std::string>& arguments, const fs::path& input) {
    int ends[2];
    if (::pipe(ends) != 0) return -1;
    ::close(ends[0]);
    const int status = RunWithDescriptors(arguments, [&](posix_spawn_file_actions_t& actions) {
        posix_spawn_file_actions_addopen(&actions, 0, input.c_str(), O_RDONLY, 0);
        posix_spawn_file_actions_adddup2(&actions, ends[1], 1);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    });
    ::close(ends[1]);
    return status;
}

// A run whose standard output's reader has gone away goes on without it: the whole sample store is
// imported and committed, the run ends with the table's status, and its log ends with the outcome
// line.
TEST(QmHostTerminal, ARunWhoseOutputsReaderWentAwayGoesOnWithoutIt) {
    Sim::Simulator sim(Sim::LoadStore(kStore), Sim::Options{0, {}});
    sim.Start();
    ks6test::TempFolder home("qmhost-no-reader-");
    // Enter on the read-me and the connection hint, every marker, then Enter through the import form,
    // its question, the facility and customer questions and the summary.
    const fs::path answers = home.Path() / "answers";
    std::ofstream(answers) << "\n\n3\n3\n\n\n\n\n\n\n";
    const int status = RunWithoutAReader(
        {"--home", (home.Path() / "data").string(), "--port", "COM3=" + sim.DevicePath(), "import"}, answers);
    sim.Stop();
    EXPECT_EQ(status, 0);
    const std::string log = ks6test::FileBytes(home.Path() / "data/Log/qmhost.log");
    EXPECT_TRUE(log.ends_with("\noutcome: done (exit status 0)\n"))
        << log.substr(log.size() - std::min<std::size_t>(log.size(), 300));
}

// qmhost started with one of its standard descriptors closed (`0<&-`, `1>&-`, `2>&-`) runs as if it
// were on /dev/null: no file it opens takes the descriptor's number, so no file in the data folder
// but the log gets a line meant for the screen (an answer's echo, a developer line of --verbose, a
// line of qmhost's own: here the one naming a device of the machine that another program holds, said
// while the add-in searches, its traffic log open), and the log gets that line once. Without its
// input the run ends at its first dialog as input that ended; its log ends with the outcome line
// either way.
TEST(QmHostTerminal, ARunStartedWithAStandardDescriptorClosedWritesNoScreenLineIntoAFile) {
    Sim::Simulator sim(Sim::LoadStore(kStore), Sim::Options{0, {}});
    sim.Start();
    ks6test::TempFolder machine("qmhost-closed-machine-");
    Posix::PseudoTerminal usb;
    fs::create_directories(machine / "sys/class/tty/ttyUSB0/device");
    fs::create_directories(machine / "dev");
    usb.LinkTo(machine / "dev/ttyUSB0");
    const ks6test::HeldLock held(machine / "dev/ttyUSB0");
    const std::string heldLine = "qmhost: COM1 (" + machine / "dev/ttyUSB0" + "): another program";
    const struct {
        int closed;
        int status;
        const char* outcome;
    } cases[] = {
        {0, 4, "outcome: input ended, import cancelled (exit status 4)"},
        {1, 0, "outcome: done (exit status 0)"},
        {2, 0, "outcome: done (exit status 0)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("descriptor " + std::to_string(c.closed) + " closed");
        ks6test::TempFolder scratch("qmhost-closed-");
        const fs::path home = scratch.Path() / "data", answers = scratch.Path() / "answers",
                       output = scratch.Path() / "output", errors = scratch.Path() / "errors";
        std::ofstream(answers) << "\n\n3\n3\n\n\n\n\n\n\n";
        const int status = RunWithDescriptors(
            {"--verbose", "--home", home.string(), "--port", "COM3=" + sim.DevicePath(), "import"},
            [&](posix_spawn_file_actions_t& actions) {
                posix_spawn_file_actions_addopen(&actions, 0, answers.c_str(), O_RDONLY, 0);
                posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT, 0600);
                posix_spawn_file_actions_addopen(&actions, 2, errors.c_str(), O_WRONLY | O_CREAT, 0600);
                posix_spawn_file_actions_addclose(&actions, c.closed);
            },
            {"LC_ALL=C", "KS6_DEVICE_ROOT=" + machine.Native()});
        EXPECT_EQ(status, c.status);
        const std::string log = ks6test::FileBytes(home / "Log/qmhost.log");
        EXPECT_TRUE(log.ends_with("\n" + std::string(c.outcome) + "\n"))
            << log.substr(log.size() - std::min<std::size_t>(log.size(), 300));
        if (c.closed != 0) {
            EXPECT_NE(log.find(heldLine), std::string::npos);
            EXPECT_EQ(log.find(heldLine), log.rfind(heldLine)) << "once";
        }
        for (const auto& entry : fs::recursive_directory_iterator(home)) {
            if (!entry.is_regular_file()) continue;
            const std::string bytes = ks6test::FileBytes(entry.path());
            EXPECT_EQ(bytes.find("-> "), std::string::npos) << entry.path();
            if (entry.path() != home / "Log/qmhost.log") {
                EXPECT_EQ(bytes.find("host: "), std::string::npos) << entry.path();
            }
        }
    }
    sim.Stop();
}

}  // namespace
