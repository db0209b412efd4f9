/*
 * Lets the user tick markers in a modal form and hands the ticked ones back. Execute fills the
 * check list from the caller's markers and remembers in fEntryMarkers which marker stands behind
 * each entry. After the form closes with OK it walks the entries by that index, so the caption is
 * for display only and is not read back.
 */
#include "instrument/U_ks6_filter.h"

#include <map>

#include "platform/rtl/SysUtils.h"

namespace KS6 {

TDLG_Filter* DLG_Filter = nullptr;

namespace {

TButton* MakeButton(TComponent* owner, TWinControl* parent, const char16_t* name, const char16_t* caption, int left,
                    int width) {
    TButton* b = MakeControl<TButton>(owner, parent, name);
    b->SetBounds(left, 10, width, 25);
    b->SetCaption(caption);
    return b;
}

}  // namespace

TDLG_Filter::TDLG_Filter(TComponent* owner) : TForm(owner) {
    SetCaption(u"Filter");
    BorderStyle = bsSingle;
    Position = poScreenCenter;
    SetClientWidth(440);
    SetClientHeight(391);

    fRE_Info = MakeControl<TRichEdit>(this, this, u"fRE_Info");
    fRE_Info->SetBounds(0, 0, 440, 56);
    fRE_Info->SetAlign(alTop);
    fRE_Info->Color = clWhite;
    fRE_Info->ReadOnly = true;
    fRE_Info->SetEnabled(false);
    fRE_Info->Lines.Add(u"Hier haben Sie die Möglichkeit Ihre Daten zu filtern.");
    fRE_Info->Lines.Add(u"Wählen Sie die Daten, die importiert werden sollen.");
    fPnl_Bottom = MakeControl<TPanel>(this, this, u"fPnl_Bottom");
    fPnl_Bottom->SetBounds(0, 350, 440, 41);
    fPnl_Bottom->SetAlign(alBottom);
    fPnl_Bottom->BevelOuter = bvNone;
    fPnl_Buttons = MakeControl<TPanel>(this, fPnl_Bottom, u"fPnl_Buttons");
    fPnl_Buttons->SetBounds(201, 0, 239, 41);
    fPnl_Buttons->SetAlign(alRight);
    fPnl_Buttons->BevelOuter = bvNone;
    fcxBtn_Cancel = MakeButton(this, fPnl_Buttons, u"fcxBtn_Cancel", u"Abbrechen", 154, 83);
    fcxBtn_Cancel->Cancel = true;
    fcxBtn_Cancel->ModalResult = mrCancel;
    fcxBtn_OK = MakeButton(this, fPnl_Buttons, u"fcxBtn_OK", u"&Weiter >", 58, 83);
    fcxBtn_OK->Default = true;
    fcxBtn_OK->ModalResult = mrOk;
    fB_SelectAll = MakeButton(this, fPnl_Bottom, u"fB_SelectAll", u"Alles auswählen", 2, 127);
    fB_SelectAll->OnClick = [this](TObject* s) { fB_SelectAllClick(s); };
    fcxGB_Anlage = MakeControl<TGroupBox>(this, this, u"fcxGB_Anlage");
    fcxGB_Anlage->SetCaption(u"Zu importierende Daten auswählen:");
    fcxGB_Anlage->SetBounds(0, 56, 440, 294);
    // Takes what the panels leave: 391 - 56 at the top - 41 at the bottom = 294, the height set
    // above.
    fcxGB_Anlage->SetAlign(alClient);
    fCLB_Data = MakeControl<TCheckListBox>(this, fcxGB_Anlage, u"fCLB_Data");
    fCLB_Data->SetAlign(alClient);
}

UnicodeString TDLG_Filter::GetMarkerText(CMarker marker) {
    return marker.Name() + u" (" + marker.CountText() + u" Messung)";
}

// The two lists must be different objects, as `chosen` is emptied before `markers` is read. On
// cancel the result is false, `chosen` stays empty and no marker's flag has changed.
bool TDLG_Filter::Execute(CMarkerList& markers, CMarkerList& chosen) {
    chosen.clear();
    // Markers of one name are told apart by their letters.
    std::map<UnicodeString, int> named;
    // The counts must be complete before the first caption is made. With names X, X and Y they are
    // 2 and 1, so both X entries show their letters and Y gets the plain text.
    for (const CMarker& marker : markers) ++named[marker.Name()];
    for (CMarker& marker : markers) {
        const bool alike = named[marker.Name()] > 1;
        const int entry =
            fCLB_Data->Items.Add(alike ? marker.Name() + u" (Marker " + UnicodeString(marker.LetterText()) + u", " +
                                             marker.CountText() + u" Messung)"
                                       : GetMarkerText(marker));
        fEntryMarkers.resize(std::size_t(entry) + 1, nullptr);
        // This points into the caller's list, so its elements must stay in place until the loop
        // after ShowModal has ended.
        fEntryMarkers[std::size_t(entry)] = &marker;
        fCLB_Data->SetItemEnabled(entry, !marker.Chosen);
    }
    if (ShowModal() != mrOk) return false;
    for (int j = 0; j < fCLB_Data->Items.Count(); ++j) {
        // An entry without a known marker gives null here and is passed over below.
        CMarker* marker = std::size_t(j) < fEntryMarkers.size() ? fEntryMarkers[std::size_t(j)] : nullptr;
        if (!fCLB_Data->Checked(j) || !marker) continue;
        // The flag is set before the copy is made, so that the marker in `chosen` carries it too.
        marker->Chosen = true;
        chosen.push_back(*marker);
    }
    return true;
}

// Ticks are set in the list alone; the markers' flags change only when Execute reads the list
// after OK.
void TDLG_Filter::fB_SelectAllClick(TObject*) {
    for (int i = 0; i < fCLB_Data->Items.Count(); ++i)
        if (!fCLB_Data->Checked(i)) fCLB_Data->SetChecked(i, true);
}

void TDLG_Filter::fB_deselectAllClick(TObject*) {
    for (int i = 0; i < fCLB_Data->Items.Count(); ++i)
        if (fCLB_Data->Checked(i)) fCLB_Data->SetChecked(i, false);
}

}  // namespace KS6

namespace U_ks6_filter {
namespace {
int gUnitCounter = 0;
}
// Counts down where Finalize counts up, so a matched pair of calls brings the counter back to its
// earlier value.
void Initialize() { --gUnitCounter; }
void Finalize() { ++gUnitCounter; }
int Counter() { return gUnitCounter; }
}  // namespace U_ks6_filter
