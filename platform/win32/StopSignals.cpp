/*
 * Lists the stop signals and asks sigaction, without giving a new action, how a signal is handled
 * now.
 */
#include "platform/win32/StopSignals.h"

#include <csignal>

const std::array<int, 3> Win32::kStopSignals = {SIGINT, SIGHUP, SIGTERM};

bool Win32::SignalIgnored(int signal) {
    struct sigaction found {};
    return sigaction(signal, nullptr, &found) == 0 && found.sa_handler == SIG_IGN;
}
