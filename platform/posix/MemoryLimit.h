// The most memory this process may take, where a limit of its own says so (ulimit -v, ulimit -d): a
// lack of memory under such a limit is mended by raising it, not by closing other programs.
#pragma once

#include <optional>

namespace Posix {

// The limit on the address space where one is set, else the one on the data segment (none where neither is,
// or it cannot be read), read without taking memory, for words said where none may be left.
struct CMemoryLimitFigures {
    const char* option = nullptr;  // "-v" or "-d"; null where no limit is set
    long long kib = 0;             // the soft limit, in KiB
    long long raisedKib = 0;       // the hard limit in KiB where it is above; kUnlimited; 0 where it is not
    static constexpr long long kUnlimited = -1;
};
CMemoryLimitFigures MemoryLimitFigures() noexcept;

namespace Testing {
// From now on MemoryLimitFigures gives these figures instead of the process's own limits,
// which the shell that runs the tests may have set; nullopt: the process's own again.
void SetMemoryLimit(std::optional<CMemoryLimitFigures> figures);
}  // namespace Testing

}  // namespace Posix
