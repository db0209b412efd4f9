// The add-in's options dialog: the serial port (or the automatic search), the task kind of
// new test reports, whether general test points are added, and a hidden selector of the
// data-file mode for support use (shown with F10).
#pragma once

#include "framework/user/AWU_ComPrefs.h"
#include "instrument/KS6_INIFile.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/StdCtrls.h"

namespace KS6 {

class TDLG_COM : public TForm {
    VCL_CLASS(TDLG_COM, TForm)
public:
    // Reads the settings file.
    explicit TDLG_COM(TComponent* owner);

    // Runs the dialog; the settings file is written only after OK. A value the user picks replaces a
    // line of its key that cannot be read, also where it is the default.
    void Execute();

    TPageControl* cxPageControl;
    TTabSheet* cxTab_Communication;
    TLabel* cxL_COM;
    TComboBox* FComboBox_Port;
    TRadioGroup* fRGrp_DataFile;
    TTabSheet* cxTS_Import;
    TLabel* Label1;
    TComboBox* fCB_TaskKind;
    TCheckBox* fcxCB_AddGeneralTest;
    TPanel* P_Bottom;
    TButton* cxBtn_OK;
    TButton* cxBtn_Cancel;
    TButton* cxBtn_Help;

    void cxBtn_HelpClick(TObject* sender);
    void cxPageControlClick(TObject* sender);
    void FormKeyDown(TObject* sender, WORD& key, TShiftState shift);
    void fRGrp_DataFileOnExit(TObject* sender);

private:
    void ListTaskKinds();

    CINIFile fSettings;
    AWU::CComPrefs fPrefs;
    // Whether the user picked a task kind, or clicked the tick: OK then saves it as chosen.
    bool fTaskKindPicked = false;
    bool fGeneralTestPicked = false;
};

// The form variable of the process-wide form creator.
extern TDLG_COM* DLG_COM;
void LoadDlgComUnit();
void UnloadDlgComUnit();

}  // namespace KS6
