#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "framework/user/AWU_FirstUseInfo.h"
#include "framework/user/AWU_IniFile.h"
#include "framework/user/AWU_ReadMe.h"
#include "platform/vcl/IniFiles.h"
#include "platform/win32/Profile.h"
#include "tests/framework/AddInFixture.h"

namespace {

class AddInStart : public AddInFixture {
protected:
    AddInStart() {
        Link();
        WriteTexts("600000003=OK\r\n600000004=Do not show again\r\n100001001=Missing: %s\r\n");
        // The user closes the first-use dialog, ticking its box when tick says so.
        user.Answer<AWU::TDLG_FirstUseInfo>([this](AWU::TDLG_FirstUseInfo& form) {
            if (tick) Vcl::ScriptedFrontEnd::Toggle(*form.fCB_DontShowAgain);
            Vcl::ScriptedFrontEnd::Click(*form.fBtn_Ok);
        });
    }
    int FirstUseRuns() const {
        int runs = 0;
        for (const UnicodeString& name : user.ModalRuns()) runs += name == u"TDLG_FirstUseInfo";
        return runs;
    }
    UnicodeString Stored(const char16_t* key) {
        Win32::ResetProfileCache();
        return TIniFile(addIn.GetIniFilePath()).ReadString(u"STANDARD", key, u"<missing>");
    }
    // A document in the add-in's Docs folder (C:\AddIns\Docs).
    void Doc(const std::string& name, const std::string& text = "{\\rtf1 text}") {
        Write("c/AddIns/Docs/" + name, text);
    }

    TestAddIn addIn;
    bool tick = false;
};

TEST_F(AddInStart, FirstUseDialogOncePerVersionUntilTicked) {
    addIn.Init();
    EXPECT_EQ(FirstUseRuns(), 1);
    EXPECT_EQ(Stored(u"Show first use dialog"), UnicodeString(u"1"));
    EXPECT_EQ(Stored(u"Version"), UnicodeString(u"2.1.0"));

    tick = true;
    addIn.Init();  // still armed: shown again, now ticked
    EXPECT_EQ(FirstUseRuns(), 2);
    EXPECT_EQ(Stored(u"Show first use dialog"), UnicodeString(u"0"));

    addIn.Init();  // same version: not shown
    EXPECT_EQ(FirstUseRuns(), 2);

    addIn.SetFileVersion(u"2.2.0");
    addIn.Init();  // a new version re-arms it
    EXPECT_EQ(FirstUseRuns(), 3);
    EXPECT_EQ(Stored(u"Version"), UnicodeString(u"2.2.0"));
    EXPECT_EQ(addIn.specificRuns, 4);
    EXPECT_TRUE(user.Unanswered().empty());
}

TEST_F(AddInStart, NeverStaysAcrossVersionsAndInitDoesNotWriteWithoutTheDialog) {
    Write(Win32::NativePath(addIn.GetIniFilePath()).substr(root_.size() + 1),
          "[STANDARD]\r\nVersion=1.0\r\nShow first use dialog=never\r\n");
    Win32::ResetProfileCache();
    addIn.Init();
    EXPECT_EQ(FirstUseRuns(), 0);
    EXPECT_EQ(Stored(u"Version"), UnicodeString(u"1.0"));  // left for the derived start to write
    EXPECT_EQ(addIn.specificRuns, 1);
}

// An Application.ini that cannot be read (here in UTF-32) is named at the start, before the settings file,
// in the box that names a settings file that cannot be read, and left byte for byte: its UserDataPath
// is not taken, and the user is told so before anything runs on the data folder of the defaults.
TEST_F(AddInStart, AnApplicationIniThatCannotBeReadIsNamedAndLeftByteForByte) {
    WriteTexts("600000003=OK\r\n600000004=Do not show again\r\n600007308=Cannot read all of %1: %2\r\n");
    std::string utf32("\xFF\xFE\0\0", 4);
    for (const char c : Win("other").ToUtf8().insert(0, "[Application]\r\nUserDataPath=") + "\r\n")
        utf32 += std::string{c, 0, 0, 0};
    std::filesystem::create_directories(Native("other"));
    Write("P/Host/ProgramData/Product/Application.ini", utf32);
    const UnicodeString file = Win("P/Host/ProgramData/Product/Application.ini");
    const UnicodeString why = Win32::UnreadableProfileFile(file.c_str());
    ASSERT_FALSE(why.IsEmpty());
    addIn.Init();
    ASSERT_FALSE(user.MessageBoxes().empty());
    EXPECT_EQ(user.MessageBoxes()[0].text, u"Cannot read all of " + file + u": " + why);
    addIn.Init();
    EXPECT_EQ(user.MessageBoxes().size(), 1u) << "named once while the add-in lives";
    EXPECT_EQ(Read("P/Host/ProgramData/Product/Application.ini"), utf32);
}

TEST_F(AddInStart, FirstUseFormShowsTextsReadMeAndVersionInTheCaption) {
    AWU::TDLG_FirstUseInfo form(nullptr);
    EXPECT_EQ(form.fBtn_Ok->Caption(), UnicodeString(u"OK"));
    EXPECT_EQ(form.fCB_DontShowAgain->Caption(), UnicodeString(u"Do not show again"));
    EXPECT_FALSE(form.fCB_DontShowAgain->Checked());

    form.FormShow(&form);
    EXPECT_EQ(form.fREd_Info->Lines.Text(), UnicodeString(u"\r\n\r\n\t\t\tMissing Infofile\r\n"));
    const UnicodeString caption = form.Caption();
    ASSERT_TRUE(caption.Pos(u"Torvane GmbH - KESTA 6XX - VELTRONA ") == 1);
    EXPECT_EQ(caption.SubString(caption.Length() - 5, 6), UnicodeString(u"v2.1.0"));
    TCanvas canvas;
    canvas.Font = form.Font;
    // Windows 10 leaves 105 pixels for the title-bar buttons.
    EXPECT_GE(canvas.TextWidth(caption) + 105, form.Width());
    EXPECT_LT(canvas.TextWidth(caption) - canvas.TextWidth(u" v2.1.0") + 105, form.Width());

    Doc("Readme_ger.rtf", "{\\rtf1{\\fonttbl{\\f0 Tahoma;}}Willkommen \\'fc\\par}");
    form.SetCaption(UnicodeString(u'W', 80));  // already too wide: unchanged, no version
    form.FormShow(&form);
    EXPECT_EQ(form.Caption(), UnicodeString(u'W', 80));
    // The read-me shows as its text, not as its markup.
    EXPECT_EQ(form.fREd_Info->Lines.Text(), UnicodeString(u"Willkommen \u00fc\r\n"));
}

TEST_F(AddInStart, HelpOpensTheFirstDocumentThatExists) {
    EXPECT_FALSE(addIn.HasHelp());
    addIn.ExecuteHelp(0);
    EXPECT_TRUE(user.ModalRuns().empty());
    EXPECT_TRUE(Win32::ShellRequests().empty());

    // Read-me last, then hints: RTF is shown in the read-me form.
    Doc("Readme_ger.rtf", "{\\rtf1 readme}");
    Doc("Hints_ger.rtf", "{\\rtf1 hints}");
    UnicodeString shown;
    user.Answer<AWU::TDLG_ReadMe>([&shown](AWU::TDLG_ReadMe& form) {
        shown = form.F_RichEdit->Lines.Text();
        form.SetModalResult(mrOk);
    });
    EXPECT_TRUE(addIn.HasHelp());
    addIn.ExecuteHelp(0);
    EXPECT_EQ(shown, UnicodeString(u"hints\r\n"));
    EXPECT_TRUE(Win32::ShellRequests().empty());

    // The manual comes before the hints and goes to the shell; the help file before both.
    Doc("Manual_eng.pdf");
    Doc("Manual_ger.pdf");
    addIn.ExecuteHelp(0);
    Doc("AddIn_KESTA_6XX_VELTRONA_ger.chm");
    addIn.ExecuteHelp(0);
    ASSERT_EQ(Win32::ShellRequests().size(), 2u);
    EXPECT_EQ(Win32::ShellRequests()[0].file, UnicodeString(u"C:\\AddIns\\Docs\\Manual_ger.pdf"));
    EXPECT_EQ(Win32::ShellRequests()[0].verb, UnicodeString(u"open"));
    EXPECT_EQ(Win32::ShellRequests()[1].file, UnicodeString(u"C:\\AddIns\\Docs\\AddIn_KESTA_6XX_VELTRONA_ger.chm"));
    EXPECT_EQ(user.ModalRuns().size(), 1u);
}

TEST_F(AddInStart, ReadMeFormTakesOnlyTwoRtfSpellingsAndReportsAMissingFile) {
    Doc("Mixed.Rtf");
    Doc("Upper.RTF", "{\\rtf1 upper}");
    user.Answer<AWU::TDLG_ReadMe>([](AWU::TDLG_ReadMe& form) { form.SetModalResult(mrCancel); });
    AWU::TDLG_ReadMe form(nullptr);
    EXPECT_EQ(form.Caption(), addIn.GetProductName());

    EXPECT_TRUE(form.Execute(u"C:\\AddIns\\Docs\\Mixed.Rtf"));
    ASSERT_EQ(Win32::ShellRequests().size(), 1u);
    EXPECT_TRUE(user.ModalRuns().empty());

    EXPECT_FALSE(form.Execute(u"C:\\AddIns\\Docs\\Upper.RTF"));  // shown, closed without OK
    EXPECT_EQ(user.ModalRuns().size(), 1u);

    EXPECT_FALSE(form.Execute(u"C:\\AddIns\\Docs\\Gone%d.rtf"));
    ASSERT_EQ(user.MessageBoxes().size(), 1u);
    EXPECT_EQ(user.MessageBoxes()[0].text, UnicodeString(u"Missing: C:\\AddIns\\Docs\\Gone%d.rtf"));
    EXPECT_EQ(Win32::ShellRequests().size(), 1u);
}

}  // namespace
