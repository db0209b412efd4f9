/*
 * Loads an add-in library and drives it from the host's side. Load finds the entries, SetUp passes
 * the platform settings and recording callbacks, Handshake links host and add-in, and Init and
 * ClickMenuCommand then call into it; each step uses pointers that an earlier one filled, so the
 * order is fixed. Exceptions in the add-in's exports arrive through RecordExportFailure, which
 * counts them in the current CHost. A caller therefore notes the count before a call and compares
 * it afterwards, and TellExportFailure turns the difference into messages.
 */
#include "host/AddInSession.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <system_error>
#include <type_traits>
#include <utility>

#include "host/HomeFolder.h"
#include "host/HostWords.h"
#include "host/ShippedFiles.h"
#include "platform/win32/ErrorText.h"

namespace QMHost {

namespace {

// Shared by all sessions of the process; empty means that nobody watches.
std::function<void()> gInitWatcher;

// Handed to the add-in as a plain function pointer, which can carry no session, so the host is
// found through CHost::Current(). Without a current host the box is not recorded; a null text is
// kept as an empty one.
void RecordBox(const char* text, unsigned type) {
    if (CHost* host = CHost::Current()) host->boxes.push_back({text ? text : "", type});
}

void RecordImportFact(int fact) {
    if (CHost* host = CHost::Current()) host->importFacts.push_back(fact);
}

}  // namespace

// Counted first: a record that finds no memory leaves the count, which the run goes by.
void RecordExportFailure(const char* key, int kind, const char* text) {
    CHost* host = CHost::Current();
    if (!host) return;
    ++host->failedExports;
    try {
        // May throw for lack of memory, which must not escape into the add-in that called. The
        // list is then shorter than the count, and TellExportFailure recognises the loss by that.
        host->exportFailures.push_back({key ? key : "", Platform::EExportFailure(kind), text ? text : ""});
    } catch (...) {
        // Told as a lack of memory (ExportFailureLine without its record).
    }
}

// The parts are the export's key, then its name and its "while it ..." wording in English, then
// the same two in German. ExportFailureLine compares the key with that of a failure, so it must be
// spelled as the add-in reports it.
CAddInCall HandshakeCall() {
    return {"SORVA", "the add-in's handshake (SORVA)", "ran the add-in's handshake (SORVA)",
            "der Handshake des AddIns (SORVA)", "den Handshake des AddIns ausführte (SORVA)"};
}

CAddInCall StartCall() {
    return {"AAddIn.Init", "the add-in's start (AAddIn.Init)", "started the add-in (AAddIn.Init)",
            "der Start des AddIns (AAddIn.Init)", "das AddIn startete (AAddIn.Init)"};
}

CAddInCall MenuCommandCall(int command) {
    const std::string number = std::to_string(command);
    // The import goes through the same export as other menu commands, so the key stays
    // "CMenuItem.Click" and just the wording differs.
    if (command == kImportCommand)
        return {"CMenuItem.Click", "the add-in's import (menu command " + number + ")",
                "ran the add-in's import (menu command " + number + ")",
                "der Import des AddIns (Menübefehl " + number + ")",
                "den Import des AddIns ausführte (Menübefehl " + number + ")"};
    return {"CMenuItem.Click", "the add-in's menu command " + number, "ran the add-in's menu command " + number,
            "der Menübefehl " + number + " des AddIns", "den Menübefehl " + number + " des AddIns ausführte"};
}

// Has a key of its own, so that a failure in Import3 is not told as one in another export.
CAddInCall ModuleImportCall() {
    return {"AM_InstallationTester.Import3",
            "the add-in's import into the installation-tester module (AM_InstallationTester.Import3)",
            "ran the add-in's import into the installation-tester module (AM_InstallationTester.Import3)",
            "der Import des AddIns in das Installationstester-Modul (AM_InstallationTester.Import3)",
            "den Import des AddIns in das Installationstester-Modul ausführte (AM_InstallationTester.Import3)"};
}

std::string ExportFailureLine(const CAddInCall& call, const CExportFailure* failure) {
    using Platform::EExportFailure;
    // No record means that there was no memory to keep it, so both cases are told as a lack of
    // memory.
    if (!failure || failure->kind == EExportFailure::OutOfMemory)
        return OwnLackLine(ENOMEM, call.englishDoing, call.germanDoing);
    // The text is used only for a thrown exception that has one; anything else becomes the general
    // phrase, so the line does not end in an empty reason.
    std::string why = failure->kind == EExportFailure::Thrown && !failure->text.empty()
                          ? failure->text
                          : Say("an exception of an unknown kind", "eine Ausnahme unbekannter Art");
    // What qmhost itself raised in the add-in names qmhost, as the add-in shows it in a box; the line
    // names it once. The line is one sentence, with its full stop.
    if (constexpr std::string_view own = "qmhost: "; why.starts_with(own) && why.size() > own.size())
        why.erase(0, own.size());
    while (why.size() > 1 && (why.back() == ' ' || why.back() == '\n')) why.pop_back();
    // A text "qmhost: port busy" with a line break behind it has lost prefix and break by now and
    // gets its full stop: "port busy." A text that already ends a sentence is left alone.
    if (!why.ends_with('.') && !why.ends_with('!') && !why.ends_with('?')) why += '.';
    // A failure in another export than the one called (a factory the host called meanwhile) is named.
    const bool elsewhere = failure->key != call.key;
    // With matching keys this reads "the add-in's handshake (SORVA) failed: port busy."; otherwise
    // the key of the failing export is put in after "failed in".
    return Say(call.english + " failed" + (elsewhere ? " in " + failure->key : "") + ": " + why,
               call.german + (elsewhere ? " ist in " + failure->key + " gescheitert: " : " ist gescheitert: ") + why);
}

// True only when the library is open and all entries were found. After false some entries may
// still be null, and SetUp calls them without a test, so the session must not go on.
bool CAddInSession::Load(const std::string& path, std::ostream& errors, std::ostream& log) {
    // The user hears the file and why, or the process's own lack (lack), told as the start tells it; the
    // loader's own words, English only, go to the log.
    const auto cannotLoad = [&](int lack, const auto& reason) {
        errors << "qmhost: " << FailedStepLine(lack, {"loaded the add-in " + path, "das AddIn " + path + " lud"}, [&] {
            return Say("cannot load the add-in ", "das AddIn ") + path + Say("", " lässt sich nicht laden") + ": " +
                   reason();
        }) << '\n';
        log << "qmhost: " << fLibrary.Error() << '\n';
    };
    if (!fLibrary.Open(path)) {
        // No file to load (none there, a folder, a pipe, a device, a link in a loop or to nothing,
        // no access) in the file layer's words.
        cannotLoad(fLibrary.OwnLack(), [&] {
            // Three cases: a refused access adds the note on the file's owner, another error gives
            // the system's text, and 0 means that the file itself was no obstacle but is no
            // loadable library.
            const unsigned fileError = fLibrary.FileError();
            // A library this account may not read: whose it is and what to do.
            return fileError == ERROR_ACCESS_DENIED
                       ? Win32::SystemErrorText(fileError).ToUtf8() + ShippedUnreadableNote(path, fileError)
                   : fileError != 0 ? Win32::SystemErrorText(fileError).ToUtf8()
                                    : std::string(Say("The file is no add-in library that this machine can load.",
                                                      "Die Datei ist keine AddIn-Bibliothek, die dieser Rechner laden "
                                                      "kann."));
        });
        return false;
    }
    namespace Names = Platform::HostSetup;
    // The first entry missing is named.
    bool complete = true;
    // Takes the function type from the entry it fills, so the cast always fits the member. Later
    // entries are still looked up after a miss, but only the first miss is told.
    const auto find = [&](auto& entry, const char* name) {
        entry = reinterpret_cast<std::remove_reference_t<decltype(entry)>>(fLibrary.Symbol(name));
        if (entry || !complete) return;
        complete = false;
        // The lack is 0, since a missing entry is a property of the library and not a shortage in
        // this process.
        cannotLoad(0, [name] {
            return Say("The library has no entry ", "Der Bibliothek fehlt der Eintrag ") + std::string(name) +
                   Say(" for the host.", " für den Host.");
        });
    };
    find(fEntries.setDrive, Names::SetDriveFolder);
    find(fEntries.setImage, Names::SetProcessImagePath);
    find(fEntries.mapPort, Names::MapSerialPort);
    find(fEntries.useTerminal, Names::UseTerminalFrontEnd);
    find(fEntries.setTitle, Names::SetApplicationTitle);
    find(fEntries.watchBoxes, Names::WatchMessageBoxes);
    find(fEntries.watchFacts, Names::WatchImportFacts);
    find(fEntries.watchPortOpens, Names::WatchPortOpens);
    find(fEntries.watchExportFailures, Names::WatchExportFailures);
    find(fEntries.sorva, "SORVA");
    return complete;
}

// Needs a successful Load, and must come before Handshake so that the add-in's first code already
// runs with these settings.
void CAddInSession::SetUp(const CPlatformSetup& setup) {
    fEntries.setDrive('C', setup.driveC.c_str());
    fEntries.setImage(setup.processImage.c_str());
    for (const auto& [port, device] : setup.ports) fEntries.mapPort(port.c_str(), device.c_str());
    fEntries.useTerminal(setup.unattended ? 1 : 0);
    fEntries.watchBoxes(&RecordBox);
    fEntries.watchFacts(&RecordImportFact);
    // Without this callback the failure count would never move, and the comparisons with a mark
    // would take failed calls for successful ones.
    fEntries.watchExportFailures(&RecordExportFailure);
    fEntries.watchPortOpens(setup.portOpenWatcher);
    // The real host's process shares its application object with the add-in, title included.
    fEntries.setTitle(Text(fHost.appTitle).c_str());
}

bool CAddInSession::Handshake(std::ostream& out, std::ostream& errors) {
    // Taken right before the call, so that failures from earlier calls are not blamed on the
    // handshake.
    const std::size_t mark = FailedExports();
    fEntries.sorva(&fHost.Link());
    // Asked before the link is examined: an exception in SORVA may leave the link half filled, and
    // its own reason says more than the general message below.
    if (TellExportFailure(mark, HandshakeCall(), errors, out)) return false;
    const AW::CAddInLink& link = fHost.Link();
    // Lookup and Init depend on these members, so the handshake counts as complete only with the
    // right tag and none of them null.
    if (link.interfaceTag != AW::kInterfaceTag || !link.exports || !link.exports->Lookup || !link.addIn) {
        errors << "qmhost: "
               << Say("the add-in did not complete the handshake.", "das AddIn hat den Handshake nicht abgeschlossen.")
               << '\n';
        return false;
    }
    // Can be found only now, because Lookup goes through the exports that the add-in has just put
    // into the link.
    fEntries.init = reinterpret_cast<decltype(fEntries.init)>(Lookup("AAddIn", "Init"));
    if (!fEntries.init) {
        errors << "qmhost: " << Say("the add-in has no AAddIn.Init.", "dem AddIn fehlt AAddIn.Init.") << '\n';
        return false;
    }
    out << "handshake: " << Text(fHost.addInName) << " (interface " << link.interfaceVersion << ", "
        << fHost.RegisteredClasses().size() << " classes)\n";
    // The record-object interface: the add-in's database definition number and version.
    using TSorvaRo = void(AW_STDCALL*)(void* record);
    using TDatabaseNumber = std::int32_t(AW_STDCALL*)(void* database);
    auto sorvaRo = reinterpret_cast<TSorvaRo>(fLibrary.Symbol("SORVA_RO"));
    auto version = reinterpret_cast<TDatabaseNumber>(Lookup("CRoDatabase", "GetVersion"));
    // Optional: an add-in without either function still passes the handshake, and the line is left
    // out.
    if (sorvaRo && version) {
        unsigned char record[64] = {};
        sorvaRo(record);
        std::int32_t definition = 0;
        // Copied rather than read through a cast pointer, as the byte array promises no alignment
        // for a 32-bit number. Bytes 40 to 43 lie within the 64 bytes of the record.
        std::memcpy(&definition, record + 40, sizeof definition);
        out << "record objects: database definition " << definition << ", version " << version(nullptr) << '\n';
    }
    return true;
}

// Null before the handshake as well as for an unknown name, so callers must test the result. The
// look-up runs add-in code and can itself add to the failure count.
void* CAddInSession::Lookup(const char* className, const char* functionName) {
    const AW::CAddInLink& link = fHost.Link();
    if (!link.exports || !link.exports->Lookup) return nullptr;
    return link.exports->Lookup(className, functionName);
}

bool CAddInSession::Init(std::ostream& out) {
    // Runs before the mark is taken, so a failure that the watcher causes is not counted against
    // the add-in's start.
    if (gInitWatcher) gInitWatcher();
    const std::size_t mark = FailedExports();
    // Not tested for null here: Init may be called only after Handshake returned true.
    fEntries.init(fHost.Link().addIn);
    // The entry's failure shows in the count alone. The reason is not told here; that takes
    // TellExportFailure with a mark from before this call.
    const bool done = FailedExports() == mark;
    out << (done ? "AAddIn.Init done\n" : "AAddIn.Init failed\n");
    return done;
}

bool TellExportFailure(const CHost& host, std::size_t mark, const CAddInCall& call, std::ostream& errors,
                       std::ostream& developer) {
    if (host.failedExports == mark) return false;
    const std::vector<CExportFailure>& failures = host.exportFailures;
    // Each failure has its record, unless one found no memory.
    const bool recorded = failures.size() == host.failedExports;
    // The mark serves as an index only while records and count agree. With mark 2, count 4 and
    // four records, numbers 2 and 3 are listed; with three records the loop starts at the end and
    // lists nothing.
    for (std::size_t i = recorded ? mark : failures.size(); i < failures.size(); ++i)
        developer << "export failed: " << failures[i].key << ": "
                  << (failures[i].kind == Platform::EExportFailure::OutOfMemory ? "std::bad_alloc"
                      : failures[i].text.empty()                                ? "unknown exception"
                                                                                : failures[i].text)
                  << '\n';
    // The user hears just the first failure since the mark, as later ones may follow from it. With
    // a record lost, the null pointer yields the line about lack of memory.
    errors << "qmhost: " << ExportFailureLine(call, recorded ? &failures[mark] : nullptr) << '\n';
    return true;
}

bool CAddInSession::ClickMenuCommand(int command, std::ostream& errors) {
    using TClick = void(AW_STDCALL*)(void* item);
    // Taken before the look-up, so that a failure inside Lookup can be told from an export that is
    // simply not there.
    const std::size_t mark = FailedExports();
    auto click = reinterpret_cast<TClick>(Lookup("CMenuItem", "Click"));
    void* item = nullptr;
    // The first menu item with this command and an add-in object is taken; one whose add-in object
    // is null cannot be clicked and is passed over.
    for (const auto& [handle, object] : fHost.Objects())
        if (object.hostClass == "CMenuItem" && object.command == command && object.addInObject) {
            item = object.addInObject;
            break;
        }
    if (!click || !item) {
        // The look-up itself failed: that is what the caller tells.
        if (FailedExports() != mark) return false;
        errors << "qmhost: "
               << (item ? std::string(Say("the add-in has no CMenuItem.Click", "dem AddIn fehlt CMenuItem.Click"))
                        : Say("the add-in has no menu entry with command ",
                              "das AddIn hat keinen Menüeintrag mit dem Befehl ") +
                              std::to_string(command))
               << ".\n";
        return false;
    }
    // True means that Click was called, not that it succeeded: an exception in it shows only in
    // the failure count, which the caller has to compare.
    click(item);
    return true;
}

// Replaces the previous watcher; an empty function takes it away.
void Testing::SetInitWatcher(std::function<void()> watcher) { gInitWatcher = std::move(watcher); }

}  // namespace QMHost
