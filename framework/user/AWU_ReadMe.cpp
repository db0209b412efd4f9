/*
 * Shows a document to the user, either in a modal form with a read-only rich edit or through the
 * desktop's own program for it. Execute stores the path, and ShowFile reads it back, checks that
 * the file exists and picks the way by its name.
 */
#include "framework/user/AWU_ReadMe.h"

#include "framework/user/AWE_AddInAuto_FormCreator.h"
#include "framework/user/AWU_AddIn.h"
#include "framework/user/AWU_DocumentLines.h"
#include "framework/user/AWU_ErrorBox.h"
#include "framework/user/AWU_Texts.h"
#include "platform/rtl/Files.h"
#include "platform/win32/Shell.h"

namespace AWU {

TDLG_ReadMe* DLG_ReadMe = nullptr;

namespace {
BTL::GUnitFormCreator<AWE::GAuto_FormCreator<TDLG_ReadMe>> gReadMeCreator;
}  // namespace

void LoadReadMeUnit() { gReadMeCreator.Load(&DLG_ReadMe); }

void UnloadReadMeUnit() { gReadMeCreator.Unload(); }

TDLG_ReadMe::TDLG_ReadMe(TComponent* owner) : TForm(owner) {
    SetName(u"DLG_ReadMe");
    Position = poScreenCenter;
    SetClientWidth(436);
    SetClientHeight(317);

    // The form owns the control and frees it, so no destructor is needed here.
    F_RichEdit = new TRichEdit(this);
    F_RichEdit->SetName(u"F_RichEdit");
    F_RichEdit->SetParent(this);
    F_RichEdit->SetAlign(alClient);
    F_RichEdit->ReadOnly = true;
    // Must be false for RTF to load as formatted text; otherwise its control codes would show.
    F_RichEdit->PlainText = false;
    F_RichEdit->Font.Name = u"Tahoma";
    F_RichEdit->Font.Size = 9;

    if (AAddIn* addIn = GetAddIn()) SetCaption(addIn->GetProductName());
}

bool TDLG_ReadMe::Execute(const UnicodeString& fileName) {
    fFileName = fileName;
    return ShowFile();
}

bool TDLG_ReadMe::ShowFile() {
    if (!FileExists(fFileName)) {
        ShowErrorBox(Ci18n().FormatText(IDS_ReadMeMissing, {fFileName}));
        return false;
    }
    // Only these two spellings count as RTF; anything else goes to the desktop's viewer.
    if (fFileName.Pos(u".rtf") > 0 || fFileName.Pos(u".RTF") > 0) {
        LoadDocumentLines(*F_RichEdit, fFileName);
        // Blocks until the form closes; closing it other than with OK gives false, although the
        // document was shown.
        return ShowModal() == mrOk;
    }
    ShellExecuteW(nullptr, u"open", fFileName.c_str(), u"", nullptr, SW_SHOWNORMAL);
    return true;
}

}  // namespace AWU
