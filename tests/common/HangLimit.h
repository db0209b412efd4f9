// How long a test waits for what it needs (a line, bytes on a line, a program's end, a lock let go)
// before it fails: a guard against a hang, long enough for a loaded machine, never a measure of speed.
#pragma once

#include <sys/types.h>
#include <sys/wait.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <thread>

namespace ks6test {

constexpr auto kHangLimit = std::chrono::minutes(2);
// The same in milliseconds, for the time-outs that the product's seams take as a number.
constexpr unsigned kHangLimitMs = unsigned(std::chrono::milliseconds(kHangLimit).count());

// Waits for a forked child's end, at most the hang limit: true with its status; false once it ran
// past the limit, which kills it, or where it cannot be waited for (no child of this process).
inline bool WaitForChild(pid_t child, int& status) {
    const auto deadline = std::chrono::steady_clock::now() + kHangLimit;
    for (;;) {
        const pid_t ended = ::waitpid(child, &status, WNOHANG);
        if (ended == child) return true;
        if (ended == -1) {
            if (errno == EINTR) continue;
            return false;
        }
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(child, SIGKILL);
            pid_t reaped;
            do reaped = ::waitpid(child, &status, 0);
            while (reaped == -1 && errno == EINTR);
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

}  // namespace ks6test
