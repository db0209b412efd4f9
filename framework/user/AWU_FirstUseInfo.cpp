/*
 * Builds and runs a modal dialog that shows the add-in's read-me file with a box to suppress it.
 * The constructor creates the controls and sets the texts; Execute shows the form, which triggers
 * FormShow, and that pads the caption and loads the read-me. The tick lives in the check box
 * alone, so the caller has to keep the value Execute returns.
 */
#include "framework/user/AWU_FirstUseInfo.h"

#include "framework/user/AWE_AddInAuto_FormCreator.h"
#include "framework/user/AWU_AddIn.h"
#include "framework/user/AWU_DocumentLines.h"
#include "framework/user/AWU_Texts.h"
#include "framework/user/AWU_WindowsVersion.h"
#include "platform/rtl/Files.h"
#include "platform/vcl/Graphics.h"

namespace AWU {

TDLG_FirstUseInfo* DLG_FirstUseInfo = nullptr;

namespace {
BTL::GUnitFormCreator<AWE::GAuto_FormCreator<TDLG_FirstUseInfo>> gFirstUseInfoCreator;
}  // namespace

void LoadFirstUseInfoUnit() { gFirstUseInfoCreator.Load(&DLG_FirstUseInfo); }

void UnloadFirstUseInfoUnit() { gFirstUseInfoCreator.Unload(); }

namespace {

// Points from pixel heights at 96 dots per inch: 11 * 72 / 96 = 8.25, taken as 8, and 12 * 72 / 96
// = 9.
constexpr int kTahoma8 = 8;  // height -11
constexpr int kTahoma9 = 9;  // height -12

// Room the title-bar buttons and frame take, by Windows version (major x 10 + minor).
int CaptionMargin(int windowsVersion) {
    // Version 6.1 arrives as 61 and gets 50 pixels; 10.0 arrives as 100 and falls to the default
    // of 105, as does 6.2.
    switch (windowsVersion) {
        case 50:
        case 51:
        case 52:
        case 60:
            return 35;
        case 61:
            return 50;
        default:
            return 105;
    }
}

}  // namespace

TDLG_FirstUseInfo::TDLG_FirstUseInfo(TComponent* owner) : TForm(owner) {
    SetName(u"DLG_FirstUseInfo");
    BorderStyle = bsSingle;
    Position = poScreenCenter;
    SetClientWidth(352 + 2 * 8);
    SetClientHeight(286 + 2 * 8);
    Font.Name = u"Tahoma";
    Font.Size = kTahoma8;

    fPnl_Bottom = new TPanel(this);
    fPnl_Bottom->SetName(u"fPnl_Bottom");
    fPnl_Bottom->SetParent(this);
    fPnl_Bottom->SetHeight(41);
    fPnl_Bottom->SetAlign(alBottom);

    fCB_DontShowAgain = new TCheckBox(this);
    fCB_DontShowAgain->SetName(u"fCB_DontShowAgain");
    fCB_DontShowAgain->SetParent(fPnl_Bottom);
    fCB_DontShowAgain->SetBounds(8, 14, 185, 17);

    fPnl_Buttons = new TPanel(this);
    fPnl_Buttons->SetName(u"fPnl_Buttons");
    fPnl_Buttons->SetParent(fPnl_Bottom);
    fPnl_Buttons->SetWidth(104);
    fPnl_Buttons->SetAlign(alRight);

    fBtn_Ok = new TButton(this);
    fBtn_Ok->SetName(u"fBtn_Ok");
    fBtn_Ok->SetParent(fPnl_Buttons);
    fBtn_Ok->SetBounds(6, 8, 91, 25);
    // Enter and Esc both press this button, so leaving by Esc also counts a ticked box.
    fBtn_Ok->Default = true;
    fBtn_Ok->Cancel = true;
    fBtn_Ok->ModalResult = mrOk;

    fREd_Info = new TRichEdit(this);
    fREd_Info->SetName(u"fREd_Info");
    fREd_Info->SetParent(this);
    fREd_Info->SetAlign(alClient);
    fREd_Info->ReadOnly = true;
    fREd_Info->Color = clWhite;
    fREd_Info->Font.Name = u"Tahoma";
    fREd_Info->Font.Size = kTahoma9;

    if (AAddIn* addIn = GetAddIn()) SetCaption(addIn->GetCaption());
    fBtn_Ok->SetCaption(Ci18n().GetText(IDS_FirstUseOk));
    fCB_DontShowAgain->SetCaption(Ci18n().GetText(IDS_FirstUseDontShowAgain));
    OnShow = [this](TObject* sender) { FormShow(sender); };
}

bool TDLG_FirstUseInfo::Execute() {
    if (!fCB_DontShowAgain->Checked()) ShowModal();
    return fCB_DontShowAgain->Checked();
}

void TDLG_FirstUseInfo::FormShow(TObject*) {
    AdjustCaption();
    AAddIn* addIn = GetAddIn();
    const UnicodeString readMe = addIn ? addIn->GetReadMeFilePath() : UnicodeString();
    // Read at each showing, so a changed file shows up without a new form.
    if (!readMe.IsEmpty() && FileExists(readMe))
        LoadDocumentLines(*fREd_Info, readMe);
    else
        fREd_Info->Lines.SetText(u"\n\n\t\t\tMissing Infofile");
}

void TDLG_FirstUseInfo::AdjustCaption() {
    AAddIn* addIn = GetAddIn();
    const UnicodeString suffix = addIn ? UnicodeString(u"v") + addIn->GetFileVersion() : UnicodeString();
    TCanvas canvas;
    canvas.Font.Name = Font.Name;
    canvas.Font.Size = Font.Size;
    const CWindowsVersion windows;
    const OSVERSIONINFOEXW& version = windows.GetVersionInfo();
    const int margin = CaptionMargin(int(version.dwMajorVersion * 10 + version.dwMinorVersion));

    UnicodeString base = Caption();
    UnicodeString work = base;
    // Adds one blank per pass until the text with the version fills the title bar, so it may end
    // up to one blank too wide. A caption that is too wide from the start gets no version. Showing
    // the form again adds nothing while its width stays the same, because the padded caption
    // already ends the loop.
    while (canvas.TextWidth(work) + margin < Width()) {
        base += u' ';
        work = base + suffix;
    }
    SetCaption(work);
}

}  // namespace AWU
