/*
 * Builds the line in a fixed buffer: text is appended behind what is there, and numbers are turned
 * into digits on the stack first.
 */
#include "host/RunLack.h"

#include <algorithm>
#include <charconv>

#include "host/OwnLack.h"

namespace QMHost {

CFixedLine& CFixedLine::operator<<(std::string_view part) noexcept {
    // What no longer fits is dropped: with 1020 bytes filled, a part of 10 adds 4.
    const std::size_t taken = std::min(part.size(), fText.size() - fSize);
    std::copy_n(part.data(), taken, fText.data() + fSize);
    fSize += taken;
    return *this;
}

CFixedLine& CFixedLine::operator<<(long long number) noexcept {
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, number).ptr;
    return *this << std::string_view(digits, std::size_t(end - digits));
}

CFixedLine RunLackLine(bool german) noexcept {
    CFixedLine line;
    line << "qmhost: ";
    return MemoryLackWords(line, german, "ran", "lief", Posix::MemoryLimitFigures());
}

}  // namespace QMHost
