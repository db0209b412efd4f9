// The running Windows in five short texts for the support mail, asked once when made.
#pragma once

#include "platform/rtl/Strings.h"
#include "platform/win32/SystemInfo.h"

class CWindowsVersion {
public:
    CWindowsVersion();

    UnicodeString GetOSName() const;
    UnicodeString GetEdition() const;
    UnicodeString GetServicePack() const;
    UnicodeString GetBusWidth() const;
    // -1 when the version is not known.
    int GetProcessorCount() const;
    const OSVERSIONINFOEXW& GetVersionInfo() const { return fVersion; }

private:
    using TNativeSystemInfo = void (*)(SYSTEM_INFO*);
    using TProductInfo = BOOL (*)(DWORD, DWORD, DWORD, DWORD, DWORD*);

    bool IsNtAfter4() const;
    bool IsWorkstation() const { return fVersion.wProductType == VER_NT_WORKSTATION; }
    bool HasSuite(WORD bit) const { return (fVersion.wSuiteMask & bit) != 0; }

    OSVERSIONINFOEXW fVersion{};
    bool fVersionKnown = false;
    TNativeSystemInfo fNativeSystemInfo = nullptr;
    TProductInfo fProductInfo = nullptr;
    SYSTEM_INFO fSystemInfo{};
};
