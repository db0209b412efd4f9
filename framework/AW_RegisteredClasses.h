// The classes the host may create: run-time type name and factory, handed to the host at the
// handshake in registration order.
#pragma once

#include <deque>
#include <string>

#include "framework/AW_AddInLink.h"

namespace AW {

struct CRegisteredClass {
    std::string typeName;
    CHostServices::TFactory factory;
};

class CRegisteredClasses {
public:
    static void Register(const char* typeName, CHostServices::TFactory factory);

    // Hands every class to the host's RegisterClass service, front to back, then deletes
    // the registry.
    static void PassToHost(CAddInLink* link);

    // The registry as it stands; null once handed over (test view).
    static const std::deque<CRegisteredClass>* Pending();

    // Test-only: drops the registry.
    static void Destroy();
};

}  // namespace AW
