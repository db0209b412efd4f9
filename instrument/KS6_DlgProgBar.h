// Download progress form of the instrument.
// Stand-in, to be replaced by the download progress form: only the phase, show, step and finish calls
// of the test import, on the base progress dialog.
#pragma once

#include "BTL/BTL_ProgressDLG.h"

namespace KS6 {

class TDLG_PROGBAR : public TProgressDLG {
    VCL_CLASS(TDLG_PROGBAR, TProgressDLG)
public:
    explicit TDLG_PROGBAR(TComponent* owner) : TProgressDLG(owner) {}

    void BeginPhase(int max, const UnicodeString& text);
    void ShowBusy();
    void StepCounted();
    void Finish();
};

}  // namespace KS6
