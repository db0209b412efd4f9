/*
 * Checks the value list built from an inrush current record of sub-test 281. A sample record holds
 * a method byte, four measured values and three time stamps, plus one filled slot that must not
 * appear in the result. The tests compare the full list, then vary the method byte, blank single
 * units and shorten the record. Slots are judged one by one, so a dropped slot only moves the
 * later ones up.
 */
#include "measurements/InrushCurrentMeasure.h"

#include <gtest/gtest.h>

#include "measurements/KS6_Texts.h"
#include "tests/common/DateFormatGuard.h"
#include "tests/common/SeparatorGuard.h"
#include "tests/measurements/MeasureRecord.h"

using namespace measure_test;
using KS6::GetIDSString;

namespace {

constexpr int Inrush = 1000011;

CValueList Inrush281(const CharList& record) {
    return MakeIRCCMeasureValues(281, DecodeIRCCMeasure(Layouts(), record));
}

// Slot writes a unit byte, four value bytes and a flags byte; time stamps are written out by hand,
// high byte first. 0x80000000 is the lowest signed value, -2147483648 seconds, and gives
// 13.12.1901. The bytes at 14 carry a valid unit, so a builder that read them would add a row.
CharList InrushRecord(std::size_t size = 120) {
    return MakeRecord(size, {
                                {0, {2}},                                   // method
                                Slot(2, 18, Single(47.114f), 0x30),         // fields 2-4
                                Slot(8, 100, Single(12.5f), 0x24),          // fields 5-7
                                {14, {18, 0xAA, 0xBB, 0x20}},               // unread fields 8-10
                                Slot(18, 18, Single(3.0f), 0x48),           // fields 11-13
                                Slot(32, 12, Single(231.0f), 0x20),         // fields 19-21
                                {60, {103, 0x00, 0x00, 0x00, 0x00, 0x20}},  // fields 35-37
                                {67, {103, 0x80, 0x00, 0x00, 0x00, 0x20}},  // fields 39-41
                                {74, {103, 0x5F, 0x5E, 0x10, 0x00, 0x88}},  // fields 43-45
                            });
}

TEST(InrushCurrentMeasure, EightSlots) {
    DateFormatGuard dates;
    // 47.114 is rounded to two decimals. The last flags byte, 0x88, combines 0x08 for "<" with
    // 0x80 for evaluation 0.
    ExpectValues(Inrush281(InrushRecord()), {
                                                {GetIDSString(240), Inrush, u"2 Punkte", u"", u"", 0},
                                                {GetIDSString(168), Inrush, u"47.11", u"A", u">", 1},
                                                {GetIDSString(254), Inrush, u"12.5", u"ms", u"", 1},
                                                {GetIDSString(255), Inrush, u"3", u"A", u"<", 2},
                                                {GetIDSString(256), Inrush, u"231", u"V", u"", 1},
                                                {GetIDSString(257), Inrush, u"01.01.1970", u"h", u"", 1},
                                                {GetIDSString(258), Inrush, u"13.12.1901 20:45:52", u"h", u"", 1},
                                                {GetIDSString(259), Inrush, u"13.09.2020 12:26:40", u"h", u"<", 0},
                                            });
}

TEST(InrushCurrentMeasure, MethodByte) {
    // The method table runs on past 4 with the two mode texts; beyond it the text is empty.
    struct Case {
        std::uint8_t byte;
        const char16_t* text;
    };
    // The byte is unsigned: 0x7F and 0xFF both lie behind the table and give a row with an empty
    // text. Only 0 leaves the row out, as the check after the loop shows.
    const Case cases[] = {
        {1, u"Stromwandler"}, {4, u"4 Punkte"}, {5, u"Leackage"}, {6, u"Einschaltstrom"}, {7, u""},
        {0x7F, u""},          {0xFF, u""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.byte));
        ExpectValues(Inrush281(MakeRecord(120, {{0, {c.byte}}})), {{GetIDSString(240), Inrush, c.text, u"", u"", 0}});
    }
    EXPECT_TRUE(Inrush281(MakeRecord(120, {})).empty());
    EXPECT_TRUE(Inrush281({}).empty());
}

TEST(InrushCurrentMeasure, SlotsStandAlone) {
    CharList record = InrushRecord();
    // Both unit codes that drop a slot are used: 0 here and 150, behind the unit table, below.
    record[2] = 0;           // slot 2's unit
    record[67] = char(150);  // slot 7's unit
    const CValueList values = Inrush281(record);
    ASSERT_EQ(values.size(), 6u);
    // With slot 2 gone, name 254 moves up to index 1. Slot 7 is missing too, so 257 at index 4 is
    // followed directly by 259.
    EXPECT_EQ(values[1].Name, GetIDSString(254));
    EXPECT_EQ(values[4].Name, GetIDSString(257));
    EXPECT_EQ(values[5].Name, GetIDSString(259));
}

TEST(InrushCurrentMeasure, RecordEnds) {
    // The last slot read ends with its flags byte 79; field 47 (81-119) is read by nobody.
    struct Case {
        std::size_t size;
        std::size_t count;
        const char16_t* sign;
    };
    // The last slot has its unit byte at 74, the time at 75 to 78 and the flags at 79. Size 75 is
    // enough to list it, but "<" appears only from size 80 on. At size 74 the last row is the slot
    // before it, which has no sign.
    const Case cases[] = {{74, 7, u""}, {75, 8, u""}, {79, 8, u""}, {80, 8, u"<"}, {119, 8, u"<"}, {120, 8, u"<"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        const CValueList values = Inrush281(InrushRecord(c.size));
        ASSERT_EQ(values.size(), c.count);
        EXPECT_EQ(values.back().LimitSign, c.sign);
    }
}

TEST(InrushCurrentMeasure, CommaSeparator) {
    SeparatorGuard comma(u',');
    const CValueList values = Inrush281(InrushRecord());
    ASSERT_EQ(values.size(), 8u);
    // Index 0 is the method row, so the measured numbers start at index 1.
    EXPECT_EQ(values[1].Value, u"47,11");
    EXPECT_EQ(values[2].Value, u"12,5");
}

}  // namespace
