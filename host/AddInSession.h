// One loaded add-in with its host: load the library, run the handshake, then call the
// add-in's exports by key.
#pragma once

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
    // is still loaded.
    ~CAddInSession() {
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
    // add-in also learns the host's application title, its message boxes go to Host().boxes and
    // the facts it notes about an import to Host().importFacts; the setup's port watcher hears of each
    // serial port the add-in opens.
    void SetUp(const CPlatformSetup& setup);
    // Calls SORVA; true when the add-in wrote its identity and export table and exports
    // "AAddIn.Init".
    bool Handshake(std::ostream& out, std::ostream& errors);
    // Calls "AAddIn.Init" with the add-in object: the add-in's start, which uses drive C:.
    void Init(std::ostream& out);

    // Clicks the add-in's menu entry that carries the command, as the host's menu does
    // ("CMenuItem.Click"); false with a message when there is none.
    bool ClickMenuCommand(int command, std::ostream& errors);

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
