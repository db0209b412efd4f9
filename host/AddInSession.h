// One loaded add-in with its host: load the library, run the handshake, then call the
// add-in's exports by key.
#pragma once

#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "host/HostStandIn.h"
#include "host/RecordObjects.h"
#include "platform/DynamicLibrary.h"

namespace QMHost {

// What the host tells the platform layer of the loaded library (its own copy of the layer).
struct CPlatformSetup {
    std::string driveC;                                      // native folder of C:
    std::string processImage;                                // native path of the host program
    std::vector<std::pair<std::string, std::string>> ports;  // "COM3", "/dev/pts/7"
    bool unattended = false;                                 // the terminal front end takes every default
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

    // False with a message when the library cannot be loaded; the loader's own words go to `log`.
    bool Load(const std::string& path, std::ostream& errors, std::ostream& log);
    // After Load, before the handshake; false with a message when the library lacks an entry.
    // The add-in also learns the host's application title, its message boxes go to Host().boxes
    // and the facts it notes about an import to Host().importFacts.
    bool SetUp(const CPlatformSetup& setup, std::ostream& errors);
    // Calls SORVA; true when the add-in wrote its identity and export table.
    bool Handshake(std::ostream& out, std::ostream& errors);
    // Calls "AAddIn.Init" with the add-in object.
    bool Init(std::ostream& out, std::ostream& errors);

    // Clicks the add-in's menu entry that carries the command, as the host's menu does
    // ("CMenuItem.Click"); false with a message when there is none.
    bool ClickMenuCommand(int command, std::ostream& errors);

    // The add-in's function under "<class>.<name>", null when it has none.
    void* Lookup(const char* className, const char* functionName);

    CHost& Host() { return fHost; }

private:
    // The host outlives the library: unloading runs the add-in's destructors, which release
    // their host objects.
    CHost fHost;
    Platform::CDynamicLibrary fLibrary;
};

}  // namespace QMHost
