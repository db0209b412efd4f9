#include <gtest/gtest.h>

#include <sstream>

#include "platform/win32/Shell.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/ScriptedFrontEnd.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/vcl/TerminalFrontEnd.h"

namespace {

using Vcl::ScriptedFrontEnd;

// A small dialog with the usual parts.
class TAskDLG : public TForm {
    VCL_CLASS(TAskDLG, TForm)
public:
    explicit TAskDLG(TComponent* owner) : TForm(owner) {
        SetCaption(u"Ask");
        fCB_Again = Add<TCheckBox>(u"fCB_Again", u"&Again");
        fEdit = Add<TEdit>(u"fEdit", u"");
        fBtn_Ok = Add<TButton>(u"fBtn_Ok", u"&OK");
        fBtn_Ok->ModalResult = mrOk;
        fBtn_Ok->Default = true;
        fBtn_Ok->SetEnabled(false);
        fBtn_Cancel = Add<TButton>(u"fBtn_Cancel", u"Cancel");
        fBtn_Cancel->ModalResult = mrCancel;
        fBtn_Cancel->Cancel = true;
        fEdit->OnChange = [this](TObject*) { fBtn_Ok->SetEnabled(!fEdit->Text().IsEmpty()); };
        OnShow = [this](TObject*) { events += "show "; };
        OnHide = [this](TObject*) { events += "hide "; };
        OnClose = [this](TObject*, TCloseAction& a) { events += "close "; EXPECT_EQ(a, caHide); };
    }
    template <class T>
    T* Add(const char16_t* name, const char16_t* caption) {
        auto* c = new T(this);
        c->SetName(name);
        c->SetCaption(caption);
        c->SetParent(this);
        return c;
    }
    TCheckBox* fCB_Again;
    TEdit* fEdit;
    TButton* fBtn_Ok;
    TButton* fBtn_Cancel;
    std::string events;
};

TEST(VclScriptedFrontEnd, RunsADialogThroughItsScript) {
    ScriptedFrontEnd user;
    Vcl::FrontEndScope scope(user);
    user.Answer<TAskDLG>([](TAskDLG& f) {
        EXPECT_THROW(ScriptedFrontEnd::Click(*f.fBtn_Ok), std::logic_error);  // disabled until text
        ScriptedFrontEnd::Find<TEdit>(f, u"fEdit").SetText(u"COM3");
        ScriptedFrontEnd::Toggle(*f.fCB_Again);
        ScriptedFrontEnd::Click(ScriptedFrontEnd::Find<TButton>(f, u"fBtn_Ok"));
    });
    TAskDLG dlg(nullptr);
    EXPECT_EQ(dlg.ShowModal(), mrOk);
    EXPECT_TRUE(dlg.fCB_Again->Checked());
    EXPECT_FALSE(dlg.Visible());
    EXPECT_EQ(dlg.events, "show close hide ");
    EXPECT_EQ(user.ModalRuns(), std::vector<UnicodeString>{u"TAskDLG"});
}

TEST(VclScriptedFrontEnd, UnansweredOrUndecidedRunsEndAsCancel) {
    ScriptedFrontEnd user;
    Vcl::FrontEndScope scope(user);
    TAskDLG dlg(nullptr);
    EXPECT_EQ(dlg.ShowModal(), mrCancel);
    EXPECT_EQ(user.Unanswered(), std::vector<UnicodeString>{u"TAskDLG"});
    user.Answer(u"TAskDLG", [](TForm&) {});
    EXPECT_EQ(dlg.ShowModal(), mrCancel);
    EXPECT_EQ(user.Unanswered().size(), 1u);
}

TEST(VclScriptedFrontEnd, ModelessFormsGetTheirScriptWhileMessagesAreProcessed) {
    ScriptedFrontEnd user;
    Vcl::FrontEndScope scope(user);
    TAskDLG dlg(nullptr);
    int turns = 0;
    user.WhileShown<TAskDLG>([&](TAskDLG& f) {
        ++turns;
        f.Close();
    });
    Application->ProcessMessages();
    EXPECT_EQ(turns, 0);
    dlg.Show();
    Application->ProcessMessages();
    Application->ProcessMessages();
    EXPECT_EQ(turns, 1);
    EXPECT_FALSE(dlg.Visible());
}

TEST(VclScriptedFrontEnd, MessageBoxesTakeQueuedAnswersThenTheirDefault) {
    ScriptedFrontEnd user;
    Vcl::FrontEndScope scope(user);
    user.QueueMessageBoxAnswer(IDNO);
    EXPECT_EQ(Application->MessageBox(u"Sure?", u"Q", MB_YESNO), IDNO);
    EXPECT_EQ(MessageBoxW(nullptr, u"Sure?", u"Q", MB_YESNO | MB_DEFBUTTON2), IDNO);
    EXPECT_EQ(MessageBoxW(nullptr, u"Go", u"Q", MB_OKCANCEL), IDOK);
    EXPECT_EQ(MessageBoxW(nullptr, u"Broken", nullptr, MB_OK), IDOK);
    ASSERT_EQ(user.MessageBoxes().size(), 4u);
    EXPECT_EQ(user.MessageBoxes()[0].text, UnicodeString(u"Sure?"));
    EXPECT_EQ(user.MessageBoxes()[3].caption, UnicodeString(u"Error"));
}

TEST(VclApplication, QueueRunsWhatHandlersPostAndReleaseDeletesLater) {
    std::string order;
    Application->PostMessage([&] {
        order += "a";
        Application->PostMessage([&] { order += "c"; });
    });
    Application->PostMessage([&] { order += "b"; });
    Application->ProcessMessages();
    EXPECT_EQ(order, "abc");

    auto* form = new TForm(nullptr);
    form->OnClose = [](TObject*, TCloseAction& a) { a = caFree; };
    form->Show();
    form->Close();
    EXPECT_FALSE(form->Visible());
    EXPECT_EQ(Application->PendingMessages(), 1);
    Application->ProcessMessages();  // deleted here; ASan reports a leak otherwise

    auto* gone = new TForm(nullptr);
    gone->Release();
    delete gone;  // deleted by its owner first: the queued release must not touch it
    Application->ProcessMessages();
}

TEST(VclTerminalFrontEnd, ReadsChoicesAndFallsBackToDefaultsAtEndOfInput) {
    std::istringstream in("x\n2 COM4\n1\n");
    std::ostringstream out;
    Vcl::TerminalFrontEnd terminal(in, out, false);
    Vcl::FrontEndScope scope(terminal);
    TAskDLG dlg(nullptr);
    EXPECT_EQ(dlg.ShowModal(), mrOk);  // after "1" toggles the box, input ends: default button
    EXPECT_EQ(dlg.fEdit->Text(), UnicodeString(u"COM4"));
    EXPECT_TRUE(dlg.fCB_Again->Checked());
    EXPECT_NE(out.str().find("<3> [OK] (default)"), std::string::npos);
    EXPECT_NE(out.str().find("-> [OK]"), std::string::npos);
}

TEST(VclTerminalFrontEnd, AnEmptyLineTakesTheDefaultAndLaterLinesAnswerLaterForms) {
    std::istringstream in("\n1\n\n");
    std::ostringstream out;
    Vcl::TerminalFrontEnd terminal(in, out, false);
    Vcl::FrontEndScope scope(terminal);
    TAskDLG first(nullptr);
    EXPECT_EQ(first.ShowModal(), mrCancel);  // OK is disabled: Enter reaches the cancel button
    EXPECT_FALSE(first.fCB_Again->Checked());
    TAskDLG second(nullptr);
    second.fEdit->SetText(u"COM4");
    EXPECT_EQ(second.ShowModal(), mrOk);
    EXPECT_TRUE(second.fCB_Again->Checked());
}

TEST(VclTerminalFrontEnd, UnattendedTakesDefaultsAndDrawsProgress) {
    std::istringstream in;
    std::ostringstream out;
    Vcl::TerminalFrontEnd terminal(in, out, true);
    Vcl::FrontEndScope scope(terminal);
    TAskDLG dlg(nullptr);
    EXPECT_EQ(dlg.ShowModal(), mrCancel);  // OK is disabled: the cancel button answers
    EXPECT_EQ(MessageBoxW(nullptr, u"Again?", u"Q", MB_RETRYCANCEL | MB_DEFBUTTON2), IDCANCEL);

    TForm progress(nullptr);
    auto* bar = new TProgressBar(&progress);
    bar->SetParent(&progress);
    progress.Show();
    bar->SetPosition(50);
    EXPECT_NE(out.str().find("\r[####################--------------------] 50/100"), std::string::npos);

    // What goes to the desktop is shown on its own line, also while a progress line is open.
    Win32::SetShellLaunchEnabled(false);
    ShellExecuteW(nullptr, u"open", u"C:\\Docs\\Manual_ger.pdf", nullptr, nullptr, SW_SHOWNORMAL);
    Win32::SetShellLaunchEnabled(true);
    EXPECT_NE(out.str().find("50/100\nshell: open C:\\Docs\\Manual_ger.pdf\n"), std::string::npos) << out.str();
}

}  // namespace
