#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>

#include "framework/user/AWU_InfoDlg.h"
#include "framework/user/AWU_IniFile.h"
#include "framework/user/AWU_SupportPackage.h"
#include "platform/vcl/TerminalFrontEnd.h"
#include "platform/win32/FilePaths.h"
#include "platform/win32/Sound.h"
#include "tests/common/HangLimit.h"
#include "tests/framework/AddInFixture.h"

namespace {

class InfoDlgTest : public AddInFixture {
protected:
    InfoDlgTest() {
        Link();
        WriteTexts("600010002=Fehler:\r\n600010007=Info\r\n600010008=Anfrage\r\n600010009=AddIn f\xFCr\r\n");
        Win32::ClearSoundRequests();
    }
    void StoreSettings(const std::string& text) { WriteSettings(addIn, text); }
    bool SupportModeOn() {
        AWU::CIniFile settings;
        settings.Load();
        return settings.SupportModeOn;
    }

    TestAddIn addIn;
};

TEST_F(InfoDlgTest, FillsTextsAndGrowsByTheInstrumentLines) {
    TINFO_DLG dialog(nullptr);
    EXPECT_EQ(dialog.Caption(), UnicodeString(u"Info KESTA 6XX - VELTRONA - AddIn"));
    EXPECT_EQ(dialog.fLbl_Top->Caption(), UnicodeString(u"QUILLMARK AddIn framework - AddIn"));
    EXPECT_EQ(dialog.fLbl_TesterName->Caption(), UnicodeString(u"KESTA 610,\n KESTA 640,\n VELTRONA"));
    EXPECT_EQ(dialog.fLbl_TesterName->Top(), 241);
    EXPECT_EQ(dialog.fLbl_TesterName->Height(), 3 * (22 - 3));
    // Two more instrument lines; no picture, so the label over it takes the picture's place.
    EXPECT_EQ(dialog.ClientHeight(), 344 + 2 * 22 - 193 + dialog.fLbl_AddInFor->Height());
    EXPECT_EQ(dialog.fLbl_AddInFor->Caption(), UnicodeString(u"AddIn für:"));
    EXPECT_EQ(dialog.fLbl_Manufacturer->Caption(), UnicodeString(u"Torvane GmbH"));
    EXPECT_EQ(dialog.fLbl_Version->Caption(), UnicodeString(u" Version: 2.1.0  (Jan, 2026) "));
    EXPECT_EQ(dialog.fLbl_KernelVersion->Caption(), UnicodeString(u" (QX11F04) "));
    EXPECT_EQ(dialog.MailSubject(), UnicodeString(u"Anfrage KESTA 6XX - VELTRONA"));
    EXPECT_EQ(dialog.RequestLink(),
              UnicodeString(u"mailto:info@torvane.example?subject=Anfrage%20KESTA%206XX%20-%20VELTRONA"));
    EXPECT_EQ(dialog.fImg_OverImage->Align(), alClient);
}

// The instrument's picture comes from a plain file alone: a named pipe (which would hold the box for
// ever), a symbolic link (to a pipe, a device or a file), or a folder under its name is never opened, and
// the box comes up without a picture, as without the file.
TEST_F(InfoDlgTest, ThePictureIsReadFromAPlainFileAlone) {
    const std::filesystem::path image = Win32::NativePath(addIn.GetDocsDir(true) + u"Image.bmp");
    std::filesystem::create_directories(image.parent_path());
    std::ofstream(image.parent_path() / "elsewhere.bmp") << "BM";
    const struct {
        const char* label;
        std::function<void()> make;
        bool shown;
    } cases[] = {
        {"a named pipe", [&] { ks6test::MakePipe(image); }, false},
        {"a link to a named pipe",
         [&] {
             ks6test::MakePipe(image.parent_path() / "pipe");
             std::filesystem::create_symlink(image.parent_path() / "pipe", image);
         },
         false},
        {"a link to a device", [&] { std::filesystem::create_symlink("/dev/zero", image); }, false},
        {"a link to a file", [&] { std::filesystem::create_symlink(image.parent_path() / "elsewhere.bmp", image); },
         false},
        {"a folder", [&] { std::filesystem::create_directory(image); }, false},
        {"a plain file", [&] { std::ofstream(image) << "BM"; }, true},
    };
    // Where the box opens a pipe for reading, the test opens it for writing (which only a reader lets it)
    // and so lets the box go on: a box held by a pipe fails at once, not after a hang.
    const auto opensAPipe = [&] {
        bool opened = false;
        for (const std::filesystem::path& pipe : {image, image.parent_path() / "pipe"})
            if (const int writer = ::open(pipe.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC); writer >= 0) {
                opened = std::filesystem::is_fifo(pipe);
                ::close(writer);
            }
        return opened;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        c.make();
        std::atomic<bool> done = false;
        bool shown = false;
        std::thread box([&] {
            TINFO_DLG dialog(nullptr);
            shown = !dialog.fImg_TestDev->Picture.Empty();
            done = true;
        });
        const auto deadline = std::chrono::steady_clock::now() + ks6test::kHangLimit;
        bool held = false;
        while (!done) {
            held = opensAPipe() || held;
            if (std::chrono::steady_clock::now() > deadline) {
                ADD_FAILURE() << "the box did not come up within the hang limit";
                std::fflush(stdout);
                std::abort();  // the thread cannot be let go while it uses the fixture
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        box.join();
        EXPECT_FALSE(held) << "the box opened a named pipe";
        EXPECT_EQ(shown, c.shown);
        std::filesystem::remove_all(image);
        std::filesystem::remove(image.parent_path() / "pipe");
    }
    EXPECT_TRUE(user.MessageBoxes().empty());
}

TEST_F(InfoDlgTest, ColourSchemeFollowsTheHostVersionAsText) {
    struct Case {
        const char16_t* version;
        bool old;
    };
    for (Case c : {Case{u"8F03", true}, Case{u"8F04", false}, Case{u"9A00", false}, Case{u"10A00", true}}) {
        host.appVersionNo = c.version;
        TINFO_DLG dialog(nullptr);
        EXPECT_EQ(dialog.fPnl_Top->Color, c.old ? TColor(0xFEE5CB) : TColor(0x76C8FE)) << UnicodeString(c.version);
        EXPECT_EQ(dialog.fLbl_TesterName->Color, c.old ? TColor(0xFAF5EB) : TColor(0xB1E4FF));
        EXPECT_EQ(dialog.fImg_Icon_Torvane->Visible(), c.old);
    }
}

TEST_F(InfoDlgTest, AFillErrorIsShownAndTheDialogStillComesUp) {
    addIn.SetDateidatum(u"kein Datum");
    TINFO_DLG dialog(nullptr);
    ASSERT_EQ(user.MessageBoxes().size(), 1u);
    EXPECT_EQ(user.MessageBoxes()[0].text.Pos(u"Fehler: "), 1);
    EXPECT_EQ(dialog.fLbl_Manufacturer->Caption(), UnicodeString());  // the steps after the error did not run
    EXPECT_EQ(dialog.fLbl_Top->Caption(), UnicodeString(u"QUILLMARK AddIn framework - AddIn"));
}

TEST_F(InfoDlgTest, MenusOpenOnlyForTheirExactButtonAndKeys) {
    TINFO_DLG dialog(nullptr);
    dialog.SetBounds(100, 50, dialog.Width(), dialog.Height());
    dialog.OnMouseDown(&dialog, mbRight, ssAlt | ssRight, 10, 20);
    dialog.OnMouseDown(&dialog, mbRight, ssCtrl | ssShift | ssRight, 10, 20);
    dialog.OnMouseDown(&dialog, mbLeft, ssCtrl | ssLeft, 10, 20);
    EXPECT_EQ(dialog.fPopMenu_Menu1->PopupCount() + dialog.fPopMenu_Menu2->PopupCount(), 0);

    dialog.OnMouseDown(&dialog, mbRight, ssCtrl | ssRight, 10, 20);
    EXPECT_EQ(dialog.fPopMenu_Menu1->PopupCount(), 1);
    EXPECT_EQ(dialog.fPopMenu_Menu1->PopupX(), 114);
    EXPECT_EQ(dialog.fPopMenu_Menu1->PopupY(), 74);
    char16_t key = u'y';
    dialog.OnKeyPress(&dialog, key);
    EXPECT_EQ(dialog.fPopMenu_Menu1->PopupX(), 0);

    dialog.fImg_Email_Torvane->OnMouseDown(dialog.fImg_Email_Torvane, mbLeft, ssLeft, 5, 6);
    EXPECT_EQ(dialog.fPopMenu_Menu3->PopupX(), 100 + 0 + 308 + 5 + 4);
    EXPECT_EQ(dialog.fPopMenu_Menu3->PopupY(), 50 + dialog.fPnl_Bottom->Top() - 4 + 6 + 4);
}

TEST_F(InfoDlgTest, SupportMenuFollowsTheSettingsFile) {
    TINFO_DLG dialog(nullptr);
    dialog.OnMouseDown(&dialog, mbRight, ssShift | ssRight, 0, 0);  // no key in the file yet
    EXPECT_FALSE(dialog.fMenuItem_Supportmode1->Checked);
    EXPECT_FALSE(dialog.fMenuItem_Supportmode1->Enabled);
    EXPECT_FALSE(dialog.fMenuItem_Supportfile1->Enabled);

    StoreSettings("[COMMUNICATION]\r\nSupport mode on=1\r\n");
    dialog.UpdateSupportMenu();
    EXPECT_TRUE(dialog.fMenuItem_Supportmode1->Enabled);
    EXPECT_TRUE(dialog.fMenuItem_Supportmode1->Checked);
    EXPECT_TRUE(dialog.fMenuItem_Supportfile1->Enabled);

    dialog.fMenuItem_Supportmode1->Click();
    EXPECT_FALSE(SupportModeOn());
    dialog.UpdateSupportMenu();
    EXPECT_FALSE(dialog.fMenuItem_Supportfile1->Enabled);
    EXPECT_TRUE(dialog.fMenuItem_MailSupportData->Enabled);  // the package by mail never depends on it
}

TEST_F(InfoDlgTest, ShellAndSoundRequests) {
    TINFO_DLG dialog(nullptr);
    dialog.fMenuItem_LogFile1->Click();
    dialog.fMenuItem_MailAddInRequest->Click();
    dialog.fImg_WWW_Torvane->Click();
    ASSERT_EQ(Win32::ShellRequests().size(), 3u);
    EXPECT_EQ(Win32::ShellRequests()[0].file, UnicodeString(u"explorer.exe"));
    EXPECT_EQ(Win32::ShellRequests()[0].parameters, u"/select,\"" + addIn.GetLogFilePath() + u"\"");
    EXPECT_EQ(Win32::ShellRequests()[1].file, dialog.RequestLink());
    EXPECT_EQ(Win32::ShellRequests()[2].file.Pos(u"https://"), 1);

    dialog.fImg_Icon_Torvane->OnMouseDown(dialog.fImg_Icon_Torvane, mbLeft, ssLeft, 0, 0);
    dialog.fImg_Icon_Torvane->OnMouseDown(dialog.fImg_Icon_Torvane, mbLeft, ssLeft, 0, 0);
    EXPECT_TRUE(dialog.fImg_Icon_Developer_Initials->Visible());
    dialog.fImg_Icon_Torvane->OnMouseUp(dialog.fImg_Icon_Torvane, mbLeft, 0, 0, 0);
    EXPECT_FALSE(dialog.fImg_Icon_Developer_Initials->Visible());
    EXPECT_TRUE(dialog.SoundPlaying());  // keeps playing until the dialog hides
    dialog.Show();
    dialog.Hide();
    ASSERT_EQ(Win32::SoundRequests().size(), 2u);
    EXPECT_EQ(Win32::SoundRequests()[0].sound, UnicodeString(u"INFOSOUND"));
    EXPECT_EQ(Win32::SoundRequests()[1].sound, UnicodeString());
}

// On the terminal the user reaches what the dialog hides behind its pictures and menus: a right
// click with Ctrl on the dialog opens the files menu, whose log entry shows the log's folder; a
// click on the mail picture opens the mail menu, whose support entry builds the package on the
// desktop and names the mail that announces it.
TEST_F(InfoDlgTest, TheTerminalReachesTheFilesAndTheSupportPackage) {
    host.appVersionNo = u"9A00";  // no maker logo: the pictures are the click area, web and mail
    std::filesystem::create_directories(Win32::NativePath(GetUserShellFolder(u"Desktop")));
    const std::string log = Win32::NativePath(addIn.GetLogFilePath());
    std::filesystem::create_directories(std::filesystem::path(log).parent_path());
    std::ofstream(log) << "log";
    std::istringstream in("1 r strg\n2\n3\n2\n\n\n");
    std::ostringstream out;
    Vcl::TerminalFrontEnd terminal(in, out, false);
    Vcl::FrontEndScope scope(terminal);
    TINFO_DLG dialog(nullptr);
    dialog.ShowModal();

    const std::string text = out.str();
    EXPECT_NE(text.find("<1> [picture]\n"), std::string::npos) << text;
    EXPECT_NE(text.find("(number clicks a picture"), std::string::npos) << text;
    EXPECT_NE(text.find("menu (Enter: close):\n  <1> Ini-File\n  <2> Log-File\n"), std::string::npos) << text;
    EXPECT_NE(text.find("shell: opened: " + std::filesystem::path(log).parent_path().string() + "/\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("  <2> E-Mail - Support data\n"), std::string::npos) << text;
    EXPECT_TRUE(std::filesystem::exists(Win32::NativePath(AWU::SupportFilePath(addIn)))) << text;
    EXPECT_NE(text.find("shell: opened: mailto:support@"), std::string::npos) << text;
    EXPECT_NE(text.find("-> closed\n"), std::string::npos) << "Enter closes the dialog: " << text;
}

}  // namespace
