// The read-me form: shows an RTF document, or hands any other document to the shell.
#pragma once

#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/Forms.h"

namespace AWU {

class TDLG_ReadMe : public TForm {
    VCL_CLASS(TDLG_ReadMe, TForm)
public:
    explicit TDLG_ReadMe(TComponent* owner);

    bool Execute(const UnicodeString& fileName);
    // True when the form closed with OK or the shell took the document; false, after an error
    // box, when the file is missing.
    bool ShowFile();

    TRichEdit* F_RichEdit;

private:
    UnicodeString fFileName;
};

// The form variable the host knows the class by; the add-in makes its own instances.
extern TDLG_ReadMe* DLG_ReadMe;
// Load step: the creator of the form variable, which registers the class with the host.
void LoadReadMeUnit();
void UnloadReadMeUnit();

}  // namespace AWU
