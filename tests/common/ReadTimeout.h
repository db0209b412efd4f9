// The add-in's read time-out in a test on the simulator: only an answer that a fault leaves out or
// cuts short is waited out, for a second; every other answer comes within the hang limit, however
// loaded the machine.
#pragma once

#include <algorithm>

#include "instrument/KS6_ComPort.h"
#include "simulator/Simulator.h"
#include "tests/common/HangLimit.h"

namespace ks6test {

// What a test waits where the instrument falls silent.
constexpr unsigned kSilenceWaitMs = 1000;

// For the ports opened from now on.
inline void SetReadTimeoutFor(const Sim::Options& options) {
    const bool waitedOut = std::any_of(options.faults.begin(), options.faults.end(), [](const Sim::Fault& fault) {
        return fault.kind == Sim::FaultKind::Silence || fault.kind == Sim::FaultKind::CutFrame;
    });
    KS6::CCom_Port::OverrideReadTimeout(waitedOut ? kSilenceWaitMs : kHangLimitMs);
}

}  // namespace ks6test
