// Start-up with the first-use dialog, and help by the first document that exists.
#include "BTL/BTL_AFC_AAuto_FormCreator.h"
#include "BTL/BTL_Folders.h"
#include "framework/user/AWU_AddIn.h"
#include "framework/user/AWU_FirstUseInfo.h"
#include "framework/user/AWU_IniFile.h"
#include "framework/user/AWU_ReadMe.h"
#include "platform/rtl/Files.h"

namespace AWU {

void AAddIn::Init() {
    // A settings file that cannot be read is named before anything else, Application.ini (which says
    // where the user's data lies) first: the start then runs on the defaults, which are never saved over
    // it.
    CheckSettingsFile(GetProductDir() + u"Application.ini");
    CheckSettingsFile(GetIniFilePath());
    // The first-use dialog's save and the derived start's write reach the file together, once,
    // and not at all when nothing in it changed.
    CIniFileBatch settingsWrite(GetIniFilePath());
    {
        CIniFile settings(true, GetIniFilePath());
        settings.Load();
        if (settings.IsShowFirstUseDialog()) {
            settings.SetShowFirstUseDialog(false);
            BTL::GAuto_FormPtr<TDLG_FirstUseInfo> form;
            const bool ticked = form->Execute();
            settings.SetShowFirstUseDialog(!ticked);
            settings.Save();
        }
        // Dropped unsaved when the dialog did not show: the derived start writes the file.
    }
    InitSpecific();
    settingsWrite.Save();
}

UnicodeString AAddIn::FindHelpDocument() {
    for (const UnicodeString& candidate :
         {GetHelpFilePath(), GetManualFilePath(), GetHintsFilePath(), GetReadMeFilePath()})
        if (FileExists(candidate)) return candidate;
    return UnicodeString();
}

bool AAddIn::HasHelp() { return !FindHelpDocument().IsEmpty(); }

void AAddIn::ExecuteHelp(int) {
    const UnicodeString document = FindHelpDocument();
    if (document.IsEmpty()) return;
    BTL::GAuto_FormPtr<TDLG_ReadMe> form;
    form->Execute(document);
}

}  // namespace AWU
