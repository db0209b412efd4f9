// qmhost: loads the add-in, runs the handshake and "AAddIn.Init", prints the add-in's menu, and
// clicks one of its menu entries, runs the add-in's import from the menu (command 204) or from the
// installation-tester module. Its exit status says what the import came to (ImportOutcome.h).
#include <CLI/CLI.hpp>

#include <algorithm>
#include <array>
#include <cctype>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <iomanip>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <streambuf>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "framework/AW_AddInLink.h"
#include "host/AddInSession.h"
#include "host/FaultSwitch.h"
#include "host/HomeFolder.h"
#include "host/HostFunctions.h"
#include "host/HostSchema.h"
#include "host/HostWords.h"
#include "host/ImportOutcome.h"
#include "host/ModuleImport.h"
#include "host/PortCheck.h"
#include "host/RecordObjects.h"
#include "host/RoStore.h"
#include "platform/DynamicLibrary.h"
#include "platform/posix/Interrupt.h"
#include "platform/posix/LineOutput.h"
#include "platform/posix/LogFile.h"
#include "platform/rtl/SysUtils.h"
#include "platform/win32/FileApi.h"
#include "platform/win32/LastError.h"

namespace {

constexpr int kImportCommand = 204;
constexpr int kFailed = int(QMHost::EImportOutcome::Failed);

// The digits of a whole number above 0.
constexpr std::size_t Digits(int number) { return number < 10 ? 1 : 1 + Digits(number / 10); }

// "COM3=/dev/pts/7" as (port, device); false for anything else. Ports are COM1 .. COM256 (kMostPorts).
bool ParsePort(const std::string& text, std::pair<std::string, std::string>& port) {
    constexpr std::size_t kLongestName = 3 + Digits(QMHost::kMostPorts);
    const std::size_t eq = text.find('=');
    if (eq == std::string::npos || eq + 1 == text.size() || eq < 4 || eq > kLongestName) return false;
    std::string name = text.substr(0, eq);
    for (char& c : name) c = char(std::toupper(static_cast<unsigned char>(c)));
    if (name.compare(0, 3, "COM") != 0 || name.find_first_not_of("0123456789", 3) != std::string::npos ||
        name[3] == '0' || std::stoi(name.substr(3)) > QMHost::kMostPorts)
        return false;
    port = {name, text.substr(eq + 1)};
    return true;
}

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

// Every option of the app and of its subcommands.
std::vector<const CLI::Option*> AllOptions(const CLI::App& app) {
    std::vector<const CLI::Option*> options = app.get_options();
    for (const CLI::App* subcommand : app.get_subcommands([](const CLI::App*) { return true; })) {
        const std::vector<const CLI::Option*> more = AllOptions(*subcommand);
        options.insert(options.end(), more.begin(), more.end());
    }
    return options;
}

// A whole number of up to nine digits; -1 for anything else.
int Number(const std::string& text) {
    if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos) return -1;
    return std::stoi(text);
}

// A value as the user gave it, in the quotation marks of the user's language.
std::string Quoted(const std::string& value) { return QMHost::Say("\"", "„") + value + QMHost::Say("\"", "“"); }

// What an option wants, and the value given instead.
std::string Wanted(const std::string& english, const std::string& german, const std::string& given) {
    using QMHost::Say;
    return Say(english, german) + Say(", not ", ", nicht ") + Quoted(given);
}

std::string CommandWanted(const std::string& given) {
    const char* english = "click wants the command of a menu entry, a number such as 200";
    const char* german = "click braucht den Befehl eines Menüeintrags, eine Zahl wie 200";
    return given.empty() ? QMHost::Say(english, german) : Wanted(english, german, given);
}

// A fault the argument library found, in qmhost's words: its own messages are English only.
std::string UsageFault(const CLI::ParseError& error, const CLI::App& app, const CLI::Option* command) {
    using QMHost::Say;
    const std::string what = error.what();
    // The option its message names; of two names that match, the longer.
    const CLI::Option* named = nullptr;
    for (const CLI::Option* option : AllOptions(app)) {
        const std::string name = option->get_name();
        if (!name.empty() && what.find(name) != std::string::npos && (!named || name.size() > named->get_name().size()))
            named = option;
    }
    if (named == command) return CommandWanted("");
    if (named && named->get_expected_max() == 0)
        return named->get_name() + Say(" takes no value", " nimmt keinen Wert an");
    if (named && named->count() > 1)
        return named->get_name() + Say(" may be given once only", " darf nur einmal angegeben werden");
    if (named)
        return named->get_name() + Say(" wants a value (", " braucht einen Wert (") + named->get_type_name() + ")";
    return Say("the command line cannot be read", "der Aufruf lässt sich nicht lesen");
}

// A stop signal ends the run with the line of its road and its case, in the log too where there is one
// (the name the open log goes by, CLogFile::Path).
void WatchStopSignals(bool moduleRoad, const std::string& log) {
    std::array<std::vector<std::string>, Posix::kStopSignals> lines;
    for (std::size_t signal = 0; signal < lines.size(); ++signal)
        lines[signal] = QMHost::StoppedLines(QMHost::StopOutcome(Posix::EStopSignal(signal)), moduleRoad, UiLanguage);
    Posix::ExitOnStopSignals(log, lines);
}

// The argument library pads an option's name to its column by bytes: a name with "Ä" in UTF-8
// would stand a column short of the others. This one counts characters.
class CHelpFormatter : public CLI::Formatter {
public:
    std::string make_option(const CLI::Option* option, bool positional) const override {
        const std::string name = "  " + make_option_name(option, positional) + make_option_opts(option);
        const std::string description = make_option_desc(option);
        // A character is every byte but a UTF-8 continuation byte.
        const auto characters = std::size_t(std::count_if(
            name.begin(), name.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
        const std::size_t width = get_column_width();
        if (description.empty()) return name + "\n";
        return name + (characters < width ? std::string(width - characters, ' ') : "\n" + std::string(width, ' ')) +
               description + "\n";
    }
};

}  // namespace

int main(int argc, char** argv) {
    using QMHost::Say;
    // A stop signal ends the run with its line from the first moment, before anything is written: until
    // the command line is read, that of the road its arguments name.
    WatchStopSignals(std::find(argv + 1, argv + argc, std::string("module-import")) != argv + argc, "");
    CLI::App app{Say("qmhost: host stand-in that loads the ks6addin add-in",
                     "qmhost: Host-Ersatz, der das AddIn ks6addin lädt")};
    app.formatter(std::make_shared<CHelpFormatter>());
    // The usage in the user's language: CLI11's labels and groups, then each text.
    app.get_formatter()->label("Usage", Say("Usage", "Aufruf"));
    app.get_formatter()->label("OPTIONS", Say("OPTIONS", "OPTIONEN"));
    app.get_formatter()->label("SUBCOMMAND", Say("SUBCOMMAND", "BEFEHL"));
    app.get_formatter()->label("REQUIRED", Say("REQUIRED", "ERFORDERLICH"));
    app.get_formatter()->label("Positionals", Say("Positionals", "Argumente"));
    app.option_defaults()->group(Say("Options", "Optionen"));
    app.group(Say("Subcommands", "Befehle"));
    // What the library cannot place is told in qmhost's words, not left to its English messages.
    app.allow_extras();
    app.set_help_flag("-h,--help", Say("print this help and exit", "diese Hilfe zeigen und beenden"));
    std::string addInPath = Platform::ProgramFolder() + "/ks6addin.so";
    const Win32::CDataHome found = QMHost::DefaultHomeFolder();
    std::string home = found.folder;
    std::vector<std::string> portTexts;
    bool unattended = false;
    app.set_version_flag("--version",
                         "qmhost " + UnicodeString(QMHost::CHost::kAppVersionNo).ToUtf8() +
                             Say(" (add-in interface ", " (AddIn-Schnittstelle ") +
                             std::to_string(AW::kInterfaceVersion) + ")",
                         Say("print the version and exit", "die Version zeigen und beenden"));
    app.add_option("--addin", addInPath, Say("the add-in library to load", "die AddIn-Bibliothek, die geladen wird"))
        ->type_name(Say("FILE", "DATEI"))
        ->capture_default_str();
    app.add_option("--home", home,
                   Say("the host's data folder (drive C: of the add-in); the host database lives in it as "
                       "Database/qmhost.db, an SQLite file, and qmhost's log as Log/qmhost.log",
                       "der Datenordner des Hosts (Laufwerk C: des AddIns); darin liegen die Host-Datenbank als "
                       "Database/qmhost.db, eine SQLite-Datei, und das Protokoll von qmhost als Log/qmhost.log"))
        ->type_name(Say("FOLDER", "ORDNER"))
        ->capture_default_str();
    std::vector<std::string> faults;
    app.add_option("--fail", faults,
                   Say("make the n-th call of a host function of the record objects or of CM_PwrInstTester fail, "
                       "e.g. _CRoDatabase.Commit:1 (repeatable)",
                       "den n-ten Aufruf einer Host-Funktion der Datensatzobjekte oder von CM_PwrInstTester "
                       "scheitern lassen, z. B. _CRoDatabase.Commit:1 (wiederholbar)"))
        ->type_name(Say("CLASS.METHOD[:N]", "KLASSE.METHODE[:N]"));
    app.add_option("--port", portTexts,
                   Say("map a serial port to a device, e.g. COM3=/dev/ttyUSB0 (repeatable)",
                       "einer seriellen Schnittstelle ein Gerät zuordnen, z. B. COM3=/dev/ttyUSB0 (wiederholbar)"))
        ->type_name(Say("COMn=DEVICE", "COMn=GERÄT"));
    app.add_flag("--unattended", unattended,
                 Say("take every dialog's default instead of asking on the terminal",
                     "in jedem Dialog die Vorgabe nehmen, statt am Terminal zu fragen"));
    bool verbose = false;
    app.add_flag("--verbose", verbose,
                 Say("also print the developer lines on the terminal (handshake, menus, the host functions the "
                     "add-in called); Log/qmhost.log has them always",
                     "auch die Entwicklerzeilen am Terminal zeigen (Handshake, Menüs, die vom AddIn "
                     "aufgerufenen Host-Funktionen); Log/qmhost.log enthält sie immer"));
    bool trace = false;
    app.add_flag("--trace", trace,
                 Say("list every host function the add-in called with its arguments among the developer lines, "
                     "not only the counts",
                     "unter den Entwicklerzeilen jeden Aufruf einer Host-Funktion mit seinen Argumenten "
                     "aufführen, nicht nur die Anzahl"));
    CLI::App* import =
        app.add_subcommand("import", Say("run the add-in's import from its menu entry (command 204)",
                                         "den Import des AddIns über seinen Menüeintrag starten (Befehl 204)"));
    CLI::App* moduleImport = app.add_subcommand(
        "module-import", Say("run the add-in's import into the host's installation-tester module",
                             "den Import des AddIns in das Installationstester-Modul des Hosts starten"));
    std::string kindText = "0";
    moduleImport
        ->add_option("--kind", kindText,
                     Say("the import kind handed to the module (0, 1 or 2)",
                         "die Importart, die das Modul erhält (0, 1 oder 2)"))
        ->type_name(Say("KIND", "IMPORTART"))
        ->capture_default_str();
    CLI::App* click = app.add_subcommand("click", Say("click the add-in's menu entry that carries the command",
                                                      "den Menüeintrag des AddIns mit dem Befehl anklicken"));
    std::string commandText;
    CLI::Option* commandOption =
        click
            ->add_option(Say("COMMAND", "BEFEHL"), commandText,
                         Say("the entry's command, e.g. 200 (refresh), 201 (about) or 205 (options)",
                             "der Befehl des Eintrags, z. B. 200 (aktualisieren), 201 (Info) oder 205 (Optionen)"))
            ->type_name("")
            ->required();
    app.require_subcommand(0, 1);
    for (CLI::App* subcommand : {import, moduleImport, click}) {
        // A subcommand makes its help flag before it takes the group of qmhost's options.
        subcommand->set_help_flag("-h,--help", app.get_help_ptr()->get_description());
        // qmhost's options work after the command as before it.
        subcommand->fallthrough();
        subcommand->footer(Say("qmhost's options (qmhost --help) may stand before the command or after it.\n\n"
                               "Exit status:\n",
                               "Die Optionen von qmhost (qmhost --help) dürfen vor oder nach dem Befehl stehen.\n\n"
                               "Exit-Status:\n") +
                           QMHost::ExitStatusList(UiLanguage));
        subcommand->allow_extras();
    }
    // Without --home, and with neither XDG_DATA_HOME nor a home folder, there is no data folder.
    const std::string noHome =
        Say("HOME is not set, empty or not an absolute path, and the account has no home folder; name one with "
            "--home",
            "HOME ist nicht gesetzt, leer oder kein absoluter Pfad, und das Konto hat kein Home-Verzeichnis; geben Sie "
            "mit --home einen Datenordner an");
    app.footer(std::string(Say("Without a command qmhost starts the add-in: it loads it, runs the handshake and "
                               "AAddIn.Init (on the first start the add-in shows its read-me) and ends with exit "
                               "status 0.\n\nThe host database is <home>/Database/qmhost.db",
                               "Ohne Befehl startet qmhost das AddIn: Es lädt das AddIn, führt den Handshake und "
                               "AAddIn.Init aus (beim ersten Start zeigt das AddIn seine Hinweise) und endet mit "
                               "Exit-Status 0.\n\nDie Host-Datenbank ist <home>/Database/qmhost.db")) +
               (home.empty() ? std::string() : Say(" (here: ", " (hier: ") + QMHost::DatabasePath(home) + ")") +
               Say(", made and seeded on first use; read it with the sqlite3 shell.",
                   ", beim ersten Gebrauch angelegt und gefüllt; lesen Sie sie mit der sqlite3-Shell.") +
               (home.empty()
                    ? Say(" Here qmhost has no data folder: ", " Hier hat qmhost keinen Datenordner: ") + noHome + "."
                    : std::string()) +
               Say("\n\nExit status:\n", "\n\nExit-Status:\n") + QMHost::ExitStatusList(UiLanguage));

    // The usage of the subcommand given, else qmhost's. Each usage line is a sentence, ended by a full stop.
    auto usageError = [&app](const std::string& message) {
        std::cerr << "qmhost: " << message << (message.ends_with('.') ? "" : ".") << "\n\n" << app.help();
        return QMHost::kUsageStatus;
    };
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        // --help and --version end here with status 0.
        if (error.get_exit_code() == 0) return app.exit(error);
        return usageError(UsageFault(error, app, commandOption));
    }
    if (const std::vector<std::string> extras = app.remaining(true); !extras.empty()) {
        std::string list;
        for (const std::string& extra : extras) list += " " + Quoted(extra);
        return usageError((extras.size() == 1 ? Say("unexpected argument:", "unerwartete Angabe:")
                                              : Say("unexpected arguments:", "unerwartete Angaben:")) +
                          list);
    }
    if (home.empty())
        return usageError(app.count("--home") != 0 ? Wanted("--home wants a folder", "--home braucht einen Ordner", "")
                                                   : Say("no data folder: ", "kein Datenordner: ") + noHome);
    // Where the data folder came from: --home, or the environment and the password database.
    const bool homeGiven = app.count("--home") != 0;
    // A path the add-in cannot use as given is refused before anything is made.
    if (const std::string refused =
            QMHost::UnusableHomeFolder(home, homeGiven ? Win32::EDataHomeSource::None : found.source);
        !refused.empty())
        return usageError(refused);
    const int kind = Number(kindText);
    if (kind < 0 || kind > 2)
        return usageError(Wanted("--kind wants 0, 1 or 2", "--kind braucht 0, 1 oder 2", kindText));
    const int command = Number(commandText);
    if (click->parsed() && command < 0) return usageError(CommandWanted(commandText));
    std::vector<std::pair<std::string, std::string>> ports;
    for (const std::string& text : portTexts) {
        if (!ParsePort(text, ports.emplace_back()))
            return usageError(Wanted("--port wants COMn=DEVICE", "--port braucht COMn=GERÄT", text));
        // One device a port: of two, the add-in would take one and qmhost would name the other.
        const auto earlier = std::find_if(ports.begin(), ports.end() - 1,
                                          [&ports](const auto& port) { return port.first == ports.back().first; });
        if (earlier != ports.end() - 1)
            return usageError("--port " + portTexts[std::size_t(earlier - ports.begin())] + Say(" and ", " und ") +
                              "--port " + text +
                              Say(" name the same port: give each port once.",
                                  " nennen dieselbe Schnittstelle: Geben Sie jede Schnittstelle nur einmal an."));
    }
    for (const std::string& text : faults) {
        QMHost::CFault fault;
        if (!QMHost::ReadFault(text, fault))
            return usageError(
                Wanted("--fail wants HostClass.Method[:N]", "--fail braucht HostKlasse.Methode[:N]", text));
        // A call that is never counted would never fail.
        if (!QMHost::CountsCalls(fault.hostClass, fault.method))
            return usageError(
                Wanted("--fail wants a host function whose calls qmhost counts (a record object's such "
                       "as _CRoDatabase.Commit, or CM_PwrInstTester's)",
                       "--fail braucht eine Host-Funktion, deren Aufrufe qmhost zählt (eine Funktion "
                       "der Datensatzobjekte wie _CRoDatabase.Commit oder eine von CM_PwrInstTester)",
                       fault.hostClass + "." + fault.method));
        QMHost::ArmFault(fault.hostClass, fault.method, fault.nth);
    }

    // From here on every way out ends with its outcome line, on standard output and, once it is
    // open, in the log; a signal that ends the run writes a line of its own, which says whether
    // a write of the database stood (a write is all or nothing: what was not committed is rolled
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
    auto tellOutcome = [&tell](const std::string& line, int status) {
        const Posix::CStopHold hold(true);
        tell(line);
        Posix::OutcomeTold(status);
        return status;
    };
    auto finish = [&tellOutcome](int status, const std::string& detail = {}) {
        return tellOutcome(QMHost::OutcomeLine(QMHost::EImportOutcome(status), UiLanguage, detail), status);
    };
    const bool moduleRoad = moduleImport->parsed();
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
    CTee developerTee(verbose ? &developerOutput : nullptr, &beforeLog);
    std::ostream developer(&developerTee);

    // What can fail at the start (the library, its entries, the handshake) comes before anything
    // is made in the data folder, and touches no file: a start that fails leaves the folder as it
    // was, or absent.
    QMHost::CPlatformSetup setup;
    setup.unattended = unattended;
    setup.ports = ports;
    // A device of the machine that the add-in tries and this account may not open is named then.
    QMHost::WatchMachinePorts(ports, errors);
    setup.portOpenWatcher = &QMHost::PortOpenWatcher;
    setup.driveC = QMHost::HomeFolderPath(home, std::cerr);
    if (setup.driveC.empty()) return finish(kFailed);
    setup.processImage = QMHost::HostProgramPath(setup.driveC);
    // Made after the session but declared before it: the session's end releases the add-in's
    // record objects while the database is still open.
    std::unique_ptr<QMHost::CRoStore> database;
    QMHost::CAddInSession session;
    session.Host().selectOnTerminal = true;
    session.Host().selectUnattended = unattended;
    session.Host().keepCallLog = trace;
    if (!session.Load(addInPath, errors, developer)) return finish(kFailed);
    session.SetUp(setup);
    if (!session.Handshake(developer, errors)) return finish(kFailed);

    // A start makes the data folder where it is missing, then takes its turn on it before it makes
    // anything in it and keeps it until it has made all it needs, the database open, or taken away
    // again what it made (the folders, Application.ini, the log, the add-in's files where there were
    // none), once it has told why: two starts on one data folder never find, use or take away what the
    // other is making. The stop signals are held back meanwhile, so that nothing made goes unrecorded;
    // each wait of the start ends as soon as one comes, and it is asked for between the steps: what was
    // made is taken away before the signal's line.
    QMHost::CMadeAtStart made;
    Posix::CFolderTurn turn;
    std::optional<Posix::CStopHold> starting(std::in_place, true);
    const auto failedStart = [&] {
        // A stop signal's own line tells why.
        if (!Win32::StopSignalPending()) QMHost::StillTheDataFolder(made, setup.driveC, errors);
        made.Undo();
        turn.Release();
        Posix::StopIfPending();
        return finish(kFailed);
    };
    const std::string note = homeGiven ? std::string() : QMHost::AccountHomeNote(found);
    switch (QMHost::TakeStartTurn(turn, setup.driveC, made, errors, note)) {
        case QMHost::EStartTurn::Refused:
            Posix::StopIfPending();
            return finish(QMHost::kUsageStatus);
        case QMHost::EStartTurn::Failed:
            return failedStart();
        case QMHost::EStartTurn::Taken:
            break;
    }
    if (Win32::StopSignalPending() || QMHost::PrepareHomeFolder(setup.driveC, made, std::cerr, note).empty() ||
        Win32::StopSignalPending() || made.Moved())
        return failedStart();
    // From here on every message also goes to the log; without it (a named pipe under its name, a
    // full disk) the run goes on, and the user hears once which file and why.
    const std::string logPath = QMHost::HostLogPath(setup.driveC);
    const auto logFailed = [&logPath](DWORD code) {
        std::cerr << "qmhost: " << Say("cannot write the log ", "das Protokoll ") << logPath
                  << Say("", " lässt sich nicht schreiben") << ": " << QMHost::FileReason(code) << '\n';
    };
    if (const DWORD code = made.MakeFile(
            logPath,
            [&](const std::string& name) { return logBuffer.Open(name) ? DWORD(ERROR_SUCCESS) : logBuffer.Error(); });
        code == ERROR_SUCCESS)
        logFile.rdbuf(&logBuffer);
    else {
        logFailed(code);
        if (QMHost::LinkUnderTheName(code)) return failedStart();  // a link there is a refusal
    }
    logBuffer.OnWriteFailure(logFailed);
    std::string run;
    for (int i = 1; i < argc; ++i) run += std::string(" ") + argv[i];
    if (logFile) logFile << Now() << " qmhost" << run << '\n' << beforeLog.str() << std::flush;
    tee.SetSecond(logFile ? logFile.rdbuf() : nullptr);
    developerTee.SetSecond(logFile ? logFile.rdbuf() : nullptr);
    WatchStopSignals(moduleRoad, logFile ? logBuffer.Path() : std::string());
    // Each --port that the add-in will not search (beyond the ports its settings search, beside the
    // one port its options search alone, or its device missing, out of reach or no serial line) or
    // whose device this account may not open; the machine's own devices are named as they are tried.
    if (!QMHost::NameGivenPorts(ports, setup.driveC, made, errors)) return failedStart();

    if (!QMHost::InstallAddInData(setup.driveC, addInPath, made, errors) || Win32::StopSignalPending() || made.Moved())
        return failedStart();
    const std::string databasePath = QMHost::DatabasePath(setup.driveC);
    const auto databaseFailed = [&](const std::string& reason) {
        errors << "qmhost: " << Say("cannot open the database ", "die Datenbank ") << databasePath
               << Say("", " lässt sich nicht öffnen") << ": " << reason << '\n';
        return failedStart();
    };
    // Made and opened in the folder the start holds, by names through it.
    DWORD databaseFolderCode = ERROR_SUCCESS;
    Win32::CHeldFolder databaseFolder =
        made.OpenFolder(std::filesystem::path(databasePath).parent_path().string(), databaseFolderCode);
    if (databaseFolder.Descriptor() < 0) return databaseFailed(Win32::SystemErrorText(databaseFolderCode).ToUtf8());
    try {
        database = std::make_unique<QMHost::CRoStore>(databasePath, QMHost::CSchema::Builtin(), true, &developer,
                                                      std::move(databaseFolder));
    } catch (const std::exception& error) {
        // A wait that a stop signal ended: the signal's line tells it.
        if (Win32::StopSignalPending()) return failedStart();
        const auto* failure = dynamic_cast<const QMHost::EStoreFailure*>(&error);
        return databaseFailed(failure ? failure->reason : error.what());
    }
    // Where the folder the turn holds is no longer the data folder under its name, the start ends.
    if (made.Moved()) {
        database.reset();
        return failedStart();
    }
    turn.Release();
    made.Forget();
    starting.reset();
    developer << "database: " << database->Path() << (database->Created() ? " (new)" : "") << '\n';
    session.Init(developer);
    developer << session.Host().MenuText();

    QMHost::CHost& host = session.Host();
    // An add-in that misses a file of its own (its numbered texts, named in its box) cannot say its
    // words: it runs no command.
    if (std::find(host.importFacts.begin(), host.importFacts.end(), int(Platform::EImportFact::FileMissing)) !=
        host.importFacts.end())
        return finish(kFailed);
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
    if (click->parsed()) {
        developer << "click: command " << command << '\n';
        if (!session.ClickMenuCommand(command, errors)) return finish(kFailed);
        developer << host.MenuText();
        return finish(int(QMHost::EImportOutcome::Done));
    } else if (import->parsed()) {
        developer << "import: command " << kImportCommand << '\n';
        if (!session.ClickMenuCommand(kImportCommand, errors)) return finish(kFailed);
        collectFacts();
        PrintHostRecord(host, countsBefore, firstCall, developer);
    } else if (moduleRoad) {
        developer << "module-import: AM_InstallationTester.Import3, kind " << kind << '\n';
        QMHost::CModuleImport module(host);
        if (!module.Import(kind, seen.moduleAnswer, errors)) return finish(kFailed);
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
        if (!host.moduleRecord.empty()) tell("qmhost: " + QMHost::ReceivedText(host.moduleRecord, UiLanguage));
    } else {
        return finish(int(QMHost::EImportOutcome::Done));
    }
    seen.committed = QMHost::TransactionCounts(host).committed - before.committed;
    seen.rolledBack = QMHost::TransactionCounts(host).rolledBack - before.rolledBack;
    return tellOutcome(QMHost::OutcomeLine(seen, UiLanguage), int(QMHost::ImportOutcome(seen)));
}
