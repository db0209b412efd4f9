#include "platform/posix/Interrupt.h"

#include <atomic>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <fcntl.h>
#include <iostream>
#include <pthread.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <utility>

#include "platform/posix/LineOutput.h"
#include "platform/win32/PosixError.h"

namespace Posix {
namespace {

// A line as the handler writes it: the text before the count and after it; without a count, the
// tail is empty.
struct CStopLine {
    std::string head;
    std::string tail;
};

// Set while the signals are held back, and left alone while the handler may run.
std::array<std::vector<CStopLine>, kStopSignals> gLines;
int gFile = -1;
// Standard output as std::cout writes it, from the first call on.
CLineOutput* gOutput = nullptr;
// How many CStopHold hold the signals back now: the outermost lets them go.
int gHolds = 0;
// The status of the outcome line written, once it is; -1 before.
std::atomic<int> gTold{-1};
static_assert(std::atomic<int>::is_always_lock_free);
// The case in the high half, its count in the low one: a signal sees both of one moment.
std::atomic<std::uint64_t> gCase{0};
static_assert(std::atomic<std::uint64_t>::is_always_lock_free);

void WriteAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = write(fd, data, size);
        if (n <= 0) return;
        data += n;
        size -= std::size_t(n);
    }
}

void WriteLine(int fd, const CStopLine& line, std::uint32_t count) {
    WriteAll(fd, line.head.data(), line.head.size());
    if (line.tail.empty()) return;
    // The count's digits, written backwards from the end.
    char digits[16];
    char* first = digits + sizeof digits;
    do {
        *--first = char('0' + count % 10);
        count /= 10;
    } while (count > 0);
    WriteAll(fd, first, std::size_t(digits + sizeof digits - first));
    WriteAll(fd, line.tail.data(), line.tail.size());
}

// The signals that end the process: those it was not started with ignored (nohup's SIGHUP, SIGINT
// of a background job of a script), which stay ignored, and are neither handled, held back nor taken.
sigset_t StopSet() {
    sigset_t set;
    sigemptyset(&set);
    for (const int signal : Win32::kStopSignals)
        if (!Win32::SignalIgnored(signal)) sigaddset(&set, signal);
    return set;
}

// Whether standard input is the terminal that standard output shows: what its echo ends is
// the output's line.
bool InputEchoesOnOutput() {
    struct stat in {
    }, out{};
    return isatty(STDIN_FILENO) && isatty(STDOUT_FILENO) && fstat(STDIN_FILENO, &in) == 0 &&
           fstat(STDOUT_FILENO, &out) == 0 && in.st_rdev == out.st_rdev;
}

void MaskStopSignals(int how) {
    const sigset_t set = StopSet();
    pthread_sigmask(how, &set, nullptr);
}

// Whether the terminal's last line has not ended: what was written left it open (a prompt, a
// progress bar), or the terminal echoed the Ctrl-C that sent the signal there ("^C").
bool LineOpen(int signal, int code) {
    if (gOutput && gOutput->LineOpen()) return true;
    termios modes{};
    return signal == SIGINT && code == SI_KERNEL && tcgetattr(STDOUT_FILENO, &modes) == 0 &&
           (modes.c_lflag & (ECHO | ECHOCTL)) == (ECHO | ECHOCTL);
}

// With the stop signals held back, so one line is written, whichever came.
[[noreturn]] void Stop(int signal, int code) {
    if (const int told = gTold.load(); told >= 0) _exit(told);
    std::size_t which = 0;
    while (which + 1 < kStopSignals && Win32::kStopSignals[which] != signal) ++which;
    // A reader of standard output that went away must not end the process before its status.
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGPIPE, &ignore, nullptr);
    const std::vector<CStopLine>& lines = gLines[which];
    const std::uint64_t current = gCase.load();
    const std::size_t index = std::size_t(current >> 32);
    const auto count = std::uint32_t(current);
    if (index < lines.size()) {
        // The log first: after a hang-up the terminal may take nothing.
        if (gFile >= 0) WriteLine(gFile, lines[index], count);
        // On a line of its own, with no empty line before it.
        if (LineOpen(signal, code)) WriteAll(STDOUT_FILENO, "\n", 1);
        WriteLine(STDOUT_FILENO, lines[index], count);
    }
    _exit(128 + signal);
}

// A signal that came while standard output was being written waits until the write has counted
// what went out: only then is it known whether the line was left open.
extern "C" void OnStop(int signal, siginfo_t* info, void*) {
    if (gOutput && gOutput->HoldSignal(signal, info->si_code)) return;
    Stop(signal, info->si_code);
}

void StopHeld(int signal, int code) {
    MaskStopSignals(SIG_BLOCK);
    Stop(signal, code);
}

// SIGPIPE caught, and nothing done: the write to the pipe whose reader went away fails (EPIPE). So too
// SIGXFSZ: a write beyond the file size limit (ulimit -f) fails (EFBIG), and its writer tells it.
extern "C" void OnPipe(int) {}

}  // namespace

int StopStatus(EStopSignal signal) { return 128 + Win32::kStopSignals[std::size_t(signal)]; }

void ExitOnStopSignals(const std::string& file, std::array<std::vector<std::string>, kStopSignals> lines) {
    // Once, before anything is written to standard output: std::cout on a line buffer of its own,
    // kept as long as std::cout, to the end of the process; stdio's stream line-buffered too, for
    // whatever writes to it. std::cin on the same terminal tells the line an answer's Enter ended.
    if (!gOutput) {
        // A reader of standard output that goes away (`qmhost … | head -n 1`) ends nothing: the write
        // fails, and the output takes nothing more. A handler, unlike SIG_IGN, does not pass on to the
        // programs the run starts; one ignored at start stays so.
        // A write beyond the file size limit likewise fails rather than end the run midway through a save.
        for (const int signal : {SIGPIPE, SIGXFSZ}) {
            if (Win32::SignalIgnored(signal)) continue;
            struct sigaction caught {};
            caught.sa_handler = OnPipe;
            caught.sa_flags = SA_RESTART;
            sigaction(signal, &caught, nullptr);
        }
        gOutput = new CLineOutput(STDOUT_FILENO);
        gOutput->OnHeldSignal(StopHeld);
        std::cout.rdbuf(gOutput);
        std::setvbuf(stdout, nullptr, _IOLBF, BUFSIZ);
        if (InputEchoesOnOutput()) std::cin.rdbuf(new CTerminalInput(STDIN_FILENO, *gOutput));
    }
    MaskStopSignals(SIG_BLOCK);
    if (gFile >= 0) close(gFile);
    // Only a plain file: a named pipe under the name would hold the open, and the handler's write.
    gFile = file.empty() ? -1 : Win32::OpenNative(file, O_WRONLY | O_APPEND | O_CREAT, 0666, true, 0);
    for (std::size_t signal = 0; signal < kStopSignals; ++signal) {
        gLines[signal].clear();
        for (const std::string& text : lines[signal]) {
            const std::size_t count = text.find(kStopCount);
            if (count == std::string::npos)
                gLines[signal].push_back({text + '\n', {}});
            else
                gLines[signal].push_back({text.substr(0, count), text.substr(count + sizeof kStopCount - 1) + '\n'});
        }
    }
    gCase = 0;
    struct sigaction action {};
    action.sa_sigaction = OnStop;
    action.sa_flags = SA_SIGINFO;
    action.sa_mask = StopSet();
    for (const int signal : Win32::kStopSignals)
        if (!Win32::SignalIgnored(signal)) sigaction(signal, &action, nullptr);
    if (gHolds == 0) MaskStopSignals(SIG_UNBLOCK);
}

void StopIfPending() {
    const sigset_t set = StopSet();
    const timespec now{};
    siginfo_t info{};
    // Only a signal held back can be pending; taken here, it is not delivered again. An ignored one
    // that another mask holds back (a whole-file write's) is pending too, and stays untaken.
    if (const int signal = sigtimedwait(&set, &info, &now); signal > 0) StopHeld(signal, info.si_code);
}

void OutcomeTold(int status) { gTold = status; }

void WriteLastWords(std::string_view why, std::string_view outcome) noexcept {
    if (gOutput && gOutput->LineOpen()) WriteAll(STDOUT_FILENO, "\n", 1);
    const auto write = [](int fd, std::string_view line) {
        WriteAll(fd, line.data(), line.size());
        WriteAll(fd, "\n", 1);
    };
    for (const auto& [line, fd] : {std::pair{why, STDERR_FILENO}, std::pair{outcome, STDOUT_FILENO}}) {
        if (line.empty()) continue;
        if (gFile >= 0) write(gFile, line);
        write(fd, line);
    }
}

void SetStopCase(std::size_t index, unsigned count) { gCase = std::uint64_t(index) << 32 | count; }

CStopHold::CStopHold(bool hold) : fHeld(hold) {
    if (fHeld && gHolds++ == 0) MaskStopSignals(SIG_BLOCK);
}

CStopHold::~CStopHold() {
    if (fHeld && --gHolds == 0) MaskStopSignals(SIG_UNBLOCK);
}

}  // namespace Posix
