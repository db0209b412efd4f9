// The signals that stop a program from outside, for the file layer's writes and the programs' own
// handling of them alike.
#pragma once

#include <array>

namespace Win32 {

// Ctrl-C (SIGINT), a closed terminal (SIGHUP) and a stop request (SIGTERM), in this order
// (Posix::EStopSignal's).
extern const std::array<int, 3> kStopSignals;

// Whether the signal is ignored (SIG_IGN). A program sets no handler of its own for a signal it was
// started with ignored (nohup's SIGHUP, SIGINT of a script's background job), so this tells at any
// time whether it was ignored at the start.
bool SignalIgnored(int signal);

}  // namespace Win32
