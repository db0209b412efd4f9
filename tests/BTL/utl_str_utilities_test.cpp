/*
 * Checks the text helpers: searching, cutting and replacing, reading numbers and dates, owned
 * character buffers and the identifier tables. The Try functions return false on bad input and
 * leave the target as it was, and many are run in both an 8-bit and a Unicode form that must
 * agree. Results that depend on the process-wide decimal separator are tested under a guard that
 * sets it first.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "BTL/UTL_Assert.h"
#include "BTL/UTL_STR_UtilitiesW.h"
#include "platform/rtl/SysUtils.h"
#include "tests/BTL/AssertAnswer.h"
#include "tests/common/SeparatorGuard.h"

namespace {

TEST(UtlText, FindEither) {
    struct Case {
        const char16_t* text;
        int start;
        int expected;
    };
    // The result counts from the beginning of the text and not from start: searching from 3 finds
    // the comma at 4. A start at or past the end and a null text both give -1.
    const Case cases[] = {{u"ab;c,d", 0, 2},   {u"ab;c,d", 3, 4}, {u"ab;c,d", 6, -1},
                          {u"ab;c,d", 60, -1}, {u"abc", 0, -1},   {nullptr, 0, -1}};
    for (const auto& c : cases) EXPECT_EQ(UTL::FindEither(u';', u',', c.text, c.start), c.expected);
}

TEST(UtlText, FindEitherNegativeStartAsserts) {
    {
        AssertAnswer yes(IDYES);
        EXPECT_THROW(UTL::FindEither(u'a', u'b', u"ab", -1), UTL::XAssert);
    }
    // With No the function returns to its caller and must still give a usable result, the same -1
    // as for nothing found.
    AssertAnswer no(IDNO);
    EXPECT_EQ(UTL::FindEither(u'a', u'b', u"ab", -1), -1);
    EXPECT_GT(no.boxes[0].text.Pos(u"UTL_STR_UtilitiesW\nLine 188"), 0);
}

TEST(UtlText, LeftRight) {
    const UnicodeString t = u"abcdef";
    EXPECT_EQ(UTL::Left(t, 2), UnicodeString(u"ab"));
    // Counts are clamped: too many characters give the whole text and a negative count gives none.
    EXPECT_EQ(UTL::Left(t, 10), t);
    EXPECT_EQ(UTL::Left(t, -1), UnicodeString());
    EXPECT_EQ(UTL::Right(t, 2), UnicodeString(u"ef"));
    EXPECT_EQ(UTL::Right(t, 6), t);
    EXPECT_EQ(UTL::Right(t, 0), UnicodeString());
}

TEST(UtlText, ReplaceAndUnescape) {
    EXPECT_EQ(UTL::ReplaceAll(u"aaa", u"aa", u"a"), UnicodeString(u"aa"));  // replaced parts not rescanned
    EXPECT_EQ(UTL::ReplaceAll(u"Aa", u"a", u"b"), UnicodeString(u"Ab"));    // case-sensitive
    EXPECT_EQ(UTL::ReplaceChar(u"a.b.c", u'.', u"::"), UnicodeString(u"a::b::c"));
    struct Case {
        const char16_t* in;
        const char16_t* out;
    };
    // The second row holds two backslashes and an n. The line-feed pass takes the second backslash
    // together with the n, so one backslash and a line feed remain. Swapping the passes would
    // change this result.
    const Case cases[] = {
        {u"a\\nb\\rc\\td", u"a\nb\rc\td"},
        {u"\\\\n", u"\\\n"},  // the line-feed pass runs before the backslash pass
        {u"x\\\\y", u"x\\y"},
        {u"\\q", u"\\q"},
    };
    for (const auto& c : cases) EXPECT_EQ(UTL::Unescape(c.in), UnicodeString(c.out)) << UnicodeString(c.in);
}

TEST(UtlText, TryStrToInt) {
    struct Case {
        const char* text;
        bool ok;
        int value;
    };
    // Leading blanks and one sign are accepted, and reading stops at the first character that is
    // no digit, so "-12abc" is -12. At least one digit must follow the sign directly, which is why
    // "- 1" fails. Too large a number is held at the greatest int instead of failing.
    const Case cases[] = {
        {"  -12abc", true, -12},
        {"+7", true, 7},
        {"\t42", true, 42},
        {"0", true, 0},
        {"- 1", false, 0},
        {"+", false, 0},
        {"", false, 0},
        {"abc", false, 0},
        {"  ", false, 0},
        {"99999999999", true, 2147483647},
        {"-2147483648", true, -2147483647 - 1},
    };
    for (const auto& c : cases) {
        // 555 is in no row, so a failed call that writes to its target is noticed.
        int a = 555, w = 555;
        EXPECT_EQ(UTL::TryStrToInt(AnsiString(c.text), a), c.ok) << c.text;
        EXPECT_EQ(UTL::TryStrToInt(UnicodeString(c.text), w), c.ok) << c.text;
        EXPECT_EQ(a, c.ok ? c.value : 555) << c.text;
        EXPECT_EQ(w, a) << c.text;
    }
    std::int64_t big = 0;
    EXPECT_TRUE(UTL::TryStrToInt64(UnicodeString(u" 9007199254740993x"), big));
    // This is 2^53 + 1, which a double cannot hold, so the digits must be read as an integer all
    // the way.
    EXPECT_EQ(big, 9007199254740993LL);
    EXPECT_FALSE(UTL::TryStrToInt64(AnsiString("-x"), big));
}

TEST(UtlText, NormalizeDecimalSeparator) {
    SeparatorGuard comma(u',');
    // Only the first separator is changed; the second point stays.
    EXPECT_EQ(UTL::NormalizeDecimalSeparator(UnicodeString(u"1.5.5")), UnicodeString(u"1,5.5"));
    EXPECT_EQ(UTL::NormalizeDecimalSeparator(AnsiString("1,5")), AnsiString("1,5"));
    FormatSettings.DecimalSeparator = u'.';
    EXPECT_EQ(UTL::NormalizeDecimalSeparator(UnicodeString(u"1,5,5")), UnicodeString(u"1.5,5"));
}

TEST(UtlText, TryStrToDoubleEitherSeparator) {
    struct Case {
        const char16_t* text;
        bool ok;
        double value;
    };
    // A point or a comma is accepted under either setting, but only one separator per number, so
    // "1,000.5" fails rather than being taken as grouped thousands. Blanks around the number are
    // allowed. "inf" and "0x1", which the C library would read as numbers, are refused.
    const Case cases[] = {
        {u"2,5", true, 2.5}, {u"2.5", true, 2.5},    {u" -1,25e2\t", true, -125},
        {u"3", true, 3},     {u"1,000.5", false, 0}, {u"1.2.3", false, 0},
        {u"", false, 0},     {u"inf", false, 0},     {u"0x1", false, 0},
    };
    for (char16_t sep : {u'.', u','}) {
        SeparatorGuard guard(sep);
        for (const auto& c : cases) {
            double v = -7;
            EXPECT_EQ(UTL::TryStrToDouble(UnicodeString(c.text), v), c.ok) << UnicodeString(c.text);
            EXPECT_EQ(v, c.ok ? c.value : -7) << UnicodeString(c.text);
            double a = -7;
            EXPECT_EQ(UTL::TryStrToDouble(AnsiString(UnicodeString(c.text)), a), c.ok);
        }
        EXPECT_EQ(UTL::StrToDoubleDef(u"x", 4.5), 4.5);
    }
}

TEST(UtlText, TryHexToInt) {
    struct Case {
        const char16_t* text;
        bool ok;
        int value;
    };
    // Eight digits fill all 32 bits, so FFFFFFFF comes out as -1. In "0xg" no hex digit follows
    // the prefix, and the leading 0 alone counts as the number.
    const Case cases[] = {{u"  1f", true, 31}, {u"0x10", true, 16}, {u"FFFFFFFF", true, -1}, {u"-a", true, -10},
                          {u"7g", true, 7},    {u"0xg", true, 0},   {u"g", false, 0},        {u"", false, 0}};
    for (const auto& c : cases) {
        int v = 99;
        EXPECT_EQ(UTL::TryHexToInt(c.text, v), c.ok) << UnicodeString(c.text);
        EXPECT_EQ(v, c.ok ? c.value : 99) << UnicodeString(c.text);
    }
}

TEST(UtlText, TextToDateTime) {
    SeparatorGuard dot(u'.');
    EXPECT_EQ(UTL::TextToDateTime(u"1,5"), 1.5);
    EXPECT_EQ(UTL::TextToDateTime(u"0"), 0);  // reads as 0, then fails as date-time
    EXPECT_EQ(UTL::TextToDateTime(u"nonsense"), 0);
    // Day 0 is 30.12.1899, so 31.12.1899 is day 1 and noon adds 0.5.
    EXPECT_EQ(UTL::TextToDateTime(u"31.12.1899 12:00:00"), 1.5);  // dd.MM.yyyy default format
    // The second argument decides what is accepted: the same "12:00" gives half a day with 1 and 0
    // with 0.
    EXPECT_EQ(UTL::ParseDateTime(u"12:00", 1), 0.5);
    EXPECT_EQ(UTL::ParseDateTime(u"12:00", 0), 0);
    EXPECT_EQ(UTL::ParseDateTime(u"01.01.1900", 5), 0);
}

TEST(UtlCharBuffer, SetAndFree) {
    // The buffer variable owns its memory, so it must start as null: each call releases or
    // replaces what it holds.
    char* buffer = nullptr;
    UTL::SetCharBuffer(buffer, "abc");
    ASSERT_NE(buffer, nullptr);
    EXPECT_STREQ(buffer, "abc");
    char* const same = buffer;
    // Releasing the old buffer before copying would destroy the source here, since both are the
    // same memory.
    UTL::SetCharBuffer(buffer, buffer);  // own pointer: unchanged
    EXPECT_EQ(buffer, same);
    EXPECT_STREQ(buffer, "abc");
    UTL::SetCharBuffer(buffer, u"\u00c4\u20ac\u4e00");  // A-umlaut, euro sign, one character outside 1252
    EXPECT_STREQ(buffer, "\xC4\x80?");
    UTL::SetCharBuffer(buffer, u"");
    ASSERT_NE(buffer, nullptr);
    // Empty text still gets a buffer with just the terminator; only a null source releases it and
    // leaves null.
    EXPECT_EQ(buffer[0], '\0');
    UTL::SetCharBuffer(buffer, static_cast<const char*>(nullptr));
    EXPECT_EQ(buffer, nullptr);
    UTL::SetCharBuffer(buffer, "x");
    UTL::FreeCharBuffer(buffer);
    EXPECT_EQ(buffer, nullptr);
}

TEST(UtlIdentTables, Contents) {
    const unsigned char* start = UTL::IdentStartTable();
    const unsigned char* chars = UTL::IdentCharTable();
    struct Case {
        int c;
        int start;
        int chars;
    };
    // The tables are indexed by byte value. A digit may continue an identifier but not begin one,
    // so '5' is 0 in the first table and 1 in the second.
    const Case cases[] = {{'a', 1, 1},  {'Z', 1, 1},  {'_', 1, 1},  {'5', 0, 1},  {' ', 0, 0},  {0x8E, 1, 1},
                          {0x9F, 1, 1}, {0x9D, 0, 0}, {0xBF, 0, 0}, {0xC0, 1, 1}, {0xF7, 0, 0}, {0xFF, 1, 1}};
    for (const auto& c : cases) {
        EXPECT_EQ(start[c.c], c.start) << c.c;
        EXPECT_EQ(chars[c.c], c.chars) << c.c;
    }
}

}  // namespace

TEST(StrUtilities, ReplaceFirstOnlyFirstOccurrence) {
    // Unlike ReplaceAll, the second XX stays, so repeated calls can fill placeholders one after
    // another.
    EXPECT_EQ(UTL::ReplaceFirst(u"L XX - XX", u"XX", u"12"), UnicodeString(u"L 12 - XX"));
    EXPECT_EQ(UTL::ReplaceFirst(u"no pattern", u"XX", u"1"), UnicodeString(u"no pattern"));
    EXPECT_EQ(UTL::ReplaceFirst(u"abc", u"", u"1"), UnicodeString(u"abc"));
    EXPECT_EQ(UTL::ReplaceFirst(u"XX", u"XX", u""), UnicodeString(u""));
}
