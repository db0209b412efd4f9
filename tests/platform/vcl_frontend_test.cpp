#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

#include "platform/ImportFacts.h"
#include "platform/rtl/SysUtils.h"
#include "platform/win32/MessageBox.h"
#include "platform/win32/FilePaths.h"
#include "platform/win32/Shell.h"
#include "platform/vcl/CheckLst.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/ScriptedFrontEnd.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/vcl/TerminalFrontEnd.h"
#include "tests/common/TempFolder.h"
#include "tests/common/UiLanguageGuard.h"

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
        OnClose = [this](TObject*, TCloseAction& a) {
            events += "close ";
            EXPECT_EQ(a, caHide);
        };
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

TEST(VclTerminalFrontEnd, ReadsChoicesAndCancelsAtEndOfInput) {
    std::istringstream in("z\n2 COM4\n1\n");
    std::ostringstream out;
    Vcl::TerminalFrontEnd terminal(in, out, false);
    Vcl::FrontEndScope scope(terminal);
    TAskDLG dlg(nullptr);
    // "1" toggles the box and the input ends: Escape's cancel button, not the enabled default.
    EXPECT_EQ(dlg.ShowModal(), mrCancel);
    EXPECT_EQ(dlg.fEdit->Text(), UnicodeString(u"COM4"));
    EXPECT_TRUE(dlg.fCB_Again->Checked());
    EXPECT_TRUE(terminal.InputEnded());
    EXPECT_NE(out.str().find("<3> [OK] (default)"), std::string::npos);
    EXPECT_NE(out.str().find("> \n-> input ended: [Cancel]\n"), std::string::npos) << out.str();
    EXPECT_EQ(out.str().find("-> [OK]"), std::string::npos);
}

// Answers saved in UTF-16 or UTF-32 answer nothing, whatever their first answer (Enter too): the dialog
// open is cancelled as at the end of the input, after a line that names their form and what to do, and so
// is every dialog after it; the end of the input is noted. A mark of UTF-8 before the first answer is no
// part of it.
TEST(VclTerminalFrontEnd, AnswersInAFormNotReadAnswerNothing) {
    const struct {
        std::string answers;
        const char* form;  // named, or none
    } cases[] = {
        {std::string("\xFF\xFE"
                     "1\0\n\0"
                     "2\0\n\0",
                     10),
         "UTF-16"},
        {std::string("\0\0\0"
                     "1\0\0\0\n",
                     8),
         "UTF-32"},
        // Enter first, little endian without a mark: the zero bytes after the line end name the form.
        {std::string("\n\0"
                     "1\0\n\0",
                     6),
         "UTF-16"},
        {std::string("\n\0\0\0"
                     "1\0\0\0\n\0\0\0",
                     12),
         "UTF-32"},
        {"\xEF\xBB\xBF"
         "2 COM4\n",
         nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.form ? c.form : "UTF-8 with its mark");
        std::vector<Platform::EImportFact> facts;
        const Platform::ImportFactWatcher previous =
            Platform::SetImportFactWatcher([&facts](Platform::EImportFact fact) { facts.push_back(fact); });
        std::istringstream in(c.answers);
        std::ostringstream out;
        {
            const UiLanguageGuard language(TUiLanguage::German);
            Vcl::TerminalFrontEnd terminal(in, out, false);
            Vcl::FrontEndScope scope(terminal);
            TAskDLG ask(nullptr);
            EXPECT_EQ(ask.ShowModal(), mrCancel);
            EXPECT_FALSE(ask.fCB_Again->Checked());
            EXPECT_EQ(ask.fEdit->Text(), UnicodeString(c.form ? u"" : u"COM4"));
            EXPECT_EQ(MessageBoxW(nullptr, u"Sicher?", u"F", MB_OKCANCEL), IDCANCEL);
        }
        Platform::SetImportFactWatcher(previous);
        EXPECT_EQ(facts, std::vector<Platform::EImportFact>(2, Platform::EImportFact::InputEnded));
        const std::string named = c.form ? "\n? Die Antworten sind in " + std::string(c.form) +
                                               " gespeichert und lassen sich deshalb nicht lesen. Speichern Sie sie "
                                               "in UTF-8 oder ANSI (Codepage 1252), und starten Sie qmhost erneut "
                                               "mit ihnen. Von der Eingabe wird nichts mehr gelesen.\n-> keine "
                                               "Eingabe mehr: [Cancel]\n"
                                         : "";
        EXPECT_EQ(out.str().find("? Die Antworten sind in ") != std::string::npos, c.form != nullptr) << out.str();
        if (c.form) {
            EXPECT_NE(out.str().find(named), std::string::npos) << out.str();
        }
    }
}

// At the end of the input no default is taken: each kind of dialog is cancelled as Escape
// cancels it, or closed where Escape does nothing, and so is every dialog after it.
TEST(VclTerminalFrontEnd, EndOfInputCancelsEveryKindOfDialog) {
    std::istringstream in("");
    std::ostringstream out;
    Vcl::TerminalFrontEnd terminal(in, out, false);
    Vcl::FrontEndScope scope(terminal);

    struct Box {
        UINT type;
        int answer;
        const char* shown;
    } boxes[] = {
        {MB_YESNO | MB_ICONQUESTION, IDCANCEL, "-> input ended: no answer\n"},
        {MB_YESNOCANCEL, IDCANCEL, "-> input ended: [Cancel]\n"},
        {MB_OKCANCEL, IDCANCEL, "-> input ended: [Cancel]\n"},
        {MB_RETRYCANCEL | MB_DEFBUTTON2, IDCANCEL, "-> input ended: [Cancel]\n"},
        {MB_ABORTRETRYIGNORE, IDCANCEL, "-> input ended: no answer\n"},
        {MB_OK | MB_ICONINFORMATION, IDOK, "-> input ended: [OK]\n"},
    };
    for (const Box& box : boxes) {
        out.str("");
        EXPECT_EQ(MessageBoxW(nullptr, u"Sure?", u"Q", box.type), box.answer) << box.type;
        EXPECT_NE(out.str().find(box.shown), std::string::npos) << out.str();
    }

    // A form with a cancel button: that button, with its handler.
    TAskDLG ask(nullptr);
    ask.fEdit->SetText(u"COM4");  // OK enabled and default: still not pressed
    int cancelClicks = 0;
    ask.fBtn_Cancel->OnClick = [&](TObject*) { ++cancelClicks; };
    EXPECT_EQ(ask.ShowModal(), mrCancel);
    EXPECT_EQ(cancelClicks, 1);

    // A form without one (a hint with its "Weiter" default button) and a list choice: closed.
    for (bool list : {false, true}) {
        TForm form(nullptr);
        form.SetCaption(u"Hinweis");
        auto* next = MakeControl<TButton>(&form, &form, u"fB_Ok");
        next->SetCaption(u"Weiter");
        next->Default = true;
        next->ModalResult = mrOk;
        auto* choice = MakeControl<TListBox>(&form, &form, u"fList");
        choice->Items.Add(u"first");
        choice->SetVisible(list);
        out.str("");
        EXPECT_EQ(form.ShowModal(), mrCancel);
        EXPECT_EQ(choice->ItemIndex(), -1);
        EXPECT_NE(out.str().find("-> input ended: closed\n"), std::string::npos) << out.str();
        EXPECT_EQ(out.str().find("\n> "), std::string::npos) << "no prompt once the input has ended";
    }
}
// Enter is the default button's number: a click that asks first and is answered No sets no modal
// result, so the form stays and shows again, as a real window's default button leaves it.
TEST(VclTerminalFrontEnd, EnterPressesTheDefaultButtonAsItsNumberDoes) {
    for (const std::string press : {"", "1"}) {
        SCOPED_TRACE(press.empty() ? "Enter" : "its number");
        std::istringstream in(press + "\nn\n" + press + "\ny\n");
        std::ostringstream out;
        Vcl::TerminalFrontEnd terminal(in, out, false);
        Vcl::FrontEndScope scope(terminal);
        TForm form(nullptr);
        form.SetCaption(u"Import");
        auto* next = MakeControl<TButton>(&form, &form, u"fB_OK");
        next->SetCaption(u"Weiter");
        next->Default = true;
        int asked = 0;
        next->OnClick = [&](TObject*) {
            ++asked;
            if (MessageBoxW(nullptr, u"Go on?", u"Q", MB_YESNO) == IDYES) form.SetModalResult(mrOk);
        };
        auto* cancel = MakeControl<TButton>(&form, &form, u"fB_Cancel");
        cancel->SetCaption(u"Cancel");
        cancel->Cancel = true;
        cancel->ModalResult = mrCancel;

        EXPECT_EQ(form.ShowModal(), mrOk);
        EXPECT_EQ(asked, 2);
        const std::string text = out.str();
        std::size_t shown = 0;
        for (std::size_t at = text.find("== Import =="); at != std::string::npos;
             at = text.find("== Import ==", at + 1))
            ++shown;
        EXPECT_EQ(shown, 2u) << text;
        EXPECT_EQ(text.find("closed"), std::string::npos) << text;
        EXPECT_EQ(std::count(text.begin(), text.end(), '?'), 2) << "the questions, no hint: " << text;
        if (press.empty()) {
            EXPECT_NE(text.find("-> [Weiter]\n"), std::string::npos) << text;
        }
    }
}

// A disabled default button takes Enter as it takes its number: not at all, with the hint, and
// neither the cancel button nor the close box answers for it. Lines the form leaves answer later forms.
TEST(VclTerminalFrontEnd, EnterOnADisabledDefaultPressesNothingAndLaterLinesAnswerLaterForms) {
    std::istringstream in("\n1\n2 COM4\n\n\n");
    std::ostringstream out;
    Vcl::TerminalFrontEnd terminal(in, out, false);
    Vcl::FrontEndScope scope(terminal);
    TAskDLG first(nullptr);
    int cancelClicks = 0;
    first.fBtn_Cancel->OnClick = [&](TObject*) { ++cancelClicks; };
    EXPECT_EQ(first.ShowModal(), mrOk);  // typed text enables OK, and Enter presses it then
    EXPECT_EQ(cancelClicks, 0);
    EXPECT_TRUE(first.fCB_Again->Checked());
    const std::string text = out.str();
    EXPECT_EQ(std::count(text.begin(), text.end(), '?'), 1) << text;
    TAskDLG second(nullptr);
    second.fEdit->SetText(u"COM4");
    EXPECT_EQ(second.ShowModal(), mrOk);
    EXPECT_FALSE(second.fCB_Again->Checked());
    EXPECT_FALSE(terminal.InputEnded());
}

// "x" closes the window as its close box does: the run ends with mrCancel and no button is
// pressed. Escape on a form without a cancel button does nothing, as on the real form, and the
// user is told how to close it; on a form with one it presses that button.
TEST(VclTerminalFrontEnd, XClosesTheWindowAsItsCloseBoxDoes) {
    for (const TUiLanguage words : {TUiLanguage::English, TUiLanguage::German}) {
        const UiLanguageGuard language(words);
        const bool german = words == TUiLanguage::German;
        std::istringstream in("k Esc\nx\nx\n");
        std::ostringstream out;
        Vcl::TerminalFrontEnd terminal(in, out, false);
        Vcl::FrontEndScope scope(terminal);
        // The connection hint's kind: "Weiter" alone, no cancel button.
        TForm hint(nullptr);
        hint.SetCaption(u"Hinweis");
        auto* next = MakeControl<TButton>(&hint, &hint, u"fB_Ok");
        next->SetCaption(u"Weiter");
        next->Default = true;
        next->ModalResult = mrOk;
        int clicks = 0, closes = 0;
        next->OnClick = [&](TObject*) { ++clicks; };
        hint.OnClose = [&](TObject*, TCloseAction&) { ++closes; };
        EXPECT_EQ(hint.ShowModal(), mrCancel);
        EXPECT_EQ(clicks, 0);
        EXPECT_EQ(closes, 1);
        const std::string text = out.str();
        const std::string noEscape = german ? "? Escape drückt in diesem Fenster keine Schaltfläche; „x“ schließt es.\n"
                                            : "? Escape presses no button on this window; \"x\" closes it.\n";
        const std::size_t told = text.find(noEscape);
        ASSERT_NE(told, std::string::npos) << text;
        EXPECT_NE(text.find("== Hinweis ==", told), std::string::npos) << "shown again: " << text;
        EXPECT_NE(text.find(german ? "-> geschlossen\n" : "-> closed\n"), std::string::npos) << text;

        TAskDLG ask(nullptr);
        int cancelClicks = 0;
        ask.fBtn_Cancel->OnClick = [&](TObject*) { ++cancelClicks; };
        EXPECT_EQ(ask.ShowModal(), mrCancel);
        EXPECT_EQ(cancelClicks, 0);
        EXPECT_EQ(ask.events, "show close hide ");
        EXPECT_FALSE(terminal.InputEnded());
    }
}

TEST(VclTerminalFrontEnd, UnattendedTakesDefaults) {
    std::istringstream in("2\n");
    std::ostringstream out;
    Vcl::TerminalFrontEnd terminal(in, out, true);
    Vcl::FrontEndScope scope(terminal);
    TAskDLG dlg(nullptr);
    EXPECT_EQ(dlg.ShowModal(), mrCancel);  // OK is disabled: nothing takes it, and the window closes
    EXPECT_EQ(MessageBoxW(nullptr, u"Again?", u"Q", MB_RETRYCANCEL | MB_DEFBUTTON2), IDCANCEL);
    EXPECT_EQ(MessageBoxW(nullptr, u"Sure?", u"Q", MB_YESNO), IDYES);
    EXPECT_FALSE(terminal.InputEnded()) << "nothing is read";
}

// Windows labels a box's buttons in the user's language, which the locale names as it names the
// number formats: LC_ALL, else LC_MESSAGES, else LANG.
TEST(VclTerminalFrontEnd, MessageBoxButtonsSpeakTheLocalesLanguage) {
    const std::string english =
        "<1> [Yes] (default)\n<2> [No]\n<1> [OK]\n<2> [Cancel] (default)\n"
        "<1> [Abort] (default)\n<2> [Retry]\n<3> [Ignore]\n";
    const std::string german =
        "<1> [Ja] (Standard)\n<2> [Nein]\n<1> [OK]\n<2> [Abbrechen] (Standard)\n"
        "<1> [Abbrechen] (Standard)\n<2> [Wiederholen]\n<3> [Ignorieren]\n";
    struct Case {
        std::map<std::string, std::string> environment;
        const std::string& buttons;
    } cases[] = {
        {{}, english},
        {{{"LANG", "C.UTF-8"}}, english},
        {{{"LANG", "POSIX"}}, english},
        {{{"LANG", "de_DE.UTF-8"}}, german},
        {{{"LANG", "de_AT@euro"}}, german},
        {{{"LANG", "en_US.UTF-8"}}, english},
        {{{"LC_ALL", "C"}, {"LANG", "de_DE.UTF-8"}}, english},
        {{{"LC_ALL", ""}, {"LC_MESSAGES", "de_CH.UTF-8"}, {"LANG", "en_GB"}}, german},
        {{{"LC_MESSAGES", "C"}, {"LANG", "de_DE.UTF-8"}}, english},
        {{{"LC_NUMERIC", "de_DE.UTF-8"}, {"LANG", "C"}}, english},  // numbers are no language
    };
    for (const Case& c : cases) {
        static const std::map<std::string, std::string>* environment = nullptr;
        environment = &c.environment;
        const UiLanguageGuard language(UiLanguageFromEnvironment([](const char* name) -> const char* {
            const auto found = environment->find(name);
            return found == environment->end() ? nullptr : found->second.c_str();
        }));
        // "j" or "n" answer by the buttons' first letters in German, "y" in English.
        std::istringstream in("\n\ni\n");
        std::ostringstream out;
        Vcl::TerminalFrontEnd terminal(in, out, false);
        Vcl::FrontEndScope scope(terminal);
        MessageBoxW(nullptr, u"?", u"Q", MB_YESNO);
        MessageBoxW(nullptr, u"?", u"Q", MB_OKCANCEL | MB_DEFBUTTON2);
        EXPECT_EQ(MessageBoxW(nullptr, u"?", u"Q", MB_ABORTRETRYIGNORE), IDIGNORE);
        std::string buttons;
        std::istringstream lines(out.str());
        for (std::string line; std::getline(lines, line);)
            if (line.starts_with("<")) buttons += line + "\n";
        EXPECT_EQ(buttons, c.buttons) << (c.environment.empty() ? "no locale" : c.environment.begin()->second);
    }
    const UiLanguageGuard language(TUiLanguage::German);
    std::istringstream in("j\nn\n");
    std::ostringstream out;
    Vcl::TerminalFrontEnd terminal(in, out, false);
    Vcl::FrontEndScope scope(terminal);
    EXPECT_EQ(MessageBoxW(nullptr, u"?", u"Q", MB_YESNO), IDYES);
    EXPECT_EQ(MessageBoxW(nullptr, u"?", u"Q", MB_YESNO), IDNO);
}

// A progress window shows its cancel button with how to press it; a line typed while it shows
// presses it by the button's number or Escape, anything else gets a hint. Answers that waited
// before it opened, and the lines of a dialog that runs meanwhile, are the dialogs' own.
TEST(VclTerminalFrontEnd, AProgressWindowsCancelButtonTakesALineTypedWhileItShows) {
    for (const TUiLanguage words : {TUiLanguage::English, TUiLanguage::German}) {
        const UiLanguageGuard language(words);
        const bool german = words == TUiLanguage::German;
        std::stringstream io("1\n");
        std::ostringstream out;
        Vcl::TerminalFrontEnd terminal(io, out, false);
        Vcl::FrontEndScope scope(terminal);
        TForm progress(nullptr);
        progress.SetCaption(u"Suche");
        auto* cancel = MakeControl<TButton>(&progress, &progress, u"fBtn_Cancel");
        cancel->SetCaption(u"Abbrechen");
        cancel->Cancel = true;
        int pressed = 0;
        cancel->OnClick = [&](TObject*) { ++pressed; };

        progress.Show();
        Application->ProcessMessages();
        EXPECT_EQ(pressed, 0) << "typed before the window opened";
        std::string line;
        ASSERT_TRUE(std::getline(io, line));
        EXPECT_EQ(line, "1");
        progress.Hide();

        out.str("");
        progress.Show();
        EXPECT_NE(out.str().find(german ? "<1> [Abbrechen] (1 oder „k Esc“: abbrechen)\n"
                                        : "<1> [Abbrechen] (1 or \"k Esc\": cancel)\n"),
                  std::string::npos)
            << out.str();
        Application->ProcessMessages();
        io << "\n2\n";
        Application->ProcessMessages();
        Application->ProcessMessages();
        EXPECT_EQ(pressed, 0);
        const std::string hint = german ? "? Solange dieses Fenster steht, gilt nur 1 oder „k Esc“"
                                        : "? While this window shows, only 1 or \"k Esc\" is taken";
        EXPECT_NE(out.str().find(hint), std::string::npos) << out.str();
        io << "k Esc\n";
        Application->ProcessMessages();
        EXPECT_EQ(pressed, 1);
        io << " 1 \n";
        Application->ProcessMessages();
        EXPECT_EQ(pressed, 2);
        EXPECT_NE(out.str().find("-> [Abbrechen]\n"), std::string::npos) << out.str();

        // Each press of the dialog processes messages: its next line stays its own.
        io << "2 COM4\n3\n";
        TAskDLG ask(nullptr);
        EXPECT_EQ(ask.ShowModal(), mrOk);
        EXPECT_EQ(pressed, 2);
        EXPECT_FALSE(terminal.InputEnded());
    }
}

// What goes to the desktop is named by its native path, on a line of its own; a file nothing can
// open is named so that the user can open it.
TEST(VclTerminalFrontEnd, NamesTheRealFileOfADocument) {
    ks6test::TempFolder folder("ks6-terminal-shell-");
    std::ofstream(folder.Path() / "Manual_ger.pdf") << "pdf";
    const UnicodeString document = Win32::WindowsPath((folder.Path() / "Manual_ger.pdf").string());
    std::istringstream in;
    std::ostringstream out;
    Vcl::TerminalFrontEnd terminal(in, out, true);
    Vcl::FrontEndScope scope(terminal);

    Win32::SetShellLaunchEnabled(false);  // stands for a viewer that opened it
    ShellExecuteW(nullptr, u"open", document.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
    ShellExecuteW(nullptr, u"open", u"explorer.exe", (u"/select,\"" + document + u"\"").c_str(), nullptr,
                  SW_SHOWNORMAL);
    Win32::SetShellLaunchEnabled(true);
    const char* savedPath = std::getenv("PATH");
    const std::string path = savedPath ? savedPath : "";
    setenv("PATH", folder.Path().c_str(), 1);  // no xdg-open there
    ShellExecuteW(nullptr, u"open", document.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
    setenv("PATH", path.c_str(), 1);
    ShellExecuteW(nullptr, u"open", (document + u".missing").c_str(), nullptr, nullptr, SW_SHOWNORMAL);

    const std::string native = (folder.Path() / "Manual_ger.pdf").string();
    EXPECT_EQ(out.str(), "shell: opened: " + native + "\nshell: opened: " + folder.Path().string() +
                             "/\nshell: nothing to open it with (xdg-open); the file: " + native +
                             "\nshell: not found: " + native + ".missing\n");
}

// A tree with check images and the add-in's own drawing: the terminal shows each item's check box
// picture as its state, no picture's name, and marks the items drawn in another colour, in the
// locale's language; "n k" clicks item k, "n k r" right-clicks it.
TEST(VclTerminalFrontEnd, TreeItemsShowImagesMarksAndTakeClicks) {
    std::istringstream in("1 2\n1 1 r\n2 2\n1 9\n1 1 x\n");
    std::ostringstream out;
    Vcl::TerminalFrontEnd terminal(in, out, false);
    Vcl::FrontEndScope scope(terminal);
    TForm form(nullptr);
    form.SetCaption(u"Tree");
    auto* tree = new TTreeView(&form);
    tree->SetParent(&form);
    TImageList images(nullptr);
    TBitmap off, on, other;
    off.LoadFromResourceName(nullptr, u"UNCHECKED");
    on.LoadFromResourceName(nullptr, u"CHECKED");
    other.LoadFromResourceName(nullptr, u"Data");
    images.Add(off);
    images.Add(on);
    images.Add(other);
    tree->Images = &images;
    TTreeNode* root = tree->Items.Add(nullptr, u"Root");
    root->ImageIndex = 2;
    TTreeNode* leaf = tree->Items.AddChild(root, u"Leaf");
    leaf->ImageIndex = 1;
    root->Expand(true);
    auto* combo = new TComboBox(&form);
    combo->SetParent(&form);
    combo->Items.Add(u"first");
    combo->Items.Add(u"second");
    combo->Hide();
    auto* ok = new TButton(&form);
    ok->SetParent(&form);
    ok->SetCaption(u"OK");
    ok->ModalResult = mrOk;
    std::vector<std::string> clicks;
    tree->OnMouseDown = [&](TObject*, TMouseButton button, TShiftState, int x, int y) {
        TTreeNode* node = tree->GetNodeAt(x, y);
        clicks.push_back((button == mbRight ? "right " : "left ") + node->Text.ToUtf8());
        if (button == mbLeft) node->ImageIndex = 1 - node->ImageIndex;
        if (button == mbRight) combo->Show();
    };
    combo->OnCloseUp = [&](TObject*) { combo->Hide(); };
    tree->OnCustomDrawItem = [&](TObject*, TTreeNode* node, TCustomDrawState, bool&) {
        if (node->ImageIndex == 0) tree->Canvas.Font.Color = clRed;
    };

    EXPECT_EQ(form.ShowModal(), mrCancel);  // input ends: no default button, the window closes
    EXPECT_EQ(clicks, (std::vector<std::string>{"left Leaf", "right Root"}));
    EXPECT_EQ(combo->Text(), UnicodeString(u"second"));
    EXPECT_FALSE(combo->Visible());
    const std::string text = out.str();
    EXPECT_NE(text.find("  1. Root\n    2. [x] Leaf\n"), std::string::npos) << text;
    EXPECT_NE(text.find("    2. (*) [ ] Leaf   <- marked\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("CHECKED"), std::string::npos) << text;
    EXPECT_EQ(text.find("Data"), std::string::npos) << text;
    EXPECT_NE(text.find("<2> choice (\"2 1\" picks entry 1)\n"), std::string::npos) << text;
    EXPECT_EQ(std::count(text.begin(), text.end(), '?'), 2) << "item 9 and a click of kind x mean nothing";

    const UiLanguageGuard language(TUiLanguage::German);
    std::istringstream close("x\n");
    std::ostringstream german;
    Vcl::TerminalFrontEnd germanTerminal(close, german, false);
    Vcl::FrontEndScope germanScope(germanTerminal);
    form.ShowModal();
    EXPECT_NE(german.str().find("    2. (*) [ ] Leaf   <- markiert\n"), std::string::npos) << german.str();
}

// How often the part stands in the text.
std::size_t Occurrences(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

// The marker filter's layout: a cancel button <1>, "Weiter" <2> (the default), the markers' check list
// <3>. The list's label says what its number and an entry's do; a button's number alone, which an
// entry has too, is asked about, and presses the button only when typed again at once; Enter presses
// the default button without a question.
TEST(VclTerminalFrontEnd, AButtonsNumberThatAnEntryHasTooIsAskedAbout) {
    const std::string cancelHint =
        "? \"1\" alone would press [Abbrechen]. \"3 1\" ticks or unticks entry 1. Type \"1\" again to press "
        "[Abbrechen].\n";
    const std::string nextHint =
        "? \"2\" alone would press [Weiter >]. \"3 2\" ticks or unticks entry 2. Type \"2\" again to press "
        "[Weiter >].\n";
    const struct {
        const char* label;
        int entries;
        const char* typed;
        int result;
        std::vector<bool> ticked;
        std::size_t cancelHints, nextHints;
    } cases[] = {
        {"the entry meant", 2, "1\n3 1\n\n", mrOk, {true, false}, 1, 0},
        {"the number again", 2, "1\n1\n", mrCancel, {false, false}, 1, 0},
        {"another answer between asks again", 2, "1\n3 2\n1\n1\n", mrCancel, {false, true}, 2, 0},
        {"the default button's number, then the entry meant", 2, "2\n3 2\n2\n2\n", mrOk, {false, true}, 0, 2},
        {"Enter", 2, "\n", mrOk, {false, false}, 0, 0},
        {"no entry of that number", 1, "2\n", mrOk, {false}, 0, 0},
        {"no entry at all", 0, "1\n", mrCancel, {}, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        std::istringstream in(c.typed);
        std::ostringstream out;
        Vcl::TerminalFrontEnd terminal(in, out, false);
        Vcl::FrontEndScope scope(terminal);
        TForm form(nullptr);
        form.SetCaption(u"Filter");
        auto* cancel = MakeControl<TButton>(&form, &form, u"fB_Cancel");
        cancel->SetCaption(u"Abbrechen");
        cancel->Cancel = true;
        cancel->ModalResult = mrCancel;
        auto* next = MakeControl<TButton>(&form, &form, u"fB_Next");
        next->SetCaption(u"Weiter >");
        next->ModalResult = mrOk;
        next->Default = true;
        auto* markers = MakeControl<TCheckListBox>(&form, &form, u"fMarkers");
        for (int i = 1; i <= c.entries; ++i) markers->Items.Add(u"Marker " + IntToStr(i));
        EXPECT_EQ(form.ShowModal(), c.result);
        EXPECT_FALSE(terminal.InputEnded());
        std::vector<bool> ticked;
        for (int i = 0; i < c.entries; ++i) ticked.push_back(markers->Checked(i));
        EXPECT_EQ(ticked, c.ticked);
        const std::string text = out.str();
        EXPECT_NE(text.find("<3> list, \"3 1\" ticks or unticks entry 1:\n"), std::string::npos) << text;
        EXPECT_EQ(Occurrences(text, cancelHint), c.cancelHints) << text;
        EXPECT_EQ(Occurrences(text, nextHint), c.nextHints) << text;
        EXPECT_EQ(Occurrences(text, "? "), c.cancelHints + c.nextHints) << "no other hint: " << text;
    }

    // The import form's layout, in German: the tree <1>, its entry 2 meant where the cancel button
    // is number 2, and "Weiter" <3>, which entry 3 has too, typed twice.
    const UiLanguageGuard language(TUiLanguage::German);
    std::istringstream in("2\n1 2\n3\n3\n");
    std::ostringstream out;
    Vcl::TerminalFrontEnd terminal(in, out, false);
    Vcl::FrontEndScope scope(terminal);
    TForm form(nullptr);
    form.SetCaption(u"Datenimport");
    auto* tree = MakeControl<TTreeView>(&form, &form, u"fTree");
    TTreeNode* root = tree->Items.Add(nullptr, u"Data");
    tree->Items.AddChild(root, u"Wohnhaus");
    tree->Items.AddChild(root, u"Garage");
    root->Expand(true);
    auto* cancel = MakeControl<TButton>(&form, &form, u"fB_Cancel");
    cancel->SetCaption(u"Abbrechen");
    cancel->Cancel = true;
    cancel->ModalResult = mrCancel;
    auto* next = MakeControl<TButton>(&form, &form, u"fB_Next");
    next->SetCaption(u"Weiter");
    next->ModalResult = mrOk;
    EXPECT_EQ(form.ShowModal(), mrOk);
    ASSERT_NE(tree->Selected(), nullptr);
    EXPECT_EQ(tree->Selected()->Text, UnicodeString(u"Wohnhaus"));
    const std::string text = out.str();
    EXPECT_NE(text.find("<1> Baum, „1 1“ klickt Eintrag 1 an, „1 1 r“ klickt ihn mit der rechten Maustaste an:\n"),
              std::string::npos)
        << text;
    EXPECT_EQ(Occurrences(text,
                          "? „2“ allein würde [Abbrechen] drücken. „1 2“ klickt Eintrag 2 an, „1 2 r“ klickt ihn mit "
                          "der rechten Maustaste an. Geben Sie „2“ noch einmal ein, um [Abbrechen] zu drücken.\n"),
              1u)
        << text;
    EXPECT_EQ(Occurrences(text,
                          "? „3“ allein würde [Weiter] drücken. „1 3“ klickt Eintrag 3 an, „1 3 r“ klickt ihn mit "
                          "der rechten Maustaste an. Geben Sie „3“ noch einmal ein, um [Weiter] zu drücken.\n"),
              1u)
        << text;
}

// Beside a list <1>, whose entry 2 the user may mean, control <2> of each kind: its number alone is
// asked about, in either language, and changes nothing. Typed again at once, it changes a check box,
// a button, a text or a picture; a choice, a group or a row of pages takes only an entry, and its
// number alone gets the hint again. Where the list has no entry 2, the number acts at once, as
// before; a control that takes an entry has an entry 2 of its own. A choice's label names the entry
// chosen before what to type.
TEST(VclTerminalFrontEnd, AControlsNumberThatAnEntryHasTooIsAskedAbout) {
    // Makes control <2> on the form; what it holds, as text.
    using Make = std::function<std::function<std::string()>(TForm&)>;
    const auto box = [](bool checked) -> Make {
        return [checked](TForm& form) {
            auto* c = MakeControl<TCheckBox>(&form, &form, u"fCB_General");
            c->SetCaption(u"Allgemeine Pr\u00FCfpunkte &einf\u00FCgen.");
            c->SetChecked(checked);
            return [c] { return std::string(c->Checked() ? "ticked" : "unticked"); };
        };
    };
    const Make group = [](TForm& form) {
        auto* c = MakeControl<TRadioGroup>(&form, &form, u"fRG_Mode");
        c->SetCaption(u"Modus");
        c->Items.Add(u"via");
        c->Items.Add(u"from");
        c->SetItemIndex(0);
        return [c] { return std::to_string(c->ItemIndex()); };
    };
    const Make choice = [](TForm& form) {
        auto* c = MakeControl<TComboBox>(&form, &form, u"fCB_Kind");
        c->Style = csDropDownList;
        c->Items.Add(u"Erstpr\u00FCfung");
        c->Items.Add(u"Torvane");
        c->SetItemIndex(1);
        return [c] { return c->Text().ToUtf8(); };
    };
    const Make pages = [](TForm& form) {
        auto* c = MakeControl<TPageControl>(&form, &form, u"fPages");
        for (const char16_t* name : {u"Kommunikation", u"Import"}) {
            auto* page = MakeControl<TTabSheet>(&form, c, name);
            page->SetPageControl(c);
            page->SetCaption(name);
        }
        c->SetActivePageIndex(1);
        return [c] { return std::to_string(c->ActivePageIndex()); };
    };
    const Make button = [](TForm& form) {
        auto* c = MakeControl<TButton>(&form, &form, u"fB_OK");
        c->SetCaption(u"&OK");
        c->ModalResult = mrOk;
        c->OnClick = [c](TObject*) { c->Tag = 1; };
        return [c] { return std::string(c->Tag ? "pressed" : "not pressed"); };
    };
    const Make text = [](TForm& form) {
        auto* c = MakeControl<TEdit>(&form, &form, u"fE_Port");
        c->SetText(u"COM3");
        return [c] { return c->Text().ToUtf8(); };
    };
    const Make picture = [](TForm& form) {
        auto* c = MakeControl<TImage>(&form, &form, u"fI_Device");
        c->Hint = u"KESTA";
        c->OnClick = [c](TObject*) { c->Tag = 1; };
        return [c] { return std::string(c->Tag ? "clicked" : "not clicked"); };
    };
    const std::string tick = "\"1 2\" ticks or unticks entry 2", hakt = "„1 2“ hakt Eintrag 2 an oder ab";
    const struct {
        const char* label;
        Make make;
        std::string line;           // the control as the screen shows it, in English
        std::string before, after;  // what the control holds, and after its number typed twice
        std::string english, german;
    } cases[] = {
        {"an unticked check box", box(false), "<2> [ ] Allgemeine Prüfpunkte einfügen.", "unticked", "ticked",
         "? \"2\" alone would tick \"Allgemeine Prüfpunkte einfügen\". " + tick + ". Type \"2\" again to tick it.",
         "? „2“ allein würde bei „Allgemeine Prüfpunkte einfügen“ einen Haken setzen. " + hakt +
             ". Geben Sie „2“ noch einmal ein, um den Haken zu setzen."},
        {"a ticked check box", box(true), "<2> [x] Allgemeine Prüfpunkte einfügen.", "ticked", "unticked",
         "? \"2\" alone would untick \"Allgemeine Prüfpunkte einfügen\". " + tick + ". Type \"2\" again to untick it.",
         "? „2“ allein würde den Haken bei „Allgemeine Prüfpunkte einfügen“ entfernen. " + hakt +
             ". Geben Sie „2“ noch einmal ein, um den Haken zu entfernen."},
        {"a group", group, "<2> Modus, \"2 1\" picks entry 1:", "0", "0",
         "? \"2\" alone changes nothing. " + tick + ". \"2 2\" picks entry 2.",
         "? „2“ allein ändert nichts. " + hakt + ". „2 2“ wählt Eintrag 2."},
        {"a choice", choice, "<2> choice: Torvane (\"2 1\" picks entry 1)", "Torvane", "Torvane",
         "? \"2\" alone changes nothing. " + tick + ". \"2 2\" picks entry 2.",
         "? „2“ allein ändert nichts. " + hakt + ". „2 2“ wählt Eintrag 2."},
        {"a row of pages", pages, "<2> pages, \"2 1\" shows page 1: 1.Kommunikation 2.*Import", "1", "1",
         "? \"2\" alone changes nothing. " + tick + ". \"2 2\" shows page 2.",
         "? „2“ allein ändert nichts. " + hakt + ". „2 2“ zeigt Seite 2."},
        {"a button", button, "<2> [OK]", "not pressed", "pressed",
         "? \"2\" alone would press [OK]. " + tick + ". Type \"2\" again to press [OK].",
         "? „2“ allein würde [OK] drücken. " + hakt + ". Geben Sie „2“ noch einmal ein, um [OK] zu drücken."},
        {"a text field", text, "<2> text, \"2 new text\" replaces it: COM3", "COM3", "",
         "? \"2\" alone would delete the text \"COM3\". " + tick + ". Type \"2\" again to delete it.",
         "? „2“ allein würde den Text „COM3“ löschen. " + hakt +
             ". Geben Sie „2“ noch einmal ein, um den Text zu löschen."},
        {"a picture", picture, "<2> [picture: KESTA]", "not clicked", "clicked",
         "? \"2\" alone would click [picture: KESTA]. " + tick + ". Type \"2\" again to click it.",
         "? „2“ allein würde [Bild: KESTA] anklicken. " + hakt + ". Geben Sie „2“ noch einmal ein, um es anzuklicken."},
    };
    const auto run = [](const Make& make, int entries, const char* typed, std::string& shown) {
        std::istringstream in(typed);
        std::ostringstream out;
        Vcl::TerminalFrontEnd terminal(in, out, false);
        Vcl::FrontEndScope scope(terminal);
        TForm form(nullptr);
        form.SetCaption(u"Optionen");
        auto* markers = MakeControl<TCheckListBox>(&form, &form, u"fMarkers");
        for (int i = 1; i <= entries; ++i) markers->Items.Add(u"Marker " + IntToStr(i));
        const auto held = make(form);
        form.ShowModal();
        for (int i = 0; i < entries; ++i) EXPECT_FALSE(markers->Checked(i));
        shown = out.str();
        return held();
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const bool changes = c.before != c.after;
        for (const bool german : {false, true}) {
            const UiLanguageGuard language(german ? TUiLanguage::German : TUiLanguage::English);
            const std::string hint = (german ? c.german : c.english) + "\n";
            std::string shown;
            EXPECT_EQ(run(c.make, 2, "2\n", shown), c.before);
            EXPECT_EQ(Occurrences(shown, hint), 1u) << shown;
            EXPECT_EQ(Occurrences(shown, "> ? "), 1u) << "no other hint: " << shown;
            if (!german) {
                EXPECT_NE(shown.find("\n" + c.line + "\n"), std::string::npos) << shown;
            }
            EXPECT_EQ(run(c.make, 2, "2\n2\n", shown), c.after);
            EXPECT_EQ(Occurrences(shown, hint), changes ? 1u : 2u) << shown;
            EXPECT_EQ(Occurrences(shown, "> ? "), changes ? 1u : 2u) << "no other hint: " << shown;
        }
        // No entry 2 in the list: the number acts at once. A control that takes an entry has its own.
        const UiLanguageGuard language(TUiLanguage::English);
        std::string shown;
        EXPECT_EQ(run(c.make, 1, "2\n", shown), c.after);
        EXPECT_EQ(Occurrences(shown, "> ? \"2\" alone changes nothing. \"2 2\" "), changes ? 0u : 1u) << shown;
        EXPECT_EQ(Occurrences(shown, "> ? "), changes ? 0u : 1u) << shown;
    }
}

// A number that only an entry has, as no enabled control has it (a disabled [Hilfe] <3>, a number
// past the controls), changes nothing and gets the hint that names what picks that entry, each time
// it is typed, in either language; a number that no entry has either gets the general hint.
TEST(VclTerminalFrontEnd, ANumberThatOnlyAnEntryHasNamesWhatPicksIt) {
    const std::string general = "? Type the number of a control and, if it takes one, a choice or text after it;";
    const struct {
        TUiLanguage language;
        const char* typed;
        std::string hint;
    } cases[] = {
        {TUiLanguage::English, "3\n3\n", "? \"3\" alone changes nothing. \"5 3\" picks entry 3.\n"},
        {TUiLanguage::German, "3\n3\n", "? „3“ allein ändert nichts. „5 3“ wählt Eintrag 3.\n"},
        {TUiLanguage::English, "7\n7\n", "? \"7\" alone changes nothing. \"5 7\" picks entry 7.\n"},
        {TUiLanguage::German, " 7 \n7\n", "? „7“ allein ändert nichts. „5 7“ wählt Eintrag 7.\n"},
        {TUiLanguage::English, "8\n8\n", general},
        {TUiLanguage::German, "8\n8\n",
         "? Geben Sie die Nummer eines Elements ein und dahinter, wenn nötig, die Auswahl oder den Text; mit „k“ und "
         "dem Namen einer Taste drücken Sie diese Taste („k F10“); „x“ schließt das Fenster.\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        const UiLanguageGuard language(c.language);
        std::istringstream in(c.typed);
        std::ostringstream out;
        Vcl::TerminalFrontEnd terminal(in, out, false);
        Vcl::FrontEndScope scope(terminal);
        TForm form(nullptr);
        form.SetCaption(u"Optionen");
        int clicks = 0;
        for (const char16_t* caption : {u"OK", u"Abbrechen", u"Hilfe"}) {
            auto* button = MakeControl<TButton>(&form, &form, caption);
            button->SetCaption(caption);
            button->OnClick = [&clicks](TObject*) { ++clicks; };
        }
        dynamic_cast<TButton*>(form.Controls(2))->SetEnabled(false);
        auto* box = MakeControl<TCheckBox>(&form, &form, u"fCB_General");
        box->SetCaption(u"Allgemeine Prüfpunkte einfügen");
        auto* kinds = MakeControl<TComboBox>(&form, &form, u"fCB_Kind");
        kinds->Style = csDropDownList;
        for (int i = 1; i <= 7; ++i) kinds->Items.Add(u"Art " + IntToStr(i));
        kinds->SetItemIndex(0);
        EXPECT_EQ(form.ShowModal(), mrCancel);
        const std::string shown = out.str();
        ASSERT_NE(
            shown.find(c.language == TUiLanguage::German ? "<3> [Hilfe] (gesperrt)\n" : "<3> [Hilfe] (disabled)\n"),
            std::string::npos)
            << shown;
        EXPECT_EQ(Occurrences(shown, c.hint), 2u) << shown;
        EXPECT_EQ(Occurrences(shown, "> ? "), 2u) << "no other hint: " << shown;
        EXPECT_EQ(clicks, 0);
        EXPECT_FALSE(box->Checked());
        EXPECT_EQ(kinds->ItemIndex(), 0);
    }
}

// An entry number goes only to a control with entries; a list without an edit field takes no
// text, a button or check box nothing after its number. Each refusal gets the hint and the form again.
TEST(VclTerminalFrontEnd, RefusesWhatAControlCannotTake) {
    std::istringstream in("1 99\n1 0\n1 x\n2 99\n3 5\n4 1\n1 2\n");
    std::ostringstream out;
    Vcl::TerminalFrontEnd terminal(in, out, false);
    Vcl::FrontEndScope scope(terminal);
    TForm form(nullptr);
    form.SetCaption(u"Type");
    auto* types = MakeControl<TComboBox>(&form, &form, u"fTypes");  // drawn by its owner: a list only
    types->Style = csOwnerDrawFixed;
    types->Items.Add(u"Verteiler");
    types->Items.Add(u"Stromkreis");
    auto* port = MakeControl<TComboBox>(&form, &form, u"fPort");  // with an edit field: takes text
    port->Items.Add(u"COM1");
    int changes = 0;
    types->OnChange = [&](TObject*) { ++changes; };
    auto* ok = MakeControl<TButton>(&form, &form, u"fOk");
    ok->SetCaption(u"OK");
    int clicks = 0;
    ok->OnClick = [&](TObject*) { ++clicks; };
    auto* again = MakeControl<TCheckBox>(&form, &form, u"fAgain");
    again->SetCaption(u"Again");

    EXPECT_EQ(form.ShowModal(), mrCancel);
    EXPECT_EQ(types->Text(), UnicodeString(u"Stromkreis")) << out.str();
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(port->Text(), UnicodeString(u"99"));
    EXPECT_EQ(clicks, 0);
    EXPECT_FALSE(again->Checked());
    const std::string text = out.str();
    EXPECT_EQ(std::count(text.begin(), text.end(), '?'), 5) << text;
}

// Blanks before an answer, and after a number or a word that takes no text, mean nothing; a text
// field takes what follows the blank after its number as typed, blanks and all. A line of blanks
// is Enter. A CR before the line end (a file of answers saved with Windows line ends) is no part of
// the answer, a text field's neither. Each line alone, then the input ends.
TEST(VclTerminalFrontEnd, ReadsAnAnswerWithoutTheBlanksAroundIt) {
    struct Case {
        const char* line;
        bool again = false;
        const char* edit = "";
        int entry = -1;
        const char* choice = "";
        bool ok = false;
        bool closed = false;  // by "x"
        bool f10 = false;
        bool hint = false;
    };
    const Case cases[] = {
        {.line = " 5", .again = true},         {.line = "5 ", .again = true},
        {.line = "  5  ", .again = true},      {.line = "5 x", .hint = true},
        {.line = " 2 2", .entry = 1},          {.line = "2  2 ", .entry = 1},
        {.line = "2 2 x", .hint = true},       {.line = "1 COM4", .edit = "COM4"},
        {.line = " 1 COM4 ", .edit = "COM4 "}, {.line = "1  COM 4", .edit = " COM 4"},
        {.line = "3 2 ", .choice = "second"},  {.line = "3 COM 5 ", .choice = "COM 5 "},
        {.line = " 4 ", .ok = true},           {.line = "   ", .ok = true},
        {.line = " x ", .closed = true},       {.line = " k F10 ", .f10 = true},
    };
    for (const Case& c : cases)
        for (const std::string end : {"\n", "\r\n"}) {
            SCOPED_TRACE("\"" + std::string(c.line) + "\" ended by " + (end == "\n" ? "LF" : "CR LF"));
            std::istringstream in(c.line + end);
            std::ostringstream out;
            Vcl::TerminalFrontEnd terminal(in, out, false);
            Vcl::FrontEndScope scope(terminal);
            TForm form(nullptr);
            form.SetCaption(u"Port");
            auto* edit = MakeControl<TEdit>(&form, &form, u"fEdit");
            auto* list = MakeControl<TListBox>(&form, &form, u"fList");
            for (const char16_t* entry : {u"first", u"second", u"third"}) list->Items.Add(entry);
            auto* choice = MakeControl<TComboBox>(&form, &form, u"fChoice");  // with an edit field
            for (const char16_t* entry : {u"first", u"second"}) choice->Items.Add(entry);
            auto* ok = MakeControl<TButton>(&form, &form, u"fOk");
            ok->SetCaption(u"OK");
            ok->Default = true;
            ok->ModalResult = mrOk;
            // Past the list's entries: its number alone ticks it at once.
            auto* again = MakeControl<TCheckBox>(&form, &form, u"fAgain");
            again->SetCaption(u"Again");
            bool f10 = false;
            form.KeyPreview = true;
            form.OnKeyDown = [&](TObject*, WORD& key, TShiftState) { f10 = f10 || key == 121; };

            EXPECT_EQ(form.ShowModal(), c.ok ? mrOk : mrCancel);
            const std::string text = out.str();
            EXPECT_EQ(again->Checked(), c.again);
            EXPECT_EQ(edit->Text().ToUtf8(), c.edit);
            EXPECT_EQ(list->ItemIndex(), c.entry);
            EXPECT_EQ(choice->Text().ToUtf8(), c.choice);
            EXPECT_EQ(text.find("-> closed\n") != std::string::npos, c.closed) << text;
            EXPECT_EQ(f10, c.f10);
            EXPECT_EQ(text.find("? Type the number") != std::string::npos, c.hint) << text;
        }
}

// Windows line ends at a message box: the CR is no part of the answer, a button's letter, its
// number or Enter alone.
TEST(VclTerminalFrontEnd, AMessageBoxTakesAnswersWithWindowsLineEnds) {
    std::istringstream in("n\r\n2\r\n\r\n");
    std::ostringstream out;
    Vcl::TerminalFrontEnd terminal(in, out, false);
    Vcl::FrontEndScope scope(terminal);
    EXPECT_EQ(MessageBoxW(nullptr, u"Sure?", u"Q", MB_YESNO), IDNO);
    EXPECT_EQ(MessageBoxW(nullptr, u"Sure?", u"Q", MB_YESNO), IDNO);
    EXPECT_EQ(MessageBoxW(nullptr, u"Sure?", u"Q", MB_YESNO), IDYES);
    EXPECT_EQ(out.str().find("? "), std::string::npos) << out.str();
}

// An entry of a list, a choice or a tree is one line, whatever its text holds: a line break shows
// as "↵", another control character (an escape that a terminal would act on) as a blank, so no
// entry reads as two or moves the screen.
TEST(VclTerminalFrontEnd, AnEntryStaysOnItsLine) {
    std::istringstream in;
    std::ostringstream out;
    Vcl::TerminalFrontEnd terminal(in, out, false);
    Vcl::FrontEndScope scope(terminal);
    TForm form(nullptr);
    form.SetCaption(u"Optionen");
    auto* kinds = MakeControl<TComboBox>(&form, &form, u"fCB_Kind");
    kinds->Style = csDropDownList;
    kinds->Items.Add(u"Erst\r\nprüfung");
    kinds->Items.Add(u"  2. Wiederholung\x1b[2J");
    auto* list = MakeControl<TListBox>(&form, &form, u"fList");
    list->Items.Add(u"a\nb\rc");
    auto* tree = MakeControl<TTreeView>(&form, &form, u"fTree");
    tree->Items.Add(nullptr, u"UV\n1\t2");
    EXPECT_EQ(form.ShowModal(), mrCancel);
    EXPECT_NE(out.str().find("  1. Erst↵prüfung\n  2.   2. Wiederholung [2J\n"), std::string::npos) << out.str();
    EXPECT_NE(out.str().find("  1. a↵b↵c\n"), std::string::npos) << out.str();
    EXPECT_NE(out.str().find("  1. UV↵1 2\n"), std::string::npos) << out.str();
}

// Input that is no button is answered with the hint and the question again: a number past the
// buttons, a letter no button starts with, a word that is no button's caption.
TEST(VclTerminalFrontEnd, AMessageBoxAnswersNoButtonWithAHint) {
    std::istringstream in("3\n-1\nx\nnonsense\n no \n0\n Y \n");
    std::ostringstream out;
    Vcl::TerminalFrontEnd terminal(in, out, false);
    Vcl::FrontEndScope scope(terminal);
    EXPECT_EQ(MessageBoxW(nullptr, u"Sure?", u"Q", MB_YESNO), IDNO);
    EXPECT_EQ(MessageBoxW(nullptr, u"Sure?", u"Q", MB_YESNO), IDYES);
    const std::string hint =
        "? Type the number or the first letter of a button; Enter alone presses the default button.\n";
    std::size_t hints = 0;
    for (std::size_t at = out.str().find(hint); at != std::string::npos; at = out.str().find(hint, at + 1)) ++hints;
    EXPECT_EQ(hints, 5u) << out.str();
}

// "k" and a key's name press the key on the form, as a form's key handler sees it; what the
// handler raises is shown and the form stays open. Lines with line breaks keep their frame.
TEST(VclTerminalFrontEnd, PressesAFormsKeys) {
    std::istringstream in("k F10\nk f12\nk F13\nk\nk F1\nk Esc\n");
    std::ostringstream out;
    Vcl::TerminalFrontEnd terminal(in, out, false);
    Vcl::FrontEndScope scope(terminal);
    TAskDLG dlg(nullptr);
    auto* memo = MakeControl<TMemo>(&dlg, &dlg, u"fMemo");
    memo->Lines.Add(u"1. Switch it on.\r\n2. Connect it.\n3. Touch the symbol.");
    std::vector<int> keys;
    dlg.KeyPreview = true;
    dlg.OnKeyDown = [&](TObject*, WORD& key, TShiftState) {
        keys.push_back(key);
        if (key == 112) throw EInvalidOperation(u"Cannot focus a disabled or invisible window");
    };
    EXPECT_EQ(dlg.ShowModal(), mrCancel);  // Escape: the cancel button
    EXPECT_EQ(keys, (std::vector<int>{121, 123, 112, 27}));
    EXPECT_FALSE(terminal.InputEnded());
    const std::string text = out.str();
    EXPECT_EQ(std::count(text.begin(), text.end(), '?'), 2) << "F13 and a key without a name: " << text;
    EXPECT_NE(text.find("! Cannot focus a disabled or invisible window\n== Ask =="), std::string::npos) << text;
    EXPECT_NE(text.find("| 1. Switch it on.\n| 2. Connect it.\n| 3. Touch the symbol.\n"), std::string::npos) << text;
}

// What reaches an output, a write at a time.
class Writes : public std::streambuf {
public:
    std::vector<std::string> chunks;

protected:
    int overflow(int c) override {
        if (c != traits_type::eof()) chunks.emplace_back(1, char(c));
        return traits_type::not_eof(c);
    }
    std::streamsize xsputn(const char* data, std::streamsize count) override {
        chunks.emplace_back(data, std::size_t(count));
        return count;
    }
};

// A screen with its prompt, a box and each change of a progress window reach the output whole, in
// one write; an answer's line goes out before what the press then makes others print.
TEST(VclTerminalFrontEnd, WritesEachScreenBoxAndProgressChangeInOneGo) {
    // Each button's number is an entry's too: asked about, then typed again.
    std::istringstream in("2\n2\n3\n3\nx\nn\n");
    Writes writes;
    std::ostream out(&writes);
    Vcl::TerminalFrontEnd terminal(in, out, false);
    terminal.SetEchoInput(true);
    Vcl::TerminalFrontEnd::Clock::time_point now;
    terminal.SetClock([&now] { return now += std::chrono::seconds(1); });
    Vcl::FrontEndScope scope(terminal);

    TForm form(nullptr);
    form.SetCaption(u"Pick");
    auto* list = MakeControl<TListBox>(&form, &form, u"fList");
    for (int i = 1; i <= 500; ++i) list->Items.Add(u"entry " + IntToStr(i));
    auto* next = MakeControl<TButton>(&form, &form, u"fNext");
    next->SetCaption(u"Next");
    // As the host prints its own lines while a press runs.
    next->OnClick = [&](TObject*) { out << "host: pressed\n"; };
    auto* cancel = MakeControl<TButton>(&form, &form, u"fCancel");
    cancel->SetCaption(u"Cancel");
    cancel->ModalResult = mrCancel;
    EXPECT_EQ(form.ShowModal(), mrCancel);
    ASSERT_EQ(writes.chunks.size(), 11u);
    for (const std::size_t screen : {0, 3, 6, 9}) {
        const std::string& text = writes.chunks[screen];
        EXPECT_TRUE(text.starts_with("== Pick ==\n<1> list, \"1 1\" picks entry 1:\n")) << text;
        EXPECT_NE(text.find("\n  500. entry 500\n<2> [Next]\n<3> [Cancel]\n> "), std::string::npos) << text;
        EXPECT_TRUE(text.ends_with("> ")) << text;
    }
    for (const std::size_t hint : {2, 8}) EXPECT_TRUE(writes.chunks[hint].starts_with("? ")) << writes.chunks[hint];
    EXPECT_EQ(writes.chunks[1], "2\n");
    EXPECT_EQ(writes.chunks[4], "2\n");
    EXPECT_EQ(writes.chunks[5], "host: pressed\n");
    EXPECT_EQ(writes.chunks[7], "3\n");
    EXPECT_EQ(writes.chunks[10], "3\n");

    // A box and the hint it answers a wrong button with, each with its prompt.
    writes.chunks.clear();
    EXPECT_EQ(MessageBoxW(nullptr, u"Sure?\nReally?", u"Q", MB_YESNO), IDNO);
    EXPECT_EQ(writes.chunks,
              (std::vector<std::string>{"== Q ==\nSure?\nReally?\n<1> [Yes] (default)\n<2> [No]\n> ",
                                        "x\n? Type the number or the first letter of a button; Enter alone presses "
                                        "the default button.\n> ",
                                        "n\n"}));

    // A progress window as it shows, and each change of its texts and bar.
    writes.chunks.clear();
    TForm progress(nullptr);
    progress.SetCaption(u"Download");
    auto* label = MakeControl<TLabel>(&progress, &progress, u"fText");
    label->SetCaption(u"Marker A");
    auto* bar = MakeControl<TProgressBar>(&progress, &progress, u"fBar");
    bar->SetBounds(0, 30, 150, 16);  // below the text, which it would cover
    bar->SetMax(4);
    progress.Show();
    label->SetCaption(u"Marker B");
    bar->SetPosition(2);
    progress.Hide();
    const std::string empty = "[----------------------------------------] ";
    EXPECT_EQ(writes.chunks, (std::vector<std::string>{"== Download ==\nMarker A\n" + empty + "0/4\n", "Marker B\n",
                                                       "[####################--------------------] 2/4\n"}));
}

}  // namespace
