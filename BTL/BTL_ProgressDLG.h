// The modeless progress window: a bar, two markup text lines, an optional memo and the
// buttons "Beenden" and "Abbrechen". Callers move the bar from their own loop; each move
// processes pending messages, so a button press is seen there and, when the run asks for
// it, turns into EProgressException from the next move.
#pragma once

#include "BTL/BTL_AFC_AAuto_FormCreator.h"
#include "BTL/BTL_I18n.h"
#include "BTL/BTL_Label.h"
#include "platform/Export.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/StdCtrls.h"

enum EProgressException : int { peCancelled = 0 };

class TProgressDLG : public TForm {
    VCL_CLASS(TProgressDLG, TForm)
public:
    explicit TProgressDLG(TComponent* owner);
    // Hides a visible dialog first, so the hour-glass guards are enabled again.
    ~TProgressDLG() override;

    // Prepares a run without showing the window; empty texts, no lines, max 0 and no cancel
    // button hide their panels and shrink the window by their heights.
    void Start(int max, bool throwOnCancel, bool showCancel, const UnicodeString& caption, const UnicodeString& text1,
               const UnicodeString& text2, TStrings* lines, int width);
    void ShowProgress(int max);
    void SetPosition(int position);
    void StepBy(int delta);
    // Moves the bar to target in steps of the timer; without a usable step count (interval 0,
    // duration shorter than one interval) it goes there at once.
    void AnimateTo(int target, unsigned duration, unsigned interval);
    void Finish();
    void CheckCancel();
    void SetText1(const UnicodeString& text);
    void SetText2(const UnicodeString& text);
    void ShowOkButton(bool show);
    void ShowCancelButton(bool show);
    KS6_EXPORT int GetMax() const;
    KS6_EXPORT int GetPosition() const;

    // Called with the dialog as sender: each timer tick, position at the maximum, "Beenden"
    // and "Abbrechen" pressed.
    TNotifyEvent OnTimer;
    TNotifyEvent OnComplete;
    TNotifyEvent OnOk;
    TNotifyEvent OnCancel;
    // Set by either button and by closing the window; cleared by Start and ShowProgress.
    bool fStop = false;

    TPanel* fPanel1;
    TProgressBar* fProgressBar;
    TPanel* fPanel2;
    TCTL_Label* fLabel1;
    TPanel* fPanel3;
    TCTL_Label* fLabel2;
    TPanel* fPanel4;
    TPanel* Panel1;
    TPanel* Panel2;
    TMemo* fMemo;
    TPanel* fPanel5;
    TBevel* Bevel1;
    TButton* fBtn_Cancel;
    TButton* fBtn_Ok;
    TCTL_i18n* F_i18n;
    TTimer* fTimer;

    void FormShow(TObject* sender);
    void FormHide(TObject* sender);
    void FormClose(TObject* sender, TCloseAction& action);
    void fTimerTimer(TObject* sender);
    void fBtn_CancelClick(TObject* sender);
    void fBtn_OkClick(TObject* sender);

private:
    void Update();
    void ShowPanel(TPanel* panel, bool show);
    void ArrangePanels();
    void CenterButtons();

    bool fThrowOnCancel = false;
    int fAnimationTarget = 0;
    int fAnimationStep = 0;
};

// The two process-wide form variables, filled on first use through their creators; the
// dialog's users in this library make their own instances instead.
extern TProgressDLG* ProgressDLG;
extern TProgressDLG* ProgressDLG2;

namespace BTL {
// Builds the creators of ProgressDLG and ProgressDLG2 (at load) and destroys them (at unload).
void LoadProgressDLGUnit();
void UnloadProgressDLGUnit();
// The creator of ProgressDLG (0) or ProgressDLG2 (1); null while the unit is not loaded.
GAuto_FormCreator<TProgressDLG>* ProgressDLGCreator(int which);
}  // namespace BTL
