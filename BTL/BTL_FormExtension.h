// What a form may carry besides its controls: the help button that shows the form's help, and
// the keeping of its geometry between runs.
#pragma once

#include "platform/vcl/Forms.h"
#include "platform/vcl/StdCtrls.h"

namespace BTL {

class CFormExtension {
public:
    // The form is not owned; the form's constructor creates the extension, its destructor
    // deletes it.
    explicit CFormExtension(TForm* form) : fForm(form) {}
    virtual ~CFormExtension() = default;
    CFormExtension(const CFormExtension&) = delete;
    CFormExtension& operator=(const CFormExtension&) = delete;

    // The button's click shows the form's help; null leaves no help button.
    void SetHelpButton(TButton* button);
    TButton* HelpButton() const { return fHelpButton; }
    void ShowHelp();
    // The form's geometry through its own file (see CFormIni); the grids' column widths only
    // with storeColumns, or always with LoadGrids.
    virtual void LoadGeometry(bool storeColumns);
    virtual void SaveGeometry(bool storeColumns);
    virtual void LoadGrids();
    // Hands the focus to the active control anew, when the form is visible and enabled.
    virtual void ReactivateControl();

private:
    TForm* fForm;
    TButton* fHelpButton = nullptr;
};

}  // namespace BTL
