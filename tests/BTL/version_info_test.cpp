/*
 * Checks that version details registered for a module file come back as a filled record. The
 * fixture tests register a hand-made string table, or none, under a made-up path and read it
 * through ReadFileVersionInfo. The last test registers the add-in's own resource and reads it
 * under the path of the module that holds the registering function. Registrations outlive a test
 * body, so each test that makes one must have it removed afterwards.
 */
#include <gtest/gtest.h>

#include "BTL/BTL_VersionInfo.h"
#include "BTL/BTL_ClassRegistry.h"
#include "platform/win32/Module.h"
#include "platform/win32/Version.h"
#include "resources/KS6_VersionResource.h"
#include "simulator/Simulator.h"

namespace {

const UnicodeString kFile = u"Z:\\opt\\torvane\\AddIn_KESTA_6XX_VELTRONA.so";

class VersionInfo : public ::testing::Test {
protected:
    // Runs even when an ASSERT leaves the test early; a leftover registration would make the test
    // that expects no resource fail.
    ~VersionInfo() override { Win32::UnregisterVersionResource(kFile); }
};

TEST_F(VersionInfo, ReadsTheStringTableOfTheFirstTranslation) {
    Win32::VersionBlock block;
    block.strings = {{"ProductName", "[KESTA 6XX] A & B"}, {"FileVersion", "2.1.0"},       {"Dateidatum", "19.01.2026"},
                     {"CompanyName", "Torvane"},           {"LegalCopyright", "(c) 2026"}, {"Comments", "\xE4"}};
    Win32::RegisterVersionResource(kFile, block);

    BTL::CVersionInfo info;
    // A stale value, so that the zero expected below proves the read resets the field.
    info.Number = 7;
    // The file name is compared without case, as Windows does.
    ASSERT_TRUE(ReadFileVersionInfo(u"z:\\OPT\\torvane\\addin_kesta_6xx_veltrona.so", info));
    // The single ampersand of the table comes back doubled.
    EXPECT_EQ(info.ProductName, UnicodeString(u"[KESTA 6XX] A && B"));
    EXPECT_EQ(info.FileVersion, UnicodeString(u"2.1.0"));
    EXPECT_EQ(info.Dateidatum, UnicodeString(u"19.01.2026"));
    EXPECT_EQ(info.Comments, UnicodeString(u"\u00E4"));  // code page 1252
    // The block has no LegalTrademarks entry, so the read supplies this placeholder, while Builder
    // stays empty.
    EXPECT_EQ(info.LegalTrademarks, UnicodeString(u"Not available!"));
    EXPECT_TRUE(info.Builder.IsEmpty());
    EXPECT_EQ(info.Number, 0);
}

TEST_F(VersionInfo, FileWithoutVersionResourceLeavesTheRecordAlone) {
    BTL::CVersionInfo info;
    info.ProductName = u"kept";
    EXPECT_FALSE(ReadFileVersionInfo(kFile, info));
    EXPECT_EQ(info.ProductName, UnicodeString(u"kept"));
}

TEST(AddInVersionResource, IsCompiledInForTheAddInsOwnModule) {
    // Linked statically, the add-in's module is this test program.
    char16_t name[MAX_PATH + 1] = {};
    const DWORD length = GetModuleFileNameW(
        GetModuleOfAddress(reinterpret_cast<const void*>(&KS6::RegisterVersionResource)), name, MAX_PATH + 1);
    const UnicodeString file(name, int(length));
    KS6::RegisterVersionResource();
    BTL::CVersionInfo info;
    const bool read = ReadFileVersionInfo(file, info);
    // Comes before the ASSERT, which would return on a failed read and leave the registration
    // behind; no fixture cleans up here.
    Win32::UnregisterVersionResource(file);
    ASSERT_TRUE(read);
    EXPECT_EQ(info.ProductName, UnicodeString(u"[KESTA 6XX - VELTRONA] KESTA 610; KESTA 640; VELTRONA"));
    EXPECT_EQ(info.FileVersion, UnicodeString(u"1.0.3.0"));
    // ks6sim --version prints the add-in's version.
    EXPECT_EQ(info.FileVersion.ToUtf8(), Sim::kVersion);
    EXPECT_EQ(info.Dateidatum, UnicodeString(u"19.01.2026"));
    EXPECT_EQ(info.CompanyName, UnicodeString(u"Torvane"));
    EXPECT_EQ(info.LegalTrademarks, UnicodeString(u"Torvane"));
    EXPECT_EQ(info.FileName, file);
}

}  // namespace
