// The first-use information dialog: the add-in's read-me shown once per new version, with a
// box that stops it for good.
#pragma once

#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/StdCtrls.h"

namespace AWU {

class TDLG_FirstUseInfo : public TForm {
    VCL_CLASS(TDLG_FirstUseInfo, TForm)
public:
    explicit TDLG_FirstUseInfo(TComponent* owner);

    // Shows the dialog unless the box is ticked; returns whether it is ticked.
    bool Execute();
    void FormShow(TObject* sender);
    // Pads the caption with blanks so the version stands at the right end of the title bar.
    void AdjustCaption();

    TPanel* fPnl_Bottom;
    TPanel* fPnl_Buttons;
    TCheckBox* fCB_DontShowAgain;
    TButton* fBtn_Ok;
    TRichEdit* fREd_Info;
};

// The form variable the host knows the class by; the add-in makes its own instances.
extern TDLG_FirstUseInfo* DLG_FirstUseInfo;
// Load step: the creator of the form variable, which registers the class with the host.
void LoadFirstUseInfoUnit();
void UnloadFirstUseInfoUnit();

}  // namespace AWU
