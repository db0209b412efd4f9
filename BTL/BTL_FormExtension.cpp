/*
 * Ties a form to its help, stored geometry and focus; each geometry call works through a temporary
 * CFormIni, so no ini state lasts between calls.
 */
#include "BTL/BTL_FormExtension.h"

#include "BTL/BTL_CU_Utilities.h"
#include "BTL/BTL_FormIni.h"

namespace BTL {

void CFormExtension::SetHelpButton(TButton* button) {
    fHelpButton = button;
    if (fHelpButton) fHelpButton->OnClick = [this](TObject*) { ShowHelp(); };
}

void CFormExtension::ShowHelp() { ShowHelpContext(fForm); }

void CFormExtension::LoadGeometry(bool storeColumns) { CFormIni(fForm, storeColumns).Load(); }

void CFormExtension::SaveGeometry(bool storeColumns) { CFormIni(fForm, storeColumns).Save(); }

void CFormExtension::LoadGrids() { CFormIni(fForm, true).LoadGrids(); }

void CFormExtension::ReactivateControl() {
    if (!fForm || !fForm->Visible() || !fForm->Enabled()) return;
    TWinControl* control = fForm->ActiveControl();
    if (!control) return;
    // Goes through null because setting the control that is already active would change nothing.
    fForm->SetActiveControl(nullptr);
    fForm->SetActiveControl(control);
}

}  // namespace BTL
