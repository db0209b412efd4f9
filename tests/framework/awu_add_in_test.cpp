/*
 * Checks what an add-in derives from its version texts, its module and its host: names and
 * captions, version number, file date, file paths, language code and icon. An add-in object is
 * built on the stack, one input is changed, and the getters are compared with literal results. The
 * object is also the global that AWU::GetAddIn() returns, so its scope matters. Tests that ask for
 * folders or the language call Link() once the object exists, and they change host fields between
 * calls to show that the getters follow the new values.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "BTL/BTL_Folders.h"
#include "platform/rtl/DateUtils.h"
#include "platform/win32/Icons.h"
#include "platform/win32/Module.h"
#include "platform/win32/Version.h"
#include "tests/framework/AddInFixture.h"

namespace {

using AddInIdentity = AddInFixture;

// The short name is the text inside the brackets, and the testers are what follows the closing
// one. Where the brackets are empty or in the wrong order, the short name is instead the text
// before the first semicolon, trimmed: "] X [ KESTA 6XX ; KESTA 610" gives "] X [ KESTA 6XX". The
// testers still start after the first "]", or are the whole text where there is none. A semicolon
// in first place cuts nothing off, as the part before it would be empty.
TEST_F(AddInIdentity, NamesComeFromTheProductName) {
    struct Case {
        const char16_t* product;
        const char16_t* shortName;
        const char16_t* testers;
    };
    const Case cases[] = {
        {u"[KESTA 6XX - VELTRONA] KESTA 610; KESTA 640; VELTRONA", u"KESTA 6XX - VELTRONA",
         u"KESTA 610; KESTA 640; VELTRONA"},
        {u"] X [ KESTA 6XX ; KESTA 610", u"] X [ KESTA 6XX", u"X [ KESTA 6XX ; KESTA 610"},
        {u" KESTA 6XX; KESTA 610", u"KESTA 6XX", u"KESTA 6XX; KESTA 610"},
        {u";KESTA 610 ", u";KESTA 610", u";KESTA 610"},
        {u"[] Solo; Duo", u"[] Solo", u"Solo; Duo"},
    };
    for (const Case& c : cases) {
        TestAddIn addIn(c.product);
        EXPECT_EQ(addIn.GetAddInShortName(), UnicodeString(c.shortName)) << UnicodeString(c.product).ToUtf8();
        EXPECT_EQ(addIn.GetSupportedTesters(), UnicodeString(c.testers)) << UnicodeString(c.product).ToUtf8();
    }

    // The default product name of the fixture. In the add-in name the spaces of the short name
    // become underscores behind the prefix, while the captions keep them.
    TestAddIn addIn;
    EXPECT_EQ(addIn.GetAddInName(), UnicodeString(u"TORVANE::KESTA_6XX_-_VELTRONA"));
    EXPECT_EQ(addIn.GetAddInNameWithoutPrefix(), UnicodeString(u"KESTA_6XX_-_VELTRONA"));
    EXPECT_EQ(addIn.GetAddInCaption(), UnicodeString(u"KESTA 6XX - VELTRONA - AddIn"));
    EXPECT_EQ(addIn.GetCaption(), UnicodeString(u"Torvane GmbH - KESTA 6XX - VELTRONA"));
    EXPECT_EQ(addIn.GetVersionText(), UnicodeString(u"Version 2.1.0"));
    EXPECT_EQ(addIn.GetCopyrightText(), UnicodeString(u"(c) 2026 Torvane"));
}

TEST_F(AddInIdentity, NameWithoutPrefixUsesTheDerivedName) {
    // Overriding the virtual getter shows that the prefix is cut from whatever name a derived
    // class supplies. The cut is at the first "::", so "A::B::C" keeps "B::C", and a name with no
    // prefix comes back whole.
    struct Named : TestAddIn {
        UnicodeString name;
        UnicodeString GetAddInName() override { return name; }
    } addIn;
    addIn.name = u"A::B::C";
    EXPECT_EQ(addIn.GetAddInNameWithoutPrefix(), UnicodeString(u"B::C"));
    addIn.name = u"Plain";
    EXPECT_EQ(addIn.GetAddInNameWithoutPrefix(), UnicodeString(u"Plain"));
}

TEST_F(AddInIdentity, VersionNumberOnlyForAWholeNumber) {
    TestAddIn addIn;
    // The fixture's version text is 2.1.0, which is not a whole number and so gives 0.
    EXPECT_EQ(addIn.GetVersionNo(), 0);
    addIn.SetFileVersion(u"12345");
    EXPECT_EQ(addIn.GetVersionNo(), 12345);
}

TEST_F(AddInIdentity, FileDateIsDayMonthYearWhateverTheProcessSettings) {
    // FormatSettings is shared by the whole process, so it is saved here and put back at the end;
    // otherwise later tests would run with the month-first format.
    const TFormatSettings saved = FormatSettings;
    FormatSettings.DateSeparator = u'/';
    FormatSettings.ShortDateFormat = u"MM/dd/yyyy";
    TestAddIn addIn;
    EXPECT_EQ(addIn.GetFileDate(), EncodeDate(2026, 1, 19));
    // A year-first date must raise, not be read some other way. The two checks after it show that
    // the shared settings are untouched even when the conversion throws.
    addIn.SetDateidatum(u"2026-01-19");
    EXPECT_THROW(addIn.GetFileDate(), EConvertError);
    EXPECT_EQ(FormatSettings.DateSeparator, u'/');
    EXPECT_EQ(FormatSettings.ShortDateFormat, UnicodeString(u"MM/dd/yyyy"));
    FormatSettings = saved;
}

TEST_F(AddInIdentity, FilesAreNamedAfterTheModuleBaseName) {
    TestAddIn addIn;
    Link();
    // With true the dot stays at the end, ready for an extension to be appended; with false, as
    // further down, it is left off.
    EXPECT_EQ(addIn.GetModuleBaseName(true), UnicodeString(u"AddIn_KESTA_6XX_VELTRONA."));
    EXPECT_EQ(addIn.GetIniFilePath(), GetIniDir() + u"AddIn_KESTA_6XX_VELTRONA.ini");
    EXPECT_EQ(addIn.GetLogFilePath(), GetLogDir() + u"AddIn_KESTA_6XX_VELTRONA.log");
    EXPECT_EQ(addIn.GetDatFilePath(), GetTempDir() + u"AddIn_KESTA_6XX_VELTRONA.dat");
    EXPECT_EQ(addIn.GetDocsDir(false), UnicodeString(u"C:\\AddIns\\Docs"));
    EXPECT_EQ(addIn.GetHelpFilePath(), UnicodeString(u"C:\\AddIns\\Docs\\AddIn_KESTA_6XX_VELTRONA_ger.chm"));
    EXPECT_EQ(addIn.GetManualFilePath(), UnicodeString(u"C:\\AddIns\\Docs\\Manual_ger.pdf"));
    EXPECT_EQ(addIn.GetHintsFilePath(), UnicodeString(u"C:\\AddIns\\Docs\\Hints_ger.rtf"));

    struct Case {
        const char16_t* file;
        const char16_t* base;
    };
    // Cut at the last extension; a name without one keeps its whole name.
    const Case cases[] = {
        {u"addin.dll.x.dll", u"addin.dll.x"}, {u"addin", u"addin"}, {u"Z:\\opt\\x\\ks6addin.so", u"ks6addin"}};
    // One add-in object serves all cases, so a base name remembered from the first call would fail
    // the later ones. The third case also shows that the folder part is dropped.
    for (const Case& c : cases) {
        host.addInFileName = c.file;
        EXPECT_EQ(addIn.GetModuleBaseName(false), UnicodeString(c.base)) << UnicodeString(c.file).ToUtf8();
        EXPECT_EQ(addIn.GetIniFilePath(), GetIniDir() + c.base + u".ini") << UnicodeString(c.file).ToUtf8();
    }
}

TEST_F(AddInIdentity, LanguageCodeByHostVersionAndLanguageFile) {
    TestAddIn addIn;
    Link();
    // Write and Native take paths relative to the test root, so the root and the separator after
    // it are cut off.
    const std::string languageFile = Win32::NativePath(GetIniDir() + u"Language.ini").substr(root_.size() + 1);
    struct Case {
        const char16_t* hostVersion;
        const char* language;  // null: no Language.ini
        const char16_t* code;
    };
    // clang-format off
    const Case cases[] = {
        {u"11F03", "English", u"ger"},   // old hosts are German only: the file is not read
        {u"11F02", "English", u"ger"},
        {u"11F04", "English", u"eng"},
        {u"9F01", "French", u"fre"},     // text order: 9 comes after 1
        {u"11F04", nullptr, u"ger"},
        {u"11F04", "Klingonisch", u""},
    };
    // clang-format on
    for (const Case& c : cases) {
        // Removes the file of the case before, or the case without a Language.ini would still find
        // one. Removing a file that does not exist is no error, which the first case relies on.
        std::filesystem::remove(Native(languageFile));
        if (c.language) Write(languageFile, std::string("[MAIN]\r\nLanguage=") + c.language + "\r\n");
        // The file has changed behind the profile functions, so their cache must go before the
        // next read.
        Win32::ResetProfileCache();
        host.appVersionNo = c.hostVersion;
        EXPECT_EQ(addIn.GetLanguageCode(), UnicodeString(c.code)) << UnicodeString(c.hostVersion).ToUtf8();
    }
    // Still the last case: no code, and the read-me keeps its German name.
    EXPECT_EQ(addIn.GetManualFilePath(), UnicodeString(u"C:\\AddIns\\Docs\\Manual_.pdf"));
    EXPECT_EQ(addIn.GetReadMeFilePath(), UnicodeString(u"C:\\AddIns\\Docs\\Readme_ger.rtf"));
}

TEST_F(AddInIdentity, VersionTextsComeFromTheOwnModulesVersionResource) {
    // Linked statically, the add-in's module is this test program.
    HMODULE self = nullptr;
    // With this flag the second argument is an address inside the wanted module and not a name,
    // hence the cast of a function pointer.
    ASSERT_TRUE(
        GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, reinterpret_cast<LPCWSTR>(&AWU::GetAddIn), &self));
    // Zeroed and one longer than the size passed on, so the name is terminated even if it fills
    // the buffer.
    char16_t name[MAX_PATH + 1] = {};
    GetModuleFileNameW(self, name, MAX_PATH);
    Win32::VersionBlock block;
    block.strings = {{"ProductName", "[KESTA 6XX] KESTA 610"},
                     {"FileVersion", "2.3.0"},
                     {"CompanyName", "Torvane GmbH"},
                     {"Dateidatum", "02.03.2026"}};
    Win32::RegisterVersionResource(name, block);

    struct Plain : AWU::AAddIn {
    } addIn;
    // Unregistered before the getters run: the texts must have been taken while the object was
    // built. It also leaves no resource behind for other tests.
    Win32::UnregisterVersionResource(name);
    EXPECT_EQ(addIn.GetAddInShortName(), UnicodeString(u"KESTA 6XX"));
    EXPECT_EQ(addIn.GetFileVersion(), UnicodeString(u"2.3.0"));
    EXPECT_EQ(addIn.GetCaption(), UnicodeString(u"Torvane GmbH - KESTA 6XX"));
    EXPECT_EQ(addIn.GetFileDate(), EncodeDate(2026, 3, 2));
}

TEST_F(AddInIdentity, GlobalAddInLivesWithTheObject) {
    {
        TestAddIn addIn;
        EXPECT_EQ(AWU::GetAddIn(), &addIn);
    }
    EXPECT_EQ(AWU::GetAddIn(), nullptr);
}

TEST_F(AddInIdentity, AddInIconIsTheModulesFirstIconTakenOnceAndFreedWithTheAddIn) {
    struct IconAddIn : TestAddIn {
        void SetModuleFile(const UnicodeString& file) { VersionInfo().FileName = file; }
    };
    std::filesystem::create_directories(Native("lib"));
    // The length is given because the bytes contain zeros; as a plain C string the literal would
    // end at its first byte.
    std::ofstream(Native("lib/addin.ico"), std::ios::binary) << std::string("\0\0\1\0\1\0", 6);
    // Declared outside the block so that the handle can still be asked about after the add-in is
    // destroyed.
    HICON icon = nullptr;
    {
        IconAddIn addIn;
        addIn.SetModuleFile(Win("lib/addin.ico"));
        icon = addIn.GetAddInIcon();
        ASSERT_NE(icon, nullptr);
        EXPECT_EQ(addIn.GetAddInIcon(), icon);  // shared, not taken again
        UnicodeString file;
        // Starts at 9 so that the 0 expected below can come from DescribeIcon alone.
        UINT index = 9;
        ASSERT_TRUE(Win32::DescribeIcon(icon, file, index));
        EXPECT_EQ(file, Win("lib/addin.ico"));
        EXPECT_EQ(index, 0u);
    }
    UnicodeString file;
    UINT index = 0;
    EXPECT_FALSE(Win32::DescribeIcon(icon, file, index));  // freed with the add-in

    IconAddIn without;  // a module without icons
    without.SetModuleFile(Win("lib/none.dll"));
    EXPECT_EQ(without.GetAddInIcon(), nullptr);
}

}  // namespace
