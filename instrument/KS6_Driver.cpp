#include "instrument/KS6_Driver.h"

#include "instrument/KS6_Texts.h"
#include "instrument/Ks6_com_protocols.h"
#include "platform/win32/MessageBox.h"

namespace KS6 {

// Stand-in until the tester detection lands: the identification on the port the driver was
// given, under a scan progress form of its own whose Cancel raises from the next step.
bool CDriver::DetectTester() {
    bool found = false;
    {
        BTL::GAuto_FormPtr<TDLG_PROGBAR> scan;
        TDLG_PROGBAR* form = scan.GetForm();
        form->Start();
        if (Port) {
            CIdentProtocol identify;
            found = identify.Run(*Port) && !identify.GetIdent().Model.IsEmpty();
            if (found) Ident = identify.GetIdent();
        }
        form->Step();
        form->Finish();
    }
    if (!found) {
        Port = nullptr;
        Application->MessageBox(GetIDSString(279), Application->Title, MB_OK | MB_ICONERROR);
    }
    return found;
}

}  // namespace KS6
