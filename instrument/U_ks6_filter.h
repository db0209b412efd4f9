// The marker filter: the user ticks the markers whose tests are downloaded.
#pragma once

#include <vector>

#include "instrument/KS6_Marker.h"
#include "platform/Export.h"
#include "platform/vcl/CheckLst.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/StdCtrls.h"

namespace KS6 {

class TDLG_Filter : public TForm {
    VCL_CLASS(TDLG_Filter, TForm)
public:
    explicit TDLG_Filter(TComponent* owner);

    // Lists one entry per marker (disabled when already chosen) and runs the form. On
    // "&Weiter >" every ticked marker gets its chosen flag and a copy of it is appended to
    // `chosen` in list order; true then, also with nothing ticked. `chosen` is emptied first.
    // Relies on a fresh form: entries are added to what the list holds.
    bool Execute(CMarkerList& markers, CMarkerList& chosen);
    // Marker text (its letter when the text is not known), " (", the number of tests ("?" when not
    // known), " Messung)".
    static UnicodeString GetMarkerText(CMarker marker);

    void fB_SelectAllClick(TObject* sender);
    void fB_deselectAllClick(TObject* sender);

    TGroupBox* fcxGB_Anlage;
    TCheckListBox* fCLB_Data;
    TPanel* fPnl_Bottom;
    TPanel* fPnl_Buttons;
    TButton* fcxBtn_Cancel;
    TButton* fcxBtn_OK;
    TRichEdit* fRE_Info;
    TButton* fB_SelectAll;

private:
    // The marker of each entry, by entry index.
    std::vector<CMarker*> fEntryMarkers;
};

// Exported form variable; the add-in never fills it.
extern KS6_EXPORT TDLG_Filter* DLG_Filter;

}  // namespace KS6

namespace U_ks6_filter {
// Unit entries: move the unit's counter and nothing else.
KS6_EXPORT void Initialize();
KS6_EXPORT void Finalize();
int Counter();
}  // namespace U_ks6_filter
