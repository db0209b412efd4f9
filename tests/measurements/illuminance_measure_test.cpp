/*
 * Checks the value list built from an illuminance record of sub-test 161. One sample record fills
 * the eight slots, and the tests compare the whole list or change the size or an option byte. A
 * slot's unit byte decides whether it is listed, and its flags byte gives the limit sign and the
 * evaluation. Date and decimal formats are set by guards where the expected texts depend on them.
 */
#include "measurements/IlluminanceMeasure.h"

#include <gtest/gtest.h>

#include "measurements/KS6_Texts.h"
#include "tests/common/DateFormatGuard.h"
#include "tests/common/SeparatorGuard.h"
#include "tests/measurements/MeasureRecord.h"

using namespace measure_test;
using KS6::GetIDSString;

namespace {

// The value type expected in every row of this record.
constexpr int Illuminance = 1000008;

CValueList Illuminance161(const CharList& record) {
    return MakeAux01MeasureValues(161, DecodeAux01Measure(Layouts(), record));
}

// A smaller size cuts the same sample record short, so tests can end it inside a slot. The time
// stamps are high byte first: 0x5F5E1000 is 1600000000 seconds, and 0x01E13380 is 31536000,
// exactly 365 days. The 16-bit number is low byte first: 0x1234 = 4660.
CharList IlluminanceRecord(std::size_t size = 120) {
    return MakeRecord(size, {
                                {0, {2}},                                   // mode
                                {18, {1}},                                  // colour
                                {20, {114, 0x34, 0x12, 0x20}},              // fields 13-15: 16-bit number
                                Slot(24, 120, Single(512.25f), 0x30),       // fields 16-18
                                Slot(31, 121, Single(1.5f), 0x48),          // fields 20-22
                                {52, {103, 0x5F, 0x5E, 0x10, 0x00, 0x20}},  // fields 32-34: 13.09.2020 12:26:40
                                {59, {103, 0x01, 0xE1, 0x33, 0x80, 0x20}},  // fields 36-38: 01.01.1971
                                {66, {103, 0x00, 0x00, 0x00, 0x00, 0x68}},  // fields 40-42
                            });
}

TEST(IlluminanceMeasure, EightSlotsWithTheSixteenBitValueFifth) {
    DateFormatGuard dates;
    // The two option rows have no unit, no sign and evaluation 0. In the others the flags show:
    // 0x30 contains 0x10 and gives ">", 0x48 contains 0x08 and 0x40 and gives "<" with evaluation
    // 2. A time stamp of 0 is still listed, as 01.01.1970.
    ExpectValues(Illuminance161(IlluminanceRecord()),
                 {
                     {GetIDSString(240), Illuminance, u"Max", u"", u"", 0},
                     {GetIDSString(247), Illuminance, u"Weiß gefärbt", u"", u"", 0},
                     {GetIDSString(248), Illuminance, u"512.25", u"Lux", u">", 1},
                     {GetIDSString(249), Illuminance, u"1.5", u"kLux", u"<", 2},
                     {GetIDSString(250), Illuminance, u"4660", u"%", u"", 1},
                     {GetIDSString(251), Illuminance, u"13.09.2020 12:26:40", u"h", u"", 1},
                     {GetIDSString(252), Illuminance, u"01.01.1971", u"h", u"", 1},
                     {GetIDSString(253), Illuminance, u"01.01.1970", u"h", u"<", 2},
                 });
}

TEST(IlluminanceMeasure, OptionBytes) {
    // Zero fails the guard; a byte outside the table lists an empty text.
    struct Case {
        std::size_t at;
        std::uint8_t byte;
        int name;
        const char16_t* text;
    };
    const Case cases[] = {
        {0, 1, 240, u"Momentaufnahme"}, {0, 2, 240, u"Max"},   {0, 3, 240, u""},  {0, 0xFF, 240, u""},
        {18, 1, 247, u"Weiß gefärbt"},  {18, 2, 247, u"Blau"}, {18, 3, 247, u""}, {18, 0x80, 247, u""},
    };
    for (const Case& c : cases) {
        // Offset and byte in one number: 18002 means byte 2 at offset 18.
        SCOPED_TRACE(c.at * 1000 + c.byte);
        // The rest of the record is zero, so no other slot passes its guard and one row remains.
        ExpectValues(Illuminance161(MakeRecord(120, {{c.at, {c.byte}}})),
                     {{GetIDSString(c.name), Illuminance, c.text, u"", u"", 0}});
    }
    EXPECT_TRUE(Illuminance161(MakeRecord(121, {})).empty());
}

TEST(IlluminanceMeasure, RecordEndingInsideTheFirstDate) {
    // Slot 6: unit byte 52, time stamp 53-56, flags byte 57.
    DateFormatGuard dates;
    struct Case {
        std::size_t size;
        std::size_t count;
        const char16_t* value;
        const char16_t* sign;
        int evaluation;
    };
    // A time stamp that is cut counts as missing and reads as 0: at size 56 three of its four
    // bytes are there, yet the text is 01.01.1970. A missing flags byte gives no sign and
    // evaluation 1, the same as the stored 0x20.
    const Case cases[] = {
        {52, 5, u"4660", u"", 1},
        {53, 6, u"01.01.1970", u"", 1},
        {56, 6, u"01.01.1970", u"", 1},
        {57, 6, u"13.09.2020 12:26:40", u"", 1},
        {58, 6, u"13.09.2020 12:26:40", u"", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        const CValueList values = Illuminance161(IlluminanceRecord(c.size));
        ASSERT_EQ(values.size(), c.count);
        EXPECT_EQ(values.back().Value, c.value);
        EXPECT_EQ(values.back().LimitSign, c.sign);
        EXPECT_EQ(values.back().Evaluation, c.evaluation);
    }
}

TEST(IlluminanceMeasure, CommaSeparator) {
    SeparatorGuard comma(u',');
    const CValueList values = Illuminance161(IlluminanceRecord());
    ASSERT_EQ(values.size(), 8u);
    // The two option rows come first, so the first measured number is at index 2.
    EXPECT_EQ(values[2].Value, u"512,25");
    EXPECT_EQ(values[3].Value, u"1,5");
}

}  // namespace
