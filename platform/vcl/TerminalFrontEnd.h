// Front end on a text terminal: prints a modal form with numbered controls and reads the
// user's choices; draws progress bars as a line of the terminal. An empty line, the end of the
// input and the unattended mode take the default (the default button, else the cancel button,
// else closes the window) and say so.
#pragma once

#include <istream>
#include <ostream>
#include <vector>

#include "platform/vcl/FrontEnd.h"

namespace Vcl {

class TerminalFrontEnd : public FrontEnd {
public:
    TerminalFrontEnd(std::istream& in, std::ostream& out, bool unattended);

    int RunModal(TForm& form) override;
    int AnswerMessageBox(const Win32::MessageBoxRequest& request) override;
    void FormShown(TForm& form) override;
    void FormHidden(TForm& form) override;
    void ProgressChanged(Comctrls::TProgressBar& bar) override;
    // "shell: open <file> <parameters>", so the user sees what went to the desktop.
    void ShellRequested(const Win32::ShellRequest& request) override;
    // Ticks the timers that are due by the clock.
    void Idle() override;

private:
    void Print(TForm& form, std::vector<TControl*>& numbered);
    void PrintControl(TControl& control, int depth, std::vector<TControl*>& numbered);
    // Carries out "n" or "n argument"; false when the line means nothing.
    bool Act(const std::string& line, const std::vector<TControl*>& numbered);
    void TakeDefault(TForm& form);
    bool ReadLine(std::string& line);
    void EndProgressLine();

    std::istream& in_;
    std::ostream& out_;
    bool unattended_;
    bool progressLine_ = false;
};

}  // namespace Vcl
