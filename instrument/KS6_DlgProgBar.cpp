#include "instrument/KS6_DlgProgBar.h"

namespace KS6 {

void TDLG_PROGBAR::BeginPhase(int max, const UnicodeString& text)
{
    SetPosition(GetMax());
    Start(max, false, false, u"KESTA 6XX-VELTRONA", u"", text, nullptr, 0);
}

void TDLG_PROGBAR::ShowBusy()
{
    ShowProgress(0);
}

void TDLG_PROGBAR::StepCounted()
{
    StepBy(1);
}

void TDLG_PROGBAR::Finish()
{
    SetPosition(GetMax());
    TProgressDLG::Finish();
}

}  // namespace KS6
