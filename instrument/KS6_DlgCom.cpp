#include "instrument/KS6_DlgCom.h"

#include <new>
#include <set>

#include "BTL/BTL_AFC_AAuto_FormCreator.h"
#include "framework/AW_ExportGuard.h"
#include "framework/user/AWU_AddIn.h"
#include "platform/rtl/Files.h"
#include "record_objects/tables/QXRO_Database.h"
#include "record_objects/tables/QXRO_HostClasses.h"

namespace KS6 {

TDLG_COM* DLG_COM = nullptr;

namespace {

BTL::GUnitFormCreator<BTL::GAuto_FormCreator<TDLG_COM>> gDlgComCreator;

constexpr WORD keyF10 = 121;
constexpr int helpCommunication = 10004;
constexpr int helpImport = 10006;

TButton* MakeButton(TForm* form, TWinControl* parent, const char16_t* name, const char16_t* caption, int result,
                    int left) {
    auto* button = MakeControl<TButton>(form, parent, name);
    button->SetCaption(caption);
    button->ModalResult = result;
    button->SetBounds(left, 8, 75, 25);
    return button;
}

}  // namespace

void LoadDlgComUnit() { gDlgComCreator.Load(&DLG_COM); }

void UnloadDlgComUnit() { gDlgComCreator.Unload(); }

TDLG_COM::TDLG_COM(TComponent* owner) : TForm(owner) {
    SetName(u"DLG_COM");
    SetCaption(u"Optionen");
    BorderStyle = bsSingle;
    Position = poScreenCenter;
    KeyPreview = true;
    SetClientWidth(357);
    SetClientHeight(147);
    Font.Name = u"MS Sans Serif";
    OnKeyDown = [this](TObject* sender, WORD& key, TShiftState shift) { FormKeyDown(sender, key, shift); };

    P_Bottom = MakeControl<TPanel>(this, this, u"P_Bottom");
    P_Bottom->SetAlign(alBottom);
    cxBtn_OK = MakeButton(this, P_Bottom, u"cxBtn_OK", u"&OK", mrOk, 112);
    cxBtn_OK->Default = true;
    cxBtn_Cancel = MakeButton(this, P_Bottom, u"cxBtn_Cancel", u"&Abbrechen", mrCancel, 192);
    cxBtn_Cancel->Cancel = true;
    cxBtn_Help = MakeButton(this, P_Bottom, u"cxBtn_Help", u"&Hilfe", mrNone, 272);
    cxBtn_Help->SetEnabled(false);
    cxBtn_Help->OnClick = [this](TObject* sender) { cxBtn_HelpClick(sender); };

    cxPageControl = MakeControl<TPageControl>(this, this, u"cxPageControl");
    cxPageControl->SetAlign(alClient);
    cxPageControl->OnChange = [this](TObject* sender) { cxPageControlClick(sender); };
    cxPageControl->OnClick = cxPageControl->OnChange;

    cxTab_Communication = MakeControl<TTabSheet>(this, cxPageControl, u"cxTab_Communication");
    cxTab_Communication->SetPageControl(cxPageControl);
    cxTab_Communication->SetCaption(u"Kommunikation");
    cxL_COM = MakeControl<TLabel>(this, cxTab_Communication, u"cxL_COM");
    cxL_COM->SetCaption(u"Schnittstelle");
    FComboBox_Port = MakeControl<TComboBox>(this, cxTab_Communication, u"FComboBox_Port");
    FComboBox_Port->Style = csDropDownList;
    FComboBox_Port->Font.Name = u"Arial Narrow";
    fRGrp_DataFile = MakeControl<TRadioGroup>(this, cxTab_Communication, u"fRGrp_DataFile");
    fRGrp_DataFile->Columns = 6;
    for (const char16_t* mode : {u"none", u"log", u"via", u"from", u"into"}) fRGrp_DataFile->Items.Add(mode);
    fRGrp_DataFile->Hide();
    fRGrp_DataFile->OnExit = [this](TObject* sender) { fRGrp_DataFileOnExit(sender); };

    cxTS_Import = MakeControl<TTabSheet>(this, cxPageControl, u"cxTS_Import");
    cxTS_Import->SetPageControl(cxPageControl);
    cxTS_Import->SetCaption(u"Import");
    Label1 = MakeControl<TLabel>(this, cxTS_Import, u"Label1");
    Label1->SetCaption(u"&T\u00E4tigkeitsart:");
    fCB_TaskKind = MakeControl<TComboBox>(this, cxTS_Import, u"fCB_TaskKind");
    fCB_TaskKind->Style = csDropDownList;
    fCB_TaskKind->OnChange = [this](TObject*) { fTaskKindPicked = true; };
    fcxCB_AddGeneralTest = MakeControl<TCheckBox>(this, cxTS_Import, u"fcxCB_AddGeneralTest");
    fcxCB_AddGeneralTest->SetCaption(u"Allgemeine Pr\u00FCfpunkte in neue Pr\u00FCfberichte &einf\u00FCgen.");
    cxPageControl->SetActivePage(cxTS_Import);

    if (AWU::AAddIn* addIn = AWU::GetAddIn()) {
        const UnicodeString helpFile = addIn->GetHelpFilePath();
        if (FileExists(helpFile)) {
            HelpFile = helpFile;
            HelpContext = helpCommunication;
            cxBtn_Help->SetEnabled(true);
        }
    }
}

void TDLG_COM::Execute() {
    fPrefs.SetIniFile(&fSettings);
    fPrefs.SetPortSelector(FComboBox_Port, true, true);

    // A mode whose line cannot be read shows as none, so that any mode picked, the default too, is the
    // user's choice; a click on the tick is one.
    const bool modeUnreadable = fSettings.DataFileModeUnreadable();
    fRGrp_DataFile->SetItemIndex(modeUnreadable ? -1 : fSettings.DataFileMode);
    fcxCB_AddGeneralTest->SetChecked(fSettings.AddGeneralTest);
    fcxCB_AddGeneralTest->OnClick = [this](TObject*) { fGeneralTestPicked = true; };
    fSettings.Load();
    fPrefs.Load();

    ListTaskKinds();

    if (ShowModal() != mrOk) {
        // Loading the port list may have changed the object; Cancel must not write that.
        fSettings.Modified = false;
        return;
    }
    if (const int mode = fRGrp_DataFile->ItemIndex(); mode >= 0 && modeUnreadable)
        fSettings.ChooseDataFileMode(mode);
    else if (mode >= 0)
        fSettings.SetDataFileMode(mode);
    if (fGeneralTestPicked)
        fSettings.ChooseAddGeneralTest(fcxCB_AddGeneralTest->Checked());
    else
        fSettings.SetAddGeneralTest(fcxCB_AddGeneralTest->Checked());
    // A kind picked is the user's choice, even the one shown; one shown and not picked is only taken.
    const int entry = fCB_TaskKind->ItemIndex();
    const UnicodeString kind = entry >= 0 ? fCB_TaskKind->Items.Strings(entry) : UnicodeString();
    if (!kind.IsEmpty() && fTaskKindPicked)
        fSettings.ChooseTaskKind(kind);
    else if (!kind.IsEmpty())
        fSettings.SetTaskKind(kind);
    fPrefs.Save();
    // One box where nothing could be saved, and the dialog fails with ESettingsNotSaved.
    fSettings.SaveForUser();
}

// The kind equal to the setting is selected, else the first; where the setting's line cannot be read,
// none but its default, so that OK without a pick keeps the line.
void TDLG_COM::ListTaskKinds() {
    const bool unreadable = fSettings.TaskKindUnreadable();
    try {
        QXRO::AwCDatabase database(0);
        AW::CRoCursor cursor(database, QXRO::eCEI_TaskKind);
        cursor.Open1(0, false);
        // Kinds of one designation are one choice, as the settings and the reports keep the designation:
        // the list shows it once.
        std::set<UnicodeString> listed;
        for (; !cursor.isEof(); cursor.Next()) {
            auto* record = QXRO::As<QXRO::AwCEI_TaskKind>(cursor.getCurRecord());
            if (!record || record->Get_F_CATEGORY() == 1) continue;
            const UnicodeString kind = record->Get_F_DSGN();
            if (!listed.insert(kind).second) continue;
            const int entry = fCB_TaskKind->Items.Add(kind);
            if (kind == fSettings.TaskKind) fCB_TaskKind->SetItemIndex(entry);
        }
        if (fCB_TaskKind->ItemIndex() < 0 && fCB_TaskKind->Items.Count() > 0 && !unreadable)
            fCB_TaskKind->SetItemIndex(0);
        cursor.Close();
    } catch (const std::bad_alloc&) {
        // A lack of memory is no missing database: told by whoever opened the options.
        throw;
    } catch (...) {
        // Without the host database the list stays empty; the dialog says nothing about it.
        AW::LogCaughtFailure("Reading the task kinds");
    }
}

void TDLG_COM::cxBtn_HelpClick(TObject*) { Application->HelpContext(HelpContext); }

void TDLG_COM::cxPageControlClick(TObject*) {
    TTabSheet* page = cxPageControl->ActivePage();
    HelpContext = page && page->Name() == u"cxTab_Communication" ? helpCommunication : helpImport;
}

void TDLG_COM::FormKeyDown(TObject*, WORD& key, TShiftState) {
    if (key != keyF10) return;
    fRGrp_DataFile->Show();
    fRGrp_DataFile->SetFocus();
}

void TDLG_COM::fRGrp_DataFileOnExit(TObject*) { fRGrp_DataFile->Hide(); }

}  // namespace KS6
