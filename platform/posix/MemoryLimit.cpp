#include "platform/posix/MemoryLimit.h"

#include <sys/resource.h>

namespace Posix {

std::optional<CMemoryLimit> MemoryLimit() {
    const struct {
        int resource;
        const char* option;
    } kLimits[] = {{RLIMIT_AS, "-v"}, {RLIMIT_DATA, "-d"}};
    for (const auto& limit : kLimits) {
        rlimit set{};
        if (::getrlimit(limit.resource, &set) != 0 || set.rlim_cur == RLIM_INFINITY) continue;
        return CMemoryLimit{limit.option, static_cast<long long>(set.rlim_cur / 1024),
                            set.rlim_max == RLIM_INFINITY ? std::string("unlimited")
                            : set.rlim_max > set.rlim_cur ? std::to_string(set.rlim_max / 1024)
                                                          : std::string()};
    }
    return std::nullopt;
}

}  // namespace Posix
