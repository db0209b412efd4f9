// The import driver.
// Stand-in, to be replaced by the import driver: only the members that the test import uses.
#pragma once

#include <vector>

#include "BTL/BTL_AFC_AAuto_FormCreator.h"
#include "instrument/KS6_ComPort.h"
#include "instrument/KS6_DlgProgBar.h"
#include "instrument/KS6_LayoutTables.h"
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
};

}  // namespace KS6
