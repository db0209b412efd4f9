/*
 * Tests the date helpers, the token splitter and the hex digit helper with small tables and
 * hand-picked edge cases. Where a test provokes an assertion, AssertAnswer answers its message
 * box, and that answer decides whether the call throws or returns.
 */
#include <gtest/gtest.h>

#include "BTL/BTL_DateTimeUtilities.h"
#include "BTL/UTL_Assert.h"
#include "platform/rtl/SysUtils.h"
#include "tests/BTL/AssertAnswer.h"

namespace {

TEST(BtlDateTime, DaysInMonth) {
    struct Case {
        unsigned short year, month, days;
    };
    // 2000 is divisible by 400 and keeps its leap day; 1900 is divisible by 100 alone and does
    // not.
    const Case cases[] = {{2000, 2, 29}, {1900, 2, 28}, {2024, 2, 29}, {2023, 2, 28}, {2023, 12, 31}, {2023, 4, 30}};
    for (const auto& c : cases) EXPECT_EQ(BTL::DaysInMonth(c.year, c.month), c.days) << c.year << "-" << c.month;
}

TEST(BtlDateTime, DaysInMonthAssertsRange) {
    {
        AssertAnswer yes(IDYES);
        EXPECT_THROW(BTL::DaysInMonth(0, 1), UTL::XAssert);
        EXPECT_THROW(BTL::DaysInMonth(2000, 13), UTL::XAssert);
    }
    AssertAnswer no(IDNO);
    EXPECT_EQ(BTL::DaysInMonth(2000, 0), 0);
    EXPECT_EQ(BTL::DaysInMonth(2000, 13), 0);
    // The first box belongs to the call with month 0; Pos counts from 1 and gives 0 when nothing
    // is found.
    EXPECT_GT(no.boxes[0].text.Pos(u"BTL_DateTimeUtilities\nLine 296"), 0);
}

TEST(BtlDateTime, ShortDateOrder) {
    // The settings are global, so they are put back at the end for other tests.
    const TFormatSettings saved = FormatSettings;
    struct Case {
        const char16_t* format;
        char16_t sep;
        const char16_t* order;
    };
    const Case cases[] = {{u"dd.MM.yyyy", u'.', u"dmy"}, {u"M/d/yyyy", u'/', u"mdy"}, {u"yyyy-MM-dd", u'-', u"ymd"}};
    for (const auto& c : cases) {
        FormatSettings.ShortDateFormat = c.format;
        FormatSettings.DateSeparator = c.sep;
        EXPECT_EQ(BTL::ShortDateOrder(), UnicodeString(c.order));
    }
    FormatSettings = saved;
}

TEST(BtlDateTime, NextToken) {
    const UnicodeString text = u"12.3.";
    int pos = 1;
    EXPECT_EQ(BTL::NextToken(u'.', text, pos), UnicodeString(u"12"));
    // "12" and its separator take positions 1 to 3.
    EXPECT_EQ(pos, 4);
    EXPECT_EQ(BTL::NextToken(u'.', text, pos), UnicodeString(u"3"));
    EXPECT_EQ(pos, 6);
    pos = 1;
    EXPECT_EQ(BTL::NextToken(u';', u"abc", pos), UnicodeString(u"abc"));
    EXPECT_EQ(pos, 5);  // two past the last character
}

TEST(BtlDateTime, HexDigitValue) {
    struct Case {
        char c;
        int value;
    };
    // A character that is no hex digit gives 0, the same as '0'.
    const Case cases[] = {{'0', 0}, {'9', 9}, {'a', 10}, {'F', 15}, {'g', 0}, {'\xE4', 0}};
    for (const auto& c : cases) {
        EXPECT_EQ(BTL::HexDigitValue(c.c), c.value) << c.c;
    }
    EXPECT_EQ(BTL::HexDigitValue(u'\uff21'), 0);
    EXPECT_EQ(BTL::HexDigitValue(u'b'), 11);
}

}  // namespace
