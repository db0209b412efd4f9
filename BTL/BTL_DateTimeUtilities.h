// Date helpers of the base library.
#pragma once

#include "platform/rtl/Strings.h"

namespace BTL {

// Asserts 1 <= year <= 9999 and 1 <= month <= 12.
unsigned short DaysInMonth(unsigned short year, unsigned short month);
// Field order of the process short date format, lower-cased: "dmy" for dd.MM.yyyy.
UnicodeString ShortDateOrder();
// The characters from the 1-based pos up to the next separator; pos moves past the separator
// (two past the last character at the end of the text).
UnicodeString NextToken(char16_t separator, const UnicodeString& text, int& pos);
// 0..15 for hexadecimal digits, 0 for everything else.
int HexDigitValue(char c);
int HexDigitValue(char16_t c);

}  // namespace BTL
