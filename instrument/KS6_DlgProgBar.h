// The download progress form: the base progress dialog with a counter of the tests fetched in
// the current phase. The port scan shows it as a running bar with a Cancel button; the test
// import shows one phase per chosen marker; the download run closes it.
#pragma once

#include "BTL/BTL_Label.h"
#include "BTL/BTL_ProgressDLG.h"
#include "platform/Export.h"

namespace KS6 {

class TDLG_PROGBAR : public TProgressDLG {
    VCL_CLASS(TDLG_PROGBAR, TProgressDLG)
public:
    explicit TDLG_PROGBAR(TComponent* owner);
    // Hides a visible form while its own handlers can still run.
    ~TDLG_PROGBAR() override;

    // Port scan: on first use sets up a running bar with Cancel and cancel exceptions on, and
    // shows it; every call then starts the bar again from 0.
    void Start();
    // Ends the phase shown: a bar of Start full, one of BeginPhase where its steps left it (they
    // count the tests that arrived). Then starts a phase of `max` steps without buttons, with
    // `text` as second line and the counter at 0.
    void BeginPhase(int max, const UnicodeString& text);
    void ShowBusy();
    // One step and one count.
    void StepCounted();
    void Step();
    // Ends the phase shown as BeginPhase does, waits a moment and hides the form.
    void Finish();
    // Says what the run waits for: as the second line of a shown form, else on the form shown with
    // that text alone, without bar or buttons.
    void ShowWait(const UnicodeString& text);

    bool Shown() const { return FShown; }

    TCTL_Label* FLabel3;  // counter of the current phase, also its Tag
    TCTL_Label* FLabel0;

    void OnProgBarFinish(TObject* sender);
    void FormShow(TObject* sender);
    void FormClose(TObject* sender, TCloseAction& action);
    void FormHide(TObject* sender);

    // Test seam: the pauses of BeginPhase and Finish in milliseconds, or -1 for the form's own.
    static void OverridePauses(int milliseconds);

private:
    bool FShown = false;
    bool fCounting = false;  // a phase of BeginPhase: its bar counts tests that arrived
};

// Exported form variable of the global creator; the add-in never fills it.
extern KS6_EXPORT TDLG_PROGBAR* DLG_PROGBAR;

// Load step: the global creator on DLG_PROGBAR, which registers the class with the host.
void LoadDlgProgBarUnit();
void UnloadDlgProgBarUnit();

}  // namespace KS6
