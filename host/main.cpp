// qmhost: loads the add-in, runs the handshake and "AAddIn.Init", prints the add-in's menu, and
// clicks one of its menu entries, runs the add-in's import from the menu (command 204) or from the
// installation-tester module. Its exit status says what the import came to (ImportOutcome.h).
#include <CLI/CLI.hpp>

#include <cctype>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <map>
#include <memory>
#include <sstream>
#include <streambuf>
#include <string>
#include <utility>
#include <vector>

#include "framework/AW_AddInLink.h"
#include "host/AddInSession.h"
#include "host/FaultSwitch.h"
#include "host/HomeFolder.h"
#include "host/HostSchema.h"
#include "host/ImportOutcome.h"
#include "host/ModuleImport.h"
#include "host/RecordObjects.h"
#include "host/RoStore.h"
#include "platform/DynamicLibrary.h"
#include "platform/posix/Interrupt.h"
#include "platform/rtl/SysUtils.h"

namespace {

constexpr int kImportCommand = 204;
constexpr int kFailed = int(QMHost::EImportOutcome::Failed);

// "COM3=/dev/pts/7" as (port, device); false for anything else. Ports are COM1 .. COM256.
bool ParsePort(const std::string& text, std::pair<std::string, std::string>& port) {
    const std::size_t eq = text.find('=');
    if (eq == std::string::npos || eq + 1 == text.size() || eq < 4 || eq > 6) return false;
    std::string name = text.substr(0, eq);
    for (char& c : name) c = char(std::toupper(static_cast<unsigned char>(c)));
    if (name.compare(0, 3, "COM") != 0 || name.find_first_not_of("0123456789", 3) != std::string::npos ||
        name[3] == '0' || std::stoi(name.substr(3)) > 256)
        return false;
    port = {name, text.substr(eq + 1)};
    return true;
}

// Writes to two streams at once: qmhost's messages go to standard error and to its log.
class CTee : public std::streambuf {
public:
    CTee(std::streambuf* first, std::streambuf* second) : fFirst(first), fSecond(second) {}

protected:
    int overflow(int c) override {
        if (c == traits_type::eof()) return traits_type::not_eof(c);
        fFirst->sputc(char(c));
        if (fSecond) fSecond->sputc(char(c));
        return c;
    }
    int sync() override {
        fFirst->pubsync();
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
void PrintHostRecord(const QMHost::CHost& host, const std::map<std::string, int>& before, std::size_t firstCall) {
    std::cout << "host: " << host.ModuleResultCount() << " module results\n";
    for (const auto& [call, count] : host.CallCounts()) {
        const auto earlier = before.find(call);
        const int since = count - (earlier == before.end() ? 0 : earlier->second);
        if (since > 0) std::cout << "host: " << call << " x" << since << '\n';
    }
    const auto& calls = host.Calls();
    for (std::size_t i = firstCall; i < calls.size(); ++i) {
        std::cout << "host: call " << calls[i].hostClass << "." << calls[i].method << "(";
        for (std::size_t a = 0; a < calls[i].args.size(); ++a) std::cout << (a ? ", " : "") << calls[i].args[a];
        std::cout << ")\n";
    }
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"qmhost: host stand-in that loads the ks6addin add-in"};
    std::string addInPath = Platform::ProgramFolder() + "/ks6addin.so";
    std::string home = QMHost::DefaultHomeFolder();
    std::vector<std::string> portTexts;
    bool unattended = false;
    app.set_version_flag("--version", "qmhost " + UnicodeString(QMHost::CHost::kAppVersionNo).ToUtf8() +
                                          " (add-in interface " + std::to_string(AW::kInterfaceVersion) + ")");
    app.add_option("--addin", addInPath, "the add-in library to load")->capture_default_str();
    app.add_option("--home", home,
                   "the host's data folder (drive C: of the add-in); the host database lives in it as "
                   "Database/qmhost.db, an SQLite file, and qmhost's log as Log/qmhost.log")
        ->capture_default_str();
    std::vector<std::string> faults;
    app.add_option("--fail", faults,
                   "make the n-th call of a record-object host function fail, e.g. _CRoDatabase.Commit:1 "
                   "(repeatable)");
    app.add_option("--port", portTexts, "map a serial port to a device, e.g. COM3=/dev/ttyUSB0 (repeatable)");
    app.add_flag("--unattended", unattended, "take every dialog's default instead of asking on the terminal");
    bool trace = false;
    app.add_flag("--trace", trace,
                 "print every host function the add-in called with its arguments, not only the counts");
    CLI::App* import = app.add_subcommand("import", "run the add-in's import from its menu entry (command 204)");
    CLI::App* moduleImport = app.add_subcommand("module-import", "run AM_InstallationTester.Import3 on its module");
    int kind = 0;
    moduleImport->add_option("--kind", kind, "the import kind handed to the module (0, 1 or 2)")
        ->capture_default_str()
        ->check(CLI::Range(0, 2));
    CLI::App* click =
        app.add_subcommand("click", "click the add-in's menu entry that carries the command, then show the menu");
    int command = 0;
    click->add_option("command", command, "the entry's command, e.g. 200 (refresh) or 201 (about)")->required();
    app.require_subcommand(0, 1);
    for (CLI::App* subcommand : {import, moduleImport, click})
        subcommand->footer("Exit status:\n" + QMHost::ExitStatusList());
    app.footer("The host database is <home>/Database/qmhost.db (here: " + QMHost::DatabasePath(home) +
               "), made and seeded on first use; read it with the sqlite3 shell.\n\nExit status:\n" +
               QMHost::ExitStatusList());

    // The usage of the subcommand given, else qmhost's.
    auto usageError = [&app](const std::string& message) {
        std::cerr << "qmhost: " << message << "\n\n" << app.help();
        return QMHost::kUsageStatus;
    };
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        // --help and --version end here with status 0.
        if (error.get_exit_code() == 0) return app.exit(error);
        return usageError(error.what());
    }
    if (home.empty()) return usageError("--home wants a folder, not \"\"");
    std::vector<std::pair<std::string, std::string>> ports;
    for (const std::string& text : portTexts)
        if (!ParsePort(text, ports.emplace_back())) return usageError("--port wants COMn=DEVICE, not \"" + text + "\"");
    for (const std::string& fault : faults)
        if (!QMHost::ArmFault(fault)) return usageError("--fail wants HostClass.Method[:N], not \"" + fault + "\"");

    QMHost::CPlatformSetup setup;
    setup.unattended = unattended;
    setup.ports = ports;
    setup.driveC = QMHost::PrepareHomeFolder(home, std::cerr);
    if (setup.driveC.empty()) return kFailed;

    // From here on every message also goes to the log.
    std::ofstream logFile(QMHost::HostLogPath(setup.driveC), std::ios::app);
    if (!logFile) std::cerr << "qmhost: cannot write the log " << QMHost::HostLogPath(setup.driveC) << '\n';
    CTee tee(std::cerr.rdbuf(), logFile ? logFile.rdbuf() : nullptr);
    std::ostream errors(&tee);
    std::string run;
    for (int i = 1; i < argc; ++i) run += std::string(" ") + argv[i];
    if (logFile) logFile << Now() << " qmhost" << run << std::endl;
    // Ctrl-C ends the run at once; its line says whether a write of the database stood (a write is
    // all or nothing: what was not committed is rolled back when the database is next opened).
    Posix::ExitOnInterrupt(QMHost::HostLogPath(setup.driveC),
                           {QMHost::InterruptedLine(false, UiLanguage), QMHost::InterruptedLine(true, UiLanguage)},
                           int(QMHost::EImportOutcome::Interrupted));
    // A missing device hides its port from the add-in's scan: say so before the add-in looks.
    for (const auto& [port, device] : ports) {
        std::error_code error;
        if (!std::filesystem::exists(device, error))
            errors << "qmhost: --port " << port << "=" << device << ": there is no device " << device
                   << ", so the add-in will not find " << port << '\n';
    }

    setup.processImage = QMHost::HostProgramPath(setup.driveC);
    if (!QMHost::InstallAddInData(setup.driveC, addInPath, errors)) return kFailed;
    std::unique_ptr<QMHost::CRoStore> database;
    try {
        database = std::make_unique<QMHost::CRoStore>(QMHost::DatabasePath(setup.driveC), QMHost::CSchema::Builtin());
    } catch (const std::exception& error) {
        errors << "qmhost: cannot open the database " << QMHost::DatabasePath(setup.driveC) << ": " << error.what()
               << '\n';
        return kFailed;
    }
    std::cout << "database: " << database->Path() << (database->Created() ? " (new)" : "") << '\n';

    QMHost::CAddInSession session;
    session.Host().selectOnTerminal = true;
    session.Host().selectUnattended = unattended;
    session.Host().keepCallLog = trace;
    const bool started = session.Load(addInPath, errors) && session.SetUp(setup, errors) &&
                         session.Handshake(std::cout, errors) && session.Init(std::cout, errors);
    if (!started) return kFailed;
    std::cout << session.Host().MenuText();

    QMHost::CHost& host = session.Host();
    QMHost::WatchCommits(host, [] { Posix::SetInterruptCase(1); });
    const std::size_t firstCall = host.Calls().size();
    const std::map<std::string, int> countsBefore = host.CallCounts();
    const QMHost::CTransactionCounts before = QMHost::TransactionCounts(host);
    host.boxes.clear();
    host.importFacts.clear();
    QMHost::CImportSeen seen;
    if (click->parsed()) {
        std::cout << "click: command " << command << '\n';
        if (!session.ClickMenuCommand(command, errors)) return kFailed;
        std::cout << host.MenuText();
        return 0;
    } else if (import->parsed()) {
        std::cout << "import: command " << kImportCommand << '\n';
        if (!session.ClickMenuCommand(kImportCommand, errors)) return kFailed;
        PrintHostRecord(host, countsBefore, firstCall);
    } else if (moduleImport->parsed()) {
        std::cout << "module-import: AM_InstallationTester.Import3, kind " << kind << '\n';
        QMHost::CModuleImport module(host);
        if (!module.Import(kind, seen.moduleAnswer, errors)) return kFailed;
        std::cout << "module-import: " << (seen.moduleAnswer ? "imported" : "nothing imported") << '\n';
        QMHost::PrintModuleRecord(host.moduleRecord, std::cout);
        PrintHostRecord(host, countsBefore, firstCall);
        seen.moduleRoad = true;
        seen.moduleResults = host.ModuleResultCount();
    } else {
        return 0;
    }
    seen.committed = QMHost::TransactionCounts(host).committed - before.committed;
    seen.rolledBack = QMHost::TransactionCounts(host).rolledBack - before.rolledBack;
    seen.boxes = host.boxes;
    for (int fact : host.importFacts) seen.facts.push_back(Platform::EImportFact(fact));
    const QMHost::EImportOutcome outcome = QMHost::ImportOutcome(seen);
    const std::string line = QMHost::OutcomeLine(outcome, UiLanguage);
    std::cout << line << std::endl;
    if (logFile) logFile << line << std::endl;
    return int(outcome);
}
