// The front end stands for the user: it runs modal forms, sees forms come and go, shows
// progress and answers message boxes. Tests script it; a terminal run asks on the console.
#pragma once

#include <vector>

#include "platform/vcl/Forms.h"
#include "platform/win32/MessageBox.h"
#include "platform/win32/Shell.h"

namespace Comctrls {
class TProgressBar;
}
namespace Menus {
class TPopupMenu;
}

namespace Vcl {

class FrontEnd {
public:
    virtual ~FrontEnd() = default;
    // Runs the form's modal loop: returns the modal result once the user has ended the run.
    virtual int RunModal(TForm& form) = 0;
    virtual int AnswerMessageBox(const Win32::MessageBoxRequest& request) = 0;
    virtual void FormShown(TForm&) {}
    virtual void FormHidden(TForm&) {}
    virtual void ProgressChanged(Comctrls::TProgressBar&) {}
    // A label on screen got a new text.
    virtual void LabelChanged(TControl&) {}
    // A document or link handed to the desktop (ShellExecute), once it was tried.
    virtual void ShellRequested(const Win32::ShellRequest&) {}
    // A popup menu opened: the user may click one of its items.
    virtual void MenuPopup(Menus::TPopupMenu&) {}
    // The front end's turn at the end of each ProcessMessages.
    virtual void Idle() {}
};

// The installed front end; without one, an unattended terminal front end on standard
// error takes every default.
FrontEnd& CurrentFrontEnd();

// Installs a front end (and its message-box answers) for the life of the scope.
class FrontEndScope {
public:
    explicit FrontEndScope(FrontEnd& frontEnd);
    ~FrontEndScope();
    FrontEndScope(const FrontEndScope&) = delete;
    FrontEndScope& operator=(const FrontEndScope&) = delete;

private:
    FrontEnd* previous_;
    Win32::MessageBoxHandler previousHandler_;
    Win32::ShellObserver previousObserver_;
};

using Win32::DefaultMessageBoxAnswer;
using Win32::MessageBoxButtons;
using Win32::MessageBoxButtonText;

// The control's caption without accelerator marks ("&&" stays one "&").
UnicodeString StripAccelerators(const UnicodeString& caption);

}  // namespace Vcl
