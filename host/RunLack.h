// The line that tells that no memory was left for qmhost where no step of its own caught the lack (as
// the command line is read, or where the runtime would end the process): put together without taking
// memory, as none may be left.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

namespace QMHost {

// A line put together in place, within a fixed length, taking no memory.
class CFixedLine {
public:
    CFixedLine& operator<<(std::string_view part) noexcept;
    CFixedLine& operator<<(long long number) noexcept;
    std::string_view Text() const noexcept { return {fText.data(), fSize}; }

private:
    std::array<char, 1024> fText{};
    std::size_t fSize = 0;
};

// "qmhost: no memory was left for qmhost as it ran", in German "... während qmhost lief", with the rest
// of what MemoryLackWords says: the process's limit and how to raise it, where one is set, else to close
// other programs.
CFixedLine RunLackLine(bool german) noexcept;

}  // namespace QMHost
