// Version and processor services of Windows (GetVersionExW, GetSystemInfo and the kernel32
// extras looked up by name, GetSystemMetrics) answered from a description of the system.
//
// On Linux the description is fixed: Windows NT 10.0 build 19045, a workstation without
// service pack (suite mask 0x0100, product type 0x30 "Professional"); GetSystemInfo gives the
// process's architecture, GetNativeSystemInfo the machine's (uname), and both the number of
// online processors. Tests put a description of their own in its place.
#pragma once

#include <string>

#include "platform/win32/windef.h"

struct OSVERSIONINFOEXW {
    DWORD dwOSVersionInfoSize;
    DWORD dwMajorVersion;
    DWORD dwMinorVersion;
    DWORD dwBuildNumber;
    DWORD dwPlatformId;
    WCHAR szCSDVersion[128];
    WORD wServicePackMajor;
    WORD wServicePackMinor;
    WORD wSuiteMask;
    BYTE wProductType;
    BYTE wReserved;
};
static_assert(sizeof(OSVERSIONINFOEXW) == 284);

// The members the add-in reads.
struct SYSTEM_INFO {
    WORD wProcessorArchitecture;
    WORD wReserved;
    DWORD dwPageSize;
    DWORD dwNumberOfProcessors;
};

constexpr DWORD VER_PLATFORM_WIN32_NT = 2;
constexpr BYTE VER_NT_WORKSTATION = 1;
constexpr WORD PROCESSOR_ARCHITECTURE_INTEL = 0;
constexpr WORD PROCESSOR_ARCHITECTURE_IA64 = 6;
constexpr WORD PROCESSOR_ARCHITECTURE_AMD64 = 9;
constexpr WORD PROCESSOR_ARCHITECTURE_ARM64 = 12;
constexpr WORD PROCESSOR_ARCHITECTURE_UNKNOWN = 0xFFFF;
constexpr int SM_SERVERR2 = 89;

using FARPROC = void (*)();

// Fails (FALSE, ERROR_INVALID_PARAMETER) unless the size field is 284 or 276 (the record
// without the service-pack numbers, suite mask and product type).
BOOL GetVersionExW(OSVERSIONINFOEXW* info);
void GetSystemInfo(SYSTEM_INFO* info);
void GetNativeSystemInfo(SYSTEM_INFO* info);
BOOL GetProductInfo(DWORD osMajor, DWORD osMinor, DWORD spMajor, DWORD spMinor, DWORD* productType);
// SM_SERVERR2 only; every other metric is 0.
int GetSystemMetrics(int index);

// "kernel32.dll" is the one module known by name; its exports "GetNativeSystemInfo" and
// "GetProductInfo" are found when the description offers them.
HMODULE GetModuleHandleW(LPCWSTR moduleName);
FARPROC GetProcAddress(HMODULE module, LPCSTR procName);

namespace Win32 {

struct SystemDescription {
    bool versionQueryFails = false;
    DWORD majorVersion = 10;
    DWORD minorVersion = 0;
    DWORD buildNumber = 19045;
    DWORD platformId = VER_PLATFORM_WIN32_NT;
    std::u16string servicePack;
    WORD servicePackMajor = 0;
    WORD servicePackMinor = 0;
    WORD suiteMask = 0x0100;
    BYTE productType = VER_NT_WORKSTATION;
    // The product kind GetProductInfo reports (PRODUCT_PROFESSIONAL by default).
    DWORD productInfo = 0x30;
    bool hasProductInfo = true;
    bool hasNativeSystemInfo = true;
    WORD processArchitecture = PROCESSOR_ARCHITECTURE_UNKNOWN;
    WORD nativeArchitecture = PROCESSOR_ARCHITECTURE_UNKNOWN;
    DWORD processors = 1;
    int serverR2Metric = 0;
};

// The description of the running system.
SystemDescription RunningSystem();
// Answers every service from the description until it is called with null.
void SetSystemDescription(const SystemDescription* description);

}  // namespace Win32
