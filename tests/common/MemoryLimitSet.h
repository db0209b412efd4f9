// The memory limit a test needs, whatever the shell that runs the tests set (ulimit -v, ulimit -d):
// the lines of a lack of memory name the limit, so a test sets the one its lines name, or none, and
// the guard gives the process its own limits back when it ends.
#pragma once

#include <optional>

#include "platform/posix/MemoryLimit.h"

struct MemoryLimitSet {
    // No limit at all.
    MemoryLimitSet() { Posix::Testing::SetMemoryLimit(Posix::CMemoryLimitFigures{}); }
    explicit MemoryLimitSet(const Posix::CMemoryLimitFigures& figures) { Posix::Testing::SetMemoryLimit(figures); }
    ~MemoryLimitSet() { Posix::Testing::SetMemoryLimit(std::nullopt); }
    MemoryLimitSet(const MemoryLimitSet&) = delete;
    MemoryLimitSet& operator=(const MemoryLimitSet&) = delete;
};
