// The function export map: the host finds every add-in function under
// "<export class>.<function>" (ordinal, case-sensitive).
#pragma once

#include <map>

#include "platform/rtl/Strings.h"
#include "platform/win32/windef.h"

namespace KW {

class CFunctionExportMap {
public:
    // Adds class + "." + name. A key registered twice is an internal error; when the
    // assertion returns, the later function wins.
    static void Register(void* function, const char* className, const char* functionName);

    // Given to the host in the export table: the function under the key, 0 when the key is
    // absent or nothing has been registered yet.
    static void* AW_STDCALL Lookup(const char* className, const char* functionName);

    template <class F>
    static void Register(F* function, const char* className, const char* functionName) {
        Register(reinterpret_cast<void*>(function), className, functionName);
    }

    // Test-only: drops the map, as the unload does.
    static void Destroy();

private:
    static UnicodeString MakeKey(const char* className, const char* functionName);
};

}  // namespace KW
