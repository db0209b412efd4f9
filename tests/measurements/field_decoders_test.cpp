/*
 * Checks the functions that turn the raw bytes of one field into a unit text, a number, flags or a
 * time. The tests feed in literal byte lists, mostly as tables of cases run through a loop, and
 * compare the exact result. Field length matters as much as content: missing or surplus bytes have
 * a fixed result, mostly zero. The text tests depend on the decimal separator and the date
 * formats, so these are set before the decoders are called.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "measurements/FieldDecoders.h"
#include "platform/rtl/SysUtils.h"
#include "tests/common/SeparatorGuard.h"
#include "tests/measurements/ByteFields.h"

namespace {

TEST(FieldDecoders, UnitTextByFirstByte) {
    struct Case {
        CharList field;
        const char16_t* unit;
    };
    // Only the first byte picks the unit, so {77, 99} still gives "Ohm". An empty field, the byte
    // 0 and the tested bytes from 150 up give "-".
    const Case cases[] = {
        {Bytes({77}), u"Ohm"},
        {Bytes({77, 99}), u"Ohm"},
        {Bytes({149}), u"uWin"},
        {Bytes({81}), u"TOhm "},
        {Bytes({112}), u"mm\u00B2"},
        {Bytes({115}), u"\u00B0C"},
        {Bytes({0}), u"-"},
        {Bytes({150}), u"-"},
        {Bytes({183}), u"-"},
        {Bytes({255}), u"-"},
        {{}, u"-"},
    };
    for (const auto& c : cases) EXPECT_EQ(GetUnitText(c.field), UnicodeString(c.unit)) << UnicodeString(c.unit);
}

TEST(FieldDecoders, FloatFieldBytesAndRounding) {
    struct Case {
        int decimals;
        CharList field;
        double value;
    };
    // Bytes are least significant first, and a short field fills the single from its top end:
    // {0x3F} stands for 0x3F000000, which is 0.5. Five bytes are no valid width and give 0.
    const Case cases[] = {
        {2, Bytes({0x00, 0x00, 0x80, 0x3F}), 1.0},
        {2, Bytes({0x80, 0x3F}), 1.0},  // two bytes are the upper half of the single
        {2, Bytes({0x3F}), 0.5},
        {2, Bytes({0x00, 0x80, 0x3F}), 1.0},
        {2, Bytes({0x00, 0x00, 0x00, 0x3E}), 0.13},  // 0.125: half away from zero
        {2, Bytes({0x00, 0x00, 0x00, 0xBE}), -0.13},
        {2, Bytes({0xD7, 0xA3, 0x80, 0x3F}), 1.0},  // 1.00499999523 stays below the half
        {0, Bytes({0x00, 0x00, 0x20, 0x40}), 3.0},  // 2.5
        {0, Bytes({0x00, 0x00, 0x20, 0xC0}), -3.0},
        {2, {}, 0.0},
        {2, Bytes({0x00, 0x00, 0x80, 0x3F, 0x00}), 0.0},
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(ReadFloatField(c.decimals, c.field), c.value) << c.field.size() << " bytes";
    // Infinity (0x7F800000) and NaN (0x7FC00000) must come through the rounding step unchanged.
    EXPECT_TRUE(std::isinf(ReadFloatField(2, Bytes({0x00, 0x00, 0x80, 0x7F}))));
    EXPECT_TRUE(std::isnan(ReadFloatField(2, Bytes({0x00, 0x00, 0xC0, 0x7F}))));
}

TEST(FieldDecoders, RoundHalfAway) {
    struct Case {
        int decimals;
        double x;
        double rounded;
    };
    // The decimals shift the point before rounding: 12.345000267 becomes 1234.5000267, rounds to
    // 1235 and returns as 12.35.
    const Case cases[] = {{0, 2.5, 3},  {0, -2.5, -3}, {1, 0.25, 0.3}, {2, 12.345000267, 12.35},
                          {0, 0.49, 0}, {2, -0.004, 0}};
    for (const auto& c : cases) EXPECT_DOUBLE_EQ(RoundHalfAway(c.decimals, c.x), c.rounded) << c.x;
    EXPECT_DOUBLE_EQ(PowerOfTen(3), 1000.0);
}

TEST(FieldDecoders, FloatFieldTextHasSixSignificantDigits) {
    // The expected texts contain a decimal comma, so the separator has to be in place before the
    // first conversion.
    SeparatorGuard guard(u',');
    EXPECT_EQ(FloatFieldToText(2, Bytes({0x00, 0x00, 0x80, 0x3E})), UnicodeString(u"0,25"));
    EXPECT_EQ(FloatFieldToText(2, {}), UnicodeString(u"0"));
    // Rounding to two decimals gives 98765.43; six significant digits then leave 98765,4.
    EXPECT_EQ(FloatFieldToText(2, Bytes({0xB7, 0xE6, 0xC0, 0x47})), UnicodeString(u"98765,4"));  // 98765.43
    // 100000000 needs nine digits, more than the six available, so the text switches to exponent
    // form.
    EXPECT_EQ(FloatFieldToText(0, Bytes({0x20, 0xBC, 0xBE, 0x4C})), UnicodeString(u"1E8"));      // 100000000
}

TEST(FieldDecoders, IntegerFieldsInTheirByteOrders) {
    // A single byte is signed here, while two bytes are unsigned: 0xFF is -1 but 0xFF 0xFF is
    // 65535.
    EXPECT_EQ(ReadIntBEField(Bytes({0xFF})), -1);
    EXPECT_EQ(ReadIntBEField(Bytes({0x01, 0x02})), 258);
    EXPECT_EQ(ReadIntBEField(Bytes({0xFF, 0xFF})), 65535);
    EXPECT_EQ(ReadIntBEField(Bytes({1, 2, 3})), 0);
    EXPECT_EQ(ReadIntBEField({}), 0);

    EXPECT_EQ(ReadInt32BEField(2, Bytes({0x12, 0x34, 0x56, 0x78})), 305419896);
    EXPECT_EQ(ReadInt32BEField(2, Bytes({0xFF, 0xFF, 0xFF, 0xFF})), -1);
    // Unlike in ReadIntBEField, a lone byte is unsigned, and three bytes are accepted. Only the
    // full four bytes can give a negative number.
    EXPECT_EQ(ReadInt32BEField(2, Bytes({0xFF})), 255);
    EXPECT_EQ(ReadInt32BEField(2, Bytes({0x01, 0x00})), 256);
    EXPECT_EQ(ReadInt32BEField(2, Bytes({0x01, 0x00, 0x00})), 65536);
    EXPECT_EQ(ReadInt32BEField(2, Bytes({1, 2, 3, 4, 5})), 0);
    EXPECT_EQ(ReadInt32BEField(2, {}), 0);

    // Low byte first: 0x34 + 0x12 * 256 = 52 + 4608 = 4660.
    EXPECT_DOUBLE_EQ(ReadUInt16LEField(Bytes({0x34, 0x12})), 4660);
    EXPECT_DOUBLE_EQ(ReadUInt16LEField(Bytes({0xFF})), 255);
    EXPECT_DOUBLE_EQ(ReadUInt16LEField(Bytes({1, 2, 3})), 0);
    EXPECT_DOUBLE_EQ(ReadUInt16LEField({}), 0);

    // Characters count as unsigned bytes, high byte first: 1 * 256 + 255 = 511. Three characters
    // are too many and give 0.
    EXPECT_EQ(TextToIntBE(AnsiString("\xFF")), 255);
    EXPECT_EQ(TextToIntBE(AnsiString("\x01\xFF")), 511);
    EXPECT_EQ(TextToIntBE(AnsiString("")), 0);
    EXPECT_EQ(TextToIntBE(AnsiString("abc")), 0);

    EXPECT_EQ(FieldByte(Bytes({0xFF})), 255);
    EXPECT_EQ(FieldSignedByte(Bytes({0xFF})), -1);
    EXPECT_EQ(FieldByte({}), 0);
    EXPECT_EQ(FieldSignedByte({}), 0);
}

TEST(FieldDecoders, FlagsByte) {
    struct Case {
        int flags;
        const char16_t* sign;
        int evaluation;
        bool valid;
    };
    // The sign needs exactly one of the bits 0x08 and 0x10; with both set (0x18) it is empty. For
    // the evaluation 0x80 wins over 0x40, and with neither the result is 1. Validity depends on
    // combinations: 0x04 and 0x08 are valid alone, 0x0C is not.
    const Case cases[] = {
        {0x00, u"", 1, false}, {0x04, u"", 1, true},   {0x08, u"<", 1, true}, {0x0C, u"<", 1, false},
        {0x10, u">", 1, true}, {0x18, u"", 1, true},   {0x1F, u"", 1, false}, {0x20, u"", 1, true},
        {0x40, u"", 2, true},  {0x4C, u"<", 2, false}, {0x50, u">", 2, true}, {0x60, u"", 2, true},
        {0x80, u"", 0, false}, {0x81, u"", 0, false},  {0xA0, u"", 0, true},  {0xC0, u"", 0, true},
        {0xE0, u"", 0, false},
    };
    for (const auto& c : cases) {
        // The table keeps the flags as int so that a failure prints a number and not a character.
        const auto flags = std::uint8_t(c.flags);
        EXPECT_EQ(GetLimitSign(flags), UnicodeString(c.sign)) << c.flags;
        EXPECT_EQ(GetEvaluation(flags), c.evaluation) << c.flags;
        EXPECT_EQ(IsFlagsValid(flags), c.valid) << c.flags;
    }
}

TEST(FieldDecoders, FieldEmptiness) {
    EXPECT_TRUE(IsFieldEmpty({}));
    EXPECT_TRUE(IsFieldEmpty(Bytes({0, 0, 0})));
    EXPECT_FALSE(IsFieldEmpty(Bytes({0, 1})));
    EXPECT_FALSE(IsFieldEmpty(Bytes({0x80})));
}

TEST(FieldDecoders, UnixTimeFields) {
    // The formats are global, so they are copied first and put back last. A failed EXPECT does not
    // leave the test, so the restore is still reached.
    const TFormatSettings saved = FormatSettings;
    FormatSettings.ShortDateFormat = u"dd.MM.yyyy";
    FormatSettings.LongTimeFormat = u"hh:nn:ss";
    FormatSettings.DateSeparator = u'.';
    FormatSettings.TimeSeparator = u':';
    // Day 0 of TDateTime is 30.12.1899, and 1.1.1970 lies 25569 days later.
    EXPECT_DOUBLE_EQ(UnixToDateTimeSafe(0), 25569.0);
    // At exactly midnight the text holds the date alone; an empty field reads as second 0 and
    // looks the same.
    EXPECT_EQ(ReadUnixTimeText(2, Bytes({0, 0, 0, 0})), UnicodeString(u"01.01.1970"));
    EXPECT_EQ(ReadUnixTimeText(2, Bytes({0x7F, 0xFF, 0xFF, 0xFF})), UnicodeString(u"19.01.2038 03:14:07"));
    // The four bytes are a signed number, so this is -1: one second before 1970.
    EXPECT_EQ(ReadUnixTimeText(2, Bytes({0xFF, 0xFF, 0xFF, 0xFF})), UnicodeString(u"31.12.1969 23:59:59"));
    EXPECT_EQ(ReadUnixTimeText(2, {}), UnicodeString(u"01.01.1970"));
    FormatSettings = saved;
}

// Every decoder over every field length from empty to one past its widest form:
// under the sanitizers this shows that none reads outside its field.
TEST(FieldDecoders, AnyLengthStaysInsideTheField) {
    for (std::size_t length = 0; length <= 5; ++length) {
        // 0xFF sets the sign bit of a char, so a table index taken without conversion to unsigned
        // would be negative. Four such bytes also form a NaN for the float decoders.
        const CharList field(length, static_cast<char>(0xFF));
        (void)GetUnitText(field);
        (void)ReadFloatField(2, field);
        (void)FloatFieldToText(1, field);
        (void)ReadUInt16LEField(field);
        (void)ReadIntBEField(field);
        (void)ReadInt32BEField(2, field);
        (void)TextToIntBE(AnsiString(std::string(length, '\xFF')));
        (void)IsFieldEmpty(field);
        (void)FieldByte(field);
        (void)FieldSignedByte(field);
        (void)ReadUnixTimeText(2, field);
    }
}

}  // namespace
