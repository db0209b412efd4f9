// The signals that end a program from outside, for a program that must say how it ended: Ctrl-C
// (SIGINT), a closed terminal (SIGHUP) and a stop request (SIGTERM) end the process at once with
// the status a shell gives (128 + the signal's number), after the line of the signal and the
// current case went to the end of a file (the program's log) and to standard output, there on a
// line of its own: a line left open (a prompt, a progress bar, the terminal's echo of Ctrl-C) is
// ended first, and no empty line comes before it otherwise (a prompt answered on the terminal was
// ended by the echo of the answer's Enter). A signal that comes while standard output is being
// written takes effect once the write has counted what went out. Only what a signal handler may
// do is done then. A signal the program was started with ignored (nohup's SIGHUP; SIGINT of a
// background job of a script) stays ignored.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "platform/win32/StopSignals.h"

namespace Posix {

// The stop signals as Win32::kStopSignals lists them.
enum class EStopSignal { Interrupt, HangUp, Terminate };
constexpr std::size_t kStopSignals = std::tuple_size_v<decltype(Win32::kStopSignals)>;

// Where a line holds it, the handler writes the count of the current case instead.
constexpr char kStopCount[] = "{count}";

// 128 + the signal's number: 130 for SIGINT, 129 for SIGHUP, 143 for SIGTERM.
int StopStatus(EStopSignal signal);

// Installs the handler with a line per signal (indexed by EStopSignal) and case; the case starts
// at 0 with a count of 0; without a file the lines go to standard output only. Called again, it
// replaces the file and the lines. A signal that was ignored as the first call came (as the program
// started) gets no handler, then or later, and CStopHold leaves it alone. The first call makes
// standard output line-buffered (before anything is written to it: std::cout on a CLineOutput), so
// that every line printed before a signal reaches a file or a pipe too: the handler cannot flush
// what waits in a buffer. Standard input from the terminal that shows the output is then read a
// byte at a time (std::cin on a CTerminalInput), so that the output's line knows the echo of an
// answer's Enter. From then on a reader of standard output that goes away ends nothing (SIGPIPE is
// caught, unless ignored at start): the write fails, and the output drops what follows. Nor does a write
// beyond the file size limit (ulimit -f; SIGXFSZ caught alike): it fails with EFBIG, for its writer to
// tell. A handler, unlike SIG_IGN, is not passed on to the programs the run starts.
void ExitOnStopSignals(const std::string& file, std::array<std::vector<std::string>, kStopSignals> lines);
// Which line a stop signal writes from now on (an index into the lines) and the count it fills
// in; safe at any time.
void SetStopCase(std::size_t index, unsigned count = 0);

// Where a stop signal came while held back (Win32::StopSignalPending: a wait under a hold asks it, so
// that it ends at once rather than keep the signal waiting), ends the process now as that signal does (its line,
// its status), whatever holds are alive; returns where none came.
void StopIfPending();
// The run's last line has been written and names this status: from now on a stop signal ends the
// process with that status and writes no line, so that a run prints one outcome line.
void OutcomeTold(int status);
// The last words of a process that ends where it can take no memory (each without its line end,
// taking none): the line of why to standard error, then the outcome line, where there is one, to
// standard output, each on a line of its own and to the end of the file given to ExitOnStopSignals
// too, as a stop signal writes its line.
void WriteLastWords(std::string_view why, std::string_view outcome) noexcept;

// Holds the stop signals back while it lives (when told to hold), so that a step and the case it
// decides go together; a signal that came meanwhile takes effect when it ends, or, where holds are
// nested (on the thread that installed the handler), when the outermost ends.
class CStopHold {
public:
    explicit CStopHold(bool hold);
    ~CStopHold();
    CStopHold(const CStopHold&) = delete;
    CStopHold& operator=(const CStopHold&) = delete;

private:
    bool fHeld;
};

}  // namespace Posix
