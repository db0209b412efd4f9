// Front end on a text terminal: prints a modal form with numbered controls and reads the
// user's choices ("k" and a key's name presses the key on the form, "x" closes the window as
// its close box does; blanks around an answer count for nothing, but a text field's text is taken
// as typed); input that means nothing is answered with a hint and the form again. A control with
// entries or a text says in its label what its number and an entry's do ("4 1" ticks entry 1), a
// choice the entry chosen before that. A control's number alone, where an entry shown has that
// number too, is answered with a hint that says what it would do and what it does after each
// control with such an entry; a button, a check box, a text or a picture it changes only when
// typed again at once. An
// empty line is Enter: it presses the default button as its number does, and the form stays
// while the click sets no modal result (without a default button: the cancel button, else the
// window closes); the end of the input, or input that cannot be read, cancels the open dialog as
// Escape does (the cancel button, else the window closes) and every dialog after it, each told on
// its line ("input ended: ...") and noted (EImportFact::InputEnded); the unattended mode takes every
// default, and closes a form that its default leaves open. Progress windows show their labels, a line per
// change, and their bar: redrawn in place on a terminal, else a line at most every quarter
// second. While a progress window with a cancel button shows, a line typed then that presses
// it ("1" or "k Esc") cancels; answers that waited before the window opened are left to the
// dialogs after it, and the end of the input cancels nothing there.
// A screen with its prompt, a box and a progress window's change each reach the output whole, in
// one write and flushed; any other line when it ends. Nothing waits in the front end when it reads
// its input or hands control back to the add-in.
#pragma once

#include <chrono>
#include <functional>
#include <istream>
#include <map>
#include <ostream>
#include <set>
#include <streambuf>
#include <string>
#include <vector>

#include "platform/rtl/Strings.h"
#include "platform/vcl/FrontEnd.h"

namespace Vcl {

class TerminalFrontEnd : public FrontEnd {
public:
    using Clock = std::chrono::steady_clock;

    // redrawProgress: the output is a terminal, on which the bar's line is redrawn in place.
    TerminalFrontEnd(std::istream& in, std::ostream& out, bool unattended, bool redrawProgress = false);

    // True when the file descriptor is a terminal (the output of a front end that redraws).
    static bool IsTerminal(int fd);
    // True where a byte (or the end of the input) waits to be read on the descriptor: a poll that does
    // not wait.
    static bool ByteWaiting(int fd);
    // The line that names the form of answers that are not read (UTF-16, UTF-32) and what to do, in the
    // language of the user interface.
    static std::string UnreadableAnswersLine(EAnswerForm form);
    // The clock that spaces the bar's lines; tests set their own.
    void SetClock(std::function<Clock::time_point()> now) { now_ = std::move(now); }
    // Writes each answer read after its prompt, for input that no terminal echoes.
    void SetEchoInput(bool echo) { echo_ = echo; }
    // True once the input has ended: the dialogs since were cancelled.
    bool InputEnded() const { return inputEnded_; }
    // The descriptor the input reads from, a byte at a time (no buffer hides what waits on it):
    // a progress window reads a line only when one waits there. Without it, the stream's own
    // buffer tells.
    void SetInputHandle(int fd) { inputFd_ = fd; }

    int RunModal(TForm& form) override;
    int AnswerMessageBox(const Win32::MessageBoxRequest& request) override;
    void FormShown(TForm& form) override;
    void FormHidden(TForm& form) override;
    void ProgressChanged(Comctrls::TProgressBar& bar) override;
    void LabelChanged(TControl& label) override;
    // Names what went to the desktop: the file or folder opened, or where the file is when
    // nothing could open it.
    void ShellRequested(const Win32::ShellRequest& request) override;
    // Lists the menu's items and clicks the one the user picks.
    void MenuPopup(Menus::TPopupMenu& menu) override;
    // Ticks the timers that are due by the clock, then shows what changed on progress windows
    // and takes a line typed for one's cancel button.
    void Idle() override;

private:
    // Passes what the front end writes on to the output a line at a time, or, while a unit is
    // held (a screen, a box, a progress window's change), all of it at once when the unit ends or
    // the output is flushed.
    class UnitBuffer : public std::streambuf {
    public:
        explicit UnitBuffer(std::ostream& out) : out_(out) {}
        ~UnitBuffer() override { Pass(); }
        UnitBuffer(const UnitBuffer&) = delete;
        UnitBuffer& operator=(const UnitBuffer&) = delete;
        void Hold() { ++holds_; }
        void Release();

    protected:
        int overflow(int c) override;
        std::streamsize xsputn(const char* data, std::streamsize count) override;
        int sync() override;

    private:
        void Pass();

        std::ostream& out_;
        std::string pending_;
        int holds_ = 0;
    };
    // Holds the output for the scope's unit.
    class Unit {
    public:
        explicit Unit(UnitBuffer& buffer) : buffer_(buffer) { buffer_.Hold(); }
        ~Unit() { buffer_.Release(); }
        Unit(const Unit&) = delete;
        Unit& operator=(const Unit&) = delete;

    private:
        UnitBuffer& buffer_;
    };

    void Print(TForm& form, std::vector<TControl*>& numbered);
    void PrintControl(TControl& control, int depth, std::vector<TControl*>& numbered);
    // Carries out "n" or "n argument"; false when the line means nothing.
    bool Act(const std::string& line, const std::vector<TControl*>& numbered);
    // Presses the named key on the form ("F10", "Enter", "Esc"); false for no such key.
    bool PressKey(TForm& form, const std::string& name);
    // A memo's or rich edit's lines in their frame, a text with line breaks as several lines.
    void PrintLines(const TStrings& lines, const std::string& pad);
    // Enter: the default button as its number presses it; the form closes only when the click sets
    // a modal result. Without a default button the cancel button, else the window closes. False
    // when the default button is disabled: nothing is pressed.
    bool TakeDefault(TForm& form);
    // As the window's close box: a modal form ends with mrCancel, no button pressed.
    void CloseWindow(TForm& form);
    void CancelAtEndOfInput(TForm& form);
    // False at the end of the input and in the unattended mode.
    bool ReadLine(std::string& line);
    void Prompt();
    // A line (or the end of the input) waits to be read.
    bool InputWaiting() const;
    // Reads a line that waits for a shown progress window's cancel button and presses it, or
    // answers with a hint.
    void AnswerProgress();

    // Progress windows: each new text of their labels on a line of its own, then the bar's
    // line with the numbers the labels count.
    void ShowProgress(TForm& form);
    // Redraws the bar's line on a terminal; elsewhere writes it when mayWrite and its spacing allow.
    void DrawBar(const std::string& line, int position, int max, bool mayWrite);
    // Ends the bar's line before other output; without a terminal it first writes the bar's
    // latest state (or the one it reached before it started again), should the spacing have
    // held it back.
    void EndProgressLine();

    std::istream& in_;
    UnitBuffer output_;
    std::ostream out_{&output_};
    bool unattended_;
    bool redraw_;
    bool inputEnded_ = false;
    bool echo_ = false;
    bool promptOpen_ = false;  // a prompt waits for its answer on the current line
    int inputFd_ = -1;
    int modalRuns_ = 0;  // dialogs that read their answers now
    std::function<Clock::time_point()> now_ = [] { return Clock::now(); };

    // Per shown progress window, the text each label showed last.
    std::map<TForm*, std::map<const TControl*, std::string>> progressForms_;
    // Progress windows that opened while answers waited: those are the later dialogs'.
    std::set<const TForm*> typedAhead_;
    std::string barLine_;     // the bar's latest state
    std::string barWritten_;  // the state last written
    std::string barPeak_;     // not yet written: the state reached before the bar started again
    int barPosition_ = 0, barMax_ = 0;
    bool barOpen_ = false;  // a terminal line holds the bar, not yet ended
    bool barEverWritten_ = false;
    // The bar started again, and no state since then is complete.
    bool barPassing_ = false;
    // The bar as the window last had it; a full bar set back to 0 is shown full (done) until it
    // moves on.
    int barSeenPosition_ = -1, barSeenMax_ = -1;
    bool barDone_ = false;
    // The counters after the bar, as last seen.
    std::vector<std::string> barCounts_;
    Clock::time_point barTime_{};
    bool showingProgress_ = false;
};

}  // namespace Vcl
