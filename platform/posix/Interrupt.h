// Ctrl-C for a program that must say how it ended: SIGINT ends the process at once with a status
// of its own, after the line of the current case went to standard output and to the end of a
// file (the program's log). Only what a signal handler may do is done then.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace Posix {

// Installs the handler with a line per case; the case starts at 0. Called again, it replaces
// the file, the lines and the status.
void ExitOnInterrupt(const std::string& file, std::vector<std::string> lines, int status);
// Which line an interrupt writes from now on (an index into the lines); safe at any time.
void SetInterruptCase(std::size_t index);

// Holds an interrupt back while it lives (when told to hold), so that a step and the case it
// decides go together; an interrupt that came meanwhile takes effect when it ends.
class CInterruptHold {
public:
    explicit CInterruptHold(bool hold);
    ~CInterruptHold();
    CInterruptHold(const CInterruptHold&) = delete;
    CInterruptHold& operator=(const CInterruptHold&) = delete;

private:
    bool fHeld;
};

}  // namespace Posix
