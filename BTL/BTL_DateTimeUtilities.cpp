/*
 * Helpers for month lengths, the field order of short dates, splitting text at a separator and
 * reading hexadecimal digits. They keep no state between calls: the date order is read from the
 * global format settings each time, and the token position belongs to the caller.
 */
#include "BTL/BTL_DateTimeUtilities.h"

#include "BTL/UTL_Assert.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/SysUtils.h"

namespace BTL {

namespace {

const char kSource[] = "..\\BTL\\BTL_DateTimeUtilities";

}  // namespace

unsigned short DaysInMonth(unsigned short year, unsigned short month) {
    static const unsigned short kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (year < 1 || year > 9999) UTL::ThrowAssertion("", kSource, 295);
    if (month < 1 || month > 12) {
        UTL::ThrowAssertion("", kSource, 296);
        return 0;  // answered No: no month, no days, and no read outside the table
    }
    // February 2024 gives 29, while February 2023 takes 28 from the table, where month 2 sits at
    // index 1.
    return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

UnicodeString ShortDateOrder() {
    const std::u16string& format = FormatSettings.ShortDateFormat.str();
    if (format.empty()) return UnicodeString();
    std::u16string order(1, format[0]);
    // A letter is added when it differs from the last one kept, so dd.MM.yyyy grows from d to dM
    // to dMy before it is lower-cased.
    for (std::size_t i = 1; i < format.size(); ++i)
        if (format[i] != FormatSettings.DateSeparator && format[i] != order.back()) order += format[i];
    return UnicodeString(order).LowerCase();
}

UnicodeString NextToken(char16_t separator, const UnicodeString& text, int& pos) {
    const int start = pos < 1 ? 1 : pos;
    int end = start;
    while (end <= text.Length() && text[end] != separator) ++end;
    // For the text a;b and pos 1 the first call gives a and pos 3, the second gives b and pos 5.
    // From then on the token is empty.
    pos = end + 1;
    return text.SubString(start, end - start);
}

int HexDigitValue(char c) { return HexDigitValue(char16_t(static_cast<unsigned char>(c))); }

int HexDigitValue(char16_t c) {
    if (c >= u'0' && c <= u'9') return c - u'0';
    if (c >= u'a' && c <= u'f') return c - u'a' + 10;
    if (c >= u'A' && c <= u'F') return c - u'A' + 10;
    return 0;
}

}  // namespace BTL
