// qmhost: loads the add-in, runs the handshake and "AAddIn.Init", prints the add-in's menu, and
// clicks one of its menu entries, runs the add-in's import from the menu (command 204) or from the
// installation-tester module.
#include <CLI/CLI.hpp>

#include <iostream>
#include <memory>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "host/AddInSession.h"
#include "host/HomeFolder.h"
#include "host/FaultSwitch.h"
#include "host/HostSchema.h"
#include "host/ModuleImport.h"
#include "host/RecordObjects.h"
#include "host/RoStore.h"
#include "platform/DynamicLibrary.h"

namespace {

constexpr int kImportCommand = 204;

// "COM3=/dev/pts/7" as (port, device).
bool ParsePorts(const std::vector<std::string>& texts, std::vector<std::pair<std::string, std::string>>& ports) {
    for (const std::string& text : texts) {
        const std::size_t eq = text.find('=');
        if (eq == 0 || eq == std::string::npos || eq + 1 == text.size()) {
            std::cerr << "qmhost: --port wants COMn=DEVICE, not \"" << text << "\"\n";
            return false;
        }
        ports.emplace_back(text.substr(0, eq), text.substr(eq + 1));
    }
    return true;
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
    std::vector<std::string> ports;
    bool unattended = false;
    app.add_option("--addin", addInPath, "the add-in library to load")->capture_default_str();
    app.add_option("--home", home,
                   "the host's data folder (drive C: of the add-in); the host database lives in it as "
                   "Database/qmhost.db, an SQLite file")
        ->capture_default_str();
    std::vector<std::string> faults;
    app.add_option("--fail", faults,
                   "make the n-th call of a record-object host function fail, e.g. _CRoDatabase.Commit:1 "
                   "(repeatable)");
    app.add_option("--port", ports, "map a serial port to a device, e.g. COM3=/dev/ttyUSB0 (repeatable)");
    app.add_flag("--unattended", unattended, "take every dialog's default instead of asking on the terminal");
    bool trace = false;
    app.add_flag("--trace", trace, "print every host function the add-in called with its arguments, not only the counts");
    CLI::App* import = app.add_subcommand("import", "run the add-in's import from its menu entry (command 204)");
    CLI::App* moduleImport = app.add_subcommand("module-import", "run AM_InstallationTester.Import3 on its module");
    int kind = 0;
    moduleImport->add_option("--kind", kind, "the import kind handed to the module (0, 1 or 2)")
        ->capture_default_str()
        ->check(CLI::Range(0, 2));
    CLI::App* click = app.add_subcommand("click", "click the add-in's menu entry that carries the command, then show the menu");
    int command = 0;
    click->add_option("command", command, "the entry's command, e.g. 200 (refresh) or 201 (about)")->required();
    app.require_subcommand(0, 1);
    app.footer("The host database is <home>/Database/qmhost.db (here: " + QMHost::DatabasePath(home) +
               "), made and seeded on first use; read it with the sqlite3 shell.");
    CLI11_PARSE(app, argc, argv);
    for (const std::string& fault : faults)
        if (!QMHost::ArmFault(fault)) {
            std::cerr << "qmhost: --fail wants HostClass.Method[:N], not \"" << fault << "\"\n";
            return 4;
        }

    QMHost::CPlatformSetup setup;
    setup.unattended = unattended;
    if (!ParsePorts(ports, setup.ports)) return 4;
    setup.driveC = QMHost::PrepareHomeFolder(home, std::cerr);
    if (setup.driveC.empty()) return 4;
    setup.processImage = QMHost::HostProgramPath(setup.driveC);
    if (!QMHost::InstallAddInData(setup.driveC, addInPath, std::cerr)) return 4;
    std::unique_ptr<QMHost::CRoStore> database;
    try {
        database = std::make_unique<QMHost::CRoStore>(QMHost::DatabasePath(setup.driveC), QMHost::CSchema::Builtin());
    } catch (const std::exception& error) {
        std::cerr << "qmhost: cannot open the database " << QMHost::DatabasePath(setup.driveC) << ": " << error.what()
                  << '\n';
        return 4;
    }
    std::cout << "database: " << database->Path() << (database->Created() ? " (new)" : "") << '\n';

    QMHost::CAddInSession session;
    session.Host().selectOnTerminal = true;
    session.Host().selectUnattended = unattended;
    session.Host().keepCallLog = trace;
    // The add-in's record objects go back to it before the library is unloaded.
    struct CRecordObjectsRelease {
        ~CRecordObjectsRelease() { QMHost::ReleaseRecordObjects(); }
    } recordObjectsRelease;
    if (!session.Load(addInPath, std::cerr)) return 1;
    if (!session.SetUp(setup, std::cerr)) return 1;
    if (!session.Handshake(std::cout, std::cerr)) return 2;
    if (!session.Init(std::cout, std::cerr)) return 3;
    std::cout << session.Host().MenuText();

    const std::size_t firstCall = session.Host().Calls().size();
    const std::map<std::string, int> countsBefore = session.Host().CallCounts();
    if (click->parsed()) {
        std::cout << "click: command " << command << '\n';
        if (!session.ClickMenuCommand(command, std::cerr)) return 5;
        std::cout << session.Host().MenuText();
    } else if (import->parsed()) {
        std::cout << "import: command " << kImportCommand << '\n';
        if (!session.ClickMenuCommand(kImportCommand, std::cerr)) return 5;
        PrintHostRecord(session.Host(), countsBefore, firstCall);
    } else if (moduleImport->parsed()) {
        std::cout << "module-import: AM_InstallationTester.Import3, kind " << kind << '\n';
        QMHost::CModuleImport module(session.Host());
        bool imported = false;
        if (!module.Import(kind, imported, std::cerr)) return 5;
        std::cout << "module-import: " << (imported ? "imported" : "nothing imported") << '\n';
        QMHost::PrintModuleRecord(session.Host().moduleRecord, std::cout);
        PrintHostRecord(session.Host(), countsBefore, firstCall);
        if (!imported) return 6;
    }
    return 0;
}
