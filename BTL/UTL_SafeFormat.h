// Fills the printf-style placeholders of a text from arguments, in order. Texts read from
// files are used this way, never as real printf formats: a placeholder without argument stays
// as written, a text argument for %d is inserted as it is, and nothing reads past the arguments.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <variant>

#include "platform/rtl/Strings.h"

namespace UTL {

class FormatArg {
public:
    FormatArg(const UnicodeString& text) : value_(text) {}
    FormatArg(const char16_t* text) : value_(UnicodeString(text)) {}
    FormatArg(const char* text) : value_(UnicodeString(text)) {}
    FormatArg(int number) : value_(std::int64_t(number)) {}
    FormatArg(unsigned number) : value_(std::int64_t(number)) {}
    FormatArg(std::int64_t number) : value_(number) {}

    const std::variant<UnicodeString, std::int64_t>& Value() const { return value_; }

private:
    std::variant<UnicodeString, std::int64_t> value_;
};

// Placeholders: %s, %d, %i, %u, %x, %X with optional flags "-" and "0", a width and, for %s,
// a precision; "%%" is one "%". The length modifiers l, ll, L and h are read and ignored.
UnicodeString SafeFormat(const UnicodeString& format, std::initializer_list<FormatArg> args);

}  // namespace UTL
