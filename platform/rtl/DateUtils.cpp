/*
 * Converts date-time doubles to and from calendar fields and text. DaysFromCivil and CivilFromDays
 * do the calendar arithmetic around 1970, and kUnixDateDelta shifts it to the zero day of the
 * doubles. Both decoders go through Split, so date and time agree on rounding. Reading passes one
 * Scanner through ScanDate and ScanTime, and the Try forms write their result only on success.
 * Writing goes through FormatDateTime, and the order and separators come from FormatSettings at
 * each call.
 */
#include "platform/rtl/DateUtils.h"

#include <time.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>

#include "platform/rtl/SysUtils.h"

namespace {

constexpr double kMSecsPerDay = 86400000.0;
// Days from 1970-01-01 back to 1899-12-30.
constexpr std::int64_t kUnixDateDelta = 25569;

// Civil-calendar conversions (proleptic Gregorian), days counted from 1970-01-01.
std::int64_t DaysFromCivil(std::int64_t y, unsigned m, unsigned d) {
    // Years are counted from March, so January and February belong to the year before and a leap
    // day falls at the very end, shifting no other month.
    y -= m <= 2;
    // Subtracting 399 makes the division round down for negative years: -1 gives era -1, not 0,
    // and yoe stays within 0 to 399.
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = unsigned(y - era * 400);
    // March becomes month 0 and February 11; adding -3 wraps in unsigned arithmetic and still
    // comes out right. The fraction gives the days before a month: April, as 1, gives 155 / 5 =
    // 31.
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // For 1970-01-01 the year is 1969, era 4, yoe 369 and doy 306, so doe is 135080. With 4 *
    // 146097 = 584388 that makes 719468, and the result is 0.
    return era * 146097 + std::int64_t(doe) - 719468;
}

// The inverse of DaysFromCivil, over the same 400-year eras and March-based years.
void CivilFromDays(std::int64_t z, std::int64_t& y, unsigned& m, unsigned& d) {
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = unsigned(z - era * 146097);
    // The corrections take out the leap days before dividing by 365. On the last day of an era,
    // 146096, they leave 145999 and so year 399; without the final term it would be 400.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // Day 306 gives month 10, which the next lines turn into day 1 of January; the year then goes
    // up by one, undoing the March-based count.
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    y = std::int64_t(yoe) + era * 400 + (m <= 2);
}

// Splits a value into whole days (towards zero) and milliseconds of the day (from the absolute fraction).
void Split(TDateTime value, std::int64_t& days, std::int64_t& msec) {
    // The fraction counts forward from midnight even for negative values: -1.25 is day -1 at
    // 21600000 ms, that is 1899-12-29 06:00.
    days = std::int64_t(std::trunc(value));
    msec = std::llround(std::fabs(value - std::trunc(value)) * kMSecsPerDay);
    // Rounding can reach a full day: 0.9999999999 rounds to 86400000 ms, which becomes day 1 at 0
    // ms. Without the carry DecodeTime would give hour 24.
    if (msec >= std::int64_t(kMSecsPerDay)) {
        msec -= std::int64_t(kMSecsPerDay);
        days += value < 0 ? -1 : 1;
    }
}

// The width is a minimum, so 12 at width 1 still gives "12".
UnicodeString Number(int value, int width) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%0*d", width, value);
    return UnicodeString(buf);
}

// Field order of the short date format as 'd', 'm', 'y' letters.
std::u16string DateOrder() {
    std::u16string order;
    for (char16_t c : FormatSettings.ShortDateFormat.str()) {
        char16_t l = c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c;
        // Only the first occurrence of each letter counts, so "dd/mm/yyyy" yields "dmy".
        if ((l == u'd' || l == u'm' || l == u'y') && order.find(l) == std::u16string::npos) order += l;
    }
    // A format lacking one of the letters falls back to "dmy", so ScanDate can index three places.
    return order.size() == 3 ? order : u"dmy";
}

// A cursor over a text held by reference, which must outlive it. Nothing moves i back: after a
// failed read the blanks and digits passed stay consumed, so another attempt needs a new Scanner.
struct Scanner {
    const std::u16string& s;
    std::size_t i = 0;
    void SkipBlanks() {
        while (i < s.size() && s[i] == u' ') ++i;
    }
    bool Number(int& out, int& digits) {
        SkipBlanks();
        out = 0;
        digits = 0;
        while (i < s.size() && s[i] >= u'0' && s[i] <= u'9') {
            // Nine digits are the most that surely fit an int. Further ones are counted but not
            // added, and the count then makes the result false.
            if (digits < 9) out = out * 10 + (s[i] - u'0');
            ++digits;
            ++i;
        }
        return digits > 0 && digits <= 9;
    }
    bool Char(char16_t c) {
        SkipBlanks();
        if (i < s.size() && s[i] == c) {
            ++i;
            return true;
        }
        return false;
    }
    bool AtEnd() {
        SkipBlanks();
        return i == s.size();
    }
};

int CurrentYear() {
    unsigned short y, m, d;
    DecodeDate(Date(), y, m, d);
    return y;
}

bool ScanDate(Scanner& sc, TDateTime& out) {
    int n[3] = {0, 0, 0};
    int digits[3] = {0, 0, 0};
    int count = 0;
    if (!sc.Number(n[0], digits[0])) return false;
    count = 1;
    // Stops after three numbers, leaving the rest, such as a time, to the caller.
    while (count < 3 && sc.Char(FormatSettings.DateSeparator)) {
        if (!sc.Number(n[count], digits[count])) return false;
        ++count;
    }
    if (count < 2) return false;
    const std::u16string order = DateOrder();
    int year = 0, month = 0, day = 0, yearDigits = 0;
    if (count == 3) {
        for (int k = 0; k < 3; ++k) {
            if (order[std::size_t(k)] == u'd')
                day = n[k];
            else if (order[std::size_t(k)] == u'm')
                month = n[k];
            else {
                year = n[k];
                yearDigits = digits[k];
            }
        }
    } else {
        // Day and month only, in their order; the year is the current one.
        const bool monthFirst = order.find(u'm') < order.find(u'd');
        month = monthFirst ? n[0] : n[1];
        day = monthFirst ? n[1] : n[0];
        year = CurrentYear();
        // Keeps the current year out of the two-digit adjustment below.
        yearDigits = 4;
    }
    // Goes by the digits typed, so "0024" stays year 24. With 2024 as the current year the
    // threshold is 1974: 74 becomes 1974, while 73 gives 1973, falls below it and becomes 2073.
    if (yearDigits <= 2) {
        const int threshold = CurrentYear() - 50;
        year += threshold / 100 * 100;
        if (year < threshold) year += 100;
    }
    // Has to come before the casts, which would wrap: 67560 as an unsigned short is 2024.
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > 31) return false;
    return TryEncodeDate((unsigned short)year, (unsigned short)month, (unsigned short)day, out);
}

bool ScanTime(Scanner& sc, TDateTime& out) {
    int h = 0, n = 0, s = 0, ms = 0, digits = 0;
    if (!sc.Number(h, digits)) return false;
    if (sc.Char(FormatSettings.TimeSeparator)) {
        if (!sc.Number(n, digits)) return false;
        if (sc.Char(FormatSettings.TimeSeparator)) {
            if (!sc.Number(s, digits)) return false;
            if (sc.Char(FormatSettings.DecimalSeparator)) {
                if (!sc.Number(ms, digits) || digits > 3) return false;
                // Pads the digits as a decimal fraction: ".5" goes from 5 to 50 to 500 ms.
                for (; digits < 3; ++digits) ms *= 10;
            }
        }
    } else {
        return false;  // a lone number is no time
    }
    if (h > 23 || n > 59 || s > 59) return false;
    return TryEncodeTime((unsigned short)h, (unsigned short)n, (unsigned short)s, (unsigned short)ms, out);
}

UnicodeString ConvertError(const UnicodeString& text, const char16_t* what) {
    return u"'" + text + u"' is not a valid " + what;
}

}  // namespace

bool IsLeapYear(unsigned short year) { return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0); }

bool TryEncodeDate(unsigned short year, unsigned short month, unsigned short day, TDateTime& out) {
    static const unsigned short kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The month is checked before it indexes kDays.
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1) return false;
    const unsigned short last = month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
    if (day > last) return false;
    // 1970-01-01 gives 0 + 25569, and 1899-12-30 gives 0.
    out = double(DaysFromCivil(year, month, day) + kUnixDateDelta);
    return true;
}

bool TryEncodeTime(unsigned short hour, unsigned short minute, unsigned short second, unsigned short msec,
                   TDateTime& out) {
    if (hour >= 24 || minute >= 60 || second >= 60 || msec >= 1000) return false;
    // The range check keeps the result below 1, so adding it to a date never changes the day;
    // 06:00 gives 21600000 / 86400000 = 0.25.
    out = ((hour * 3600.0 + minute * 60.0 + second) * 1000.0 + msec) / kMSecsPerDay;
    return true;
}

TDateTime EncodeDate(unsigned short year, unsigned short month, unsigned short day) {
    TDateTime v;
    if (!TryEncodeDate(year, month, day, v)) throw EConvertError(u"Invalid argument to date encode");
    return v;
}

TDateTime EncodeTime(unsigned short hour, unsigned short minute, unsigned short second, unsigned short msec) {
    TDateTime v;
    if (!TryEncodeTime(hour, minute, second, msec, v)) throw EConvertError(u"Invalid argument to time encode");
    return v;
}

void DecodeDate(TDateTime value, unsigned short& year, unsigned short& month, unsigned short& day) {
    std::int64_t days, msec;
    Split(value, days, msec);
    std::int64_t y;
    unsigned m, d;
    CivilFromDays(days - kUnixDateDelta, y, m, d);
    // Out-of-range years come back as all zeros rather than an error, so callers must be ready for
    // month 0.
    if (y < 1 || y > 9999) {
        year = month = day = 0;
        return;
    }
    year = (unsigned short)y;
    month = (unsigned short)m;
    day = (unsigned short)d;
}

void DecodeTime(TDateTime value, unsigned short& hour, unsigned short& minute, unsigned short& second,
                unsigned short& msec) {
    std::int64_t days, ms;
    // The day carried by rounding is dropped here; DecodeDate gets it from the same Split, so the
    // pair reads as midnight of the next day.
    Split(value, days, ms);
    hour = (unsigned short)(ms / 3600000);
    minute = (unsigned short)(ms / 60000 % 60);
    second = (unsigned short)(ms / 1000 % 60);
    msec = (unsigned short)(ms % 1000);
}

TDateTime Now() {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    tm local{};
    localtime_r(&ts.tv_sec, &local);
    // A leap second, tm_sec 60, is taken as 59, because EncodeTime would throw on it. Nanoseconds
    // are cut to whole milliseconds, not rounded.
    return EncodeDate((unsigned short)(local.tm_year + 1900), (unsigned short)(local.tm_mon + 1),
                      (unsigned short)local.tm_mday) +
           EncodeTime((unsigned short)local.tm_hour, (unsigned short)local.tm_min,
                      (unsigned short)(local.tm_sec > 59 ? 59 : local.tm_sec), (unsigned short)(ts.tv_nsec / 1000000));
}

TDateTime Date() { return std::trunc(Now()); }

TDateTime UnixToDateTime(std::int64_t seconds) { return double(kUnixDateDelta) + double(seconds) / 86400.0; }

UnicodeString DateToStr(TDateTime value) { return FormatDateTime(FormatSettings.ShortDateFormat, value); }

UnicodeString TimeToStr(TDateTime value) { return FormatDateTime(FormatSettings.LongTimeFormat, value); }

UnicodeString DateTimeToStr(TDateTime value) { return FormatDateTime(u"c", value); }

bool TryStrToDate(const UnicodeString& text, TDateTime& out) {
    Scanner sc{text.str()};
    TDateTime v;
    if (!ScanDate(sc, v) || !sc.AtEnd()) return false;
    out = v;
    return true;
}

bool TryStrToTime(const UnicodeString& text, TDateTime& out) {
    Scanner sc{text.str()};
    TDateTime v;
    if (!ScanTime(sc, v) || !sc.AtEnd()) return false;
    out = v;
    return true;
}

bool TryStrToDateTime(const UnicodeString& text, TDateTime& out) {
    Scanner sc{text.str()};
    TDateTime date, time = 0;
    // A date alone leaves time at 0. No separator is asked for between date and time, as the
    // Scanner skips blanks itself.
    if (ScanDate(sc, date) && (sc.AtEnd() || (ScanTime(sc, time) && sc.AtEnd()))) {
        // Before day 0 the time is subtracted, matching Split: day -1 at 06:00 has to be -1.25, as
        // -0.75 would be read as day 0 at 18:00.
        out = date < 0 ? date - time : date + time;
        return true;
    }
    // Starts over on the whole text: "12:30" fails as a date after its first number, then succeeds
    // as a time.
    return TryStrToTime(text, out);
}

TDateTime StrToDate(const UnicodeString& text) {
    TDateTime v;
    if (!TryStrToDate(text, v)) throw EConvertError(ConvertError(text, u"date"));
    return v;
}

TDateTime StrToTime(const UnicodeString& text) {
    TDateTime v;
    if (!TryStrToTime(text, v)) throw EConvertError(ConvertError(text, u"time"));
    return v;
}

TDateTime StrToDateTime(const UnicodeString& text) {
    TDateTime v;
    if (!TryStrToDateTime(text, v)) throw EConvertError(ConvertError(text, u"date and time"));
    return v;
}

UnicodeString FormatDateTime(const UnicodeString& format, TDateTime value) {
    unsigned short y, mo, d, h, mi, s, ms;
    DecodeDate(value, y, mo, d);
    DecodeTime(value, h, mi, s, ms);
    const std::u16string& f = format.str();
    UnicodeString out;
    // Tells minutes from months for m. Separators and quoted text leave it set, so mm in "hh:mm"
    // means minutes; in "hh:nn mm" the nn clears it and mm is the month.
    bool afterHour = false;
    for (std::size_t i = 0; i < f.size();) {
        const char16_t c = f[i];
        const char16_t l = c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c;
        std::size_t run = 1;
        // Toggling bit 0x20 matches the other case of a letter, so "Yyyy" is one run; characters
        // other than letters have runs of one.
        while (i + run < f.size() && (f[i + run] == c || f[i + run] == char16_t(c ^ 0x20)) && l >= u'a' && l <= u'z')
            ++run;
        if (c == u'\'' || c == u'"') {
            const std::size_t end = f.find(c, i + 1);
            // A quote without its partner takes the rest of the format as literal text.
            const std::size_t stop = end == std::u16string::npos ? f.size() : end;
            out += UnicodeString(f.substr(i + 1, stop - i - 1));
            i = stop == f.size() ? stop : stop + 1;
            continue;
        }
        switch (l) {
            case u'c':
                out += FormatDateTime(FormatSettings.ShortDateFormat, value);
                if (h || mi || s || ms) out += u" " + FormatDateTime(FormatSettings.LongTimeFormat, value);
                run = 1;
                break;
            case u'd':
                // The cut run also limits how far i moves, so a third d starts a field of its own.
                run = std::min<std::size_t>(run, 2);
                out += Number(d, int(run));
                break;
            case u'y':
                out += run > 2 ? Number(y, 4) : Number(y % 100, 2);
                break;
            case u'h':
                run = std::min<std::size_t>(run, 2);
                out += Number(h, int(run));
                afterHour = true;
                break;
            case u'n':
                run = std::min<std::size_t>(run, 2);
                out += Number(mi, int(run));
                break;
            case u's':
                run = std::min<std::size_t>(run, 2);
                out += Number(s, int(run));
                break;
            case u'z':
                out += run >= 3 ? Number(ms, 3) : Number(ms, 1);
                break;
            case u'm':
                // Month 0, from a year DecodeDate cannot give, takes the first name so that the
                // index stays inside the name arrays.
                if (afterHour && run <= 2)
                    out += Number(mi, int(run));
                else if (run == 3)
                    out += FormatSettings.ShortMonthNames[mo ? mo - 1 : 0];
                else if (run >= 4)
                    out += FormatSettings.LongMonthNames[mo ? mo - 1 : 0];
                else
                    out += Number(mo, int(run));
                break;
            case u'/':
                out += FormatSettings.DateSeparator;
                break;
            case u':':
                out += FormatSettings.TimeSeparator;
                break;
            default:
                out += UnicodeString(f.substr(i, run));
                break;
        }
        if (l == u'd' || l == u'y' || l == u'm' || l == u'n' || l == u's' || l == u'z' || l == u'c') afterHour = false;
        i += run;
    }
    return out;
}
