/*
 * Builds the add-in's about box and handles its clicks, keys and context menus. The constructor
 * creates the controls, connects the handlers and then calls InitTexts, which fills in what the
 * add-in object and the host link supply and fits the form's height to it. An image laid over the
 * middle of the form takes the mouse there, closing the box on a click and passing presses to the
 * form's menu handler. The menus show the add-in's files in Explorer, switch support mode in the
 * ini file or start a mail. IsOldHost picks the colours and the icon, and PlayInfoSound keeps the
 * looping sound in step with a flag.
 */
#include "framework/user/AWU_InfoDlg.h"

#include <algorithm>
#include <exception>

#include "BTL/UTL_STR_UtilitiesW.h"
#include "framework/AW_AddInLink.h"
#include "framework/user/AWE_AddInAuto_FormCreator.h"
#include "framework/user/AWU_AddIn.h"
#include "framework/user/AWU_ErrorBox.h"
#include "framework/user/AWU_IniFile.h"
#include "framework/user/AWU_SupportPackage.h"
#include "framework/user/AWU_Texts.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/Files.h"
#include "platform/win32/FileApi.h"
#include "platform/win32/LastError.h"
#include "platform/win32/Shell.h"
#include "platform/win32/Sound.h"

namespace AWU {

TINFO_DLG* INFO_DLG = nullptr;

namespace {
BTL::GUnitFormCreator<AWE::GAuto_FormCreator<TINFO_DLG>> gInfoDlgCreator;
}  // namespace

void LoadInfoDlgUnit() { gInfoDlgCreator.Load(&INFO_DLG); }

void UnloadInfoDlgUnit() { gInfoDlgCreator.Unload(); }

}  // namespace AWU

namespace {

// Red sits in the lowest byte: Rgb(254, 200, 118) gives 0x76C8FE. Each part must lie in 0 to 255,
// or it runs into its neighbour.
constexpr TColor Rgb(int red, int green, int blue) { return TColor(red | (green << 8) | (blue << 16)); }
// The top bit marks a system colour and the low part, 0x16, is its index, so the shade follows the
// user's colour scheme.
constexpr TColor cl3DLight = TColor(0x80000016);
// Font heights -13 and -16 of the design.
constexpr int kSize13 = 10;
// At 96 dots per inch 16 pixels are 16 * 72 / 96 = 12 points; 13 pixels are 9.75, rounded to 10.
constexpr int kSize16 = 12;

// Bounds are relative to the parent, while the owner is the component that frees the control.
template <class T>
T* Make(TComponent* owner, TWinControl* parent, const char16_t* name, int left, int top, int width, int height) {
    T* c = MakeControl<T>(owner, parent, name);
    c->SetBounds(left, top, width, height);
    return c;
}

TLabel* MakeLabel(TForm* form, TWinControl* parent, const char16_t* name, int left, int top, int width, int height,
                  const char16_t* fontName, int size, bool bold) {
    TLabel* label = Make<TLabel>(form, parent, name, left, top, width, height);
    label->Font.Name = fontName;
    label->Font.Size = size;
    if (bold) label->Font.Style << fsBold;
    return label;
}

// The form owns the item and the menu lists it. The name must be unique among the form's
// components.
TMenuItem* MakeItem(TForm* form, TPopupMenu* menu, const char16_t* name, const char16_t* caption) {
    auto* item = new TMenuItem(form);
    item->SetName(name);
    item->Caption = caption;
    menu->Add(item);
    return item;
}

// For callers that cannot go on without the add-in: they get an exception instead of a null
// pointer. Code that has a fallback asks AWU::GetAddIn itself.
AWU::AAddIn& AddIn() {
    AWU::AAddIn* addIn = AWU::GetAddIn();
    if (!addIn) throw Sysutils::Exception(u"There is no add-in object.");
    return *addIn;
}

UnicodeString AwuText(AWU::EIDS id) {
    AWU::Ci18n texts;
    return texts.GetText(id);
}

// Explorer opens the folder with the file selected; the path is one quoted argument.
void SelectInExplorer(const UnicodeString& path) {
    const UnicodeString parameters = u"/select,\"" + path + u"\"";
    ShellExecuteW(nullptr, u"open", u"explorer.exe", parameters.c_str(), nullptr, SW_SHOWNORMAL);
}

}  // namespace

// The order matters here: controls first, then handlers, then InitTexts, which writes to nearly
// all of the controls, and the colours last. The controls belong to the form, so the destructor
// does not delete them.
TINFO_DLG::TINFO_DLG(TComponent* owner) : TForm(owner) {
    SetName(u"INFO_DLG");
    BorderStyle = bsSingle;
    Position = poScreenCenter;
    Color = clWindow;
    Font.Name = u"Tahoma";
    Font.Size = kSize13;
    SetClientWidth(368);
    SetClientHeight(344);

    fPnl_Top = Make<TPanel>(this, this, u"fPnl_Top", 0, 0, 368, 38);
    fPnl_Top->SetAlign(alTop);
    fPnl_Top->Color = clWindow;
    fLbl_Top = MakeLabel(this, fPnl_Top, u"fLbl_Top", -8, 8, 376, 20, u"Arial", kSize16, true);
    fLbl_Top->Alignment = taCenter;
    fLbl_Top->Transparent = true;
    fImg_Icon_Application = Make<TImage>(this, fPnl_Top, u"fImg_Icon_Application", 1, 3, 32, 32);
    fImg_Icon_Application->Center = true;
    fImg_Icon_Application->Transparent = true;
    fImg_Icon_Application->SetVisible(false);
    fImg_Icon_Torvane = Make<TImage>(this, fPnl_Top, u"fImg_Icon_Torvane", 322, 3, 35, 32);
    fImg_Icon_Torvane->Stretch = true;
    fImg_Icon_Torvane->Transparent = true;
    fImg_Icon_Developer_Initials = Make<TImage>(this, fPnl_Top, u"fImg_Icon_Developer_Initials", 314, 3, 52, 32);
    fImg_Icon_Developer_Initials->Center = true;
    fImg_Icon_Developer_Initials->Transparent = true;
    fImg_Icon_Developer_Initials->SetVisible(false);

    fImg_TestDev = Make<TImage>(this, this, u"fImg_TestDev", 8, 48, 353, 193);
    fImg_TestDev->Center = true;
    fLbl_AddInFor = MakeLabel(this, this, u"fLbl_AddInFor", 8, 48, 45, 38, u"Arial", kSize16, true);
    fLbl_AddInFor->Transparent = true;
    fLbl_AddInFor->WordWrap = true;
    fLbl_TesterName = MakeLabel(this, this, u"fLbl_TesterName", 0, 241, 368, 22, u"Arial", kSize16, true);
    fLbl_TesterName->Alignment = taCenter;
    fLbl_TesterName->Font.Color = clNavy;
    fLbl_TesterName->WordWrap = true;
    fLbl_Manufacturer = MakeLabel(this, this, u"fLbl_Manufacturer", 0, 262, 368, 22, u"Arial", kSize16, false);
    fLbl_Manufacturer->Alignment = taCenter;
    fLbl_Manufacturer->Font.Color = clBlue;
    fLbl_Manufacturer->Transparent = true;
    fLbl_Manufacturer->WordWrap = true;
    fLbl_Version = MakeLabel(this, this, u"fLbl_Version", 8, 290, 201, 16, u"Arial", kSize13, false);
    fLbl_Version->Color = cl3DLight;
    fLbl_KernelVersion = MakeLabel(this, this, u"fLbl_KernelVersion", 277, 290, 84, 16, u"Arial", kSize13, false);
    fLbl_KernelVersion->Alignment = taRightJustify;
    fLbl_KernelVersion->Color = cl3DLight;
    // Created after the pictures and labels it is to cover, since among such windowless controls
    // the later one lies on top and gets the mouse. Its height of 8 is provisional; InitTexts
    // stretches it.
    fImg_OverImage = Make<TImage>(this, this, u"fImg_OverImage", 0, 38, 368, 8);
    fImg_OverImage->Transparent = true;

    fPnl_Bottom = Make<TPanel>(this, this, u"fPnl_Bottom", 0, 313, 368, 31);
    fPnl_Bottom->SetAlign(alBottom);
    fPnl_Bottom->BevelInner = bvLowered;
    fLbl_CopyRight = MakeLabel(this, fPnl_Bottom, u"fLbl_CopyRight", 0, 0, 368, 31, u"Arial", kSize16, false);
    fLbl_CopyRight->SetAlign(alClient);
    fLbl_CopyRight->Alignment = taCenter;
    fLbl_CopyRight->Font.Color = clBlue;
    fImg_WWW_Torvane = Make<TImage>(this, fPnl_Bottom, u"fImg_WWW_Torvane", 0, -4, 60, 33);
    fImg_Email_Torvane = Make<TImage>(this, fPnl_Bottom, u"fImg_Email_Torvane", 308, -4, 60, 34);

    fPopMenu_Menu1 = new TPopupMenu(this);
    fPopMenu_Menu1->SetName(u"fPopMenu_Menu1");
    fMenuItem_IniFile1 = MakeItem(this, fPopMenu_Menu1, u"fMenuItem_IniFile1", u"Ini-File");
    fMenuItem_LogFile1 = MakeItem(this, fPopMenu_Menu1, u"fMenuItem_LogFile1", u"Log-File");
    fMenuItem_DatFile1 = MakeItem(this, fPopMenu_Menu1, u"fMenuItem_DatFile1", u"Dat-File");
    fPopMenu_Menu2 = new TPopupMenu(this);
    fPopMenu_Menu2->SetName(u"fPopMenu_Menu2");
    fMenuItem_Supportmode1 = MakeItem(this, fPopMenu_Menu2, u"fMenuItem_Supportmode1", u"Support mode");
    // A starting value only: UpdateSupportMenu sets the mark from the ini file before this menu
    // opens.
    fMenuItem_Supportmode1->Checked = true;
    fMenuItem_Supportfile1 = MakeItem(this, fPopMenu_Menu2, u"fMenuItem_Supportfile1", u"E-Mail - Support file");
    fPopMenu_Menu3 = new TPopupMenu(this);
    fPopMenu_Menu3->SetName(u"fPopMenu_Menu3");
    fMenuItem_MailAddInRequest =
        MakeItem(this, fPopMenu_Menu3, u"fMenuItem_MailAddInRequest", u"E-Mail - Addin request");
    fMenuItem_MailSupportData = MakeItem(this, fPopMenu_Menu3, u"fMenuItem_MailSupportData", u"E-Mail - Support data");

    OnHide = [this](TObject* s) { FormHide(s); };
    OnKeyPress = [this](TObject* s, char16_t& key) { FormKeyPress(s, key); };
    OnMouseDown = [this](TObject* s, TMouseButton b, TShiftState sh, int x, int y) { FormMouseDown(s, b, sh, x, y); };
    fImg_OverImage->OnClick = [this](TObject* s) { fImg_OverImageClick(s); };
    // Takes the handler as it stands now, so the form's own must be assigned before this line.
    fImg_OverImage->OnMouseDown = OnMouseDown;
    fImg_Icon_Torvane->OnMouseDown = [this](TObject* s, TMouseButton b, TShiftState sh, int x, int y) {
        fImg_Icon_TorvaneMouseDown(s, b, sh, x, y);
    };
    fImg_Icon_Torvane->OnMouseUp = [this](TObject* s, TMouseButton b, TShiftState sh, int x, int y) {
        fImg_Icon_TorvaneMouseUp(s, b, sh, x, y);
    };
    fImg_WWW_Torvane->OnClick = [this](TObject* s) { fImg_WWW_TorvaneClick(s); };
    fImg_Email_Torvane->OnClick = [this](TObject* s) { fImg_Email_TorvaneClick(s); };
    fImg_Email_Torvane->OnMouseDown = [this](TObject* s, TMouseButton b, TShiftState sh, int x, int y) {
        fImg_Email_TorvaneMouseDown(s, b, sh, x, y);
    };
    fMenuItem_IniFile1->OnClick = [this](TObject* s) { fMenuItem_IniFile1Click(s); };
    fMenuItem_LogFile1->OnClick = [this](TObject* s) { fMenuItem_LogFile1Click(s); };
    fMenuItem_DatFile1->OnClick = [this](TObject* s) { fMenuItem_DatFile1Click(s); };
    fMenuItem_Supportmode1->OnClick = [this](TObject* s) { fMenuItem_Supportmode1Click(s); };
    fMenuItem_Supportfile1->OnClick = [this](TObject* s) { fMenuItem_Supportfile1Click(s); };
    fMenuItem_MailAddInRequest->OnClick = [this](TObject* s) { fMenuItem_MailAddInRequestClick(s); };
    // Shares the handler of the support file entry in the second menu. Unlike that entry, this one
    // is not disabled when support mode is off.
    fMenuItem_MailSupportData->OnClick = [this](TObject* s) { fMenuItem_Supportfile1Click(s); };

    InitTexts();
    if (IsOldHost()) {
        fPnl_Top->Color = fLbl_CopyRight->Color = Rgb(203, 229, 254);
        fLbl_TesterName->Color = Rgb(235, 245, 250);
    } else {
        fPnl_Top->Color = fLbl_CopyRight->Color = Rgb(254, 200, 118);
        fLbl_TesterName->Color = Rgb(255, 228, 177);
        // A hidden image gets no mouse presses, so on newer hosts the initials and the sound
        // behind it cannot be reached.
        fImg_Icon_Torvane->SetVisible(false);
    }
}

// The sound loops on its own until it is stopped, so it must not outlive a form destroyed without
// being hidden.
TINFO_DLG::~TINFO_DLG() { PlayInfoSound(false); }

bool TINFO_DLG::IsOldHost() {
    AWU::AAddIn* addIn = AWU::GetAddIn();
    // Compares text, not numbers: "8F03" is old, "8F04" itself is not. Without an add-in object
    // the host counts as new.
    return addIn && addIn->GetAppVersionNo() < UnicodeString(u"8F04");
}

// Texts from the add-in are set inside the try block, so a failure there is shown in an error box
// and the form still opens. What was set before the failure stays, and the part after the block
// copes with a missing add-in by using empty strings.
void TINFO_DLG::InitTexts() {
    try {
        AWU::AAddIn& addIn = AddIn();
        HelpFile = addIn.GetHelpFilePath();
        fLbl_CopyRight->SetCaption(addIn.GetCopyrightText());
        fLbl_Version->SetCaption(u" Version: " + addIn.GetFileVersion() +
                                 FormatDateTime(u"  (mmm, yyyy) ", addIn.GetFileDate()));
        fLbl_KernelVersion->SetCaption(u" (QX" + addIn.GetAppVersionNo() + u") ");
        // One line per instrument; the form grows by the lines added.
        const UnicodeString testers = UTL::ReplaceAll(addIn.GetSupportedTesters(), u";", u",\n");
        // "A;B;C" becomes "A,", "B," and "C" on lines of their own: two line ends, so three lines.
        // The form grows by 2 * 22 = 44 pixels and the label becomes 3 * 19 = 57 high.
        const int lines = 1 + int(std::count(testers.c_str(), testers.c_str() + testers.Length(), u'\n'));
        const int height = 22, top = 241;
        SetClientHeight(ClientHeight() + (lines - 1) * height);
        fLbl_TesterName->SetCaption(testers);
        fLbl_TesterName->SetBounds(fLbl_TesterName->Left(), top, fLbl_TesterName->Width(), lines * (height - 3));
        fLbl_Manufacturer->SetCaption(addIn.GetCompanyName());
    } catch (const std::exception& e) {
        // A platform exception carries its message as a wide string; for others the plain text of
        // what() has to do.
        const auto* platform = dynamic_cast<const Sysutils::Exception*>(&e);
        AWU::ShowErrorBox(AwuText(AWU::IDS_About2) + u" " + (platform ? platform->Message : UnicodeString(e.what())));
    }

    AW::CAddInLink* link = AW::GetLinkRecord();
    // Both the link record and the name in it may be null; the heading then reads just " - AddIn".
    const UnicodeString framework = link && link->hostFrameworkName ? *link->hostFrameworkName : UnicodeString();
    fLbl_Top->SetCaption(framework + u" - AddIn");

    // The module carries no picture resources here: the picture comes from the Docs folder, where a plain
    // file stands under its name; a symbolic link, a named pipe, a device or a folder there is never
    // opened, and the box goes without a picture, as without the file.
    const UnicodeString image = AWU::GetAddIn() ? AWU::GetAddIn()->GetDocsDir(true) + u"Image.bmp" : UnicodeString();
    // The cheap tests come first, and the file is opened only after the last one has passed.
    if (fImg_TestDev->Picture.Empty() && !image.IsEmpty() && FileExists(image) &&
        Win32::PlainOrAbsent(image.c_str(), false) == ERROR_SUCCESS) {
        try {
            fImg_TestDev->Picture.LoadFromFile(image);
        } catch (const Sysutils::Exception&) {
            // Taken away or replaced meanwhile: no picture.
        }
    }
    if (fImg_TestDev->Picture.Empty()) {
        fLbl_AddInFor->SetCaption(u"AddIn:");
        // Without a picture the form gives up its height and keeps room for the label instead:
        // with the constructor's 193 and 38 that is 155 pixels less.
        SetClientHeight(ClientHeight() - fImg_TestDev->Height() + fLbl_AddInFor->Height());
    }

    SetCaptionText(GetDefaultCaption());
    SetMailSubject(GetDefaultMailSubject());
    // An empty text asks the setters for their default from the text table, here and in the two
    // calls below.
    SetAddInForText(UnicodeString());
    SetWebHint(UnicodeString());
    SetMailHint(UnicodeString());
    // Grows from a strip to the area the top and bottom panels leave free, so a click anywhere
    // there closes the box.
    fImg_OverImage->SetAlign(alClient);
}

UnicodeString TINFO_DLG::GetDefaultCaption() {
    const UnicodeString name = AWU::GetAddIn() ? AWU::GetAddIn()->GetAddInShortName() : UnicodeString();
    return AwuText(AWU::IDS_About7) + u" " + name + u" - AddIn";
}

UnicodeString TINFO_DLG::GetDefaultMailSubject() {
    const UnicodeString caption = AWU::GetAddIn() ? AWU::GetAddIn()->GetCaption() : UnicodeString();
    return AwuText(AWU::IDS_About8) + u" " + AWU::CaptionAfterDash(caption);
}

// The fallback is a fixed text from the table, not GetDefaultCaption; the caption with the
// add-in's name appears because InitTexts passes it in.
void TINFO_DLG::SetCaptionText(const UnicodeString& text) {
    SetCaption(text.IsEmpty() ? AwuText(AWU::IDS_About3) : text);
}

// The colon is added here, so callers pass the text without one.
void TINFO_DLG::SetAddInForText(const UnicodeString& text) {
    fLbl_AddInFor->SetCaption((text.IsEmpty() ? AwuText(AWU::IDS_About9) : text) + u":");
}

void TINFO_DLG::SetWebHint(const UnicodeString& text) {
    fImg_WWW_Torvane->Hint = text.IsEmpty() ? AwuText(AWU::IDS_About5) : text;
}

void TINFO_DLG::SetMailHint(const UnicodeString& text) {
    fImg_Email_Torvane->Hint = text.IsEmpty() ? AwuText(AWU::IDS_About6) : text;
}

// Sets the subject and the link together, so the two agree. The subject is percent-encoded because
// a blank or "&" in it would otherwise break the link. fMenuItem_MailAddInRequestClick opens the
// link as it was last built here.
void TINFO_DLG::SetMailSubject(const UnicodeString& text) {
    fMailSubject = text.IsEmpty() ? GetDefaultMailSubject() : text;
    fRequestLink = UnicodeString(u"mailto:") + AWU::kHostInfoMailAddress + u"?subject=" + PercentEncoded(fMailSubject);
}

void TINFO_DLG::fImg_OverImageClick(TObject*) { Close(); }

void TINFO_DLG::FormKeyPress(TObject*, char16_t& key) {
    // 27 is Esc and 13 is Enter. The "y" must be lower case, and its menu opens in the top left
    // corner of the screen.
    if (key == 27 || key == 13)
        Close();
    else if (key == u'y')
        fPopMenu_Menu1->Popup(0, 0);
}

void TINFO_DLG::FormMouseDown(TObject*, TMouseButton button, TShiftState shift, int x, int y) {
    if (button != mbRight) return;
    // The shift state must match exactly: Ctrl with the right button opens the file menu, Shift
    // with it the support menu, and both keys together open neither.
    if (shift == (ssCtrl | ssRight)) {
        fPopMenu_Menu1->Popup(Left() + x + 4, Top() + y + 4);
    } else if (shift == (ssShift | ssRight)) {
        // Must come before Popup, so that the menu opens with the marks the ini file calls for
        // now.
        UpdateSupportMenu();
        fPopMenu_Menu2->Popup(Left() + x + 4, Top() + y + 4);
    }
}

void TINFO_DLG::fImg_Email_TorvaneMouseDown(TObject*, TMouseButton button, TShiftState, int x, int y) {
    if (button != mbLeft) return;
    // The menu wants screen positions, so the offsets of form, panel and image are added up. With
    // the form at 100, the panel at 0, the image at 308 and the press at 10, it opens at 100 + 0 +
    // 308 + 10 + 4 = 422.
    fPopMenu_Menu3->Popup(Left() + fPnl_Bottom->Left() + fImg_Email_Torvane->Left() + x + 4,
                          Top() + fPnl_Bottom->Top() + fImg_Email_Torvane->Top() + y + 4);
}

void TINFO_DLG::fImg_WWW_TorvaneClick(TObject*) {
    ShellExecuteW(nullptr, u"open", AWU::kHostWebAddress, nullptr, nullptr, SW_SHOWNORMAL);
}

void TINFO_DLG::fImg_Icon_TorvaneMouseDown(TObject*, TMouseButton, TShiftState, int, int) {
    fImg_Icon_Torvane->SetVisible(false);
    fImg_Icon_Developer_Initials->SetVisible(true);
    PlayInfoSound(true);
}

void TINFO_DLG::fImg_Icon_TorvaneMouseUp(TObject*, TMouseButton, TShiftState, int, int) {
    // Brought back only on an old host, because the constructor hides this icon on newer ones. The
    // sound goes on after the button is released, until the form is hidden or destroyed.
    if (IsOldHost()) fImg_Icon_Torvane->SetVisible(true);
    fImg_Icon_Developer_Initials->SetVisible(false);
}

// The flag makes repeated calls harmless: a second start does not restart the loop, and FormHide
// and the destructor may both ask for a stop.
void TINFO_DLG::PlayInfoSound(bool on) {
    if (on && !fSoundPlaying) {
        // Looping needs the asynchronous flag; the call returns at once and the sound plays until
        // the call with a null name.
        PlaySoundW(u"INFOSOUND", nullptr, SND_RESOURCE | SND_LOOP | SND_ASYNC);
        fSoundPlaying = true;
    } else if (!on && fSoundPlaying) {
        PlaySoundW(nullptr, nullptr, 0);
        fSoundPlaying = false;
    }
}

void TINFO_DLG::FormHide(TObject*) { PlayInfoSound(false); }

void TINFO_DLG::fMenuItem_IniFile1Click(TObject*) { SelectInExplorer(AddIn().GetIniFilePath()); }
void TINFO_DLG::fMenuItem_LogFile1Click(TObject*) { SelectInExplorer(AddIn().GetLogFilePath()); }
void TINFO_DLG::fMenuItem_DatFile1Click(TObject*) { SelectInExplorer(AddIn().GetDatFilePath()); }

// Brings the support menu in line with the ini file. Without the key both entries are cleared and
// disabled, so support mode cannot be switched on from here; with it, the support file entry is
// enabled only while the mode is on.
void TINFO_DLG::UpdateSupportMenu() {
    AWU::CIniFile settings;
    if (settings.ValueExists(u"COMMUNICATION", u"Support mode on")) {
        settings.Load();
        // Enabled again should the key have come since the menu last opened.
        fMenuItem_Supportmode1->Enabled = true;
        fMenuItem_Supportmode1->Checked = settings.SupportModeOn;
        fMenuItem_Supportfile1->Enabled = fMenuItem_Supportmode1->Checked;
    } else {
        fMenuItem_Supportmode1->Checked = fMenuItem_Supportfile1->Checked = false;
        fMenuItem_Supportmode1->Enabled = fMenuItem_Supportfile1->Enabled = false;
    }
}

void TINFO_DLG::fMenuItem_Supportmode1Click(TObject*) {
    AWU::CIniFile settings;
    // Loaded first, so that saving starts from the stored settings and not from those of a fresh
    // object.
    settings.Load();
    // Reverses the mark as it stood when the menu opened. The mark itself is left alone here;
    // UpdateSupportMenu reads the new state the next time.
    settings.SetSupportMode(!fMenuItem_Supportmode1->Checked);
    settings.Save();
}

void TINFO_DLG::fMenuItem_Supportfile1Click(TObject*) { AWU::SendSupportPackage(AddIn()); }

void TINFO_DLG::fMenuItem_MailAddInRequestClick(TObject*) {
    ShellExecuteW(nullptr, u"open", fRequestLink.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}
