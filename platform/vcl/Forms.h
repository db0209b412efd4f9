// Forms, the application object with its message queue, and the screen with its cursor.
// A modal run goes through the current front end (Vcl::FrontEnd), which stands for the user.
#pragma once

#include <deque>
#include <functional>

#include "platform/vcl/Controls.h"
#include "platform/win32/windef.h"

namespace Forms {

enum TCloseAction { caNone, caHide, caFree, caMinimize };
enum TFormBorderStyle { bsNone, bsSingle, bsSizeable, bsDialog, bsToolWindow, bsSizeToolWin };
enum TPosition {
    poDesigned,
    poDefault,
    poDefaultPosOnly,
    poDefaultSizeOnly,
    poScreenCenter,
    poDesktopCenter,
    poMainFormCenter,
    poOwnerFormCenter
};
enum TWindowState { wsNormal, wsMinimized, wsMaximized };

using TCloseEvent = std::function<void(TObject* sender, TCloseAction& action)>;
using TCloseQueryEvent = std::function<void(TObject* sender, bool& canClose)>;

class TForm : public TWinControl {
    VCL_CLASS(TForm, TWinControl)
public:
    explicit TForm(TComponent* owner);
    ~TForm() override;

    // Shows the form, lets the front end run it and returns the modal result. The form is
    // hidden again afterwards, after OnClose with caHide (caNone does not keep a run open here).
    int ShowModal();
    bool Modal() const { return modal_; }
    int ModalResult() const { return modalResult_; }
    void SetModalResult(int result) { modalResult_ = result; }
    // Modal: ends the run with mrCancel. Modeless: asks OnCloseQuery, then OnClose with caHide
    // decides: hide, free (deleted from the message queue) or nothing.
    void Close();
    // Deletes the form from the message queue, after the handler that called it has returned.
    void Release();
    void SetVisible(bool visible) override;
    // Moves the form onto the nearest monitor (headless: the one monitor, the whole desktop) so
    // that all of it shows; a form larger than the monitor goes to the monitor's left or top edge.
    void MakeFullyVisible();

    TWinControl* ActiveControl() const { return activeControl_; }
    void SetActiveControl(TWinControl* control) { activeControl_ = control; }

    TFormBorderStyle BorderStyle = bsSizeable;
    TPosition Position = poDesigned;
    // The window icon; none shows the application's.
    HICON Icon = nullptr;
    TWindowState WindowState = wsNormal;

    TNotifyEvent OnShow;
    TNotifyEvent OnHide;
    TCloseEvent OnClose;
    TCloseQueryEvent OnCloseQuery;
    // With KeyPreview the form sees every key pressed on it first.
    bool KeyPreview = false;
    UnicodeString HelpFile;
    TKeyEvent OnKeyDown;

    // What the user does: presses a key while the form has the focus. A key the preview handler
    // leaves is the dialog's: Escape presses the visible, enabled cancel button, Enter the default one.
    void KeyDown(WORD key, TShiftState shift);
    TKeyPressEvent OnKeyPress;

protected:
    void ActivateChild(TWinControl* control) override;

private:
    int modalResult_ = mrNone;
    bool modal_ = false;
    TWinControl* activeControl_ = nullptr;
};

// The form a control sits on, or null.
TForm* GetParentForm(TControl* control);

using THelpEvent = std::function<bool(WORD command, int data, bool& callHelp)>;

class TApplication : public TComponent {
    VCL_CLASS(TApplication, TComponent)
public:
    TApplication() : TComponent(nullptr) {}

    // The application window's handle: the owner and instance argument of platform calls.
    HWND Handle() const { return const_cast<TApplication*>(this); }

    TForm* MainForm() const { return mainForm_; }
    void SetMainForm(TForm* form) { mainForm_ = form; }

    // Creates a form owned by the application and stores it in the variable.
    template <class T>
    void CreateForm(T*& variable) {
        variable = new T(this);
    }

    // Queues a message; ProcessMessages works the queue off (also what handlers post meanwhile)
    // and then gives the front end its turn.
    void PostMessage(std::function<void()> message);
    void ProcessMessages();
    int PendingMessages() const { return int(queue_.size()); }

    int MessageBox(const UnicodeString& text, const UnicodeString& caption, UINT flags);
    // Help by context number or command: OnHelp comes first; unless it clears its callHelp
    // argument, the help file (the active modal form's, else the application's) is opened
    // through the shell. True when OnHelp says so or the file was opened.
    bool HelpContext(int context);
    bool HelpCommand(WORD command, int data);

    UnicodeString Title;
    UnicodeString HelpFile;
    THelpEvent OnHelp;
    // Set while the application shuts down; errors are then shown rather than thrown.
    bool Terminated = false;

private:
    bool InvokeHelp(WORD command, int data);

    TForm* mainForm_ = nullptr;
    std::deque<std::function<void()>> queue_;
};

// Headless, the desktop is one monitor of Width x Height pixels with its top left corner at
// (0, 0); tests set the size to stand for another display.
class TScreen {
public:
    TCursor Cursor() const { return cursor_; }
    void SetCursor(TCursor cursor) { cursor_ = cursor; }
    // The form of the innermost modal run, or null.
    TForm* ActiveForm() const { return activeForm_; }
    void SetActiveForm(TForm* form) { activeForm_ = form; }
    // The rectangle of all monitors together.
    TRect DesktopRect() const { return TRect(0, 0, Width, Height); }
    int Width = 1024;
    int Height = 768;

private:
    TCursor cursor_ = crDefault;
    TForm* activeForm_ = nullptr;
};

// The process's application and screen objects; both exist from load to unload. Tests may
// set Application to null for a moment to show the paths that run without one.
extern TApplication* Application;
extern TScreen* Screen;

}  // namespace Forms

using namespace Forms;
