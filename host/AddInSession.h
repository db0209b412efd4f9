// One loaded add-in with its host: load the library, run the handshake, then call the
// add-in's exports by key.
#pragma once

#include <cstddef>
#include <functional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "host/HostStandIn.h"
#include "host/RecordObjects.h"
#include "platform/DynamicLibrary.h"
#include "platform/HostSetup.h"

namespace QMHost {

// The menu commands of the add-in's import and of its options.
inline constexpr int kImportCommand = 204;
inline constexpr int kOptionsCommand = 205;

// What the host calls of the add-in, as the line that tells its failure names it.
struct CAddInCall {
    std::string key;           // the export: "AAddIn.Init"
    std::string english;       // "the add-in's start (AAddIn.Init)"
    std::string englishDoing;  // after "as it": "started the add-in (AAddIn.Init)"
    std::string german;        // "der Start des AddIns (AAddIn.Init)"
    std::string germanDoing;   // after "als es": "das AddIn startete (AAddIn.Init)"
};
CAddInCall HandshakeCall();
CAddInCall StartCall();
// kImportCommand is the import.
CAddInCall MenuCommandCall(int command);
CAddInCall ModuleImportCall();

// The line that tells that the call failed, by the export failure that the host recorded first (null
// where its record found no memory): what failed, in words the user understands, and why: the text of
// what it threw (without the "qmhost: " of what qmhost raised in the add-in: the line names qmhost
// once), that memory ran out (OwnLackLine), or that it threw something that tells nothing of itself;
// a sentence, with its full stop. The export that failed is named where it is another than the one the
// host called.
std::string ExportFailureLine(const CAddInCall& call, const CExportFailure* failure);

// The watcher that the host hands the library's set-up entry Ks6HostWatchExportFailures: counts and
// records each export that failed in the current host (CHost::failedExports, exportFailures).
void RecordExportFailure(const char* key, int kind, const char* text);
// Where an export of the add-in failed since the mark (CHost::failedExports before the call), tells it
// on errors as the call's failure (ExportFailureLine), each failure among the developer lines; true
// then.
bool TellExportFailure(const CHost& host, std::size_t mark, const CAddInCall& call, std::ostream& errors,
                       std::ostream& developer);

// What the host tells the platform layer of the loaded library (its own copy of the layer).
struct CPlatformSetup {
    std::string driveC;                                      // native folder of C:
    std::string processImage;                                // native path of the host program
    std::vector<std::pair<std::string, std::string>> ports;  // "COM3", "/dev/pts/7"
    bool unattended = false;                                 // the terminal front end takes every default
    // Called before the add-in opens a serial port, with its name and device file; null: none.
    void (*portOpenWatcher)(const char* portName, const char* devicePath) = nullptr;
};

class CAddInSession {
public:
    CAddInSession() = default;
    // Deletes the modules and record objects the host holds and closes its menus while the library
    // is still loaded. The run has told its outcome by then: an export that fails meanwhile is the
    // library's to tell on standard error.
    ~CAddInSession() {
        if (fEntries.watchExportFailures) fEntries.watchExportFailures(nullptr);
        ReleaseRecordObjects();
        fHost.ReleaseModules();
        fHost.DetachMenus();
    }
    CAddInSession(const CAddInSession&) = delete;
    CAddInSession& operator=(const CAddInSession&) = delete;

    // What can fail at the start comes first and touches no file: Load, then the handshake; the
    // set-up entries are called between them, with nothing but settings.
    // Loads the library and finds the host's set-up entries and SORVA; false with a message when
    // the library cannot be loaded or lacks one. The loader's own words go to `log`. A load that
    // failed for want of the process's own descriptors or memory is told as such (OwnLackLine).
    bool Load(const std::string& path, std::ostream& errors, std::ostream& log);
    // After Load, before the handshake: hands the setup to the library's platform layer. The
    // add-in also learns the host's application title, its message boxes go to Host().boxes, the
    // facts it notes about an import to Host().importFacts and its exports that fail to
    // Host().exportFailures; the setup's port watcher hears of each serial port the add-in opens.
    void SetUp(const CPlatformSetup& setup);
    // Calls SORVA; true when the add-in wrote its identity and export table and exports
    // "AAddIn.Init". Where SORVA failed, tells why (ExportFailureLine).
    bool Handshake(std::ostream& out, std::ostream& errors);
    // Calls "AAddIn.Init" with the add-in object: the add-in's start, which uses drive C:. False
    // where an export of the add-in failed meanwhile, not yet told (TellExportFailure).
    bool Init(std::ostream& out);

    // Clicks the add-in's menu entry that carries the command, as the host's menu does
    // ("CMenuItem.Click"); false with a message when there is none, or without one where an export
    // failed as the host looked (TellExportFailure tells it).
    bool ClickMenuCommand(int command, std::ostream& errors);

    // How many of the add-in's exports have failed so far: the mark before a call, for
    // TellExportFailure.
    std::size_t FailedExports() const { return fHost.failedExports; }
    // Where an export of the add-in failed since the mark, tells it as the call's failure (the free
    // TellExportFailure); true then.
    bool TellExportFailure(std::size_t mark, const CAddInCall& call, std::ostream& errors, std::ostream& developer) {
        return QMHost::TellExportFailure(fHost, mark, call, errors, developer);
    }

    // The add-in's function under "<class>.<name>", null when it has none.
    void* Lookup(const char* className, const char* functionName);

    CHost& Host() { return fHost; }

private:
    // The library's set-up entries (platform/HostSetup.h) and its handshake.
    struct CEntries {
        decltype(&Ks6HostSetDriveFolder) setDrive = nullptr;
        decltype(&Ks6HostSetProcessImagePath) setImage = nullptr;
        decltype(&Ks6HostMapSerialPort) mapPort = nullptr;
        decltype(&Ks6HostUseTerminalFrontEnd) useTerminal = nullptr;
        decltype(&Ks6HostSetApplicationTitle) setTitle = nullptr;
        decltype(&Ks6HostWatchMessageBoxes) watchBoxes = nullptr;
        decltype(&Ks6HostWatchImportFacts) watchFacts = nullptr;
        decltype(&Ks6HostWatchPortOpens) watchPortOpens = nullptr;
        decltype(&Ks6HostWatchExportFailures) watchExportFailures = nullptr;
        void(AW_STDCALL* sorva)(AW::CAddInLink*) = nullptr;
        void(AW_STDCALL* init)(void* addIn) = nullptr;
    };

    CEntries fEntries;
    // The host outlives the library: unloading runs the add-in's destructors, which release
    // their host objects.
    CHost fHost;
    Platform::CDynamicLibrary fLibrary;
};

namespace Testing {
// Called right before "AAddIn.Init" (CAddInSession::Init); null for none.
void SetInitWatcher(std::function<void()> watcher);
}  // namespace Testing

}  // namespace QMHost
