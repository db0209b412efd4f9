// The import driver.
// Stand-in, to be replaced by the import driver: only the members that the test import and the
// download run use.
#pragma once

#include <vector>

#include "BTL/BTL_AFC_AAuto_FormCreator.h"
#include "framework/AW_M_Tester.h"
#include "instrument/CTesterIdent.h"
#include "instrument/KS6_ComPort.h"
#include "instrument/KS6_DlgProgBar.h"
#include "instrument/KS6_LayoutTables.h"
#include "instrument/import/CMeasure.h"
#include "platform/rtl/Strings.h"

namespace KS6 {

class CDriver {
public:
    CCom_Port* Port = nullptr;  // the detected instrument's open port; not owned
    // Raw records of one download in download order; header i belongs to data record i.
    std::vector<AnsiString> RawHeaders;
    std::vector<AnsiString> RawData;
    LayoutTables Layouts;
    BTL::GAuto_FormPtr<TDLG_PROGBAR> ProgressForm;
    CTesterIdent Ident;  // of the detected instrument

    // Stand-in of the detection: identifies the instrument on the port the driver holds.
    bool DetectTester();

    // The download run: hint, detection, marker list and filter, the chosen markers' tests into
    // `out` (one list per chosen marker), then the cache files. True: go on to the import form.
    // A cancel ends it quietly with false; any other failure shows text 14 and keeps the result
    // reached so far, with the markers imported before the failure.
    bool DownloadTests(std::vector<CMeasureList>& out);
    // The menu's import: the run, then the data-import form in database mode.
    bool ImportToDatabase();
    // The module's import: the run, then the data-import form in results mode.
    bool ImportToModule(AW::AM_PwrInstTester* module, int kind);
};

}  // namespace KS6
