/*
 * Holds the process-wide state of the link, that is the record, the export table and a generation
 * number, and asks the host's GetFunction service for functions on behalf of the call wrappers.
 */
#include "framework/AW_AddInLink.h"

#include "framework/AW_HostFunction.h"
#include "framework/KW_FunctionExportMap.h"

namespace AW {

namespace {
CAddInLink* gLink = nullptr;
CAddInExports gExports{&KW::CFunctionExportMap::Lookup};
// Starts at 1 because a fresh cache entry has generation 0 and must count as unresolved.
std::uint32_t gHostFunctionGeneration = 1;
}  // namespace

CAddInLink* GetLinkRecord() { return gLink; }
void SetLinkRecord(CAddInLink* link) { gLink = link; }
TLinkHandle GetHostHandle() { return gLink ? gLink->hostHandle : 0; }
CAddInExports* GetAddInExports() { return &gExports; }

void* ResolveHostFunction(CHostFunction& cache, const char* hostClass, const char* method) {
    if (cache.generation == gHostFunctionGeneration) return cache.function;
    // Leaves the cache entry untouched, so a call made before the link exists does not fix null as
    // the answer.
    if (!gLink || !gLink->services || !gLink->services->GetFunction) return nullptr;
    cache.function = gLink->services->GetFunction(hostClass, method);
    cache.generation = gHostFunctionGeneration;
    return cache.function;
}

void* LookupHostFunctionUncached(const char* hostClass, const char* method) {
    if (!gLink || !gLink->services || !gLink->services->GetFunction) return nullptr;
    return gLink->services->GetFunction(hostClass, method);
}

void Testing::ForgetHostFunctions() { ++gHostFunctionGeneration; }

}  // namespace AW
