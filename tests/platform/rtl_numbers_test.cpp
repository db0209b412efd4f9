/*
 * Turns floating-point numbers into text and back, and covers string positions, trimming and the
 * Windows-1252 conversion. Most number calls are given their decimal separator, so they don't
 * depend on the process setting; the one test of that setting changes it under a guard. Fixed
 * tables pin the edge cases, and a run over many generated values compares the output with printf.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "platform/rtl/SysUtils.h"
#include "tests/common/SeparatorGuard.h"

namespace {

TEST(RtlFloatToStr, GeneralFormatWith15Digits) {
    struct Case {
        double value;
        const char16_t* text;
    };
    // Up to 15 digits before the point stay plain, a 16th brings the exponent form; below one,
    // 0.00001 is still plain and 0.000001 becomes 1E-6. The product 2.01 * 1000 lies just under
    // 2010 and shows why rounding to 15 digits matters.
    const Case cases[] = {
        {0, u"0"},
        {-0.0, u"0"},
        {1, u"1"},
        {-3, u"-3"},
        {-1.5, u"-1.5"},
        {-123456789012345.0, u"-123456789012345"},
        {0.05, u"0.05"},
        {-0.05, u"-0.05"},
        {0.5, u"0.5"},
        {12.3, u"12.3"},
        {100.01, u"100.01"},
        {-1234.56, u"-1234.56"},
        {999999999999.99, u"999999999999.99"},
        {0.125, u"0.125"},
        {1e20, u"1E20"},
        {2.01 * 1000, u"2010"},
        {0.00007, u"0.00007"},
        {0.00001, u"0.00001"},
        {0.000001, u"1E-6"},
        {1.0 / 3, u"0.333333333333333"},
        {123456789012345.0, u"123456789012345"},
        {1234567890123456.0, u"1.23456789012346E15"},
        {1.5e-7, u"1.5E-7"},
        // The 15th digit rounds: a carry may add a digit and move the text to the exponent form.
        {0.1 + 0.2, u"0.3"},
        {999999999999999.9, u"1E15"},
        {-2.5e-5, u"-0.000025"},
        {1.7976931348623157e308, u"1.79769313486232E308"},
        {5e-324, u"4.94065645841247E-324"},
    };
    for (const auto& c : cases) EXPECT_EQ(FloatToStr(c.value, u'.'), UnicodeString(c.text)) << c.value;
}

// Over many values, the text reads back as the value rounded to 15 significant digits by printf,
// whichever way the digits were found.
TEST(RtlFloatToStr, ReadsBackAsThe15DigitRounding) {
    // The fixed seed gives the same values on every run, so a failure can be repeated.
    std::mt19937_64 random(20261212);
    std::vector<double> values;
    for (int i = 0; i < 20000; ++i) {
        // Random bits reach exponents of all sizes, but also infinities and NaN, which are left
        // out.
        const double any = std::bit_cast<double>(random());
        if (std::isfinite(any)) values.push_back(any);
        const double reading = double(std::int64_t(random() % 2000000) - 1000000) / 100.0;  // two decimals
        values.push_back(reading);
        values.push_back(reading / 1000.0);
        values.push_back(double(random() % 100000));
        // The added 1 keeps the divisor from being zero.
        values.push_back(1.0 / double(random() % 1000 + 1));
        values.push_back(std::ldexp(reading, -1060));  // subnormal
    }
    for (const double value : values) {
        char exact[40];
        // One digit before the point and 14 after it make 15 significant digits.
        std::snprintf(exact, sizeof exact, "%.14e", value);
        const std::string text = UnicodeString(FloatToStr(value, u'.')).ToUtf8();
        // Compared as numbers, since the two texts differ in form: 0.5 against
        // 5.00000000000000e-01.
        ASSERT_EQ(std::strtod(text.c_str(), nullptr), std::strtod(exact, nullptr)) << text << " for " << exact;
        const std::string mantissa = text.substr(0, text.find('E'));
        // Only a mantissa with a point must not end in zero; in a whole number such as 2010 the
        // zero counts.
        if (mantissa.find('.') != std::string::npos) {
            ASSERT_TRUE(mantissa.back() != '0' && mantissa.back() != '.') << text;
        }
    }
}

TEST(RtlFloatToStr, UsesProcessSeparator) {
    SeparatorGuard guard(u',');
    EXPECT_EQ(FloatToStr(2.5), UnicodeString(u"2,5"));
}

TEST(RtlTextToFloat, AcceptsOnlyPlainNumbers) {
    double v = 0;
    EXPECT_TRUE(TextToFloat(u" -1.25e2 ", v, u'.'));
    EXPECT_EQ(v, -125);
    EXPECT_TRUE(TextToFloat(u"3,5", v, u','));
    EXPECT_EQ(v, 3.5);
    // C's strtod would take inf, nan and 0x10, and the leading part of 1e or 1.2.3; here the whole
    // text must be a plain decimal number.
    for (const char16_t* bad : {u"", u"inf", u"nan", u"0x10", u"1e", u"3,5", u"1.2.3", u"."})
        EXPECT_FALSE(TextToFloat(bad, v, u'.')) << UnicodeString(bad);
}

// "Hallo " fills positions 1 to 6, so "Welt" starts at 7. A count of 100 is cut off at the end of
// the text.
TEST(RtlStrings, OneBasedPositionsAndTrim) {
    UnicodeString s(u"  Hallo Welt\t\r\n");
    EXPECT_EQ(s.Trim(), UnicodeString(u"Hallo Welt"));
    EXPECT_EQ(s.Trim().Pos(u"Welt"), 7);
    EXPECT_EQ(s.Trim().SubString(7, 100), UnicodeString(u"Welt"));
    EXPECT_EQ(s.Trim()[1], u'H');
    EXPECT_EQ(UnicodeString(u"äöü").UpperCase(), UnicodeString(u"ÄÖÜ"));
}

// Bytes 80 and 9F are control codes in Latin-1 but € and Ÿ in Windows-1252, so they tell the two
// apart. A character outside the code page becomes a question mark and can't be recovered.
TEST(RtlStrings, Cp1252RoundTrip) {
    AnsiString a("\x80\xC4\x9F");
    UnicodeString u(a);
    EXPECT_EQ(u, UnicodeString(u"€ÄŸ"));
    EXPECT_EQ(AnsiString(u), a);
    EXPECT_EQ(AnsiString(UnicodeString(u"\u4E00")), AnsiString("?"));
}

}  // namespace
