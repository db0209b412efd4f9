// One loaded add-in with its host: load the library, run the handshake, then call the
// add-in's exports by key.
#pragma once

#include <ostream>
#include <string>

#include "host/HostStandIn.h"
#include "platform/DynamicLibrary.h"

namespace QMHost {

class CAddInSession {
public:
    bool Load(const std::string& path, std::ostream& errors);
    // Calls SORVA; true when the add-in wrote its identity and export table.
    bool Handshake(std::ostream& out, std::ostream& errors);
    // Calls "AAddIn.Init" with the add-in object.
    bool Init(std::ostream& out, std::ostream& errors);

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
