// How long a test waits for what it needs (a line, bytes on a line, a program's end, a lock let go)
// before it fails: a guard against a hang, long enough for a loaded machine, never a measure of speed.
#pragma once

#include <chrono>

namespace ks6test {

constexpr auto kHangLimit = std::chrono::minutes(2);
// The same in milliseconds, for the time-outs that the product's seams take as a number.
constexpr unsigned kHangLimitMs = unsigned(std::chrono::milliseconds(kHangLimit).count());

}  // namespace ks6test
