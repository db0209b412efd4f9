// Date-time values of the run-time library: days since 1899-12-30 as a double, the fraction
// being the time of day. Texts follow the process-wide FormatSettings (ShortDateFormat,
// LongTimeFormat, DateSeparator, TimeSeparator); nothing depends on the C locale.
#pragma once

#include <cstdint>

#include "platform/rtl/Strings.h"

using TDateTime = double;

bool IsLeapYear(unsigned short year);
// Throw EConvertError for an impossible date or time.
TDateTime EncodeDate(unsigned short year, unsigned short month, unsigned short day);
TDateTime EncodeTime(unsigned short hour, unsigned short minute, unsigned short second, unsigned short msec);
bool TryEncodeDate(unsigned short year, unsigned short month, unsigned short day, TDateTime& out);
bool TryEncodeTime(unsigned short hour, unsigned short minute, unsigned short second, unsigned short msec,
                   TDateTime& out);
void DecodeDate(TDateTime value, unsigned short& year, unsigned short& month, unsigned short& day);
void DecodeTime(TDateTime value, unsigned short& hour, unsigned short& minute, unsigned short& second,
                unsigned short& msec);

// Local time of the machine.
TDateTime Now();
TDateTime Date();
// Seconds since 1970-01-01 00:00:00, no time-zone conversion.
TDateTime UnixToDateTime(std::int64_t seconds);

UnicodeString DateToStr(TDateTime value);
UnicodeString TimeToStr(TDateTime value);
// Short date, a blank and the long time; the time is left out at exactly midnight.
UnicodeString DateTimeToStr(TDateTime value);

// Dates are read in the field order of ShortDateFormat with DateSeparator (a missing year is the
// current one, two-digit years fall within 50 years of now); times as h[:n[:s[.zzz]]] with
// TimeSeparator. The Str* forms throw EConvertError.
bool TryStrToDate(const UnicodeString& text, TDateTime& out);
bool TryStrToTime(const UnicodeString& text, TDateTime& out);
bool TryStrToDateTime(const UnicodeString& text, TDateTime& out);
TDateTime StrToDate(const UnicodeString& text);
TDateTime StrToTime(const UnicodeString& text);
TDateTime StrToDateTime(const UnicodeString& text);

// Specifiers (case-insensitive): c, d, dd, m, mm, mmm, mmmm (English month names), yy, yyyy,
// h, hh, n, nn, s, ss, z, zzz; m/mm right after an hour are minutes; '/' and ':' give the
// process separators; text in single or double quotes is copied; anything else is kept.
UnicodeString FormatDateTime(const UnicodeString& format, TDateTime value);
