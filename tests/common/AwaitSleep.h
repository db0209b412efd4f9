// Waits until a process (or a thread, by its task number) sleeps: it waits for its input, a lock or
// a time, at most the hang limit.
#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <string>

#include "tests/common/HangLimit.h"

namespace ks6test {

inline void AwaitSleep(pid_t pid) {
    const auto deadline = std::chrono::steady_clock::now() + kHangLimit;
    while (std::chrono::steady_clock::now() < deadline) {
        std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
        const std::string stat((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        // "pid (name) state ...": the name may hold blanks and parentheses.
        const std::size_t name = stat.rfind(") ");
        if (name != std::string::npos && stat.compare(name + 2, 1, "S") == 0) return;
        ::usleep(5000);
    }
    ADD_FAILURE() << "process " << pid << " never waited";
}

}  // namespace ks6test
