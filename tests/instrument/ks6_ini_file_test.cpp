#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "instrument/KS6_INIFile.h"
#include "platform/win32/FilePaths.h"
#include "tests/framework/AddInFixture.h"

namespace {

class AddInSettings : public AddInFixture {
protected:
    AddInSettings() { Link(); }

    std::string NativeIni() { return SettingsPath(addIn); }
    // A settings file as a first start leaves it, with these lines in place of its SPECIFIC section.
    void StoreSpecific(const std::string& lines) {
        std::filesystem::remove(NativeIni());
        KS6::CINIFile().Save();
        std::string text = Stored();
        text = text.substr(0, text.find("[SPECIFIC]")) + "[SPECIFIC]\r\n" + lines;
        std::ofstream(NativeIni(), std::ios::binary) << text;
        Win32::ResetProfileCache();
    }
    std::string Stored() { return ReadSettings(addIn); }

    TestAddIn addIn;
};

TEST_F(AddInSettings, DefaultTaskKindFollowsTheHostTitle) {
    const struct {
        const char16_t* title;
        const char16_t* taskKind;
    } cases[] = {{u"QUILLMARK", u"Torvane"}, {u"Quillmark Garven", u"\u00D6VE"}, {u"xgarvenx", u"\u00D6VE"}};
    for (const auto& c : cases) {
        host.appTitle = c.title;
        std::filesystem::remove(NativeIni());
        Win32::ResetProfileCache();
        KS6::CINIFile settings;
        EXPECT_TRUE(settings.AddGeneralTest);
        EXPECT_EQ(settings.TaskKind, UnicodeString(c.taskKind)) << UnicodeString(c.title).ToUtf8();
    }
    // Every construction asks the host once more.
    EXPECT_EQ(host.CallCount("CAddIn", "GetAppTitle"), 3);
}

TEST_F(AddInSettings, StoredValuesAndTheirDefaults) {
    const struct {
        const char* lines;
        bool addGeneralTest;
        const char16_t* taskKind;
    } cases[] = {
        {"AddGeneralTest=0\r\nTaskKind=\r\n", false, u""},  // an empty key is not missing
        {"AddGeneralTest=2\r\nTaskKind=Meine\r\n", true, u"Meine"},
        {"AddGeneralTest=word\r\n", true, u"Torvane"},
    };
    for (const auto& c : cases) {
        StoreSpecific(c.lines);
        KS6::CINIFile settings;
        EXPECT_EQ(settings.AddGeneralTest, c.addGeneralTest) << c.lines;
        EXPECT_EQ(settings.TaskKind, UnicodeString(c.taskKind)) << c.lines;
    }
}

TEST_F(AddInSettings, OnlyAChangeIsWrittenBack) {
    StoreSpecific("AddGeneralTest=1\r\nTaskKind=Alt\r\n");
    const std::string before = Stored();
    {
        KS6::CINIFile settings;
        settings.SetAddGeneralTest(true);
        settings.SetTaskKind(u"Alt");
        EXPECT_FALSE(settings.Modified);
        settings.Save();
    }
    EXPECT_EQ(Stored(), before);
    {
        KS6::CINIFile settings;
        settings.SetTaskKind(u"alt");  // case counts
        settings.SetAddGeneralTest(false);
        EXPECT_TRUE(settings.Modified);
        settings.Save();
    }
    const std::string after = Stored();
    EXPECT_NE(after.find("[SPECIFIC]\r\nAddGeneralTest=0\r\nTaskKind=alt\r\n"), std::string::npos) << after;
}

TEST_F(AddInSettings, FirstStartWritesTheSpecificDefaults) {
    KS6::CINIFile().Save();
    EXPECT_NE(Stored().find("[SPECIFIC]\r\nAddGeneralTest=1\r\nTaskKind=Torvane\r\n"), std::string::npos) << Stored();
}

// The settings are written by Save alone, never as the object goes: a change dropped unsaved (as a
// failure unwinds past it) leaves the file as it was, and so does a first object on no file.
TEST_F(AddInSettings, NothingIsWrittenAsTheObjectGoes) {
    StoreSpecific("AddGeneralTest=1\r\nTaskKind=Alt\r\n");
    const std::string before = Stored();
    {
        KS6::CINIFile settings;
        settings.SetTaskKind(u"Neu");
    }
    EXPECT_EQ(Stored(), before);
    std::filesystem::remove(NativeIni());
    Win32::ResetProfileCache();
    { KS6::CINIFile settings; }
    EXPECT_FALSE(std::filesystem::exists(NativeIni()));
}

}  // namespace
