#include "BTL/BTL_FormExtension.h"

#include "BTL/BTL_CU_Utilities.h"

namespace BTL {

void CFormExtension::SetHelpButton(TButton* button) {
    fHelpButton = button;
    if (fHelpButton) fHelpButton->OnClick = [this](TObject*) { ShowHelp(); };
}

void CFormExtension::ShowHelp() { ShowHelpContext(fForm); }

void CFormExtension::ReactivateControl() {
    if (!fForm || !fForm->Visible() || !fForm->Enabled()) return;
    TWinControl* control = fForm->ActiveControl();
    if (!control) return;
    fForm->SetActiveControl(nullptr);
    fForm->SetActiveControl(control);
}

}  // namespace BTL
