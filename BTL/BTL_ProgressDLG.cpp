/*
 * Builds and drives a progress window made of stacked panels: bar, two text lines, memo and
 * buttons. Start sets up what is shown, ShowProgress opens the window, and the working code then
 * reports through SetPosition or StepBy. Both end in Update, which lets waiting messages run, so
 * that a click on a button or a close can set fStop, and then throws peCancelled if Start asked
 * for it. AnimateTo moves the bar by timer instead and depends on messages being processed. Two
 * global windows each have their own creator.
 */
#include "BTL/BTL_ProgressDLG.h"

#include <algorithm>

#include "BTL/BTL_HourGlass.h"

namespace {

TPanel* MakePanel(TForm* form, TWinControl* parent, const char16_t* name, TAlign align, int top, int size) {
    TPanel* p = MakeControl<TPanel>(form, parent, name);
    p->BevelOuter = bvNone;
    // size is the width of a panel at the left or right and the height of one at the top or
    // bottom; the alignment determines the other measure.
    if (align == alLeft || align == alRight)
        p->SetBounds(0, top, size, p->Height());
    else
        p->SetBounds(0, top, parent->ClientWidth(), size);
    // Aligned only after the bounds are set, since the VCL orders panels on the same side by their
    // position.
    p->SetAlign(align);
    return p;
}

TCTL_Label* MakeTextLine(TForm* form, TPanel* panel, const char16_t* name) {
    TCTL_Label* label = MakeControl<TCTL_Label>(form, panel, name);
    label->SetBounds(8, 2, 378, 14);
    label->SetCaption(u"...");
    // Captions given to Start, SetText1 and SetText2 are therefore read as markup, not as plain
    // text.
    label->SetTextHasAttributes(true);
    return label;
}

}  // namespace

TProgressDLG::TProgressDLG(TComponent* owner) : TForm(owner) {
    SetCaption(u"Progress");
    BorderStyle = bsDialog;
    Font.Name = u"Tahoma";
    SetClientWidth(394);
    SetClientHeight(162);

    fPanel1 = MakePanel(this, this, u"fPanel1", alTop, 0, 28);
    fProgressBar = MakeControl<TProgressBar>(this, fPanel1, u"fProgressBar");
    fProgressBar->SetBounds(8, 7, 378, 16);
    fPanel2 = MakePanel(this, this, u"fPanel2", alTop, 28, 18);
    fLabel1 = MakeTextLine(this, fPanel2, u"fLabel1");
    fPanel3 = MakePanel(this, this, u"fPanel3", alTop, 46, 18);
    fLabel2 = MakeTextLine(this, fPanel3, u"fLabel2");
    fPanel4 = MakePanel(this, this, u"fPanel4", alTop, 64, 48);
    // The two 8 pixel panels are the margins beside the memo, which takes the remaining 378 of 394
    // pixels, as wide as the bar.
    Panel1 = MakePanel(this, fPanel4, u"Panel1", alLeft, 0, 8);
    Panel2 = MakePanel(this, fPanel4, u"Panel2", alRight, 0, 8);
    fMemo = MakeControl<TMemo>(this, fPanel4, u"fMemo");
    fMemo->ReadOnly = true;
    fMemo->TabStop = false;
    fMemo->SetAlign(alClient);
    // The panels above end at 64 + 48 = 112, this one starts at 119 and ends at 162, the client
    // height.
    fPanel5 = MakePanel(this, this, u"fPanel5", alBottom, 119, 43);
    Bevel1 = MakeControl<TBevel>(this, fPanel5, u"Bevel1");
    Bevel1->SetBounds(0, 0, fPanel5->Width(), 2);
    Bevel1->SetAlign(alTop);
    fBtn_Cancel = MakeControl<TButton>(this, fPanel5, u"fBtn_Cancel");
    fBtn_Cancel->SetCaption(u"Abbrechen");
    fBtn_Cancel->Cancel = true;
    fBtn_Cancel->ModalResult = mrCancel;
    fBtn_Cancel->SetBounds(160, 10, 75, 25);
    fBtn_Cancel->OnClick = [this](TObject* s) { fBtn_CancelClick(s); };
    fBtn_Ok = MakeControl<TButton>(this, fPanel5, u"fBtn_Ok");
    fBtn_Ok->SetCaption(u"Beenden");
    fBtn_Ok->ModalResult = mrOk;
    // The same place as the cancel button; CenterButtons moves them apart when both are visible.
    fBtn_Ok->SetBounds(160, 10, 75, 25);
    fBtn_Ok->SetVisible(false);
    fBtn_Ok->OnClick = [this](TObject* s) { fBtn_OkClick(s); };
    F_i18n = new TCTL_i18n(this);
    F_i18n->SetName(u"F_i18n");
    fTimer = new TTimer(this);
    fTimer->SetName(u"fTimer");
    fTimer->SetEnabled(false);
    fTimer->OnTimer = [this](TObject* s) { fTimerTimer(s); };
    SetActiveControl(fBtn_Cancel);
    OnShow = [this](TObject* s) { FormShow(s); };
    OnHide = [this](TObject* s) { FormHide(s); };
    OnClose = [this](TObject* s, TCloseAction& a) { FormClose(s, a); };

    // Takes the memo's 48 pixels off the window until Start is given lines. It must come after the
    // buttons are made, because ShowPanel ends in CenterButtons, which reads them.
    ShowPanel(fPanel4, false);
    fMemo->Color = clBtnFace;
}

TProgressDLG::~TProgressDLG() {
    // Hiding while the object is still whole runs FormHide, which undoes the DisableHourGlass of
    // FormShow.
    if (Visible()) Hide();
}

// Prepares the window without showing it. What is not given disappears: the bar for max 0, a line
// for an empty text, the memo for null lines. A width of 0 keeps the present one.
void TProgressDLG::Start(int max, bool throwOnCancel, bool showCancel, const UnicodeString& caption,
                         const UnicodeString& text1, const UnicodeString& text2, TStrings* lines, int width) {
    fProgressBar->SetPosition(0);
    fProgressBar->SetMax(max);
    fStop = false;
    fThrowOnCancel = throwOnCancel;
    SetCaption(caption);
    fLabel1->SetCaption(text1);
    fLabel2->SetCaption(text2);
    fMemo->Lines.Clear();
    if (lines) fMemo->Lines.Assign(*lines);
    ShowPanel(fPanel1, max != 0);
    ShowPanel(fPanel2, !text1.IsEmpty());
    ShowPanel(fPanel3, !text2.IsEmpty());
    ShowPanel(fPanel4, lines != nullptr);
    ShowCancelButton(showCancel);
    if (width != 0) SetWidth(width);
    // Only now is it settled which panels are visible, and the positions depend on that.
    ArrangePanels();
    Position = poScreenCenter;
}

// Clears an earlier stop, so the window can be used again. With max 0 the maximum set before
// stays.
void TProgressDLG::ShowProgress(int max) {
    fStop = false;
    fProgressBar->SetPosition(0);
    if (max != 0) {
        fProgressBar->SetMax(max);
        ShowPanel(fPanel1, true);
    }
    Show();
    CenterButtons();
    // Lets the window paint before the caller goes on with its work.
    Application->ProcessMessages();
}

int TProgressDLG::GetMax() const { return fProgressBar->Max(); }

int TProgressDLG::GetPosition() const { return fProgressBar->Position(); }

void TProgressDLG::SetPosition(int position) {
    fProgressBar->SetPosition(position);
    Update();
}

void TProgressDLG::StepBy(int delta) {
    fProgressBar->SetPosition(fProgressBar->Position() + delta);
    Update();
}

void TProgressDLG::Update() {
    // Messages come first so that a click waiting in the queue counts in the check right after.
    // When that check throws, OnComplete is not called.
    Application->ProcessMessages();
    CheckCancel();
    // Runs at each update that finds the bar at its end, so a handler can be called more than
    // once.
    if (OnComplete && fProgressBar->Position() >= fProgressBar->Max()) OnComplete(this);
}

void TProgressDLG::AnimateTo(int target, unsigned duration, unsigned interval) {
    // The bar never passes its maximum: a target beyond it would keep the timer running.
    target = std::min(target, fProgressBar->Max());
    // With duration 1000 and interval 100 there are 10 ticks, so a distance of 200 gives steps of
    // 20. A distance of 5 gives steps of 1 and is done after 5 ticks.
    const unsigned ticks = interval == 0 ? 0 : duration / interval;
    // No time, an interval longer than the duration, or a target not ahead of the bar: jump there
    // at once. This is also the way backwards.
    if (duration == 0 || ticks == 0 || fProgressBar->Position() >= target) {
        SetPosition(target);
        return;
    }
    fTimer->SetEnabled(false);
    fTimer->SetInterval(interval);
    fAnimationTarget = target;
    // A distance shorter than the number of ticks still moves one unit per tick.
    fAnimationStep = std::max(1, (target - fProgressBar->Position()) / int(ticks));
    fTimer->SetEnabled(true);
}

void TProgressDLG::fTimerTimer(TObject*) {
    if (OnTimer) OnTimer(this);
    if (fProgressBar->Position() < fAnimationTarget) {
        // StepBy processes messages, and a tick among them would enter this handler again, so the
        // timer rests meanwhile. If StepBy throws peCancelled, it stays off.
        fTimer->SetEnabled(false);
        StepBy(fAnimationStep);
        // Rounding can carry the last step too far: 25 units in 2 ticks are steps of 12, giving
        // 12, 24, then 36, which is set back to 25.
        if (fProgressBar->Position() > fAnimationTarget) fProgressBar->SetPosition(fAnimationTarget);
    }
    fTimer->SetEnabled(fProgressBar->Position() < fAnimationTarget);
}

// Sets the bar directly and not through Update, so it neither throws peCancelled nor calls
// OnComplete.
void TProgressDLG::Finish() {
    fProgressBar->SetPosition(fProgressBar->Max());
    Application->ProcessMessages();
    Hide();
}

void TProgressDLG::CheckCancel() {
    // fStop stays set, so each further check throws again until Start or ShowProgress clears it.
    if (fStop && fThrowOnCancel) throw peCancelled;
}

void TProgressDLG::SetText1(const UnicodeString& text) {
    // An unchanged text returns without processing messages, which keeps repeated calls cheap. A
    // cancel click that arrives below is acted on only by the next Update.
    if (fLabel1->Caption() == text) return;
    fLabel1->SetCaption(text);
    Application->ProcessMessages();
}

void TProgressDLG::SetText2(const UnicodeString& text) {
    if (fLabel2->Caption() == text) return;
    fLabel2->SetCaption(text);
    Application->ProcessMessages();
}

void TProgressDLG::ShowOkButton(bool show) {
    fBtn_Ok->SetVisible(show);
    // The button panel goes away, and the window shrinks by it, when neither button is visible.
    ShowPanel(fPanel5, fBtn_Ok->Visible() || fBtn_Cancel->Visible());
    CenterButtons();
}

void TProgressDLG::ShowCancelButton(bool show) {
    fBtn_Cancel->SetVisible(show);
    ShowPanel(fPanel5, fBtn_Ok->Visible() || fBtn_Cancel->Visible());
    CenterButtons();
}

void TProgressDLG::FormShow(TObject*) { BTL::DisableHourGlass(); }

void TProgressDLG::FormHide(TObject*) { BTL::EnableHourGlass(); }

void TProgressDLG::FormClose(TObject*, TCloseAction& action) {
    // Only a close that really hides or frees the window counts as a stop; a refused or minimizing
    // one lets the work go on.
    if (action == caHide || action == caFree) {
        fStop = true;
        fTimer->SetEnabled(false);
    }
}

void TProgressDLG::fBtn_CancelClick(TObject*) {
    // Only notes the stop. The exception comes later from CheckCancel, in the caller's own call
    // and not out of this click handler.
    fStop = true;
    fTimer->SetEnabled(false);
    if (OnCancel) OnCancel(this);
}

void TProgressDLG::fBtn_OkClick(TObject*) {
    fStop = true;
    fTimer->SetEnabled(false);
    if (OnOk) OnOk(this);
}

void TProgressDLG::ShowPanel(TPanel* panel, bool show) {
    // Without this return a repeated call would change the window height a second time for the
    // same panel.
    if (panel->Visible() == show) return;
    panel->SetVisible(show);
    SetHeight(Height() + (show ? panel->Height() : -panel->Height()));
    CenterButtons();
}

void TProgressDLG::ArrangePanels() {
    int y = 0;
    fPanel1->SetTop(0);
    y += fPanel1->Height();
    for (TPanel* panel : {fPanel2, fPanel3, fPanel4, fPanel5}) {
        panel->SetTop(y);
        // A hidden panel takes no room, so the next one gets the same top: with fPanel3 hidden, it
        // and fPanel4 both lie at 46.
        if (panel->Visible()) y += panel->Height();
    }
}

void TProgressDLG::CenterButtons() {
    const int c = fPanel5->Width() / 2;
    const bool ok = fBtn_Ok->Visible(), cancel = fBtn_Cancel->Visible();
    if (ok && cancel) {
        // Both buttons are centred on the quarter points: for width 394, c is 197 and q is 98, so
        // 75 wide buttons start at 61 and 257. A single one starts at 197 - 37 = 160.
        const int q = c / 2;
        fBtn_Ok->SetLeft(q - fBtn_Ok->Width() / 2);
        fBtn_Cancel->SetLeft(3 * q - fBtn_Cancel->Width() / 2);
    } else if (ok) {
        fBtn_Ok->SetLeft(c - fBtn_Ok->Width() / 2);
    } else if (cancel) {
        fBtn_Cancel->SetLeft(c - fBtn_Cancel->Width() / 2);
    }
}

TProgressDLG* ProgressDLG = nullptr;
TProgressDLG* ProgressDLG2 = nullptr;

namespace BTL {

namespace {
GUnitFormCreator<GAuto_FormCreator<TProgressDLG>> gProgressDLGCreators[2];
}  // namespace

void LoadProgressDLGUnit() {
    TProgressDLG** variables[] = {&ProgressDLG, &ProgressDLG2};
    // The order of the array ties index 0 to ProgressDLG and 1 to ProgressDLG2.
    for (int i = 0; i < 2; ++i) gProgressDLGCreators[i].Load(variables[i]);
}

void UnloadProgressDLGUnit() {
    for (auto& creator : gProgressDLGCreators) creator.Unload();
}

// which must be 0 or 1, in the order used by LoadProgressDLGUnit.
GAuto_FormCreator<TProgressDLG>* ProgressDLGCreator(int which) { return gProgressDLGCreators[which].Get(); }

}  // namespace BTL
