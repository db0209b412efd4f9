/*
 * Checks the value list built from a voltage drop record. Each test assembles record bytes,
 * decodes them through the layouts and compares the resulting entries in order. The cases cover
 * the order of entries, the conditions under which a slot is listed, the conversion of milliamps,
 * and records that end early. A slot that is absent or zero adds no entry, which lets the smaller
 * tests fill one slot and expect exactly one value.
 */
#include "measurements/VoltageDropMeasure.h"

#include <gtest/gtest.h>

#include "measurements/KS6_Texts.h"
#include "tests/common/SeparatorGuard.h"
#include "tests/measurements/MeasureRecord.h"

using namespace measure_test;
using KS6::GetIDSString;

namespace {

// Value type expected for entries that have no more specific type of their own.
constexpr int VoltageDrop = 1000009;

CValueList VoltageDrop302(const CharList& record, int code = 302) {
    return MakeVDROPMeasureValues(code, DecodeVDROPMeasure(Layouts(), record));
}

// Every slot present; the four text-115 triples hold 1, 2, 3, 4 in record order.
CharList VoltageDropRecord(std::size_t size = 100) {
    // A triple takes six bytes: unit, a four-byte single and flags. The first three triples follow
    // each other directly at 2, 8 and 14. From 22 on they start seven bytes apart, leaving one
    // unused byte between them. A smaller size cuts the record off at that byte.
    return MakeRecord(size, {
                                {0, {2, 0x24}},                       // kind and its flags
                                Slot(2, 17, Single(30.0f), 0x10),     // fields 2-4
                                Slot(8, 12, Single(229.5f), 0x24),    // fields 5-7
                                Slot(14, 114, Single(1.234f), 0x48),  // fields 8-10
                                {20, {0xFB, 0x77}},                   // field 11, unread 12
                                Slot(22, 77, Single(0.4f), 0x20),     // fields 13-15
                                Slot(29, 77, Single(0.5f), 0x20),     // fields 17-19
                                Slot(36, 12, Single(3.3f), 0x28),     // fields 21-23
                                Slot(43, 12, Single(1.0f), 0x20),     // fields 25-27
                                Slot(50, 12, Single(2.0f), 0x20),     // fields 29-31
                                Slot(57, 12, Single(3.0f), 0x20),     // fields 33-35
                                Slot(64, 12, Single(4.0f), 0x20),     // fields 37-39
                                Slot(71, 12, Single(9.0f), 0x20),     // fields 41-43, unread
                            });
}

TEST(VoltageDropMeasure, TwelveSlotsInTableOrder) {
    // The list does not follow the record. The 3.3 V slot from byte 36 comes before the
    // resistances from 22 and 29, and the four text-115 values appear as 1, 3, 2, 4. Byte 0xFB is
    // read as signed, hence -5. The 9 V slot must not appear at all.
    const std::vector<Expected> expected = {
        {GetIDSString(182), VoltageDrop, GetIDSString(58).str(), u"", u"", 0},
        {GetIDSString(173), 40001, u"0.03", u"A", u">", 1},
        {GetIDSString(146), VoltageDrop, u"229.5", u"V", u"", 1},
        {GetIDSString(235), VoltageDrop, u"1.23", u"%", u"<", 2},
        {GetIDSString(56), 121000, u"3.3", u"V", u"<", 1},
        {GetIDSString(115), 100100, u"1", u"V", u"", 1},
        {GetIDSString(115), 100100, u"3", u"V", u"", 1},
        {GetIDSString(115), 100100, u"2", u"V", u"", 1},
        {GetIDSString(115), 100100, u"4", u"V", u"", 1},
        {GetIDSString(236), VoltageDrop, u"-5", u"", u"", 0},
        {GetIDSString(224) + u" 1", VoltageDrop, u"0.4", u"Ohm", u"", 1},
        {GetIDSString(224) + u" 2", VoltageDrop, u"0.5", u"Ohm", u"", 1},
    };
    ExpectValues(VoltageDrop302(VoltageDropRecord(), 302), expected);
    ExpectValues(VoltageDrop302(VoltageDropRecord(), 303), expected);
}

TEST(VoltageDropMeasure, KindByteAndItsFlags) {
    struct Case {
        std::uint8_t kind;
        std::uint8_t flags;
        bool listed;
        UnicodeString text;
    };
    // Kinds without a text, such as 5 and 0xFF, are still listed with an empty value, but kind 0
    // is dropped. The flags decide as well: 0x8C shares bit 0x04 with 0x24 and is still not
    // listed, so that bit is not enough.
    const Case cases[] = {
        {1, 0x24, true, GetIDSString(57)},
        {2, 0x34, true, GetIDSString(58)},
        {5, 0x24, true, u""},
        {0xFF, 0x24, true, u""},
        {0, 0x24, false, u""},
        {1, 0x00, false, u""},
        {1, 0x8C, false, u""},
    };
    for (const Case& c : cases) {
        // Puts both bytes into one number for the failure message: kind 2 with flags 0x34 shows as
        // 2052.
        SCOPED_TRACE(int(c.kind) * 1000 + c.flags);
        const CValueList values = VoltageDrop302(MakeRecord(100, {{0, {c.kind, c.flags}}}));
        if (!c.listed) {
            EXPECT_TRUE(values.empty());
            continue;
        }
        ExpectValues(values, {{GetIDSString(182), VoltageDrop, c.text.str(), u"", u"", 0}});
    }
}

TEST(VoltageDropMeasure, CurrentInMilliampsIsListedInAmps) {
    struct Case {
        std::uint8_t unit;
        float value;
        const char16_t* text;
        const char16_t* unitText;
    };
    // Only unit 17 is divided by 1000; microamps and kiloamps keep their unit. Rounding to two
    // decimals after the division would reduce 12.345 mA to 0.01 A.
    const Case cases[] = {
        {17, 30.0f, u"0.03", u"A"}, {17, 12.345f, u"0.01235", u"A"},  // rounded to 12.35 first
        {18, 16.0f, u"16", u"A"},   {16, 5.0f, u"5", u"uA"},         {19, 0.25f, u"0.25", u"kA"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.unit));
        ExpectValues(VoltageDrop302(MakeRecord(100, {Slot(2, c.unit, Single(c.value), 0x20)})),
                     {{GetIDSString(173), 40001, c.text, c.unitText, u"", 1}});
    }
}

TEST(VoltageDropMeasure, SignedNumberOfField11) {
    for (auto [byte, text] : {std::pair{0x7F, u"127"}, {0x80, u"-128"}, {0x01, u"1"}}) {
        ExpectValues(VoltageDrop302(MakeRecord(100, {{20, {std::uint8_t(byte)}}})),
                     {{GetIDSString(236), VoltageDrop, text, u"", u"", 0}});
    }
    // Zero counts as no value, so the entry is left out and not shown as "0".
    EXPECT_TRUE(VoltageDrop302(MakeRecord(100, {{20, {0}}})).empty());
}

TEST(VoltageDropMeasure, RecordEnds) {
    // The second triple's unit byte is byte 8; the last slot's unit byte is byte 64.
    struct Case {
        std::size_t size;
        std::size_t count;
    };
    // A slot is listed as soon as its unit byte exists, so 8 bytes give two entries and 9 give
    // three. The kind needs its flags byte too: one byte gives nothing, two give one entry.
    const Case cases[] = {{0, 0}, {1, 0}, {2, 1}, {8, 2}, {9, 3}, {64, 11}, {65, 12}, {100, 12}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        EXPECT_EQ(VoltageDrop302(VoltageDropRecord(c.size)).size(), c.count);
    }
    const CValueList nine = VoltageDrop302(VoltageDropRecord(9));
    ASSERT_EQ(nine.size(), 3u);
    EXPECT_EQ(nine[1].Value, u"0.03");
    EXPECT_EQ(nine[1].LimitSign, u">");
    // Only the unit byte of this slot is inside the record. The missing value reads as 0, and the
    // missing flags give evaluation 1.
    EXPECT_EQ(nine[2].Value, u"0");
    EXPECT_EQ(nine[2].Evaluation, 1);
    EXPECT_TRUE(VoltageDrop302(MakeRecord(101, {})).empty());
}

TEST(VoltageDropMeasure, CommaSeparator) {
    // The guard must be in place before the list is built, because the numbers are turned into
    // text at that point.
    SeparatorGuard comma(u',');
    const CValueList values = VoltageDrop302(VoltageDropRecord());
    ASSERT_EQ(values.size(), 12u);
    // The current converted from 30 mA has to use the comma as well, not only values shown in
    // their original unit.
    EXPECT_EQ(values[1].Value, u"0,03");
    EXPECT_EQ(values[2].Value, u"229,5");
}

}  // namespace
