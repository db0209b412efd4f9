/*
 * Runs the message box, help and icon helpers without a real user or shell. A scripted front end
 * records each message box and supplies the answers, and help launches are switched off and only
 * recorded, so the tests compare requests with what they expect. The fixture sets title and help
 * file on the global application object before each test and clears them with the help handler
 * afterwards. Tests that replace the global pointer have to put it back themselves, because the
 * destructor of the fixture uses it.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "AssertAnswer.h"
#include "BTL/BTL_CU_Utilities.h"
#include "BTL/UTL_Assert.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/ScriptedFrontEnd.h"
#include "platform/win32/FilePaths.h"
#include "platform/win32/Shell.h"
#include "tests/common/Files.h"
#include "tests/common/TempFolder.h"

namespace {

// A scripted user and an application with a title and a help file.
class UtilitiesTest : public ::testing::Test {
protected:
    UtilitiesTest() : scope_(user) {
        Application->Title = u"Host";
        Application->HelpFile = u"C:\\Help\\AddIn.chm";
        // Keeps help requests from opening a program; they are still recorded. The old records are
        // cleared as well, since the list is shared by the whole process and tests count its
        // entries.
        Win32::SetShellLaunchEnabled(false);
        Win32::ClearShellRequests();
    }
    ~UtilitiesTest() override {
        Win32::SetShellLaunchEnabled(true);
        Application->Title = UnicodeString();
        Application->HelpFile = UnicodeString();
        // Handlers set by the tests capture local variables by reference, so none may stay
        // installed once its test is over.
        Application->OnHelp = nullptr;
    }
    // The bounds-checked access turns a box that was never shown into an exception instead of an
    // invalid reference.
    const Win32::MessageBoxRequest& Box(std::size_t i) const { return user.MessageBoxes().at(i); }

    Vcl::ScriptedFrontEnd user;

private:
    // Declared after user, so it is entered once the scripted user exists and left before that
    // user is destroyed.
    Vcl::FrontEndScope scope_;
};

TEST_F(UtilitiesTest, MessageBoxesCarryTheApplicationTitleOrTheGivenCaption) {
    // One answer is queued for the first box only. The MB_OK box that follows has none and returns
    // IDOK.
    user.QueueMessageBoxAnswer(IDNO);
    EXPECT_EQ(ShowMessageBox(u"Delete?", u"Ignored", MB_YESNO), IDNO);
    EXPECT_EQ(ShowMessageBox(u"Done", MB_OK), IDOK);
    TApplication* application = Application;
    // With an application the title "Host" wins over the given caption. Only without one does the
    // caller's own caption show.
    Application = nullptr;
    ShowMessageBox(u"Alone", u"Own caption", MB_OK);
    ShowMessageBox(u"Bare", MB_OK);
    Application = application;

    ASSERT_EQ(user.MessageBoxes().size(), 4u);
    EXPECT_EQ(Box(0).caption, u"Host");
    EXPECT_EQ(Box(0).type, MB_YESNO);
    EXPECT_EQ(Box(1).caption, u"Host");
    EXPECT_EQ(Box(2).caption, u"Own caption");
    EXPECT_EQ(Box(3).caption, u"Error");  // no caption: Windows says "Error"
}

TEST_F(UtilitiesTest, FormattedBoxUnescapesAndNeverTreatsTheTextAsPrintfFormat) {
    ShowMessageBoxF(u"Port %s:\\n%d bytes", MB_OK, u"COM3", 12);
    // A text read from a file with stray placeholders: they stay as written.
    ShowMessageBoxF(u"100%% sure %s %n %d\\t%s", MB_OK, u"x");
    const UnicodeString longText(u'a', 5000);
    ShowMessageBoxF(u"%s", MB_OK, longText);
    EXPECT_EQ(Box(0).text, u"Port COM3:\n12 bytes");
    // The doubled percent sign becomes one and the first %s takes the only argument. What is left
    // over, %n, %d and the last %s, stays as text, while the escaped tab is still converted.
    EXPECT_EQ(Box(1).text, u"100% sure x %n %d\t%s");
    EXPECT_EQ(Box(2).text, longText);  // not cut at the old buffer size
}

TEST(DoubleAmpersands, DoublesEveryAmpersand) {
    const struct {
        const char16_t* in;
        const char16_t* out;
    } cases[] = {
        {u"A&B", u"A&&B"}, {u"plain", u"plain"}, {u"", u""}, {u"&&", u"&&&&"}, {u"&x&", u"&&x&&"},
    };
    for (const auto& c : cases) EXPECT_EQ(DoubleAmpersands(c.in), c.out) << UnicodeString(c.in).ToUtf8();
}

struct HelpCall {
    WORD command;
    int data;
};

TEST_F(UtilitiesTest, HelpContextShowsTheIdBoxThenTheHelpOfThatContext) {
    std::vector<HelpCall> calls;
    Application->OnHelp = [&](WORD command, int data, bool&) {
        calls.push_back({command, data});
        return true;
    };
    TForm form(nullptr);
    form.HelpContext = 4711;
    ShowHelpContext(&form);
    EXPECT_EQ(Box(0).text, u"Help-ID: 4711\nC:\\Help\\AddIn.chm");
    EXPECT_EQ(Box(0).type, MB_OK);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].data, 4711);

    form.HelpContext = 0;  // no context: the contents
    ShowHelpContext(&form);
    EXPECT_EQ(Box(1).text, u"Help-ID: 0\nC:\\Help\\AddIn.chm");
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[1].data, 0);
}

TEST_F(UtilitiesTest, OldHelpFilesBypassTheHelpHandlerWhichIsPutBack) {
    Application->HelpFile = u"C:\\Help\\AddIn.hlp";
    int handled = 0;
    // Counts the call and returns true in one expression, as the counter is at least 1 after the
    // increment.
    Application->OnHelp = [&](WORD, int, bool&) { return ++handled > 0; };
    TForm form(nullptr);
    form.HelpContext = 12;
    ShowHelpContext(&form);
    ShowHelpContents();
    EXPECT_EQ(handled, 0);
    ASSERT_TRUE(Application->OnHelp);
    // Calling the handler by hand shows that the original one is installed again and not merely
    // some handler: its own counter goes from 0 to 1.
    bool callHelp = true;
    Application->OnHelp(0, 0, callHelp);
    EXPECT_EQ(handled, 1);
}

TEST_F(UtilitiesTest, HelpOpensTheHelpFileThroughTheShellUnlessOnHelpTakesIt) {
    const ks6test::TempFolder folder("ks6-help-");
    const std::filesystem::path& dir = folder.Path();
    // The temporary stream closes at the end of the statement, so the file is complete before help
    // is asked for.
    std::ofstream(dir / "AddIn.chm") << "help";
    Application->HelpFile = Win32::WindowsPath((dir / "AddIn.chm").string());
    TForm form(nullptr);
    form.HelpContext = 4711;

    ShowHelpContext(&form);  // no handler: the help system opens the file
    ShowHelpContents();
    ASSERT_EQ(Win32::ShellRequests().size(), 2u);
    for (const auto& request : Win32::ShellRequests()) {
        EXPECT_EQ(request.verb, u"open");
        EXPECT_EQ(request.file, Application->HelpFile);
    }
    // The result tells whether help could be shown: true for this existing file, false further
    // down for a missing one and for an empty name.
    EXPECT_TRUE(Application->HelpContext(1));

    // A handler that clears callHelp has taken the request: the shell is not asked.
    Win32::ClearShellRequests();
    Application->OnHelp = [](WORD, int, bool& callHelp) {
        callHelp = false;
        return true;
    };
    // Still true although nothing is launched, because the handler has dealt with the request.
    EXPECT_TRUE(Application->HelpContext(4711));
    EXPECT_TRUE(Application->HelpCommand(11, 0));
    EXPECT_TRUE(Win32::ShellRequests().empty());

    // A missing help file is reported as not shown; no help file asks nothing.
    Application->OnHelp = nullptr;
    Application->HelpFile = u"C:\\Help\\Missing.chm";
    EXPECT_FALSE(Application->HelpContext(1));
    Win32::ClearShellRequests();
    Application->HelpFile = UnicodeString();
    EXPECT_FALSE(Application->HelpContext(1));
    EXPECT_TRUE(Win32::ShellRequests().empty());
}

TEST_F(UtilitiesTest, HelpFromAModalFormUsesThatFormsHelpFile) {
    TForm form(nullptr);
    form.HelpFile = u"C:\\Help\\Form.chm";
    // The queued answer runs inside ShowModal, so context 7 is requested while the form is modal
    // and its own help file applies.
    user.Answer<TForm>([](TForm&) { Application->HelpContext(7); });
    form.ShowModal();
    Application->HelpContext(8);  // the run is over: the application's file again
    ASSERT_EQ(Win32::ShellRequests().size(), 2u);
    EXPECT_EQ(Win32::ShellRequests()[0].file, u"C:\\Help\\Form.chm");
    EXPECT_EQ(Win32::ShellRequests()[1].file, u"C:\\Help\\AddIn.chm");
}

TEST(ShowHelpContext, NullFormAsserts) {
    // Answering the assertion box with IDYES makes the assertion raise XAssert, which the next
    // line expects.
    AssertAnswer answer(IDYES);
    EXPECT_THROW(ShowHelpContext(nullptr), UTL::XAssert);
    ASSERT_EQ(answer.boxes.size(), 1u);
    // Pos counts from 1 and gives 0 when the text is absent, so "not 0" means that the box names
    // the unit.
    EXPECT_NE(answer.boxes[0].text.Pos(u"BTL_CU_Utilities"), 0);
}

TEST(ExtractFileIcon, GivesARecordedHandleOnlyForIconsTheFileHas) {
    const ks6test::TempFolder folder("ks6-icon-");
    const std::filesystem::path& dir = folder.Path();
    // The length is passed explicitly because the bytes contain zeros; taken as a plain C string
    // the literal would end at the first one and the file would be empty.
    std::ofstream(dir / "two.ico", std::ios::binary) << std::string("\0\0\1\0\2\0", 6);
    std::ofstream(dir / "text.txt") << "no icons";
    const UnicodeString icons = Win32::WindowsPath((dir / "two.ico").string());

    // Indices start at 0, so 1 is the second icon of this file, and 2, tried below, lies past the
    // end and gives null.
    HICON icon = ExtractFileIcon(icons, 1);
    ASSERT_NE(icon, nullptr);
    UnicodeString file;
    UINT index = 0;
    ASSERT_TRUE(Win32::DescribeIcon(icon, file, index));
    EXPECT_EQ(file, icons);
    EXPECT_EQ(index, 1u);
    EXPECT_TRUE(DestroyIcon(icon));
    // Destroying the icon also removes its record, so the same handle can no longer be described.
    EXPECT_FALSE(Win32::DescribeIcon(icon, file, index));

    EXPECT_EQ(ExtractFileIcon(icons, 2), nullptr);
    EXPECT_EQ(ExtractFileIcon(Win32::WindowsPath((dir / "text.txt").string()), 0), nullptr);
    EXPECT_EQ(ExtractFileIcon(Win32::WindowsPath((dir / "none.ico").string()), 0), nullptr);
    // A named pipe under the name (the add-in's library replaced so) is never opened: it holds no form.
    ASSERT_TRUE(ks6test::MakePipe(dir / "pipe.ico"));
    EXPECT_EQ(ExtractFileIcon(Win32::WindowsPath((dir / "pipe.ico").string()), 0), nullptr);
    EXPECT_EQ(ExtractFileIcon(u"Z:\\dev\\zero", 0), nullptr);
}

}  // namespace
