/*
 * Converts between calendar dates, times of day, day serials and their texts, and compares each
 * result with a known value. A serial counts days from 1899-12-30, with the time of day as its
 * fraction. Texts take their form from the process-wide FormatSettings, so a test that changes it
 * first builds a guard that puts it back; the other tests count on finding the built-in
 * day.month.year forms. The locale cases at the end hand their variables to the lookup function
 * through a global pointer, which must be set before the settings are built.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/rtl/DateUtils.h"
#include "platform/rtl/SysUtils.h"

namespace {

// Copies the process-wide settings when built and writes them back when it goes out of scope, so
// build it before the first change.
struct FormatGuard {
    TFormatSettings saved = FormatSettings;
    ~FormatGuard() { FormatSettings = saved; }
};

TEST(RtlDates, EncodeDecodeRoundTrip) {
    struct Case {
        unsigned short y, m, d;
        double serial;
    };
    // 1900-03-01 is 61 because 1900 had no 29 February: 1 January is 2, 1 February 33, and 28 days
    // later comes 61.
    const Case cases[] = {{1899, 12, 30, 0},    {1899, 12, 31, 1},  {1900, 3, 1, 61},       {1970, 1, 1, 25569},
                          {2000, 2, 29, 36585}, {1, 1, 1, -693593}, {9999, 12, 31, 2958465}};
    for (const auto& c : cases) {
        EXPECT_EQ(EncodeDate(c.y, c.m, c.d), c.serial) << c.y << "-" << c.m << "-" << c.d;
        unsigned short y, m, d;
        // The three quarters of a day go away from zero, so -693593 becomes -693593.75 and must
        // still decode as 0001-01-01. Rounding down or to the nearest day would give another date.
        DecodeDate(c.serial < 0 ? c.serial - 0.75 : c.serial + 0.75, y, m, d);
        EXPECT_EQ(y * 10000 + m * 100 + d, c.y * 10000 + c.m * 100 + c.d);
    }
    // Before the epoch the fraction is still the time of day: -1.25 is 1899-12-29 06:00.
    unsigned short y, m, d, h, n, s, ms;
    DecodeDate(-1.25, y, m, d);
    DecodeTime(-1.25, h, n, s, ms);
    EXPECT_EQ(d, 29);
    EXPECT_EQ(h, 6);
}

TEST(RtlDates, EncodeRejectsImpossibleValues) {
    EXPECT_THROW(EncodeDate(1900, 2, 29), EConvertError);
    EXPECT_THROW(EncodeDate(2023, 13, 1), EConvertError);
    EXPECT_THROW(EncodeDate(0, 1, 1), EConvertError);
    EXPECT_THROW(EncodeTime(24, 0, 0, 0), EConvertError);
    EXPECT_THROW(EncodeTime(1, 60, 0, 0), EConvertError);
    EXPECT_EQ(EncodeTime(18, 0, 0, 0), 0.75);
    unsigned short h, n, s, ms;
    // This fraction of a day has no exact binary form, so decoding has to recover the last
    // millisecond without slipping to 998 or over midnight.
    DecodeTime(EncodeTime(23, 59, 59, 999), h, n, s, ms);
    EXPECT_EQ(h * 10000000 + n * 100000 + s * 1000 + ms, 235959999);
}

TEST(RtlDates, UnixToDateTime) {
    EXPECT_EQ(UnixToDateTime(0), 25569);
    // 1600000000 seconds are 18518 whole days and 44800 seconds; the rest is 12:26:40.
    EXPECT_EQ(DateTimeToStr(UnixToDateTime(1600000000)), UnicodeString(u"13.09.2020 12:26:40"));
    EXPECT_EQ(DateTimeToStr(UnixToDateTime(31536000)), UnicodeString(u"01.01.1971"));  // midnight: no time
    EXPECT_EQ(DateTimeToStr(UnixToDateTime(-86400)), UnicodeString(u"31.12.1969"));
}

TEST(RtlDates, TextsFollowProcessFormats) {
    FormatGuard guard;
    const TDateTime t = EncodeDate(2024, 3, 5) + EncodeTime(7, 8, 9, 0);
    EXPECT_EQ(DateToStr(t), UnicodeString(u"05.03.2024"));
    EXPECT_EQ(TimeToStr(t), UnicodeString(u"07:08:09"));
    // The slash stands for DateSeparator, hence 3-5-2024. Parsing takes its field order from the
    // same format, so 3 is read back as the month.
    FormatSettings.ShortDateFormat = u"M/d/yyyy";
    FormatSettings.DateSeparator = u'-';
    FormatSettings.LongTimeFormat = u"h:nn";
    EXPECT_EQ(DateTimeToStr(t), UnicodeString(u"3-5-2024 7:08"));
    EXPECT_EQ(StrToDate(u"3-5-2024"), EncodeDate(2024, 3, 5));
}

// The letters mm mean the month in a date but the minutes after hh: the same t gives 03 in the
// first row and 07 in "hh:mm". Quoted text is copied as it stands.
TEST(RtlDates, FormatDateTime) {
    const TDateTime t = EncodeDate(2024, 3, 5) + EncodeTime(14, 7, 9, 45);
    struct Case {
        const char16_t* format;
        const char16_t* text;
    };
    // clang-format off
    const Case cases[] = {
        {u"yyyy-mm-dd hh:nn:ss", u"2024-03-05 14:07:09"}, {u"  (mmm, yyyy) ", u"  (Mar, 2024) "},
        {u"d/m/yy", u"5.3.24"}, {u"hh:mm", u"14:07"}, {u"mmmm", u"March"}, {u"ss.zzz", u"09.045"},
        {u"'dd' dd", u"dd 05"}, {u"c", u"05.03.2024 14:07:09"},
    };
    // clang-format on
    for (const auto& c : cases)
        EXPECT_EQ(FormatDateTime(c.format, t), UnicodeString(c.text)) << UnicodeString(c.format);
}

TEST(RtlDates, ParseDatesAndTimes) {
    struct Case {
        const char16_t* text;
        bool ok;
        double value;
    };
    // Two-digit years fall into a window around the century change: 30 is read as 2030 (47484), 99
    // as 1999 (36161).
    const Case dates[] = {
        {u"31.12.1899", true, 1},  {u" 1.1.1900 ", true, 2},   {u"29.02.2001", false, 0},
        {u"32.01.2000", false, 0}, {u"1.1.1900x", false, 0},   {u"", false, 0},
        {u"1", false, 0},          {u"01.01.30", true, 47484}, {u"01.01.99", true, 36161},
    };
    for (const auto& c : dates) {
        // A value no row expects: a failed parse must leave the variable untouched, so -9 has to
        // survive it. The 0 in the failing rows is never compared.
        TDateTime v = -9;
        EXPECT_EQ(TryStrToDate(c.text, v), c.ok) << UnicodeString(c.text);
        EXPECT_EQ(v, c.ok ? c.value : -9) << UnicodeString(c.text);
    }
    const Case times[] = {{u"12:00", true, 0.5}, {u"06:00:00", true, 0.25}, {u"24:00", false, 0},
                          {u"12", false, 0},     {u"12:5x", false, 0},      {u"99999999999:00", false, 0}};
    for (const auto& c : times) {
        TDateTime v = -9;
        EXPECT_EQ(TryStrToTime(c.text, v), c.ok) << UnicodeString(c.text);
        EXPECT_EQ(v, c.ok ? c.value : -9) << UnicodeString(c.text);
    }
    EXPECT_EQ(StrToDateTime(u"31.12.1899 18:00"), 1.75);
    // A time without a date belongs to day 0, so only the fraction remains.
    EXPECT_EQ(StrToDateTime(u"18:00"), 0.75);
    EXPECT_THROW(StrToDateTime(u"31.12.1899 25:00"), EConvertError);
    EXPECT_THROW(StrToDate(u"x"), EConvertError);
}

TEST(RtlDates, NowIsToday) {
    const TDateTime today = Date();  // read on both sides of Now(): midnight may pass between
    const TDateTime now = Now();
    EXPECT_GE(now, today);
    EXPECT_LT(now, Date() + 1);
    EXPECT_GT(Date(), EncodeDate(2020, 1, 1));
}

}  // namespace

// The environment of one case, read through the lookup below.
const char* const* gEnvironment = nullptr;
// Walks name and value pairs up to the null name that ends the list. gEnvironment must point to
// such a list before the call.
const char* LookUp(const char* name) {
    for (const char* const* p = gEnvironment; *p; p += 2)
        if (std::string(p[0]) == name) return p[1];
    // Null says the variable is not set, which differs from one set to an empty text.
    return nullptr;
}

// LC_ALL goes before LC_NUMERIC and LC_TIME, and these before LANG. An empty LC_ALL counts as not
// set: in that row the comma comes from LC_NUMERIC (de_DE) and the date from LANG (en_US).
TEST(RtlLocale, FormatSettingsComeFromTheEnvironmentsLocale) {
    struct Case {
        const char* environment[9];  // name, value, ..., null
        char16_t decimal;
        const char16_t* date;  // 2024-03-05 07:08:09 as "c" and "mmmm mmm"
        const char16_t* months;
    } cases[] = {
        {{nullptr}, u'.', u"05.03.2024 07:08:09", u"March Mar"},
        {{"LANG", "C.UTF-8", nullptr}, u'.', u"05.03.2024 07:08:09", u"March Mar"},
        {{"LANG", "POSIX", nullptr}, u'.', u"05.03.2024 07:08:09", u"March Mar"},
        {{"LANG", "de_DE.UTF-8", nullptr}, u',', u"05.03.2024 07:08:09", u"M\u00e4rz M\u00e4r"},
        {{"LANG", "de_AT@euro", nullptr}, u',', u"05.03.2024 07:08:09", u"M\u00e4rz M\u00e4r"},
        {{"LANG", "en_US.UTF-8", nullptr}, u'.', u"3/5/2024 7:08:09", u"March Mar"},
        {{"LANG", "en_GB", nullptr}, u'.', u"05/03/2024 07:08:09", u"March Mar"},
        {{"LANG", "fr_FR.UTF-8", nullptr}, u'.', u"05.03.2024 07:08:09", u"March Mar"},  // no table: built-in
        {{"LC_ALL", "de_DE", "LC_NUMERIC", "C", "LANG", "en_US", nullptr},
         u',',
         u"05.03.2024 07:08:09",
         u"M\u00e4rz M\u00e4r"},
        {{"LC_ALL", "", "LC_NUMERIC", "de_DE", "LANG", "en_US", nullptr}, u',', u"3/5/2024 7:08:09", u"March Mar"},
        {{"LC_TIME", "de_DE.UTF-8", "LANG", "C", nullptr}, u'.', u"05.03.2024 07:08:09", u"M\u00e4rz M\u00e4r"},
    };
    const TDateTime t = EncodeDate(2024, 3, 5) + EncodeTime(7, 8, 9, 0);
    for (const Case& c : cases) {
        // The first case has a null name, from which no std::string may be built.
        SCOPED_TRACE(c.environment[0] ? std::string(c.environment[0]) + "=" + c.environment[1] : "empty");
        FormatGuard guard;
        gEnvironment = c.environment;
        FormatSettings = FormatSettingsFromEnvironment(LookUp);
        EXPECT_EQ(FloatToStr(1.5), UnicodeString(c.decimal == u',' ? u"1,5" : u"1.5"));
        EXPECT_EQ(FormatDateTime(u"c", t), UnicodeString(c.date));
        // The parser must read what the same settings wrote, also where the month comes first, as
        // in 3/5/2024.
        EXPECT_EQ(StrToDate(DateToStr(t)), EncodeDate(2024, 3, 5));
        EXPECT_EQ(FormatDateTime(u"mmmm mmm", t), UnicodeString(c.months));
    }
}
