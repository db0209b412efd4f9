/*
 * Runs the progress form in two modes, told apart by fCounting: a bar that Start sets running, and
 * counted phases that BeginPhase opens and StepCounted advances. BeginPhase and Finish read the
 * flag to decide how the bar on show ends, so it changes only after that decision. FShown follows
 * the show and close handlers and tells Start and ShowWait whether the form still has to be set
 * up.
 */
#include "instrument/KS6_DlgProgBar.h"

#include <chrono>
#include <thread>

#include "BTL/BTL_HourGlass.h"
#include "framework/user/AWE_AddInAuto_FormCreator.h"
#include "measurements/KS6_Texts.h"

namespace KS6 {

TDLG_PROGBAR* DLG_PROGBAR = nullptr;

namespace {

const char16_t AddInCaption[] = u"KESTA 6XX-VELTRONA";
constexpr int PhasePause = 50;
constexpr int FinishPause = 70;
// Any negative value leaves the caller's pause in force; 0 is an override too and means no pause
// at all.
int gPauseOverride = -1;
// Unowned: it never asks for its form, so it has nothing to delete at unload.
BTL::GUnitFormCreator<AWE::GAuto_FormCreator<TDLG_PROGBAR>> gProgBarCreator;

// Sleeps on the calling thread, so the form handles no messages until it returns. With an override
// of 5, a pause of 70 lasts 5 ms.
void Pause(int milliseconds) {
    const int ms = gPauseOverride >= 0 ? gPauseOverride : milliseconds;
    if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

TCTL_Label* MakeLabel(TComponent* owner, TWinControl* parent, const char16_t* name, int left, int top) {
    auto* label = new TCTL_Label(owner);
    label->SetName(name);
    label->SetParent(parent);
    label->SetBounds(left, top, 12, 14);
    label->SetCaption(u"...");
    label->Font.Size = 9;
    return label;
}

}  // namespace

void LoadDlgProgBarUnit() { gProgBarCreator.Load(&DLG_PROGBAR); }

void UnloadDlgProgBarUnit() { gProgBarCreator.Unload(); }

void TDLG_PROGBAR::OverridePauses(int milliseconds) { gPauseOverride = milliseconds; }

TDLG_PROGBAR::TDLG_PROGBAR(TComponent* owner) : TProgressDLG(owner) {
    SetCaption(u"DLG_PROGBAR");
    SetClientWidth(272);
    SetClientHeight(155);
    fProgressBar->SetBounds(8, 8, 256, 12);
    fPanel5->SetTop(112);
    fLabel2->Font.Color = clBlue;
    FLabel0 = MakeLabel(this, fPanel1, u"FLabel0", 8, 8);
    FLabel0->Font.Style = TFontStyles{fsBold};
    FLabel3 = MakeLabel(this, fPanel3, u"FLabel3", 250, 1);
    FLabel3->Alignment = taRightJustify;
    FLabel3->Font.Color = clBlue;
    // This form's handlers stand in for the base dialog's handlers of the same names.
    OnShow = [this](TObject* s) { FormShow(s); };
    OnHide = [this](TObject* s) { FormHide(s); };
    OnClose = [this](TObject* s, TCloseAction& a) { FormClose(s, a); };
}

TDLG_PROGBAR::~TDLG_PROGBAR() {
    if (Visible()) Hide();
}

void TDLG_PROGBAR::Start() {
    if (!FShown) {
        TProgressDLG::Start(10, true, true, AddInCaption, GetIDSString(12), u" ", nullptr, 0);
        OnComplete = [this](TObject* s) { OnProgBarFinish(s); };
        ShowCancelButton(true);
        ShowOkButton(false);
        ShowBusy();
    }
    // From here the bar counts nothing, so the next BeginPhase or Finish may fill it.
    fCounting = false;
    fProgressBar->SetPosition(0);
    AnimateTo(GetMax(), 10, 1);
    // Lets waiting paint and click messages through before the caller goes on with its work.
    Application->ProcessMessages();
}

void TDLG_PROGBAR::BeginPhase(int max, const UnicodeString& text) {
    // A counted bar that stopped at 7 of 10 stays at 7; filling it would claim three more.
    if (!fCounting) SetPosition(GetMax());
    Pause(PhasePause);
    TProgressDLG::Start(max, false, false, AddInCaption, GetIDSString(13), text, nullptr, 0);
    fCounting = true;
    // The Tag holds the number and the caption only shows it, so both are reset together;
    // otherwise StepCounted would go on from the last phase's count.
    FLabel3->Tag = 0;
    FLabel3->SetCaption(u"0");
}

void TDLG_PROGBAR::ShowBusy() {
    // The cursor object lives until the method returns, so it spans the ShowProgress call.
    BTL::CHourGlassCursorAppStart cursor(true);
    ShowProgress(0);
}

void TDLG_PROGBAR::StepCounted() {
    StepBy(1);
    FLabel3->Tag = FLabel3->Tag + 1;
    FLabel3->SetCaption(IntToStr(FLabel3->Tag));
}

// Moves the bar alone; the counter in FLabel3 stays as it is.
void TDLG_PROGBAR::Step() { SetPosition(GetPosition() + 1); }

void TDLG_PROGBAR::Finish() {
    if (fCounting) {
        // Not filled: a full bar would say that every test asked for arrived.
        Pause(FinishPause);
        // Handles the messages that queued up during the pause before the form goes.
        Application->ProcessMessages();
        Hide();
        return;
    }
    SetPosition(GetMax());
    Pause(FinishPause);
    TProgressDLG::Finish();
}

void TDLG_PROGBAR::ShowWait(const UnicodeString& text) {
    if (FShown) {
        SetText2(text);
        return;
    }
    TProgressDLG::Start(0, false, false, AddInCaption, text, UnicodeString(), nullptr, 0);
    ShowProgress(0);
}

void TDLG_PROGBAR::OnProgBarFinish(TObject*) { SetPosition(0); }

void TDLG_PROGBAR::FormShow(TObject*) { FShown = true; }

void TDLG_PROGBAR::FormClose(TObject* sender, TCloseAction& action) {
    // Once cleared, the next Start goes through its full set-up again.
    FShown = false;
    TProgressDLG::FormClose(sender, action);
}

void TDLG_PROGBAR::FormHide(TObject* sender) { TProgressDLG::FormHide(sender); }

}  // namespace KS6
