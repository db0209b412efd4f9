/*
 * Checks how CWindowsVersion turns a system description into an OS name, edition, service pack,
 * bus width and processor count. Each test but the last builds a description with System(),
 * installs it through SystemScope and only then constructs CWindowsVersion, so that the object
 * meets the described system. The installed description is process-wide state, which the scope's
 * destructor resets. The last test installs nothing and depends on that reset.
 */
#include <gtest/gtest.h>

#include <string>

#include "framework/user/AWU_WindowsVersion.h"

namespace {

// Puts a described system in place of the running one for the test's lifetime.
class SystemScope {
public:
    // Passes on the address of the caller's object, so give it a named system that outlives the
    // scope, not a temporary.
    explicit SystemScope(const Win32::SystemDescription& system) { Win32::SetSystemDescription(&system); }
    ~SystemScope() { Win32::SetSystemDescription(nullptr); }
};

// Fields not set here, such as build number, product info and platform id, keep the defaults of
// SystemDescription; a test that needs other values changes them on the result.
Win32::SystemDescription System(DWORD major, DWORD minor, BYTE productType, WORD suite, WORD architecture) {
    Win32::SystemDescription system;
    system.majorVersion = major;
    system.minorVersion = minor;
    system.productType = productType;
    system.suiteMask = suite;
    // Both architectures start out equal; the bus-width test sets them apart to describe a 32-bit
    // process on a 64-bit system.
    system.processArchitecture = system.nativeArchitecture = architecture;
    system.processors = 4;
    return system;
}

constexpr BYTE kWorkstation = 1, kServer = 3;
constexpr WORD kX86 = 0, kItanium = 6, kX64 = 9;

TEST(WindowsVersion, NamesAndEditionsByVersionSuiteAndArchitecture) {
    struct Case {
        Win32::SystemDescription system;
        const char16_t* name;
        const char16_t* edition;
    };
    auto withR2 = System(5, 2, kServer, 0x0002, kX64);
    withR2.serverR2Metric = 1;
    auto r2Itanium = System(5, 2, kServer, 0, kItanium);
    r2Itanium.serverR2Metric = 1;
    auto vistaUltimate = System(6, 0, kWorkstation, 0, kX86);
    vistaUltimate.productInfo = 1;
    auto noProductInfo = System(6, 2, kServer, 0, kX64);
    // Without product info the 6.2 server keeps its name but gets an empty edition, as does the
    // unknown product 99 below.
    noProductInfo.hasProductInfo = false;
    auto unknownProduct = System(6, 1, kWorkstation, 0, kX64);
    unknownProduct.productInfo = 99;
    auto windows11 = System(10, 0, kWorkstation, 0, kX64);
    // Version 10.0 alone does not settle the name: a workstation with this build is expected as
    // Windows 11, one with the default build as Windows 10.
    windows11.buildNumber = 22631;
    auto server2022 = System(10, 0, kServer, 0, kX64);
    server2022.buildNumber = 20348;
    auto notNt = System(6, 1, kWorkstation, 0, kX64);
    // Version 6.1 would otherwise yield Windows 7; with this platform id both texts must stay
    // empty.
    notNt.platformId = 1;
    // Several rows differ in one input to pin down precedence: on a 5.2 server, suite 0x2000 gives
    // the Storage Server name, but 0x2002 gives plain Windows Server 2003, Enterprise Edition.
    const Case cases[] = {
        {vistaUltimate, u"Windows Vista", u"Ultimate Edition"},
        {System(6, 3, kServer, 0, kX64), u"Windows Server 2012 R2", u"Professional"},
        {noProductInfo, u"Windows Server 2012", u""},
        {unknownProduct, u"Windows 7", u""},
        // The provisional "R2" gives way to the x64 server edition; Itanium without suite bits keeps it.
        {withR2, u"Windows Server 2003", u"Enterprise Edition"},
        {r2Itanium, u"Windows Server 2003", u"R2"},
        {System(5, 2, kServer, 0x2000, kX86), u"Windows Storage Server 2003", u"Standard Edition"},
        {System(5, 2, kServer, 0x2002, kX86), u"Windows Server 2003", u"Enterprise Edition"},
        {System(5, 2, kServer, 0x4080, kX86), u"Windows Server 2003", u"Compute Cluster Edition"},
        {System(5, 2, kServer, 0x0400, kX86), u"Windows Server 2003", u"Web Edition"},
        {System(5, 2, kServer, 0x0080, kItanium), u"Windows Server 2003",
         u"Datacenter Edition for Itanium-based Systems"},
        {System(5, 2, kWorkstation, 0, kX64), u"Windows XP", u"Professional Edition"},
        {System(5, 1, kWorkstation, 0x0200, kX86), u"Windows XP", u"Home Edition"},
        {System(5, 1, kWorkstation, 0, kX86), u"Windows XP", u"Professional"},
        {System(5, 0, kServer, 0x0082, kX86), u"Windows 2000", u"Datacenter Server"},
        {System(5, 0, kWorkstation, 0x0082, kX86), u"Windows 2000", u"Professional"},
        // Releases after the table still get a name.
        {System(10, 0, kWorkstation, 0, kX64), u"Windows 10", u""},
        {windows11, u"Windows 11", u""},
        {server2022, u"Windows Server 2022", u""},
        {System(11, 2, kWorkstation, 0, kX64), u"Windows 11.2", u""},
        {System(6, 4, kWorkstation, 0, kX64), u"", u"Professional"},  // edition by product info for any 6.x
        {System(4, 0, kWorkstation, 0, kX86), u"", u""},
        {notNt, u"", u""},
    };
    for (const Case& c : cases) {
        SystemScope scope(c.system);
        CWindowsVersion version;
        // Labels a failure with its row; the suite is printed in decimal, so 0x2002 on 5.2 reads
        // "5.2 suite 8194".
        const std::string where = std::to_string(c.system.majorVersion) + "." + std::to_string(c.system.minorVersion) +
                                  " suite " + std::to_string(c.system.suiteMask);
        EXPECT_EQ(version.GetOSName(), UnicodeString(c.name)) << where;
        EXPECT_EQ(version.GetEdition(), UnicodeString(c.edition)) << where;
    }
}

TEST(WindowsVersion, BusWidthComesFromTheNativeArchitectureWhenTheServiceExists) {
    auto wow64 = System(6, 1, kWorkstation, 0, kX86);
    wow64.nativeArchitecture = kX64;
    {
        SystemScope scope(wow64);
        EXPECT_EQ(CWindowsVersion().GetBusWidth(), UnicodeString(u"x64"));
    }
    // With the service gone, the same system falls back to the process architecture, so x64
    // becomes x32.
    wow64.hasNativeSystemInfo = false;
    {
        SystemScope scope(wow64);
        EXPECT_EQ(CWindowsVersion().GetBusWidth(), UnicodeString(u"x32"));
    }
    // An architecture that is neither x86 nor x64 gives an empty text, not a default width.
    auto arm = System(10, 0, kWorkstation, 0, 12);
    SystemScope scope(arm);
    EXPECT_EQ(CWindowsVersion().GetBusWidth(), UnicodeString());
}

TEST(WindowsVersion, FailedQueryLeavesEveryTextEmpty) {
    auto system = System(6, 1, kWorkstation, 0, kX64);
    system.servicePack = u"Service Pack 1";
    {
        SystemScope scope(system);
        CWindowsVersion version;
        EXPECT_EQ(version.GetServicePack(), UnicodeString(u"Service Pack 1"));
        EXPECT_EQ(version.GetProcessorCount(), 4);
    }
    // The service pack and the four processors stay in the description, so the empty text and -1
    // below show that a failed query discards them.
    system.versionQueryFails = true;
    SystemScope scope(system);
    CWindowsVersion version;
    for (const UnicodeString& text :
         {version.GetOSName(), version.GetEdition(), version.GetServicePack(), version.GetBusWidth()})
        EXPECT_EQ(text, UnicodeString());
    EXPECT_EQ(version.GetProcessorCount(), -1);
}

TEST(WindowsVersion, RunningSystemIsDescribedAsAWindows10Workstation) {
    CWindowsVersion version;
    EXPECT_EQ(version.GetOSName(), UnicodeString(u"Windows 10"));
    // The count depends on the machine running the test, so only a lower bound can be checked.
    EXPECT_GE(version.GetProcessorCount(), 1);
#if defined(__x86_64__)
    EXPECT_EQ(version.GetBusWidth(), UnicodeString(u"x64"));
#endif
}

}  // namespace
