/*
 * Turns qmhost's arguments into a CCommandLine and answers usage faults in the user's language.
 * ReadCommandLine first describes options and subcommands to CLI11, then parses, then checks the
 * values itself, in the order leftovers, data folder, import kind, menu command, ports and faults.
 * The helpers read single values as text and word what was wanted, and CHelpFormatter lays out the
 * help. The result is either an exit status, when help, version or a fault ended the matter, or
 * nothing, which lets the run go on with the filled line. Faults to inject do not travel in the
 * line: ArmFault takes them directly.
 */
#include "host/CommandLine.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cctype>
#include <iostream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "framework/AW_AddInLink.h"
#include "host/FaultSwitch.h"
#include "host/HomeFolder.h"
#include "host/HostFunctions.h"
#include "host/HostStandIn.h"
#include "host/HostWords.h"
#include "host/ImportOutcome.h"
#include "host/RecordObjects.h"
#include "platform/DynamicLibrary.h"
#include "platform/rtl/SysUtils.h"

namespace QMHost {
namespace {

// The digits of a whole number above 0.
constexpr std::size_t Digits(int number) { return number < 10 ? 1 : 1 + Digits(number / 10); }

// "COM3=/dev/pts/7" as (port, device); false for anything else. Ports are COM1 .. COM256 (kMostPorts).
bool ParsePort(const std::string& text, std::pair<std::string, std::string>& port) {
    // Three letters plus as many digits as the highest port has: for 256 that is 3 + 3 = 6.
    constexpr std::size_t kLongestName = 3 + Digits(QMHost::kMostPorts);
    const std::size_t eq = text.find('=');
    // The position of the first '=' is also the length of the name. In "COM3=/dev/pts/7" it is 4,
    // the least that leaves room for a digit; "COM=/x" gives 3 and "COM1000=/x" gives 7, and both
    // are refused. A device must follow, and it may itself contain '='.
    if (eq == std::string::npos || eq + 1 == text.size() || eq < 4 || eq > kLongestName) return false;
    std::string name = text.substr(0, eq);
    // The name is kept in capitals, so "com3" and "COM3" count as the same port when
    // ReadCommandLine looks for doubles. The cast matters because toupper is undefined for
    // negative char values, which UTF-8 bytes can be.
    for (char& c : name) c = char(std::toupper(static_cast<unsigned char>(c)));
    // The order protects stoi: by then the rest is known to be one to three digits, so it neither
    // throws nor overflows. A leading zero is refused, which rules out COM0 and keeps "COM03" from
    // being a second spelling of COM3.
    if (name.compare(0, 3, "COM") != 0 || name.find_first_not_of("0123456789", 3) != std::string::npos ||
        name[3] == '0' || std::stoi(name.substr(3)) > QMHost::kMostPorts)
        return false;
    port = {name, text.substr(eq + 1)};
    return true;
}

// Every option of the app and of its subcommands.
std::vector<const CLI::Option*> AllOptions(const CLI::App& app) {
    std::vector<const CLI::Option*> options = app.get_options();
    // Without a filter CLI11 returns only the subcommands that were parsed. The filter that
    // accepts everything brings in the others too, so their options can be found even when the
    // parse broke off early.
    for (const CLI::App* subcommand : app.get_subcommands([](const CLI::App*) { return true; })) {
        const std::vector<const CLI::Option*> more = AllOptions(*subcommand);
        options.insert(options.end(), more.begin(), more.end());
    }
    return options;
}

// A whole number of up to nine digits; -1 for anything else.
int Number(const std::string& text) {
    // Nine digits reach at most 999999999, which fits a 32-bit int, so stoi cannot throw. A sign
    // or a blank is refused too, so callers can take any negative result as "not a number".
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

// An empty value is told without the "not" part, as nothing was given that could be quoted. Wanted
// itself would end the line with a pair of empty quotation marks, as it does for an empty --home.
std::string CommandWanted(const std::string& given) {
    const char* english = "click wants the command of a menu entry, a number such as 200";
    const char* german = "click braucht den Befehl eines Menüeintrags, eine Zahl wie 200";
    return given.empty() ? QMHost::Say(english, german) : Wanted(english, german, given);
}

// A fault the argument library found, in qmhost's words: its own messages are English only.
std::string UsageFault(const CLI::ParseError& error, const CLI::App& app, const CLI::Option* command) {
    using QMHost::Say;
    // The option at fault is found only by looking for its name in the message text. If CLI11
    // words a message without the name, the general line at the end is what the user gets.
    const std::string what = error.what();
    // The option its message names; of two names that match, the longer.
    const CLI::Option* named = nullptr;
    for (const CLI::Option* option : AllOptions(app)) {
        const std::string name = option->get_name();
        // The comparison is strict, so of equal names the first stays: qmhost's own --help comes
        // before that of a subcommand, as AllOptions lists the app's options first.
        if (!name.empty() && what.find(name) != std::string::npos && (!named || name.size() > named->get_name().size()))
            named = option;
    }
    // Compared by pointer, since the name of this argument changes with the user's language. It
    // has to come before the last case, which would print its empty type name between the
    // parentheses.
    if (named == command) return CommandWanted("");
    // An expected maximum of 0 marks a flag, such as --verbose, which can only be at fault here by
    // having been handed a value.
    if (named && named->get_expected_max() == 0)
        return named->get_name() + Say(" takes no value", " nimmt keinen Wert an");
    if (named && named->count() > 1)
        return named->get_name() + Say(" may be given once only", " darf nur einmal angegeben werden");
    if (named)
        return named->get_name() + Say(" wants a value (", " braucht einen Wert (") + named->get_type_name() + ")";
    return Say("the command line cannot be read", "der Aufruf lässt sich nicht lesen");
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
        // Counted in characters, "COMn=GERÄT" is 10 long though it takes 11 bytes, because the
        // second byte of "Ä" is a continuation byte.
        const std::size_t width = get_column_width();
        if (description.empty()) return name + "\n";
        // A name that fills the column or overruns it puts its description on the next line,
        // indented to the column. A name one character shorter than the column still gets one
        // blank, so the two never touch.
        return name + (characters < width ? std::string(width - characters, ' ') : "\n" + std::string(width, ' ')) +
               description + "\n";
    }
};

}  // namespace

// Looks at the raw words without parsing them, so it can be asked before ReadCommandLine. A word
// counts only when it matches as a whole, wherever it stands after the program name. It needs argc
// to be at least 1, as the search starts behind argv[0].
bool ModuleImportNamed(int argc, char** argv) {
    return std::find(argv + 1, argv + argc, std::string("module-import")) != argv + argc;
}

// An empty result means go on with the run; a value is the exit status to end with, and it may be
// 0, after --help or --version. Test whether there is a value, not whether it is zero. After a
// usage fault the line may be only partly filled.
std::optional<int> ReadCommandLine(int argc, char** argv, CCommandLine& line) {
    CLI::App app{Say("qmhost: host stand-in that loads the ks6addin add-in",
                     "qmhost: Host-Ersatz, der das AddIn ks6addin lädt")};
    // Set before the subcommands are added, because CLI11 copies the formatter to a subcommand
    // when it is created. They then share this one object, so the labels set below hold for their
    // help as well.
    app.formatter(std::make_shared<CHelpFormatter>());
    // The usage in the user's language: CLI11's labels and groups, then each text.
    app.get_formatter()->label("Usage", Say("Usage", "Aufruf"));
    app.get_formatter()->label("OPTIONS", Say("OPTIONS", "OPTIONEN"));
    app.get_formatter()->label("SUBCOMMAND", Say("SUBCOMMAND", "BEFEHL"));
    app.get_formatter()->label("REQUIRED", Say("REQUIRED", "ERFORDERLICH"));
    app.get_formatter()->label("Positionals", Say("Positionals", "Argumente"));
    // Defaults reach only options added afterwards, so this has to stand before the first of them.
    app.option_defaults()->group(Say("Options", "Optionen"));
    // This is the app's own group, which a subcommand takes over when it is created: it becomes
    // the heading under which the commands are listed.
    app.group(Say("Subcommands", "Befehle"));
    // What the library cannot place is told in qmhost's words, not left to its English messages.
    app.allow_extras();
    // Replaces the help flag that the App constructor made, which has an English text and was made
    // before the group above was set.
    app.set_help_flag("-h,--help", Say("print this help and exit", "diese Hilfe zeigen und beenden"));
    line.addIn = Platform::ProgramFolder() + "/ks6addin.so";
    const Win32::CDataHome found = QMHost::DefaultHomeFolder();
    std::string& home = line.home;
    // Filled before --home is added, since capture_default_str takes the value of that moment for
    // the help. It may be empty, which is told only after the parse, so that --help works without
    // a data folder.
    home = found.folder;
    std::vector<std::string> portTexts;
    app.set_version_flag("--version",
                         "qmhost " + UnicodeString(QMHost::CHost::kAppVersionNo).ToUtf8() +
                             Say(" (add-in interface ", " (AddIn-Schnittstelle ") +
                             std::to_string(AW::kInterfaceVersion) + ")",
                         Say("print the version and exit", "die Version zeigen und beenden"));
    app.add_option("--addin", line.addIn, Say("the add-in library to load", "die AddIn-Bibliothek, die geladen wird"))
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
                   Say("make the n-th call of a host function of the record objects or of CM_PwrInstTester, or "
                       "of CMenuItem.InsertIn, fail, e.g. _CRoDatabase.Commit:1 (repeatable)",
                       "den n-ten Aufruf einer Host-Funktion der Datensatzobjekte oder von CM_PwrInstTester oder "
                       "von CMenuItem.InsertIn scheitern lassen, z. B. _CRoDatabase.Commit:1 (wiederholbar)"))
        ->type_name(Say("CLASS.METHOD[:N]", "KLASSE.METHODE[:N]"));
    app.add_option("--port", portTexts,
                   Say("map a serial port to a device, e.g. COM3=/dev/ttyUSB0 (repeatable)",
                       "einer seriellen Schnittstelle ein Gerät zuordnen, z. B. COM3=/dev/ttyUSB0 (wiederholbar)"))
        ->type_name(Say("COMn=DEVICE", "COMn=GERÄT"));
    app.add_flag("--unattended", line.unattended,
                 Say("take every dialog's default instead of asking on the terminal",
                     "in jedem Dialog die Vorgabe nehmen, statt am Terminal zu fragen"));
    app.add_flag("--verbose", line.verbose,
                 Say("also print the developer lines on the terminal (handshake, menus, the host functions the "
                     "add-in called); Log/qmhost.log has them always",
                     "auch die Entwicklerzeilen am Terminal zeigen (Handshake, Menüs, die vom AddIn "
                     "aufgerufenen Host-Funktionen); Log/qmhost.log enthält sie immer"));
    app.add_flag("--trace", line.trace,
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
    // Held as text, not as an int: a value such as "x" then gets past CLI11 and is refused below
    // in the user's language, with the value quoted.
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
    // Kept so that UsageFault can recognise a missing command by its option.
    CLI::Option* commandOption =
        click
            ->add_option(Say("COMMAND", "BEFEHL"), commandText,
                         Say("the entry's command, e.g. 200 (refresh), 201 (about) or 205 (options)",
                             "der Befehl des Eintrags, z. B. 200 (aktualisieren), 201 (Info) oder 205 (Optionen)"))
            ->type_name("")
            ->required();
    // No command at all is valid too and ends as ERunCommand::None below.
    app.require_subcommand(0, 1);
    // A line a status; each names the heading of the user's guide that tells it in detail.
    const std::string exitStatuses =
        Say("Exit status: in detail in the user's guide, docs/exit-statuses.md, under the heading each line "
            "names.\n",
            "Exit-Status: im Einzelnen im Benutzerhandbuch, docs/exit-statuses.md, unter der Überschrift, die jede "
            "Zeile nennt.\n") +
        QMHost::ExitStatusList(UiLanguage);
    for (CLI::App* subcommand : {import, moduleImport, click}) {
        // A subcommand makes its help flag before it takes the group of qmhost's options.
        subcommand->set_help_flag("-h,--help", app.get_help_ptr()->get_description());
        // qmhost's options work after the command as before it.
        subcommand->fallthrough();
        subcommand->footer(Say("qmhost's options (qmhost --help) may stand before the command or after it.\n\n",
                               "Die Optionen von qmhost (qmhost --help) dürfen vor oder nach dem Befehl stehen.\n\n") +
                           exitStatuses);
        // Leftover words stay with the subcommand that met them; app.remaining(true) further down
        // gathers them from there too.
        subcommand->allow_extras();
    }
    // Without --home, and with neither XDG_DATA_HOME nor a home folder, there is no data folder.
    const std::string noHome =
        Say("HOME is not set, empty or not an absolute path, and the account has no home folder; name one with "
            "--home",
            "HOME ist nicht gesetzt, leer oder kein absoluter Pfad, und das Konto hat kein Home-Verzeichnis; geben Sie "
            "mit --home einen Datenordner an");
    // Put together before the parse, so the path shown after "here" is that of the default folder,
    // even when --home stands on the same command line.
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
               "\n\n" + exitStatuses);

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
        // The command line did not parse, so none of the checks below are run on values that may
        // be only partly read.
        return usageError(UsageFault(error, app, commandOption));
    }
    if (const std::vector<std::string> extras = app.remaining(true); !extras.empty()) {
        std::string list;
        for (const std::string& extra : extras) list += " " + Quoted(extra);
        return usageError((extras.size() == 1 ? Say("unexpected argument:", "unerwartete Angabe:")
                                              : Say("unexpected arguments:", "unerwartete Angaben:")) +
                          list);
    }
    // Empty has two causes: --home was given with an empty value, or it was not given and no
    // default was found. Each gets its own message. Options placed after the command count here as
    // well, because the subcommands fall through to the app.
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
    // The note about the account's home belongs to a folder that qmhost found itself; with --home
    // it stays empty.
    line.homeNote = homeGiven ? std::string() : QMHost::AccountHomeNote(found);
    line.homeFound = !homeGiven;
    // Checked whatever the command is: without --kind the default "0" passes, while a wrong --kind
    // is refused even when another command runs.
    line.kind = Number(kindText);
    if (line.kind < 0 || line.kind > 2)
        return usageError(Wanted("--kind wants 0, 1 or 2", "--kind braucht 0, 1 oder 2", kindText));
    // Without click the text is empty and the number is -1, so only click may treat a negative
    // number as a fault.
    line.menuCommand = Number(commandText);
    if (click->parsed() && line.menuCommand < 0) return usageError(CommandWanted(commandText));
    CPortList& ports = line.ports;
    for (const std::string& text : portTexts) {
        // The new entry goes into the list first and is filled in place. Each text adds exactly
        // one entry, so ports and portTexts keep the same indexes, which the message about doubles
        // relies on.
        if (!ParsePort(text, ports.emplace_back()))
            return usageError(Wanted("--port wants COMn=DEVICE", "--port braucht COMn=GERÄT", text));
        // One device a port: of two, the add-in would take one and qmhost would name the other.
        const auto earlier = std::find_if(ports.begin(), ports.end() - 1,
                                          [&ports](const auto& port) { return port.first == ports.back().first; });
        // The search stops before the last entry, the one just added, as that would always match
        // itself. For "COM3=/dev/a" and "com3=/dev/b" it finds index 0, and the message shows both
        // texts as they were typed.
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
                       "as _CRoDatabase.Commit, CM_PwrInstTester's, or CMenuItem.InsertIn)",
                       "--fail braucht eine Host-Funktion, deren Aufrufe qmhost zählt (eine Funktion "
                       "der Datensatzobjekte wie _CRoDatabase.Commit, eine von CM_PwrInstTester oder "
                       "CMenuItem.InsertIn)",
                       fault.hostClass + "." + fault.method));
        // Faults are armed one at a time as they pass. If a later one is refused, the earlier ones
        // are already armed, but the usage status returned then tells the caller to end.
        QMHost::ArmFault(fault.hostClass, fault.method, fault.nth);
    }
    // At most one of these is parsed, by the limit of one subcommand set above, so the order of
    // the tests does not decide anything.
    line.command = click->parsed()          ? ERunCommand::Click
                   : import->parsed()       ? ERunCommand::Import
                   : moduleImport->parsed() ? ERunCommand::ModuleImport
                                            : ERunCommand::None;
    return std::nullopt;
}

}  // namespace QMHost
