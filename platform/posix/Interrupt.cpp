#include "platform/posix/Interrupt.h"

#include <atomic>
#include <csignal>
#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>
#include <utility>

#include "platform/win32/PosixError.h"

namespace Posix {
namespace {

constexpr int kSignals[kStopSignals] = {SIGINT, SIGHUP, SIGTERM};

// Set while the signals are held back, and left alone while the handler may run.
std::array<std::vector<std::string>, kStopSignals> gLines;
int gFile = -1;
std::atomic<std::size_t> gCase{0};

void WriteAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = write(fd, data, size);
        if (n <= 0) return;
        data += n;
        size -= std::size_t(n);
    }
}

sigset_t StopSet() {
    sigset_t set;
    sigemptyset(&set);
    for (int signal : kSignals) sigaddset(&set, signal);
    return set;
}

void MaskStopSignals(int how) {
    const sigset_t set = StopSet();
    pthread_sigmask(how, &set, nullptr);
}

// The stop signals are held back while it runs, so one line is written, whichever came.
extern "C" void OnStop(int signal) {
    std::size_t which = 0;
    while (which + 1 < kStopSignals && kSignals[which] != signal) ++which;
    // A reader of standard output that went away must not end the process before its status.
    std::signal(SIGPIPE, SIG_IGN);
    const std::vector<std::string>& lines = gLines[which];
    const std::size_t index = gCase.load();
    if (index < lines.size()) {
        const std::string& line = lines[index];
        // The log first: after a hang-up the terminal may take nothing.
        if (gFile >= 0) WriteAll(gFile, line.data(), line.size());
        // A prompt or a progress bar may hold the terminal's line.
        WriteAll(STDOUT_FILENO, "\n", 1);
        WriteAll(STDOUT_FILENO, line.data(), line.size());
    }
    _exit(128 + signal);
}

}  // namespace

int StopStatus(EStopSignal signal) { return 128 + kSignals[std::size_t(signal)]; }

void ExitOnStopSignals(const std::string& file, std::array<std::vector<std::string>, kStopSignals> lines) {
    MaskStopSignals(SIG_BLOCK);
    if (gFile >= 0) close(gFile);
    // Only a plain file: a named pipe under the name would hold the open, and the handler's write.
    gFile = file.empty() ? -1 : Win32::OpenNative(file, O_WRONLY | O_APPEND | O_CREAT, 0644, true, 0);
    for (auto& signalLines : lines)
        for (std::string& line : signalLines) line += '\n';
    gLines = std::move(lines);
    gCase = 0;
    struct sigaction action {};
    action.sa_handler = OnStop;
    action.sa_mask = StopSet();
    for (int signal : kSignals) sigaction(signal, &action, nullptr);
    MaskStopSignals(SIG_UNBLOCK);
}

void SetStopCase(std::size_t index) { gCase = index; }

CStopHold::CStopHold(bool hold) : fHeld(hold) {
    if (fHeld) MaskStopSignals(SIG_BLOCK);
}

CStopHold::~CStopHold() {
    if (fHeld) MaskStopSignals(SIG_UNBLOCK);
}

}  // namespace Posix
