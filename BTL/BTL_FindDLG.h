// The small find dialog: what to find, whole word, case, direction. Searching is the
// business of whoever shows it.
#pragma once

#include <memory>

#include "BTL/BTL_AFC_AAuto_FormCreator.h"
#include "BTL/BTL_FormExtension.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/StdCtrls.h"

class TFindDLG : public TForm {
    VCL_CLASS(TFindDLG, TForm)
public:
    explicit TFindDLG(TComponent* owner);
    ~TFindDLG() override;

    // "Suchen" only while there is something to search for.
    void fEditChange(TObject* sender);

    TLabel* Label1;
    TEdit* fEdit;
    TCheckBox* fCB_EntireWord;
    TCheckBox* fCB_MatchCase;
    TRadioGroup* fRG_UpDown;
    TButton* fBtn_Ok;
    TButton* fBtn_Cancel;
    TButton* fBtn_Help;

private:
    std::unique_ptr<BTL::CFormExtension> fExtension;
};

// The process-wide form variable, filled on first use through its creator.
extern TFindDLG* FindDLG;

namespace BTL {
// Builds the process-wide creator of FindDLG (at load); it lives until unload.
void LoadFindDLGUnit();
GAuto_FormCreator<TFindDLG>& FindDLGCreator();
}  // namespace BTL
