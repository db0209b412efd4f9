/*
 * Turns one reading of the Windows version and system information into short texts. The
 * constructor fills the version and system structures and looks up two kernel32 functions; the
 * getters then choose their texts from those fields, with GetSystemMetrics and GetProductInfo
 * asked at the time of the call. An unknown version gives empty texts and a processor count of -1.
 * Name and edition also pass through IsNtAfter4, and both decide version 5.2 in code, because
 * several products share that number.
 */
#include "framework/user/AWU_WindowsVersion.h"

#include "platform/rtl/SysUtils.h"

namespace {

struct CVersionName {
    DWORD major;
    DWORD minor;
    const char16_t* workstation;
    const char16_t* server;
};

// GetOSName matches major and minor exactly: 6.1 gives "Windows 7" on a workstation and "Windows
// Server 2008 R2" otherwise. Version 5.2 has no row because it is decided before the table is
// searched.
constexpr CVersionName kVersionNames[] = {
    {6, 3, u"Windows 8.1", u"Windows Server 2012 R2"},
    {6, 2, u"Windows 8", u"Windows Server 2012"},
    {6, 1, u"Windows 7", u"Windows Server 2008 R2"},
    {6, 0, u"Windows Vista", u"Windows Server 2008"},
    {5, 1, u"Windows XP", u"Windows XP"},
    {5, 0, u"Windows 2000", u"Windows 2000"},
};

// Windows 10 and later keep the version number 10.0; the build tells the releases apart.
struct CBuildName {
    bool workstation;
    // Lowest build number that carries the name.
    DWORD fromBuild;
    const char16_t* name;
};

// The first fitting row wins, so within workstation and within server the builds must run from
// high to low, with 0 last to take the rest. Workstation build 22631 reaches 22000 and reads
// "Windows 11", while 19045 falls through to "Windows 10".
constexpr CBuildName kBuildNames[] = {
    {true, 22000, u"Windows 11"},           {true, 0, u"Windows 10"},
    {false, 26100, u"Windows Server 2025"}, {false, 20348, u"Windows Server 2022"},
    {false, 17763, u"Windows Server 2019"}, {false, 0, u"Windows Server 2016"},
};

struct CProductEdition {
    DWORD productType;
    const char16_t* edition;
};

// Compared with the product type that GetProductInfo delivers for major version 6. A type without
// a row leaves the edition empty.
constexpr CProductEdition kProductEditions[] = {
    {1, u"Ultimate Edition"},
    {2, u"Home Basic Edition"},
    {3, u"Home Premium Edition"},
    {4, u"Enterprise Edition"},
    {6, u"Business Edition"},
    {7, u"Standard Edition"},
    {8, u"Datacenter Edition"},
    {9, u"Small Business Server"},
    {10, u"Enterprise Edition"},
    {11, u"Starter Edition"},
    {12, u"Datacenter Edition (core installation)"},
    {13, u"Standard Edition (core installation)"},
    {14, u"Enterprise Edition (core installation)"},
    {15, u"Enterprise Edition for Itanium-based Systems"},
    {17, u"Web Server Edition"},
    {18, u"Cluster Server Edition"},
    {25, u"Small Business Server Premium Edition"},
    {48, u"Professional"},
};

constexpr WORD kSuiteEnterprise = 0x0002;
constexpr WORD kSuiteDatacenter = 0x0080;
constexpr WORD kSuitePersonal = 0x0200;
constexpr WORD kSuiteBlade = 0x0400;
constexpr WORD kSuiteStorageServer = 0x2000;
constexpr WORD kSuiteComputeServer = 0x4000;

}  // namespace

CWindowsVersion::CWindowsVersion() {
    GetSystemInfo(&fSystemInfo);
    // GetVersionExW tells the form of the structure by its size and fails when the size is not
    // set. The extended form is needed for the product type and suite mask that the getters test.
    fVersion.dwOSVersionInfoSize = sizeof fVersion;
    fVersionKnown = GetVersionExW(&fVersion) != FALSE;
    if (!fVersionKnown) return;
    HMODULE kernel = GetModuleHandleW(u"kernel32.dll");
    // A 32-bit process on 64-bit Windows sees the machine's architecture only this way.
    fNativeSystemInfo = reinterpret_cast<TNativeSystemInfo>(GetProcAddress(kernel, "GetNativeSystemInfo"));
    // Either way the structure is filled anew; without the native call a 32-bit process gets the
    // architecture it runs under, not the machine's.
    if (fNativeSystemInfo)
        fNativeSystemInfo(&fSystemInfo);
    else
        GetSystemInfo(&fSystemInfo);
    // May stay null where kernel32 does not export it, so GetEdition tests the pointer before the
    // call.
    fProductInfo = reinterpret_cast<TProductInfo>(GetProcAddress(kernel, "GetProductInfo"));
}

bool CWindowsVersion::IsNtAfter4() const {
    return fVersionKnown && fVersion.dwPlatformId == VER_PLATFORM_WIN32_NT && fVersion.dwMajorVersion > 4;
}

UnicodeString CWindowsVersion::GetOSName() const {
    if (!IsNtAfter4()) return UnicodeString();
    const DWORD major = fVersion.dwMajorVersion, minor = fVersion.dwMinorVersion;
    // Decided before the table, and the order counts: the R2 metric comes first, then the storage
    // suite, then the 64-bit workstation, which reads as "Windows XP". What is left is a server.
    if (major == 5 && minor == 2) {
        if (GetSystemMetrics(SM_SERVERR2) != 0) return u"Windows Server 2003";
        if (fVersion.wSuiteMask == kSuiteStorageServer) return u"Windows Storage Server 2003";
        if (IsWorkstation() && fSystemInfo.wProcessorArchitecture == PROCESSOR_ARCHITECTURE_AMD64) return u"Windows XP";
        return u"Windows Server 2003";
    }
    for (const CVersionName& row : kVersionNames)
        if (row.major == major && row.minor == minor) return IsWorkstation() ? row.workstation : row.server;
    if (major == 10 && minor == 0) {
        for (const CBuildName& row : kBuildNames)
            if (row.workstation == IsWorkstation() && fVersion.dwBuildNumber >= row.fromBuild) return row.name;
    }
    // Version 10.0 does not get here, since both kinds have a row from build 0. Other numbers from
    // 10 upwards are spelled out: 10.1 becomes "Windows 10.1".
    if (major >= 10) return u"Windows " + IntToStr(int(major)) + u"." + IntToStr(int(minor));
    return UnicodeString();
}

// Covers major versions 5 and 6. Later versions match no branch and give an empty edition, as does
// an unlisted product type.
UnicodeString CWindowsVersion::GetEdition() const {
    if (!IsNtAfter4()) return UnicodeString();
    const DWORD major = fVersion.dwMajorVersion, minor = fVersion.dwMinorVersion;
    const WORD architecture = fSystemInfo.wProcessorArchitecture;
    UnicodeString edition;
    if (major == 6) {
        DWORD product = 0;
        // A missing function or a failed call leaves the edition empty. The loop needs no break,
        // because no product type stands twice in the table.
        if (fProductInfo && fProductInfo(major, minor, 0, 0, &product)) {
            for (const CProductEdition& row : kProductEditions)
                if (row.productType == product) edition = row.edition;
        }
    }
    if (major == 5 && minor == 2) {
        if (GetSystemMetrics(SM_SERVERR2) != 0)
            edition = u"R2";
        else if (fVersion.wSuiteMask == kSuiteStorageServer)
            edition = UnicodeString();
        else if (IsWorkstation() && architecture == PROCESSOR_ARCHITECTURE_AMD64)
            edition = u"Professional Edition";
        if (!IsWorkstation()) {
            if (architecture == PROCESSOR_ARCHITECTURE_IA64) {
                if (HasSuite(kSuiteDatacenter))
                    edition = u"Datacenter Edition for Itanium-based Systems";
                else if (HasSuite(kSuiteEnterprise))
                    edition = u"Enterprise Edition for Itanium-based Systems";
            } else if (architecture == PROCESSOR_ARCHITECTURE_AMD64) {
                // Datacenter is asked before Enterprise, so a mask with both bits, 0x0082, reads
                // as "Datacenter Edition".
                edition = HasSuite(kSuiteDatacenter)   ? u"Datacenter Edition"
                          : HasSuite(kSuiteEnterprise) ? u"Enterprise Edition"
                                                       : u"Standard Edition";
            } else {
                // The first bit found in this order decides: a mask of 0x0402 has the blade and
                // the enterprise bit and reads as "Enterprise Edition", not "Web Edition".
                edition = HasSuite(kSuiteComputeServer) ? u"Compute Cluster Edition"
                          : HasSuite(kSuiteDatacenter)  ? u"Datacenter Edition"
                          : HasSuite(kSuiteEnterprise)  ? u"Enterprise Edition"
                          : HasSuite(kSuiteBlade)       ? u"Web Edition"
                                                        : u"Standard Edition";
            }
        }
    }
    if (major == 5 && minor == 1) edition = HasSuite(kSuitePersonal) ? u"Home Edition" : u"Professional";
    if (major == 5 && minor == 0) {
        // The product type goes first, so a workstation reads as "Professional" whatever its suite
        // bits say.
        edition = IsWorkstation()              ? u"Professional"
                  : HasSuite(kSuiteDatacenter) ? u"Datacenter Server"
                  : HasSuite(kSuiteEnterprise) ? u"Advanced Server"
                                               : u"Server";
    }
    return edition;
}

// Empty also where the version is known but no service pack is installed.
UnicodeString CWindowsVersion::GetServicePack() const {
    return fVersionKnown ? UnicodeString(fVersion.szCSDVersion) : UnicodeString();
}

// Both 64-bit architectures listed give "x64"; one without a case, such as ARM64, gives an empty
// text rather than a wrong one.
UnicodeString CWindowsVersion::GetBusWidth() const {
    if (!fVersionKnown) return UnicodeString();
    switch (fSystemInfo.wProcessorArchitecture) {
        case PROCESSOR_ARCHITECTURE_AMD64:
        case PROCESSOR_ARCHITECTURE_IA64:
            return u"x64";
        case PROCESSOR_ARCHITECTURE_INTEL:
            return u"x32";
        default:
            return UnicodeString();
    }
}

int CWindowsVersion::GetProcessorCount() const { return fVersionKnown ? int(fSystemInfo.dwNumberOfProcessors) : -1; }
