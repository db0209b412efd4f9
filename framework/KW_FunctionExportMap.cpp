/*
 * Keeps function addresses in a map that Register fills and Lookup searches, both building their
 * keys with MakeKey so that the spelling agrees.
 */
#include "framework/KW_FunctionExportMap.h"

#include <memory>

#include "BTL/UTL_Assert.h"
#include "framework/AW_ExportGuard.h"

namespace KW {

namespace {
// Created on the first registration; the plain address stays null until then.
std::unique_ptr<std::map<UnicodeString, void*>> gOwner;
std::map<UnicodeString, void*>* gMap = nullptr;
}  // namespace

UnicodeString CFunctionExportMap::MakeKey(const char* className, const char* functionName) {
    return UnicodeString(className) + u"." + UnicodeString(functionName);
}

void CFunctionExportMap::Register(void* function, const char* className, const char* functionName) {
    if (!gMap) {
        if (!gOwner) gOwner = std::make_unique<std::map<UnicodeString, void*>>();
        gMap = gOwner.get();
    }
    UnicodeString key = MakeKey(className, functionName);
    // Tested before the store below, which would silently overwrite the earlier address.
    if (gMap->count(key)) UTL::ThrowAssertion("", "KW_FunctionExportMap", 39);
    (*gMap)[key] = function;
}

void* AW_STDCALL CFunctionExportMap::Lookup(const char* className, const char* functionName) {
    // Building the key can throw, for instance when memory runs out. The catch keeps the exception
    // from crossing into the host, which gets null as for an absent key.
    try {
        if (!gMap || !className || !functionName) return nullptr;
        auto found = gMap->find(MakeKey(className, functionName));
        return found == gMap->end() ? nullptr : found->second;
    } catch (...) {
        AW::ReportExportFailure("Lookup");
        return nullptr;
    }
}

void CFunctionExportMap::Destroy() {
    // Cleared together with the owner so that it never points at a deleted map; the next Register
    // builds a new one.
    gMap = nullptr;
    gOwner.reset();
}

}  // namespace KW
