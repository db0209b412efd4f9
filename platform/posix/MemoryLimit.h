// The most memory this process may take, where a limit of its own says so (ulimit -v, ulimit -d): a
// lack of memory under such a limit is mended by raising it, not by closing other programs.
#pragma once

#include <optional>
#include <string>

namespace Posix {

struct CMemoryLimit {
    std::string option;  // ulimit's option that sets it: "-v" (RLIMIT_AS) or "-d" (RLIMIT_DATA)
    long long kib;       // the soft limit, in KiB as ulimit gives it
    std::string raised;  // what ulimit may raise it to: "unlimited", the hard limit in KiB, or empty
                         // where the hard limit is the soft one
};

// The limit on the address space where one is set, else the one on the data segment; none where
// neither is (or it cannot be read).
std::optional<CMemoryLimit> MemoryLimit();

}  // namespace Posix
