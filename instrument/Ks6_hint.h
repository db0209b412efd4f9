// The connection hint shown before every download: switch the instrument on, connect it and
// touch its transfer symbol. "Weiter" goes on; closing the window declines.
#pragma once

#include "platform/Export.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/StdCtrls.h"

class TDLG_Hint : public TForm {
    VCL_CLASS(TDLG_Hint, TForm)
public:
    explicit TDLG_Hint(TComponent* owner);
    // True exactly when the form closed with "Weiter" (or Enter).
    bool Execute();

    TRichEdit* fRE_Info;
    TPanel* Panel1;
    TButton* fB_Ok;
    TImage* Image_kesta;
    TImage* Image_640;
};

// Exported form variable; the add-in never fills it.
extern KS6_EXPORT TDLG_Hint* DLG_Hint;

namespace Ks6_hint {
// Unit entries: move the unit's counter and nothing else.
KS6_EXPORT void Initialize();
KS6_EXPORT void Finalize();
int Counter();
}  // namespace Ks6_hint
