#include "platform/posix/Interrupt.h"

#include <atomic>
#include <csignal>
#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>
#include <utility>

namespace Posix {
namespace {

// Set before the handler is installed and left alone while it may run.
std::vector<std::string> gLines;
int gFile = -1;
int gStatus = 0;
std::atomic<std::size_t> gCase{0};

void WriteAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = write(fd, data, size);
        if (n <= 0) return;
        data += n;
        size -= std::size_t(n);
    }
}

extern "C" void OnInterrupt(int) {
    const std::size_t index = gCase.load();
    if (index < gLines.size()) {
        const std::string& line = gLines[index];
        // A prompt or a progress bar may hold the terminal's line.
        WriteAll(STDOUT_FILENO, "\n", 1);
        WriteAll(STDOUT_FILENO, line.data(), line.size());
        if (gFile >= 0) WriteAll(gFile, line.data(), line.size());
    }
    _exit(gStatus);
}

void MaskInterrupt(int how) {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    pthread_sigmask(how, &set, nullptr);
}

}  // namespace

void ExitOnInterrupt(const std::string& file, std::vector<std::string> lines, int status) {
    std::signal(SIGINT, SIG_DFL);
    if (gFile >= 0) close(gFile);
    gFile = open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    for (std::string& line : lines) line += '\n';
    gLines = std::move(lines);
    gStatus = status;
    gCase = 0;
    std::signal(SIGINT, OnInterrupt);
}

void SetInterruptCase(std::size_t index) { gCase = index; }

CInterruptHold::CInterruptHold(bool hold) : fHeld(hold) {
    if (fHeld) MaskInterrupt(SIG_BLOCK);
}

CInterruptHold::~CInterruptHold() {
    if (fHeld) MaskInterrupt(SIG_UNBLOCK);
}

}  // namespace Posix
