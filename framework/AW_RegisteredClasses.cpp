/*
 * Collects type names and factories until the host takes them, in a registry that the first
 * Register builds and the hand-over deletes.
 */
#include "framework/AW_RegisteredClasses.h"

#include <memory>

#include "BTL/UTL_Assert.h"

namespace AW {

namespace {
// A null unique_ptr needs no run-time initialiser, so Register also works from another file's
// static initialiser.
std::unique_ptr<std::deque<CRegisteredClass>> gRegistry;
constexpr const char* kSource = "AW_RegisteredClasses";
}  // namespace

void CRegisteredClasses::Register(const char* typeName, CHostServices::TFactory factory) {
    if (!gRegistry) gRegistry = std::make_unique<std::deque<CRegisteredClass>>();
    gRegistry->push_back({typeName ? typeName : "", factory});
}

void CRegisteredClasses::PassToHost(CAddInLink* link) {
    if (!link) {
        UTL::ThrowAssertion("", kSource, 151);
        return;  // nothing can be handed over without a record
    }
    if (!gRegistry) {
        UTL::ThrowAssertion("", kSource, 152);
        return;
    }
    CHostServices::TRegisterClass registerClass = link->services ? link->services->RegisterClass : nullptr;
    if (!registerClass) {
        UTL::ThrowAssertion("", kSource, 156);
        return;  // never call through a null service
    }
    // The name pointers point into the registry entries and are valid only until the reset below.
    // A second call then stops at the registry check.
    for (const CRegisteredClass& entry : *gRegistry) registerClass(link, entry.typeName.c_str(), entry.factory);
    gRegistry.reset();
}

const std::deque<CRegisteredClass>* CRegisteredClasses::Pending() { return gRegistry.get(); }

void CRegisteredClasses::Destroy() { gRegistry.reset(); }

}  // namespace AW
