// The add-in's about box: name, instruments, maker, versions and legal notice over a picture of
// the instrument; behind it, popup menus for the add-in's files, the support mode, the support
// package and the add-in request mail.
#pragma once

#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Menus.h"
#include "platform/vcl/StdCtrls.h"

class TINFO_DLG : public TForm {
    VCL_CLASS(TINFO_DLG, TForm)
public:
    explicit TINFO_DLG(TComponent* owner);
    ~TINFO_DLG() override;

    virtual void InitTexts();
    // An empty text takes the default.
    virtual void SetCaptionText(const UnicodeString& text);
    virtual void SetAddInForText(const UnicodeString& text);
    virtual void SetWebHint(const UnicodeString& text);
    virtual void SetMailHint(const UnicodeString& text);
    virtual void SetMailSubject(const UnicodeString& text);
    virtual int Execute() { return ShowModal(); }

    const UnicodeString& MailSubject() const { return fMailSubject; }
    const UnicodeString& RequestLink() const { return fRequestLink; }
    bool SoundPlaying() const { return fSoundPlaying; }

    TPanel* fPnl_Top;
    TLabel* fLbl_Top;
    TImage* fImg_Icon_Application;
    TImage* fImg_Icon_Torvane;
    TImage* fImg_Icon_Developer_Initials;
    TImage* fImg_TestDev;
    TLabel* fLbl_AddInFor;
    TLabel* fLbl_TesterName;
    TLabel* fLbl_Manufacturer;
    TLabel* fLbl_Version;
    TLabel* fLbl_KernelVersion;
    TImage* fImg_OverImage;
    TPanel* fPnl_Bottom;
    TLabel* fLbl_CopyRight;
    TImage* fImg_WWW_Torvane;
    TImage* fImg_Email_Torvane;
    TPopupMenu* fPopMenu_Menu1;
    TMenuItem* fMenuItem_IniFile1;
    TMenuItem* fMenuItem_LogFile1;
    TMenuItem* fMenuItem_DatFile1;
    TPopupMenu* fPopMenu_Menu2;
    TMenuItem* fMenuItem_Supportmode1;
    TMenuItem* fMenuItem_Supportfile1;
    TPopupMenu* fPopMenu_Menu3;
    TMenuItem* fMenuItem_MailAddInRequest;
    TMenuItem* fMenuItem_MailSupportData;

    void FormHide(TObject* sender);
    void FormKeyPress(TObject* sender, char16_t& key);
    void FormMouseDown(TObject* sender, TMouseButton button, TShiftState shift, int x, int y);
    void fImg_OverImageClick(TObject* sender);
    void fImg_Icon_TorvaneMouseDown(TObject* sender, TMouseButton button, TShiftState shift, int x, int y);
    void fImg_Icon_TorvaneMouseUp(TObject* sender, TMouseButton button, TShiftState shift, int x, int y);
    void fImg_WWW_TorvaneClick(TObject* sender);
    void fImg_Email_TorvaneClick(TObject*) {}
    void fImg_Email_TorvaneMouseDown(TObject* sender, TMouseButton button, TShiftState shift, int x, int y);
    void fMenuItem_IniFile1Click(TObject* sender);
    void fMenuItem_LogFile1Click(TObject* sender);
    void fMenuItem_DatFile1Click(TObject* sender);
    void fMenuItem_Supportmode1Click(TObject* sender);
    void fMenuItem_Supportfile1Click(TObject* sender);
    void fMenuItem_MailAddInRequestClick(TObject* sender);

    // Marks and enables the support menu from the settings file; runs before it opens.
    void UpdateSupportMenu();

private:
    UnicodeString GetDefaultCaption();
    UnicodeString GetDefaultMailSubject();
    void PlayInfoSound(bool on);
    // Whether the host's version text sorts before "8F04" (compared as text).
    bool IsOldHost();

    UnicodeString fMailSubject;
    UnicodeString fRequestLink;
    bool fSoundPlaying = false;
};

namespace AWU {
// The form variable the host knows the class by; the about command makes its own instances.
extern TINFO_DLG* INFO_DLG;
// Load step: the creator of the form variable, which registers the class with the host.
void LoadInfoDlgUnit();
void UnloadInfoDlgUnit();
}  // namespace AWU
