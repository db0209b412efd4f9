// qmhost: loads the add-in, runs the handshake and "AAddIn.Init", prints the add-in's menu, and
// clicks one of its menu entries, runs the add-in's import from the menu (command 204) or from the
// installation-tester module. Its exit status says what the import came to (ImportOutcome.h).
#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <ctime>
#include <functional>
#include <iomanip>
#include <iostream>
#include <map>
#include <optional>
#include <sstream>
#include <streambuf>
#include <string>
#include <system_error>
#include <vector>

#include "host/AddInSession.h"
#include "host/AddInStart.h"
#include "host/CommandLine.h"
#include "host/HomeFolder.h"
#include "host/HostWords.h"
#include "host/ImportOutcome.h"
#include "host/ModuleImport.h"
#include "host/PortCheck.h"
#include "host/RecordObjects.h"
#include "host/RunLack.h"
#include "host/Start.h"
#include "platform/posix/Interrupt.h"
#include "platform/posix/LastWords.h"
#include "platform/posix/LineOutput.h"
#include "platform/posix/LogFile.h"
#include "platform/posix/StandardDescriptors.h"
#include "platform/rtl/SysUtils.h"

namespace {

using QMHost::kImportCommand;
constexpr int kFailed = int(QMHost::EImportOutcome::Failed);

// Writes to two streams at once, either of them may be null: qmhost's messages go to standard
// error and to its log, its developer lines to its log and, with --verbose, to standard output.
// Each line is written through at once: a signal ends the process without flushing what waits.
class CTee : public std::streambuf {
public:
    CTee(std::streambuf* first, std::streambuf* second) : fFirst(first), fSecond(second) {}
    // From now on the second stream is this one.
    void SetSecond(std::streambuf* second) {
        sync();
        fSecond = second;
    }

protected:
    int overflow(int c) override {
        if (c == traits_type::eof()) return traits_type::not_eof(c);
        if (fFirst) fFirst->sputc(char(c));
        if (fSecond) fSecond->sputc(char(c));
        if (c == '\n') sync();
        return c;
    }
    int sync() override {
        if (fFirst) fFirst->pubsync();
        if (fSecond) fSecond->pubsync();
        return 0;
    }

private:
    std::streambuf* fFirst;
    std::streambuf* fSecond;
};

std::string Now() {
    const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::ostringstream text;
    text << std::put_time(std::localtime(&now), "%Y-%m-%d %H:%M:%S");
    return text.str();
}

// What reached the host while the add-in ran: each host function with its number of calls
// (the counts before the command are given); with the call log kept, every call and its arguments.
void PrintHostRecord(const QMHost::CHost& host, const std::map<std::string, int>& before, std::size_t firstCall,
                     std::ostream& out, bool handOverFailed = false) {
    out << "host: " << host.ModuleResultCount() << " module results"
        << (handOverFailed ? ", then the hand-over failed" : "") << '\n';
    for (const auto& [call, count] : host.CallCounts()) {
        const auto earlier = before.find(call);
        const int since = count - (earlier == before.end() ? 0 : earlier->second);
        if (since > 0) out << "host: " << call << " x" << since << '\n';
    }
    const auto& calls = host.Calls();
    for (std::size_t i = firstCall; i < calls.size(); ++i) {
        out << "host: call " << calls[i].hostClass << "." << calls[i].method << "(";
        for (std::size_t a = 0; a < calls[i].args.size(); ++a) out << (a ? ", " : "") << calls[i].args[a];
        out << ")\n";
    }
}

// A stop signal ends the run with the line of its road and its case, in the log too where there is one
// (the name the open log goes by, CLogFile::Path).
void WatchStopSignals(bool moduleRoad, const std::string& log) {
    std::array<std::vector<std::string>, Posix::kStopSignals> lines;
    for (std::size_t signal = 0; signal < lines.size(); ++signal)
        lines[signal] = QMHost::StoppedLines(QMHost::StopOutcome(Posix::EStopSignal(signal)), moduleRoad, UiLanguage);
    Posix::ExitOnStopSignals(log, lines);
}

// What the run came to: its outcome line and status.
struct COutcome {
    std::string line;
    int status;
};

COutcome Outcome(int status) { return {QMHost::OutcomeLine(QMHost::EImportOutcome(status), UiLanguage), status}; }

// Runs the command given on the add-in that has started. tell says a line to the user, kept in the log too.
COutcome RunCommand(const QMHost::CCommandLine& line, QMHost::CAddInSession& session, std::ostream& developer,
                    std::ostream& errors, const std::function<void(const std::string&)>& tell) {
    using QMHost::ERunCommand;
    QMHost::CHost& host = session.Host();
    const bool moduleRoad = line.command == ERunCommand::ModuleImport;
    // On the module road a stop signal tells the results the module received: the commits of the
    // standard definitions before the hand-over store no test.
    if (moduleRoad)
        host.resultWatcher = [received = 0]() mutable {
            ++received;
            Posix::SetStopCase(QMHost::ReceivedCase(received), unsigned(received));
        };
    else
        QMHost::WatchCommits(host, [] { Posix::SetStopCase(QMHost::kWriteStoodCase); });
    const std::size_t firstCall = host.Calls().size();
    const std::map<std::string, int> countsBefore = host.CallCounts();
    const QMHost::CTransactionCounts before = QMHost::TransactionCounts(host);
    host.boxes.clear();
    host.importFacts.clear();
    QMHost::CImportSeen seen;
    // What the add-in noted and showed, once it has returned.
    const auto collectFacts = [&] {
        seen.boxes = host.boxes;
        for (int fact : host.importFacts) seen.facts.push_back(Platform::EImportFact(fact));
    };
    // An export of the add-in that fails, whatever it threw, is told by what failed and why.
    const std::size_t mark = session.FailedExports();
    const auto exportFailed = [&](const QMHost::CAddInCall& call) {
        return session.TellExportFailure(mark, call, errors, developer);
    };
    if (line.command == ERunCommand::Click) {
        developer << "click: command " << line.menuCommand << '\n';
        const bool clicked = session.ClickMenuCommand(line.menuCommand, errors);
        if (exportFailed(QMHost::MenuCommandCall(line.menuCommand)) || !clicked) return Outcome(kFailed);
        developer << host.MenuText();
        collectFacts();
        return {QMHost::ClickOutcomeLine(line.menuCommand, seen.facts, UiLanguage),
                int(QMHost::ClickOutcome(line.menuCommand, seen.facts))};
    } else if (line.command == ERunCommand::Import) {
        developer << "import: command " << kImportCommand << '\n';
        const bool clicked = session.ClickMenuCommand(kImportCommand, errors);
        seen.exportFailed = exportFailed(QMHost::MenuCommandCall(kImportCommand));
        if (!clicked) return Outcome(kFailed);
        collectFacts();
        PrintHostRecord(host, countsBefore, firstCall, developer);
    } else if (moduleRoad) {
        developer << "module-import: AM_InstallationTester.Import3, kind " << line.kind << '\n';
        QMHost::CModuleImport module(host);
        const bool called = module.Import(line.kind, seen.moduleAnswer, errors);
        seen.exportFailed = exportFailed(QMHost::ModuleImportCall());
        if (!called) return Outcome(kFailed);
        seen.moduleRoad = true;
        seen.moduleResults = host.ModuleResultCount();
        collectFacts();
        // The module's answer alone does not tell a hand-over that failed part way.
        const std::string handOver = QMHost::HandOverText(seen, TUiLanguage::English);
        developer << "module-import: "
                  << (!handOver.empty()   ? handOver
                      : seen.moduleAnswer ? "imported"
                                          : "nothing imported")
                  << '\n';
        QMHost::PrintModuleRecord(host.moduleRecord, developer);
        PrintHostRecord(host, countsBefore, firstCall, developer, !handOver.empty());
        // The user hears what the module received: its results apart from its field definitions.
        if (!host.moduleRecord.empty()) tell("qmhost: " + QMHost::ReceivedText(host.moduleRecord, UiLanguage) + ".");
    } else {
        return Outcome(int(QMHost::EImportOutcome::Done));
    }
    seen.committed = QMHost::TransactionCounts(host).committed - before.committed;
    seen.rolledBack = QMHost::TransactionCounts(host).rolledBack - before.rolledBack;
    return {QMHost::OutcomeLine(seen, UiLanguage), int(QMHost::ImportOutcome(seen))};
}

// Why a standard descriptor that the run was started without cannot be put on /dev/null.
std::string NoNullDeviceLine(int descriptor, const std::error_code& error) {
    const char* const english[] = {"standard input", "standard output", "standard error"};
    const char* const german[] = {"die Standardeingabe", "die Standardausgabe", "die Standardfehlerausgabe"};
    return "qmhost: " +
           QMHost::Say(std::string(english[descriptor]) +
                           " was closed as qmhost started, and /dev/null cannot be opened in its place: ",
                       std::string(german[descriptor]) +
                           " war beim Start geschlossen, und /dev/null lässt sich nicht an ihrer Stelle öffnen: ") +
           QMHost::SystemReason(error);
}

// What a lack of memory that no step caught needs to be told, kept where it is read without taking
// memory: whether the command line is read (from then on every way out has its outcome line), that
// line for a failure, and the status of the outcome line told, once it is.
std::atomic<bool> gLineRead{false};
QMHost::CFixedLine gFailedLine;
std::atomic<int> gToldStatus{-1};

// No memory left where no step of qmhost caught it: the line that says so, and the outcome line where
// none was told yet and the command line is read; the status to end with.
int TellRunLack(bool german) noexcept {
    const QMHost::CFixedLine why = QMHost::RunLackLine(german);
    const int told = gToldStatus.load();
    const bool outcome = told < 0 && gLineRead.load();
    if (outcome) Posix::OutcomeTold(kFailed);
    Posix::WriteLastWords(why.Text(), outcome ? gFailedLine.Text() : std::string_view());
    return told >= 0 ? told : kFailed;
}

// Where the runtime would end the process for want of memory, from before its static objects are made
// on: the language as the environment gives it, as UiLanguage may not be set yet.
int TellLackAtTerminate() noexcept { return TellRunLack(UiLanguageFromEnvironment() == TUiLanguage::German); }
[[gnu::constructor(101)]] void EndLackOfMemoryTold() { Posix::EndLackOfMemoryWith(&TellLackAtTerminate); }

}  // namespace

// The run.
int Run(int argc, char** argv) {
    // Before anything is opened, so that no file takes the number of a standard descriptor that the
    // run was started without, to be read as its input or written with its screen lines.
    if (const int closed = Posix::OpenClosedStandardDescriptors(); closed >= 0) {
        std::cerr << NoNullDeviceLine(closed, std::error_code(errno, std::generic_category())) << std::endl;
        return kFailed;
    }
    // A stop signal ends the run with its line from the first moment, before anything is written: until
    // the command line is read, that of the road its arguments name.
    WatchStopSignals(QMHost::ModuleImportNamed(argc, argv), "");
    QMHost::CCommandLine line;
    if (const std::optional<int> status = QMHost::ReadCommandLine(argc, argv, line)) return *status;
    gFailedLine << Outcome(kFailed).line;
    gLineRead = true;

    // From here on every way out ends with its outcome line, on standard output and, once it is
    // open, in the log; a signal that ends the run writes a line of its own, which says whether
    // a write of the database is saved (a write is all or nothing: what was not committed is rolled
    // back when the database is next opened), on the module road how many results the module
    // received.
    Posix::CLogFile logBuffer;
    std::ostream logFile(nullptr);  // on logBuffer once it is open
    // A line the user reads on the terminal, kept in the log too.
    auto tell = [&logFile](const std::string& line) {
        std::cout << line << std::endl;
        if (logFile.rdbuf()) logFile << line << std::endl;
    };
    // The run's one outcome line: a stop signal that comes once it is written ends the run with its
    // status, and writes no other.
    auto tellOutcome = [&tell](const COutcome& outcome) {
        const Posix::CStopHold hold(true);
        tell(outcome.line);
        Posix::OutcomeTold(outcome.status);
        gToldStatus = outcome.status;
        return outcome.status;
    };
    const bool moduleRoad = line.command == QMHost::ERunCommand::ModuleImport;
    WatchStopSignals(moduleRoad, "");

    // A line of qmhost's own, on standard error or among the developer lines on standard output,
    // never joins the line the terminal front end left open (the progress bar, a prompt). Kept to
    // the end of the process, as std::cerr keeps it.
    auto* output = dynamic_cast<Posix::CLineOutput*>(std::cout.rdbuf());
    std::cerr.rdbuf(new Posix::CLinesBeside(std::cerr.rdbuf(), output));
    Posix::CLinesBeside developerOutput(std::cout.rdbuf(), output);
    // Until the log is open, messages go to standard error alone and the developer lines wait
    // here for it: a start that fails leaves no log.
    std::stringbuf beforeLog;
    CTee tee(std::cerr.rdbuf(), nullptr);
    std::ostream errors(&tee);
    // The developer lines: the handshake, the menus, what reached the host.
    CTee developerTee(line.verbose ? &developerOutput : nullptr, &beforeLog);
    std::ostream developer(&developerTee);

    // What can fail at the start (the library, its entries, the handshake) comes before anything
    // is made in the data folder, and touches no file: a start that fails leaves the folder as it
    // was, or absent.
    QMHost::CPlatformSetup setup;
    setup.unattended = line.unattended;
    setup.ports = line.ports;
    // A device of the machine that the add-in tries and this account may not open is named then.
    QMHost::WatchMachinePorts(line.ports, errors);
    setup.portOpenWatcher = &QMHost::PortOpenWatcher;
    setup.driveC = QMHost::HomeFolderPath(line.home, std::cerr);
    if (setup.driveC.empty()) return tellOutcome(Outcome(kFailed));
    setup.processImage = QMHost::HostProgramPath(setup.driveC);
    // Made after the session but declared before it: the session's end releases the add-in's
    // record objects while the database is still open.
    QMHost::CStarted started;
    QMHost::CAddInSession session;
    session.Host().selectOnTerminal = true;
    session.Host().selectUnattended = line.unattended;
    session.Host().keepCallLog = line.trace;
    if (!session.Load(line.addIn, errors, developer)) return tellOutcome(Outcome(kFailed));
    session.SetUp(setup);
    if (!session.Handshake(developer, errors)) return tellOutcome(Outcome(kFailed));

    // Once the log is open, every message goes to it too, after the run's command line and the
    // developer lines that waited for it; a write that fails is told once, with the file and why.
    const std::string logPath = QMHost::HostLogPath(setup.driveC);
    const auto logOpened = [&] {
        if (logBuffer.IsOpen()) logFile.rdbuf(&logBuffer);
        logBuffer.OnWriteFailure(
            [&logPath](DWORD code) { std::cerr << "qmhost: " << QMHost::LogFailure(logPath, code) << '\n'; });
        std::string run;
        for (int i = 1; i < argc; ++i) run += std::string(" ") + argv[i];
        if (logFile) logFile << Now() << " qmhost" << run << '\n' << beforeLog.str() << std::flush;
        tee.SetSecond(logFile ? logFile.rdbuf() : nullptr);
        developerTee.SetSecond(logFile ? logFile.rdbuf() : nullptr);
        WatchStopSignals(moduleRoad, logFile ? logBuffer.Path() : std::string());
    };
    // An add-in that misses a file of its own as it starts (its numbered texts, named in its box) cannot
    // say its words: it runs no command.
    if (const int status =
            QMHost::StartAddIn(session, {setup.driveC, line.homeNote, line.addIn, line.ports, line.homeFound},
                               {errors, developer, logBuffer, logOpened}, started);
        status != 0)
        return tellOutcome(Outcome(status));
    developer << session.Host().MenuText();
    return tellOutcome(RunCommand(line, session, developer, errors, tell));
}

int main(int argc, char** argv) {
    try {
        return Run(argc, argv);
    } catch (const std::bad_alloc&) {
        // What the steps do not catch themselves, the command line's reading among them, told without
        // taking memory: none may be left.
        return TellRunLack(UiLanguage == TUiLanguage::German);
    }
}
