/*
 * Takes a form from showing through a modal or modeless close to its deletion, and gives the
 * application its message queue and help. SetVisible fires OnShow or OnHide and then tells the
 * front end; ShowModal and Close rely on it for both. Release only queues the deletion, so a
 * released form lives on until ProcessMessages reaches it or its owner deletes it first.
 */
#include "platform/vcl/Forms.h"

#include <cstdint>
#include <memory>

#include "platform/vcl/FrontEnd.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/win32/MessageBox.h"
#include "platform/win32/Shell.h"

namespace Forms {

namespace {
TApplication theApplication;
TScreen theScreen;
}  // namespace

TApplication* Application = &theApplication;
TScreen* Screen = &theScreen;

// ---- TForm

TForm::TForm(TComponent* owner) : TWinControl(owner) { TControl::SetVisible(false); }

TForm::~TForm() {
    // OnHide does not run for a form deleted while visible; only the front end hears of it.
    if (Visible()) Vcl::CurrentFrontEnd().FormHidden(*this);
    if (Application && Application->MainForm() == this) Application->SetMainForm(nullptr);
}

void TForm::ActivateChild(TWinControl* control) {
    TWinControl* previous = activeControl_;
    // Stored before OnExit runs, so the handler sees the new active control, and a focus change it
    // makes itself stands.
    activeControl_ = control;
    if (previous && previous != control && previous->OnExit) previous->OnExit(previous);
}

namespace {

constexpr WORD kKeyReturn = 13;
constexpr WORD kKeyEscape = 27;
}  // namespace

void TForm::KeyDown(WORD key, TShiftState shift) {
    // The handler gets this function's copy of the key: 0 matches neither key below, and 13 put in
    // place of another key presses the default button.
    if (KeyPreview && OnKeyDown) OnKeyDown(this, key, shift);
    if (key != kKeyEscape && key != kKeyReturn) return;
    if (TButton* button = FindDialogButton(*this, key == kKeyEscape ? &TButton::Cancel : &TButton::Default))
        button->Click();
}

int TForm::ShowModal() {
    if (Visible()) throw EInvalidOperation(u"Cannot make a visible window modal");
    modal_ = true;
    modalResult_ = mrNone;
    // Kept so that a modal run started inside another one gives the outer form back its place.
    TForm* const outer = Screen->ActiveForm();
    Screen->SetActiveForm(this);
    try {
        SetVisible(true);
        int result = Vcl::CurrentFrontEnd().RunModal(*this);
        // A run that ends without a result counts as cancelled: mrNone (0) becomes mrCancel (2).
        // OnClose and OnHide run after this and may still change what is returned.
        modalResult_ = result == mrNone ? int(mrCancel) : result;
        TCloseAction action = caHide;
        if (OnClose) OnClose(this, action);
    } catch (...) {
        Screen->SetActiveForm(outer);
        modal_ = false;
        SetVisible(false);
        throw;
    }
    Screen->SetActiveForm(outer);
    modal_ = false;
    SetVisible(false);
    return modalResult_;
}

void TForm::Close() {
    // Only the result is recorded here, and OnCloseQuery is not asked; ShowModal runs OnClose and
    // hides the form once RunModal returns.
    if (modal_) {
        modalResult_ = mrCancel;
        return;
    }
    bool canClose = true;
    if (OnCloseQuery) OnCloseQuery(this, canClose);
    if (!canClose) return;
    TCloseAction action = caHide;
    if (OnClose) OnClose(this, action);
    switch (action) {
        case caHide:
            Hide();
            break;
        case caFree:
            Hide();
            Release();
            break;
        case caMinimize:
            WindowState = wsMinimized;
            break;
        case caNone:
            break;
    }
}

void TForm::Release() {
    // The form may be deleted by its owner before the queue gets to it.
    auto alive = std::make_shared<TForm*>(this);
    // Owned by the form and destroyed with it, which nulls the shared pointer. The queued delete
    // then gets null and does nothing, also when Release was called twice.
    struct Watch : TComponent {
        std::shared_ptr<TForm*> alive;
        Watch(TForm* form, std::shared_ptr<TForm*> a) : TComponent(form), alive(std::move(a)) {}
        ~Watch() override { *alive = nullptr; }
    };
    new Watch(this, alive);
    Application->PostMessage([alive] { delete *alive; });
}

void TForm::SetVisible(bool visible) {
    if (visible == Visible()) return;
    TWinControl::SetVisible(visible);
    if (visible) {
        // Centred before OnShow, so a handler can still move the form. A 400 wide form on a 1024
        // wide screen gets Left 312.
        if (Position == poScreenCenter && Screen)
            SetBounds((Screen->Width - Width()) / 2, (Screen->Height - Height()) / 2, Width(), Height());
        if (OnShow) OnShow(this);
        Vcl::CurrentFrontEnd().FormShown(*this);
    } else {
        if (OnHide) OnHide(this);
        Vcl::CurrentFrontEnd().FormHidden(*this);
    }
}

void TForm::MakeFullyVisible() {
    const TRect monitor = Screen->DesktopRect();
    // Widened: a stored position or size may be anything an int holds.
    std::int64_t left = Left(), top = Top();
    // The right edge is tested before the left, so the left wins when both fail. On a 1024 wide
    // desktop, Left 900 with Width 300 moves to 724; Width 1200 gives -176, then 0.
    if (left + Width() > monitor.Right) left = std::int64_t(monitor.Right) - Width();
    if (left < monitor.Left) left = monitor.Left;
    if (top + Height() > monitor.Bottom) top = std::int64_t(monitor.Bottom) - Height();
    if (top < monitor.Top) top = monitor.Top;
    SetBounds(int(left), int(top), Width(), Height());
}

TForm* GetParentForm(TControl* control) {
    TControl* top = control;
    while (top && top->Parent()) top = top->Parent();
    return dynamic_cast<TForm*>(top);
}

// ---- TApplication

void TApplication::PostMessage(std::function<void()> message) { queue_.push_back(std::move(message)); }

void TApplication::ProcessMessages() {
    while (!queue_.empty()) {
        // Taken off the queue before it runs: a message that calls ProcessMessages itself does not
        // run twice, and one that throws leaves the rest queued.
        auto message = std::move(queue_.front());
        queue_.pop_front();
        message();
    }
    Vcl::CurrentFrontEnd().Idle();
}

int TApplication::MessageBox(const UnicodeString& text, const UnicodeString& caption, UINT flags) {
    return MessageBoxW(nullptr, text.c_str(), caption.c_str(), flags);
}

bool TApplication::HelpContext(int context) {
    constexpr WORD HELP_CONTEXT = 1;
    return InvokeHelp(HELP_CONTEXT, context);
}

bool TApplication::HelpCommand(WORD command, int data) { return InvokeHelp(command, data); }

bool TApplication::InvokeHelp(WORD command, int data) {
    bool callHelp = true;
    const bool handled = OnHelp ? OnHelp(command, data, callHelp) : false;
    if (!callHelp) return handled;
    // The viewer cannot be told a topic here: the whole help file is opened.
    TForm* const form = Screen ? Screen->ActiveForm() : nullptr;
    const UnicodeString file = form && !form->HelpFile.IsEmpty() ? form->HelpFile : HelpFile;
    if (file.IsEmpty()) return handled;
    const auto opened = reinterpret_cast<std::intptr_t>(
        ShellExecuteW(Handle(), u"open", file.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
    // ShellExecute reports success by a value above 32. A failed open still returns true if OnHelp
    // handled the request.
    return opened > 32 || handled;
}

}  // namespace Forms
