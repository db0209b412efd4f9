/*
 * Answers version, processor and metric queries from one SystemDescription: the one set by
 * SetSystemDescription, or else one built afresh from uname, sysconf and the build's target.
 * Queries take their own copy of it through Current. GetModuleHandleW and GetProcAddress work as a
 * pair: the second accepts only the handle the first gives for kernel32, and the description
 * decides which exports it finds.
 */
#include "platform/win32/SystemInfo.h"

#include <sys/utsname.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>

#include "platform/win32/LastError.h"

namespace {

// A local static is made at first use, so a call during another file's static initialisation finds
// it constructed.
std::optional<Win32::SystemDescription>& Override() {
    static std::optional<Win32::SystemDescription> description;
    return description;
}

Win32::SystemDescription Current() { return Override() ? *Override() : Win32::RunningSystem(); }

WORD ArchitectureOf(const char* machine) {
    const std::string name(machine);
    if (name == "x86_64") return PROCESSOR_ARCHITECTURE_AMD64;
    if (name == "aarch64" || name == "arm64") return PROCESSOR_ARCHITECTURE_ARM64;
    if (name == "ia64") return PROCESSOR_ARCHITECTURE_IA64;
    // The second character is not compared, so "i386" and "i686" both match.
    if (name.size() == 4 && name[0] == 'i' && name.substr(2) == "86") return PROCESSOR_ARCHITECTURE_INTEL;
    return PROCESSOR_ARCHITECTURE_UNKNOWN;
}

// Fixed at compile time, unlike ArchitectureOf: a 32-bit x86 build on an x86_64 kernel gives INTEL
// here and AMD64 there.
WORD ProcessArchitecture() {
#if defined(__x86_64__)
    return PROCESSOR_ARCHITECTURE_AMD64;
#elif defined(__i386__)
    return PROCESSOR_ARCHITECTURE_INTEL;
#elif defined(__aarch64__)
    return PROCESSOR_ARCHITECTURE_ARM64;
#else
    return PROCESSOR_ARCHITECTURE_UNKNOWN;
#endif
}

void Fill(SYSTEM_INFO* info, WORD architecture, const Win32::SystemDescription& system) {
    if (!info) return;
    *info = SYSTEM_INFO{};
    info->wProcessorArchitecture = architecture;
    info->dwPageSize = 4096;
    info->dwNumberOfProcessors = system.processors;
}

// The handle "kernel32.dll" is known by; not an address of anything.
HMODULE const kKernel32 = reinterpret_cast<HMODULE>(std::uintptr_t(0x7FF10000));

constexpr DWORD kErrorModNotFound = 126;
constexpr DWORD kErrorProcNotFound = 127;

}  // namespace

Win32::SystemDescription Win32::RunningSystem() {
    SystemDescription system;
    system.processArchitecture = ProcessArchitecture();
    utsname names{};
    system.nativeArchitecture = uname(&names) == 0 ? ArchitectureOf(names.machine) : system.processArchitecture;
    const long online = sysconf(_SC_NPROCESSORS_ONLN);
    // sysconf gives -1 when it cannot tell; the count is then 1, so callers never see zero
    // processors.
    system.processors = online > 0 ? DWORD(online) : 1;
    return system;
}

// The description is copied, so the caller's own may go away after the call.
void Win32::SetSystemDescription(const SystemDescription* description) {
    if (description)
        Override() = *description;
    else
        Override().reset();
}

BOOL GetVersionExW(OSVERSIONINFOEXW* info) {
    const Win32::SystemDescription system = Current();
    const DWORD size = info ? info->dwOSVersionInfoSize : 0;
    // The short size is 5 * 4 + 128 * 2 = 276 bytes, where wServicePackMajor starts; the full
    // record has 8 more, 284.
    if (!info || (size != sizeof(OSVERSIONINFOEXW) && size != offsetof(OSVERSIONINFOEXW, wServicePackMajor)) ||
        system.versionQueryFails) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    info->dwMajorVersion = system.majorVersion;
    info->dwMinorVersion = system.minorVersion;
    info->dwBuildNumber = system.buildNumber;
    info->dwPlatformId = system.platformId;
    std::fill(std::begin(info->szCSDVersion), std::end(info->szCSDVersion), u'\0');
    // At most 127 of the 128 characters are copied, so the last zero of the fill above stays as
    // the terminator.
    const std::size_t n = std::min<std::size_t>(system.servicePack.size(), 127);
    std::copy_n(system.servicePack.begin(), n, info->szCSDVersion);
    // A caller that gave 276 has promised no room for these fields, so writing them would run past
    // its record.
    if (size == sizeof(OSVERSIONINFOEXW)) {
        info->wServicePackMajor = system.servicePackMajor;
        info->wServicePackMinor = system.servicePackMinor;
        info->wSuiteMask = system.suiteMask;
        info->wProductType = system.productType;
        info->wReserved = 0;
    }
    return TRUE;
}

void GetSystemInfo(SYSTEM_INFO* info) {
    const Win32::SystemDescription system = Current();
    Fill(info, system.processArchitecture, system);
}

void GetNativeSystemInfo(SYSTEM_INFO* info) {
    const Win32::SystemDescription system = Current();
    Fill(info, system.nativeArchitecture, system);
}

// The four version arguments are ignored: the product kind does not depend on the version asked
// about.
BOOL GetProductInfo(DWORD, DWORD, DWORD, DWORD, DWORD* productType) {
    if (!productType) return FALSE;
    *productType = Current().productInfo;
    return TRUE;
}

int GetSystemMetrics(int index) { return index == SM_SERVERR2 ? Current().serverR2Metric : 0; }

HMODULE GetModuleHandleW(LPCWSTR moduleName) {
    std::u16string name = moduleName ? moduleName : u"";
    // Only ASCII letters are folded, enough for "KERNEL32.DLL" to match. A null name was made
    // empty above and ends as not found.
    for (char16_t& c : name)
        if (c >= u'A' && c <= u'Z') c = char16_t(c - u'A' + u'a');
    if (name == u"kernel32.dll" || name == u"kernel32") return kKernel32;
    SetLastError(kErrorModNotFound);
    return nullptr;
}

FARPROC GetProcAddress(HMODULE module, LPCSTR procName) {
    if (module == kKernel32 && procName) {
        const Win32::SystemDescription system = Current();
        // Export names are compared with case. One the description switches off fails just like an
        // unknown name, so callers must test for null. The pointer must be cast back to the
        // function's real type before it is called.
        if (system.hasNativeSystemInfo && std::strcmp(procName, "GetNativeSystemInfo") == 0)
            return reinterpret_cast<FARPROC>(&GetNativeSystemInfo);
        if (system.hasProductInfo && std::strcmp(procName, "GetProductInfo") == 0)
            return reinterpret_cast<FARPROC>(&GetProductInfo);
    }
    SetLastError(kErrorProcNotFound);
    return nullptr;
}
