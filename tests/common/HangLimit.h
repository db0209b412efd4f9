// How long a test waits for what it needs (a line, bytes on a line, a program's end, a lock let go)
// before it fails: a guard against a hang, long enough for a loaded machine, never a measure of speed.
#pragma once

#include <sys/types.h>
#include <sys/wait.h>

#include <chrono>
#include <csignal>
#include <thread>

namespace ks6test {

constexpr auto kHangLimit = std::chrono::minutes(2);
// The same in milliseconds, for the time-outs that the product's seams take as a number.
constexpr unsigned kHangLimitMs = unsigned(std::chrono::milliseconds(kHangLimit).count());

// Waits for a forked child's end, at most the hang limit: true with its status; false once it ran
// past the limit, which kills it.
inline bool WaitForChild(pid_t child, int& status) {
    const auto deadline = std::chrono::steady_clock::now() + kHangLimit;
    while (::waitpid(child, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(child, SIGKILL);
            ::waitpid(child, &status, 0);
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

}  // namespace ks6test
