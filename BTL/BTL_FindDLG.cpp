/*
 * Builds the find dialog in code, with its controls, layout and modal results. The search button
 * follows the edit field: it starts disabled, and each change of the text decides anew whether it
 * can be pressed. The form itself is made by a process-wide creator tied to the FindDLG variable.
 */
#include "BTL/BTL_FindDLG.h"

namespace {

template <class T>
T* Make(TFindDLG* form, const char16_t* name, const char16_t* caption, int left, int top, int width, int height) {
    // The form is the owner of the control and frees it, so the destructor has nothing to delete.
    auto* c = new T(form);
    c->SetName(name);
    c->SetParent(form);
    c->SetCaption(caption);
    c->SetBounds(left, top, width, height);
    return c;
}

}  // namespace

TFindDLG* FindDLG = nullptr;

TFindDLG::TFindDLG(TComponent* owner) : TForm(owner) {
    SetName(u"FindDLG");
    SetCaption(u"Suchen");
    BorderStyle = bsDialog;
    Position = poScreenCenter;
    SetClientWidth(353);
    SetClientHeight(123);

    Label1 = Make<TLabel>(this, u"Label1", u"Suchen &nach:", 8, 12, 67, 13);
    fEdit = Make<TEdit>(this, u"fEdit", u"", 80, 8, 185, 21);
    Label1->FocusControl = fEdit;
    fEdit->OnChange = [this](TObject* s) { fEditChange(s); };
    fCB_EntireWord = Make<TCheckBox>(this, u"fCB_EntireWord", u"Als &Wort", 8, 44, 113, 17);
    fCB_MatchCase = Make<TCheckBox>(this, u"fCB_MatchCase", u"&Groß-/Kleinschreibung", 8, 68, 137, 17);
    fRG_UpDown = Make<TRadioGroup>(this, u"fRG_UpDown", u"Suchrichtung", 152, 36, 113, 57);
    fRG_UpDown->Items.Add(u"A&ufwärts");
    fRG_UpDown->Items.Add(u"Abw&ärts");
    // Index 1 is the second entry added above, so the downward direction is preselected.
    fRG_UpDown->SetItemIndex(1);
    fBtn_Ok = Make<TButton>(this, u"fBtn_Ok", u"&Suchen", 272, 8, 75, 25);
    fBtn_Ok->Default = true;
    // A modal result other than none closes the dialog and is what ShowModal returns, so no click
    // handler is needed.
    fBtn_Ok->ModalResult = mrOk;
    fBtn_Ok->SetEnabled(false);
    fBtn_Cancel = Make<TButton>(this, u"fBtn_Cancel", u"Abbrechen", 272, 40, 75, 25);
    fBtn_Cancel->Cancel = true;
    fBtn_Cancel->ModalResult = mrCancel;
    fBtn_Help = Make<TButton>(this, u"fBtn_Help", u"&Hilfe", 272, 72, 75, 25);
    SetActiveControl(fEdit);

    fExtension = std::make_unique<BTL::CFormExtension>(this);
    // The help button must exist by now, which is why the extension comes after the controls.
    fExtension->SetHelpButton(fBtn_Help);
}

TFindDLG::~TFindDLG() = default;

void TFindDLG::fEditChange(TObject*) { fBtn_Ok->SetEnabled(!fEdit->Text().IsEmpty()); }

namespace BTL {

GAuto_FormCreator<TFindDLG>& FindDLGCreator() {
    static GAuto_FormCreator<TFindDLG> creator(&FindDLG, false, false);
    return creator;
}

// The call is made for its side effect: it builds the static creator at load time, while the form
// waits for the first Create.
void LoadFindDLGUnit() { FindDLGCreator(); }

}  // namespace BTL
