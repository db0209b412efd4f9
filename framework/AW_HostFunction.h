// Host functions are found by (host class, method) through the host's GetFunction service,
// once per call site: the answer is kept for the rest of the process, also when it is 0.
#pragma once

#include <cstdint>

#include "platform/win32/windef.h"

namespace AW {

// One call site's cache entry. Resolved while its generation is the current one, so a
// test-only reset can drop every entry at once without a list of them.
struct CHostFunction {
    void* function = nullptr;
    std::uint32_t generation = 0;
};

// Resolves through the link record's services on the first use; without a link record
// nothing is asked and nothing is kept.
void* ResolveHostFunction(CHostFunction& cache, const char* hostClass, const char* method);

// The host's function, asked anew (no cache); 0 without a link or when the host has none.
void* LookupHostFunctionUncached(const char* hostClass, const char* method);

// Calls the host function with the given arguments; a function the host does not offer is
// never called and the fallback is returned instead.
template <class R, class... Args>
R CallHost(CHostFunction& cache, const char* hostClass, const char* method, R fallback, Args... args) {
    using TFunction = R(AW_STDCALL*)(Args...);
    auto function = reinterpret_cast<TFunction>(ResolveHostFunction(cache, hostClass, method));
    return function ? function(args...) : fallback;
}

template <class... Args>
void CallHostVoid(CHostFunction& cache, const char* hostClass, const char* method, Args... args) {
    using TFunction = void(AW_STDCALL*)(Args...);
    auto function = reinterpret_cast<TFunction>(ResolveHostFunction(cache, hostClass, method));
    if (function) function(args...);
}

namespace Testing {
// Drops every cached host function (next use asks the host again).
void ForgetHostFunctions();
}  // namespace Testing

}  // namespace AW
