// Decoders of single raw fields: numbers in their byte orders, flags, unit codes.
// Every decoder is pure and gives its stated default for an empty or over-long field.
#pragma once

#include <cstdint>

#include "measurements/CharList.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/Strings.h"

// First byte of a field as unsigned 0..255, or as signed -128..127; 0 for an empty field.
std::uint8_t FieldByte(CharView field);
int FieldSignedByte(CharView field);

// Unit text of the unit code in the field's first byte; "-" for code 0, a code above 149 or an empty field.
UnicodeString GetUnitText(CharView field);

// 1 to 4 bytes of a little-endian IEEE single; a short field holds the most significant bytes.
// Rounded to the decimals, halves away from zero. 0.0 for other lengths.
double ReadFloatField(int decimals, CharView field);
double RoundHalfAway(int decimals, double x);
double PowerOfTen(int n);
// ReadFloatField as text with 6 significant digits and the process decimal separator.
UnicodeString FloatFieldToText(int decimals, CharView field);

// 2 bytes little-endian unsigned, or 1 byte as it is; 0 for other lengths.
double ReadUInt16LEField(CharView field);
// 1 byte signed, or 2 bytes big-endian unsigned; 0 for other lengths.
std::int32_t ReadIntBEField(CharView field);
// 1 to 4 bytes big-endian, right-aligned, as a signed 32-bit number; 0 for other lengths.
// The decimals are not used.
std::int32_t ReadInt32BEField(int decimals, CharView field);
// 1 character unsigned, or 2 characters big-endian unsigned; 0 for other lengths.
std::int32_t TextToIntBE(const AnsiString& text);

// Flags byte of a value slot: bits 3-4 limit sign, bits 5-7 evaluation class, bits 2-3 validity.
UnicodeString GetLimitSign(std::uint8_t flags);
std::int32_t GetEvaluation(std::uint8_t flags);
bool IsFlagsValid(std::uint8_t flags);

// True when the field holds no byte other than 0 (an empty field included).
bool IsFieldEmpty(CharView field);

// Seconds since 1970-01-01 00:00 in the instrument's own time; 0.0 when the conversion fails.
TDateTime UnixToDateTimeSafe(std::int64_t seconds);
// Date-time text of the field's ReadInt32BEField value as Unix seconds; the decimals are not used.
UnicodeString ReadUnixTimeText(int decimals, CharView field);
