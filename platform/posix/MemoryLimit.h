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

// The same in figures, read without taking memory, for words said where none is left.
struct CMemoryLimitFigures {
    const char* option = nullptr;  // "-v" or "-d"; null where no limit is set
    long long kib = 0;             // the soft limit, in KiB
    long long raisedKib = 0;       // the hard limit in KiB where it is above; kUnlimited; 0 where it is not
    static constexpr long long kUnlimited = -1;
};
CMemoryLimitFigures MemoryLimitFigures() noexcept;

namespace Testing {
// From now on MemoryLimit and MemoryLimitFigures give these figures instead of the process's own limits,
// which the shell that runs the tests may have set; nullopt: the process's own again.
void SetMemoryLimit(std::optional<CMemoryLimitFigures> figures);
}  // namespace Testing

}  // namespace Posix
