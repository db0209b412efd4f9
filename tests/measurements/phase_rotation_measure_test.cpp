/*
 * Checks three small decoders that share the record helpers: phase rotation, leakage current and
 * the auxiliary measurement. Each helper function decodes a record with the layout tables and
 * makes the values for one code in a single step, so the tests deal only with bytes in and values
 * out. The cases vary unit and flags bytes and cut records around slot boundaries, to pin down
 * when a value is dropped and when it is shown with defaults.
 */
#include "measurements/PhaseRotationMeasure.h"

#include <gtest/gtest.h>

#include "measurements/KS6_Texts.h"
#include "tests/common/SeparatorGuard.h"
#include "tests/measurements/MeasureRecord.h"

using namespace measure_test;
using KS6::GetIDSString;

namespace {

CValueList PhaseRotation(int code, const CharList& record) {
    return MakePHASE_R_MeasureValues(code, DecodePHASE_R_Measure(Layouts(), record));
}

TEST(PhaseRotationMeasure, SequenceByteUnderItsFlagsByte) {
    struct Case {
        std::uint8_t sequence;
        std::uint8_t flags;
        const char16_t* text;
        const char16_t* sign;
        int evaluation;
    };
    // Valid flags alone decide whether the value is listed; a sequence outside the table only
    // leaves its text empty. 0x68 carries 0x08 for "<" and 0x40 for evaluation 2.
    const Case cases[] = {
        {1, 0x20, u"1-2-3", u"", 1},  {1, 0x40, u"1-2-3", u"", 2}, {2, 0x30, u"2-1-3", u">", 1},
        {3, 0x68, u"1-1-x", u"<", 2}, {0, 0x20, u"-", u"", 1},  // entry 0 is listed too
        {4, 0x20, u"", u"", 1},                                 // past the table
        {0xFF, 0x20, u"", u"", 1},                              // negative
        {1, 0xA0, u"1-2-3", u"", 0},
    };
    for (const Case& c : cases) {
        // Packs both bytes into one readable number: sequence 3 with flags 0x68 (104) gives 3104.
        SCOPED_TRACE(int(c.sequence) * 1000 + c.flags);
        const CharList record = MakeRecord(80, {{42, {c.sequence, c.flags}}});
        for (int code : {262, 263})
            ExpectValues(PhaseRotation(code, record), {{GetIDSString(167), 10001, c.text, u"", c.sign, c.evaluation}});
    }
}

TEST(PhaseRotationMeasure, InvalidFlagsOrShortRecordGiveNothing) {
    // The sequence byte is a valid 1 throughout, so the flags alone cause the refusal. 0x80 is
    // refused by itself, though 0xA0 is accepted above, and 0xE0 sets both evaluation bits, 0x40
    // and 0x80.
    for (std::uint8_t flags : {0x00, 0x0C, 0x2C, 0x80, 0xE0})
        EXPECT_TRUE(PhaseRotation(262, MakeRecord(80, {{42, {1, flags}}})).empty()) << int(flags);
    // The flags byte is byte 43: a record must reach it.
    EXPECT_TRUE(PhaseRotation(262, MakeRecord(43, {{42, {1, 0x20}}})).empty());
    EXPECT_EQ(PhaseRotation(262, MakeRecord(44, {{42, {1, 0x20}}})).size(), 1u);
    EXPECT_TRUE(PhaseRotation(262, {}).empty());
}

CValueList Leakage(const CharList& record) {
    return MakeLCURRENT_MeasureValues(142, DecodeLCURRENT_Measure(Layouts(), record));
}

CharList LeakageRecord(std::size_t size = 120) {
    // The bytes from 14 on form a complete slot of their own, 1.0 with unit 17 and flags 0x30. A
    // decoder that read them would produce a fourth value and fail the tests.
    return MakeRecord(size, {
                                Slot(0, 17, Single(3.456f), 0x08),                     // fields 0-2
                                Slot(6, 18, Single(0.5f), 0x50),                       // fields 3-5
                                {12, {0xFF, 0xFF, 17, 0x00, 0x00, 0x80, 0x3F, 0x30}},  // unread fields 6-8
                                Slot(31, 12, Single(-0.125f), 0x90),                   // fields 18-20
                            });
}

TEST(LeakageCurrentMeasure, ThreeStandardSlots) {
    // -0.125 is a true tie and rounds away from zero to -0.13. 0.5 is shown without a trailing
    // zero.
    ExpectValues(Leakage(LeakageRecord()), {
                                               {GetIDSString(168), 1000007, u"3.46", u"mA", u"<", 1},
                                               {GetIDSString(169), 1000007, u"0.5", u"A", u">", 2},
                                               {GetIDSString(170), 1000007, u"-0.13", u"V", u">", 0},
                                           });
}

TEST(LeakageCurrentMeasure, EachSlotStandsOnItsOwnUnit) {
    struct Case {
        std::size_t at;
        std::uint8_t unit;
        std::vector<int> names;
    };
    // Units 0, 150 and 255 remove their slot, while 149 still yields a value. Each row lists the
    // text numbers of the slots that remain, in order, so a bad unit must not disturb its
    // neighbours.
    const Case cases[] = {
        {6, 0, {168, 170}}, {6, 150, {168, 170}}, {6, 255, {168, 170}},
        {0, 0, {169, 170}}, {31, 0, {168, 169}},  {31, 149, {168, 169, 170}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.at * 1000 + c.unit);
        CharList record = LeakageRecord();
        // Overwrites the unit byte only; value and flags stay intact.
        record[c.at] = char(c.unit);
        const CValueList values = Leakage(record);
        ASSERT_EQ(values.size(), c.names.size());
        for (std::size_t i = 0; i < values.size(); ++i) EXPECT_EQ(values[i].Name, GetIDSString(c.names[i]));
    }
}

TEST(LeakageCurrentMeasure, RecordEndsAroundTheThirdSlot) {
    // Slot 3: unit byte 31, value bytes 32-35, flags byte 36; a field is cut when it lies inside.
    struct Case {
        std::size_t size;
        std::size_t count;
        const char16_t* value;
        const char16_t* sign;
        int evaluation;
    };
    // The first slot's value ends at byte 4 and its flags are byte 5, so size 4 shows 0, size 5
    // shows 3.46 with default sign and evaluation, and size 6 has everything. Sizes 32 to 37
    // repeat this for the third slot.
    const Case cases[] = {
        {4, 1, u"0", u"", 1},  {5, 1, u"3.46", u"", 1}, {6, 1, u"3.46", u"<", 1},  {31, 2, u"0.5", u">", 2},
        {32, 3, u"0", u"", 1}, {35, 3, u"0", u"", 1},   {36, 3, u"-0.13", u"", 1}, {37, 3, u"-0.13", u">", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        const CValueList values = Leakage(LeakageRecord(c.size));
        ASSERT_EQ(values.size(), c.count);
        // Slots come out in record order, so the last value is the one the cut falls in.
        EXPECT_EQ(values.back().Value, c.value);
        EXPECT_EQ(values.back().LimitSign, c.sign);
        EXPECT_EQ(values.back().Evaluation, c.evaluation);
    }
    // Without a unit byte there is no value, so this size cannot go through the loop, which reads
    // back().
    EXPECT_TRUE(Leakage(LeakageRecord(0)).empty());
}

TEST(LeakageCurrentMeasure, CommaSeparator) {
    SeparatorGuard comma(u',');
    const CValueList values = Leakage(LeakageRecord());
    ASSERT_EQ(values.size(), 3u);
    EXPECT_EQ(values[0].Value, u"3,46");
    EXPECT_EQ(values[2].Value, u"-0,13");
}

CValueList Aux(const CharList& record) { return MakeAuxMeasureValues(160, DecodeAuxMeasure(Layouts(), record)); }

TEST(AuxMeasure, OneSlotAtByte36) {
    struct Case {
        std::size_t size;
        std::size_t count;
        const char16_t* value;
        const char16_t* sign;
        int evaluation;
    };
    // The unit is byte 36, the value bytes 37-40 and the flags byte 41. Size 90 shows that further
    // bytes change nothing.
    const Case cases[] = {
        {36, 0, nullptr, nullptr, 0}, {37, 1, u"0", u"", 1},      {41, 1, u"230.1", u"", 1},
        {42, 1, u"230.1", u"<", 2},   {90, 1, u"230.1", u"<", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        // The bytes at 0 also start with unit 12, so reading the slot from the start of the record
        // would be noticed.
        const CValueList values =
            Aux(MakeRecord(c.size, {{0, {12, 1, 2, 3, 4, 5}}, Slot(36, 12, Single(230.1f), 0x48)}));
        // The row's value and sign are null here, so it must not reach ExpectValues.
        if (!c.count) {
            EXPECT_TRUE(values.empty());
            continue;
        }
        ExpectValues(values, {{GetIDSString(171), 1000008, c.value, u"V", c.sign, c.evaluation}});
    }
}

}  // namespace
