/*
 * Asks for the address space limit first and the data segment limit second, and answers with the
 * first finite soft limit, unless a test has set figures.
 */
#include "platform/posix/MemoryLimit.h"

#include <sys/resource.h>

namespace Posix {
namespace {

// Set by a test; unset: the process's own limits.
std::optional<CMemoryLimitFigures> gSet;

}  // namespace

CMemoryLimitFigures MemoryLimitFigures() noexcept {
    if (gSet) return *gSet;
    const struct {
        int resource;
        const char* option;
    } kLimits[] = {{RLIMIT_AS, "-v"}, {RLIMIT_DATA, "-d"}};
    for (const auto& limit : kLimits) {
        rlimit set{};
        if (::getrlimit(limit.resource, &set) != 0 || set.rlim_cur == RLIM_INFINITY) continue;
        // Bytes become whole KiB, rounded down: a soft limit of 1048576 with a hard one of 2097152
        // gives 1024 and 2048.
        return {limit.option, static_cast<long long>(set.rlim_cur / 1024),
                set.rlim_max == RLIM_INFINITY ? CMemoryLimitFigures::kUnlimited
                : set.rlim_max > set.rlim_cur ? static_cast<long long>(set.rlim_max / 1024)
                                              : 0};
    }
    return {};
}

void Testing::SetMemoryLimit(std::optional<CMemoryLimitFigures> figures) { gSet = figures; }

}  // namespace Posix
