/*
 * Shows a timed measurement in one of two dialogs, or not at all through the do-nothing base
 * class. A driver calls Show, names the item, starts a countdown or measurement with its total in
 * milliseconds, then reports elapsed time and values while polling for a cancel. CDisplay passes
 * these calls to a form built here, which takes the total back from its progress bar, while
 * CAddInDisplay drives a ready-made progress dialog and filters out short phases. Both get their
 * seconds from RemainingSeconds. The displays themselves are built on demand and live until
 * released.
 */
#include "framework/user/AWU_Display.h"

#include "BTL/BTL_IDS.h"
#include "framework/user/AWU_Texts.h"

namespace AWU {

namespace {

// The width comes from the form's client width, so that has to be set before a panel is made.
TPanel* MakePanel(TForm* form, const char16_t* name, TAlign align, int height) {
    TPanel* panel = MakeControl<TPanel>(form, form, name);
    panel->BevelOuter = bvNone;
    panel->SetBounds(0, 0, form->ClientWidth(), height);
    panel->SetAlign(align);
    return panel;
}

// The remaining-time text of a phase, read afresh each time.
UnicodeString RemainingText(int textId, int seconds) {
    Ci18n texts;
    return texts.FormatText(EIDS(textId), {seconds});
}

}  // namespace

UnicodeString CDisplayItem::LanguageText() const {
    UnicodeString text;
    BTL::GetLanguageText(texts, text);
    return text;
}

// Exactly 1000 is caught on its own because the division below would make it 2; 5000 left gives 6,
// and an elapsed time past the total gives 0.
int RemainingSeconds(int total, int elapsed) {
    const int remaining = total - elapsed;
    if (remaining <= 0) return 0;
    if (remaining <= 1000) return 1;
    return remaining / 1000 + 1;
}

}  // namespace AWU

TAWU_DLG_Measure::TAWU_DLG_Measure(TComponent* owner)
    : TForm(owner), fExtension(std::make_unique<BTL::CFormExtension>(this)) {
    SetName(u"AWU_DLG_Measure");
    SetCaption(u"Messen");
    BorderStyle = bsDialog;
    Position = poScreenCenter;
    Font.Name = u"Tahoma";
    Font.Size = 8;
    SetClientWidth(513);
    SetClientHeight(128);

    fP_ProgressBar = AWU::MakePanel(this, u"fP_ProgressBar", alTop, 41);
    fProgressBar = MakeControl<TProgressBar>(this, fP_ProgressBar, u"fProgressBar");
    fProgressBar->SetBounds(8, 4, 498, 16);
    fL_ProgressBar = MakeControl<TCTL_Label>(this, fP_ProgressBar, u"fL_ProgressBar");
    fL_ProgressBar->SetBounds(8, 24, fL_ProgressBar->Width(), fL_ProgressBar->Height());
    fL_ProgressBar->SetCaption(u"...");
    fP_1 = AWU::MakePanel(this, u"fP_1", alBottom, 41);
    fBtn_Cancel = MakeControl<TButton>(this, fP_1, u"fBtn_Cancel");
    fBtn_Cancel->SetBounds(219, 8, 75, 25);
    fBtn_Cancel->SetCaption(u"Abbrechen");
    // Escape also presses this button and so raises the cancel flag.
    fBtn_Cancel->Cancel = true;
    fBtn_Cancel->ModalResult = mrCancel;
    fBtn_Cancel->OnClick = [this](TObject* sender) { fBtn_CancelClick(sender); };
    // Takes what the two 41 pixel panels leave of the 128 pixel client height, which is 46.
    fP_Result = AWU::MakePanel(this, u"fP_Result", alClient, 46);
    fL_Result = MakeControl<TCTL_Label>(this, fP_Result, u"fL_Result");
    fL_Result->SetAlign(alClient);
    fL_Result->Alignment = taCenter;
    fL_Result->Font.Name = u"Tahoma";
    fL_Result->Font.Size = 24;
    fL_Result->SetTextHasAttributes(true);
    fL_Result->SetCaption(u"\\W");
}

TAWU_DLG_Measure::~TAWU_DLG_Measure() = default;

// Clears an earlier cancel even for a null item; starting a phase does not. With null the captions
// stay as they are, and ShowValue then uses an empty name and unit.
void TAWU_DLG_Measure::SetItem(const AWU::CDisplayItem* item) {
    fItem = item;
    fCancelled = false;
    if (!item) return;
    SetCaption(item->LanguageText());
    fL_Result->SetCaption(item->name);
}

// Has to run before UpdateProgress, which needs both the bar's maximum and this format. The text
// is fetched once per phase, whereas CAddInDisplay fetches its own at every update.
void TAWU_DLG_Measure::StartPhase(int total, int textId) {
    fProgressBar->SetMax(total);
    fProgressBar->SetPosition(0);
    AWU::Ci18n texts;
    fFormat = texts.GetText(AWU::EIDS(textId));
}

void TAWU_DLG_Measure::StartCountdown(int total) { StartPhase(total, AWU::IDS_Display1); }
void TAWU_DLG_Measure::StartMeasurement(int total) { StartPhase(total, AWU::IDS_Display2); }

void TAWU_DLG_Measure::UpdateProgress(int elapsed) {
    fProgressBar->SetPosition(elapsed);
    fL_ProgressBar->SetCaption(
        UTL::SafeFormat(fFormat, {AWU::RemainingSeconds(fProgressBar->Max(), fProgressBar->Position())}));
    // The caller measures on this thread: a click on Cancel is seen here.
    if (Application) Application->ProcessMessages();
}

// The caption is set before UpdateProgress, whose message processing gives the new value a chance
// to be painted.
void TAWU_DLG_Measure::ShowValue(const UnicodeString& value, int elapsed) {
    const UnicodeString name = fItem ? fItem->name : UnicodeString();
    const UnicodeString unit = fItem ? fItem->unit : UnicodeString();
    fL_Result->SetCaption(name + u":   " + value + u" " + unit);
    UpdateProgress(elapsed);
}

// Only raises the flag; the measurement goes on until the driver polls IsCancelled.
void TAWU_DLG_Measure::fBtn_CancelClick(TObject*) { fCancelled = true; }

namespace AWU {

CDisplay::~CDisplay() = default;

void CDisplay::Show() {
    // The dialog survives Hide and is reused. It also holds the item, so an item set before the
    // first Show is lost.
    if (!fDialog) fDialog = std::make_unique<TAWU_DLG_Measure>(nullptr);
    fDialog->Show();
}

void CDisplay::Hide() {
    if (fDialog) fDialog->Hide();
}

bool CDisplay::IsCancelled() { return fDialog && fDialog->IsCancelled(); }

void CDisplay::SetItem(const CDisplayItem* item) {
    if (fDialog) fDialog->SetItem(item);
}

void CDisplay::StartCountdown(int total) {
    if (fDialog) fDialog->StartCountdown(total);
}

void CDisplay::StartMeasurement(int total) {
    if (fDialog) fDialog->StartMeasurement(total);
}

void CDisplay::UpdateCountdown(int elapsed) {
    if (fDialog) fDialog->UpdateProgress(elapsed);
}

void CDisplay::UpdateMeasurement(int elapsed) {
    if (fDialog) fDialog->UpdateProgress(elapsed);
}

void CDisplay::ShowValue(const UnicodeString& value, int elapsed) {
    if (fDialog) fDialog->ShowValue(value, elapsed);
}

CAddInDisplay::~CAddInDisplay() = default;

// Builds the dialog but does not show it; Update does that once a phase has run long enough. The
// item is kept in the display itself, so it may be set before Show.
void CAddInDisplay::Show() {
    if (fDialog) return;
    fDialog = std::make_unique<TProgressDLG>(nullptr);
    fDialog->SetWidth(500);
}

void CAddInDisplay::Hide() {
    if (fDialog) fDialog->Finish();
}

bool CAddInDisplay::IsCancelled() { return fDialog && fDialog->fStop; }

void CAddInDisplay::StartPhase(int total, int textId, const UnicodeString& text2) {
    if (!fDialog) return;
    const UnicodeString caption = fItem ? fItem->name + u": " + fItem->LanguageText() : UnicodeString();
    fDialog->Start(total, false, true, caption, RemainingText(textId, RemainingSeconds(total, 0)), text2, nullptr,
                   fDialog->Width());
}

void CAddInDisplay::StartCountdown(int total) { StartPhase(total, IDS_Display1, UnicodeString()); }
void CAddInDisplay::StartMeasurement(int total) { StartPhase(total, IDS_Display2, u" "); }

// With a total of 2000 or less, or in the first 400 ms, nothing is touched. A true result also
// tells ShowValue that the dialog exists.
bool CAddInDisplay::Update(int elapsed, bool countdown) {
    if (!fDialog) return false;
    const int max = fDialog->GetMax();
    if (max <= 2000 || elapsed <= 400) return false;
    // A countdown that has just reached its end no longer brings up a hidden dialog.
    if (!fDialog->Visible() && (!countdown || elapsed != max)) fDialog->ShowProgress(0);
    // With a maximum of 5000 and 1500 elapsed, 3500 remain and seconds is 4: a countdown puts the
    // bar at 2000, a measurement at 1500.
    const int seconds = RemainingSeconds(max, elapsed);
    // The countdown bar advances in whole seconds.
    fDialog->SetPosition(countdown ? max - (seconds - 1) * 1000 : elapsed);
    fDialog->SetText1(RemainingText(countdown ? IDS_Display1 : IDS_Display2, seconds));
    return true;
}

void CAddInDisplay::UpdateCountdown(int elapsed) { Update(elapsed, true); }
void CAddInDisplay::UpdateMeasurement(int elapsed) { Update(elapsed, false); }

void CAddInDisplay::ShowValue(const UnicodeString& value, int elapsed) {
    if (!Update(elapsed, false)) return;
    const UnicodeString unit = fItem ? fItem->unit : UnicodeString();
    fDialog->SetText2(value + u" " + unit);
}

namespace {

// Members go in reverse order: the add-in display, the dialog display, the do-nothing display.
struct CDisplays {
    std::unique_ptr<ADisplay> none;
    std::unique_ptr<CDisplay> dialog;
    std::unique_ptr<CAddInDisplay> addIn;
};

CDisplays& Displays() {
    static CDisplays displays;
    return displays;
}

// Builds again after a release, since only the empty pointer is checked.
template <class T>
T& Built(std::unique_ptr<T>& display) {
    if (!display) display = std::make_unique<T>();
    return *display;
}

}  // namespace

ADisplay& GetNullDisplay() { return Built(Displays().none); }
CDisplay& GetDialogDisplay() { return Built(Displays().dialog); }
CAddInDisplay& GetAddInDisplay() { return Built(Displays().addIn); }

// References obtained from the getters dangle after this, so no driver may still be using a
// display.
void ReleaseDisplays() {
    Displays().addIn.reset();
    Displays().dialog.reset();
    Displays().none.reset();
}

}  // namespace AWU
