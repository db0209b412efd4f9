// Text functions of the base library: search, cut, replace, unescape, tolerant number and
// date-time parsing, owned 8-bit character buffers and identifier-character tables.
// None of the conversions throws; failures are reported through the result.
#pragma once

#include <cstdint>
#include <string>

#include "platform/rtl/DateUtils.h"
#include "platform/rtl/Strings.h"

namespace UTL {

// Zero-based index of the first character at or after start equal to a or b; -1 when none.
int FindEither(char16_t a, char16_t b, const char16_t* text, int start);

UnicodeString Left(const UnicodeString& text, int n);
UnicodeString Right(const UnicodeString& text, int n);
// Case-sensitive, left to right; replaced parts are not scanned again.
// The text with the first occurrence of pattern replaced; unchanged when it does not occur
// (an empty pattern never does).
UnicodeString ReplaceFirst(UnicodeString text, const UnicodeString& pattern, const UnicodeString& replacement);
UnicodeString ReplaceAll(const UnicodeString& text, const UnicodeString& from, const UnicodeString& to);
UnicodeString ReplaceChar(const UnicodeString& text, char16_t ch, const UnicodeString& replacement);
// \n, \r, \t and then \\ in that order, so "\\n" (three characters) becomes a backslash and a line feed.
UnicodeString Unescape(const UnicodeString& text);

// Leading white space, then a digit or a sign directly followed by a digit; reads up to the
// first non-digit (values beyond the type saturate). False leaves out untouched.
bool TryStrToInt(const AnsiString& text, int& out);
bool TryStrToInt(const UnicodeString& text, int& out);
bool TryStrToInt64(const AnsiString& text, std::int64_t& out);
bool TryStrToInt64(const UnicodeString& text, std::int64_t& out);

// The first "." becomes the process decimal separator; without ".", the first "," does.
AnsiString NormalizeDecimalSeparator(const AnsiString& text);
UnicodeString NormalizeDecimalSeparator(const UnicodeString& text);
// Accepts "." or "," as decimal separator; no thousands separators. False leaves out untouched.
bool TryStrToDouble(const AnsiString& text, double& out);
bool TryStrToDouble(const UnicodeString& text, double& out);
double StrToDoubleDef(const UnicodeString& text, double def);
// One hexadecimal number after leading blanks (optional sign and 0x), as the C "%x" reads it.
bool TryHexToInt(const UnicodeString& text, int& out);

// kind 0 date, 1 time, 2 date and time under the process formats; 0 when the text does not parse.
TDateTime ParseDateTime(const UnicodeString& text, int kind);
// A non-zero number is taken as the date-time itself, anything else is parsed as date and time.
TDateTime TextToDateTime(const UnicodeString& text);

// Owned copies of 8-bit texts (array new); the buffer is null when nothing is held.
void FreeCharBuffer(char*& buffer);
void SetCharBuffer(char*& buffer, const char* text);
// Converted to the system code page; a null or empty text gives a buffer with only the terminator.
void SetCharBuffer(char*& buffer, const char16_t* text);

// Shared empty texts, for operations that hand out a reference to an empty text.
const AnsiString& EmptyAnsiString();
const UnicodeString& EmptyWideString();

// 256 entries by 8-bit character code, 1 where the character may start / continue an identifier.
const unsigned char* IdentStartTable();
const unsigned char* IdentCharTable();

// Appends the byte as two upper-case hexadecimal digits (platform/rtl/Strings.h).
using ::AppendHexByte;

}  // namespace UTL
