// Displays of a timed measurement: the measure dialog, the progress dialog, and a display
// that shows nothing. A driver announces the measured quantity, starts a timed phase, reports
// the elapsed time and interim values, and polls for a cancel.
#pragma once

#include <memory>

#include "BTL/BTL_FormExtension.h"
#include "BTL/BTL_Label.h"
#include "BTL/BTL_ProgressDLG.h"
#include "platform/rtl/Strings.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/StdCtrls.h"

namespace AWU {

// The measured quantity: its name, its texts by language number and its unit.
struct CDisplayItem {
    UnicodeString name;
    UnicodeString texts[7];
    UnicodeString unit;

    // The text of the current language.
    UnicodeString LanguageText() const;
};

// Whole seconds left of a phase: 0 when nothing is left, otherwise rounded up past the second
// (1001 to 1999 ms give 2, 2000 ms gives 3).
int RemainingSeconds(int total, int elapsed);

class ADisplay {
public:
    virtual ~ADisplay() = default;
    virtual void Show() {}
    virtual void Hide() {}
    virtual bool IsCancelled() { return false; }
    // The item is the caller's and must outlive its use here.
    virtual void SetItem(const CDisplayItem*) {}
    virtual void StartCountdown(int) {}
    virtual void StartMeasurement(int) {}
    virtual void UpdateCountdown(int) {}
    virtual void UpdateMeasurement(int) {}
    virtual void ShowValue(const UnicodeString&, int) {}
};

}  // namespace AWU

class TAWU_DLG_Measure : public TForm {
    VCL_CLASS(TAWU_DLG_Measure, TForm)
public:
    explicit TAWU_DLG_Measure(TComponent* owner);
    ~TAWU_DLG_Measure() override;

    void SetItem(const AWU::CDisplayItem* item);
    void StartCountdown(int total);
    void StartMeasurement(int total);
    void UpdateProgress(int elapsed);
    void ShowValue(const UnicodeString& value, int elapsed);
    bool IsCancelled() const { return fCancelled; }

    TPanel* fP_Result;
    TPanel* fP_1;
    TButton* fBtn_Cancel;
    TCTL_Label* fL_Result;
    TPanel* fP_ProgressBar;
    TProgressBar* fProgressBar;
    TCTL_Label* fL_ProgressBar;

    void fBtn_CancelClick(TObject* sender);

private:
    void StartPhase(int total, int textId);

    std::unique_ptr<BTL::CFormExtension> fExtension;
    const AWU::CDisplayItem* fItem = nullptr;
    bool fCancelled = false;
    UnicodeString fFormat;
};

namespace AWU {

// Shows the measure dialog. Until the first Show there is no dialog and every other
// operation does nothing.
class CDisplay : public ADisplay {
public:
    ~CDisplay() override;
    void Show() override;
    void Hide() override;
    bool IsCancelled() override;
    void SetItem(const CDisplayItem* item) override;
    void StartCountdown(int total) override;
    void StartMeasurement(int total) override;
    void UpdateCountdown(int elapsed) override;
    void UpdateMeasurement(int elapsed) override;
    void ShowValue(const UnicodeString& value, int elapsed) override;

    TAWU_DLG_Measure* Dialog() const { return fDialog.get(); }

private:
    std::unique_ptr<TAWU_DLG_Measure> fDialog;
};

// Shows the progress dialog, and only for phases longer than two seconds. Until the first
// Show there is no dialog and every other operation does nothing.
class CAddInDisplay : public ADisplay {
public:
    ~CAddInDisplay() override;
    void Show() override;
    void Hide() override;
    bool IsCancelled() override;
    void SetItem(const CDisplayItem* item) override { fItem = item; }
    void StartCountdown(int total) override;
    void StartMeasurement(int total) override;
    void UpdateCountdown(int elapsed) override;
    void UpdateMeasurement(int elapsed) override;
    void ShowValue(const UnicodeString& value, int elapsed) override;

    TProgressDLG* Dialog() const { return fDialog.get(); }

private:
    void StartPhase(int total, int textId, const UnicodeString& text2);
    // False when the phase or the elapsed time is too short to show.
    bool Update(int elapsed, bool countdown);

    const CDisplayItem* fItem = nullptr;
    std::unique_ptr<TProgressDLG> fDialog;
};

// The process's displays, each built on first request and kept until ReleaseDisplays.
ADisplay& GetNullDisplay();
CDisplay& GetDialogDisplay();
CAddInDisplay& GetAddInDisplay();
// At unload: the add-in display, then the dialog display, then the do-nothing display.
void ReleaseDisplays();

}  // namespace AWU
