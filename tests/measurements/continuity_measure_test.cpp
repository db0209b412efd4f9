/*
 * Checks how continuity records become displayed values under three layouts: codes 0 and 1 share
 * one, codes 5 and 6 another, and code 121 has its own. A record is built at byte offsets, cut
 * into fields by the layout table and handed to a builder, which forms slots from the fields that
 * belong to the code. The first decoder gives empty fields below 41 bytes, while the one for codes
 * 5 and 6 has no such limit. The last test runs the decoder and builder pairs through a single
 * call.
 */
#include "measurements/ContinuityMeasure.h"

#include <gtest/gtest.h>

#include "measurements/KS6_Texts.h"
#include "measurements/RecordReader.h"
#include "tests/measurements/MeasureRecord.h"

using namespace measure_test;
using KS6::GetIDSString;

namespace {

constexpr int Continuity = 1000000;

// Every field that code 0 or code 1 reads, at the instrument's offsets; the rest stays 0.
CharList Code0And1Record(std::size_t size = 100) {
    // Two of the singles lie close to a rounding edge. 0x3F80A3D7 is just under 1.005 and is shown
    // as 1, while 0xC016147B is just beyond -2.345 and is shown as -2.35.
    return MakeRecord(size, {
                                Slot(0, 77, {0x66, 0x66, 0x46, 0x40}, 0x08),   // fields 0-2: 3.1 Ohm
                                {6, {0x2C, 0x01, 0x20}},                       // fields 3-4: 300, flags (code 1)
                                Slot(9, 76, {0x00, 0x00, 0x80, 0x3F}, 0x50),   // fields 5-7: R+ (code 0)
                                {16, {12, 0x40, 0x88}},                        // fields 9-11: one value byte 0x40
                                {20, {0x00, 0x01, 0x48}},                      // fields 13-14: 256, flags (code 1)
                                Slot(23, 77, {0x7B, 0x14, 0x16, 0xC0}, 0xB0),  // fields 15-17: R- (code 0)
                                {30, {17, 0x7F, 0x40}},                        // fields 19-21: small number (code 0)
                                Slot(37, 79, {0x7B, 0x14, 0x16, 0x40}, 0x68),  // fields 25-27 (code 0)
                                Slot(55, 77, {0xD7, 0xA3, 0x80, 0x3F}, 0xC8),  // fields 37-39: Rcal
                                {62, {0xFF, 0xFF, 0xFF}},                      // field 41, read by no slot
                            });
}

CContinuityMeasure Decode(const CharList& record) { return DecodeContinuityMeasure(Layouts(), record); }

TEST(ContinuityMeasure, Code0ReadsItsSevenSlots) {
    // The flags decide sign and evaluation: bit 3 gives "<" and bit 4 gives ">". Bit 7 gives
    // evaluation 0, bit 6 without bit 7 gives 2, and neither gives 1. So 0xC8 is "<" with 0, and
    // 0x68 is "<" with 2.
    ExpectValues(MakeContinuityMeasureValues(0, Decode(Code0And1Record())),
                 {
                     {GetIDSString(143), Continuity, u"3.1", u"Ohm", u"<", 1},
                     {u"R+ ", 30002, u"1", u"mOhm", u">", 2},
                     {GetIDSString(180), Continuity, u"64", u"V", u"<", 0},
                     {u"R- ", 30001, u"-2.35", u"Ohm", u">", 0},
                     {GetIDSString(181), Continuity, u"127", u"mA", u"", 2},
                     {GetIDSString(186), 30000, u"2.35", u"MOhm", u"<", 2},
                     {u"Rcal", Continuity, u"1", u"Ohm", u"<", 0},
                 });
}

TEST(ContinuityMeasure, Code1ReadsTimesAndField10AsTheHighByteOfAFloat) {
    // Byte 17 holds 0x40, which code 0 shows as 64. Here it is the top byte of a single whose
    // other bytes are zero, and 0x40000000 is 2. The times are two-byte little-endian numbers:
    // 0x2C, 0x01 is 1 * 256 + 44 = 300.
    ExpectValues(MakeContinuityMeasureValues(1, Decode(Code0And1Record())),
                 {
                     {GetIDSString(143), Continuity, u"3.1", u"Ohm", u"<", 1},
                     {GetIDSString(144), Continuity, u"300", u"s", u"", 1},
                     {GetIDSString(180), Continuity, u"2", u"V", u"<", 0},
                     {GetIDSString(145), Continuity, u"256", u"s", u"<", 2},
                     {u"Rcal", Continuity, u"1", u"Ohm", u"<", 0},
                 });
}

TEST(ContinuityMeasure, SmallNumbersAndOneByteFloats) {
    struct Case {
        int code;
        std::uint8_t byte;
        const char16_t* text;
    };
    // Under code 0 the byte is a signed whole number, so 0xFE is -2. Under code 1, 0x03 stands for
    // the single 0x03000000, which is not zero but so small that it is shown as 0.
    const Case cases[] = {
        {0, 0xFE, u"-2"}, {0, 0xFF, u"-1"}, {0, 0x7F, u"127"}, {1, 0x40, u"2"}, {1, 0x03, u"0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.byte));
        const CValueList values =
            MakeContinuityMeasureValues(c.code, Decode(MakeRecord(41, {{16, {77, c.byte, 0x20}}})));
        ASSERT_EQ(values.size(), 1u);
        EXPECT_EQ(values[0].Name, GetIDSString(180));
        EXPECT_EQ(values[0].Value, c.text);
    }
}

TEST(ContinuityMeasure, Code1TimeSlotsFollowTheirGuards) {
    // Slot 2 stands under the flags byte of field 4, slot 4 under the value of field 13.
    struct Case {
        std::uint8_t flags4;
        std::vector<std::uint8_t> field13;
        std::vector<int> names;
    };
    // Flags of 0x00, 0x0C, 0x80 and 0xE0 remove the first time although its value stays 300. The
    // second time is listed even with its own flags byte at 0, and goes away when its two value
    // bytes are zero.
    const Case cases[] = {
        {0x20, {0x00, 0x01}, {144, 145}}, {0x00, {0x00, 0x01}, {145}}, {0x0C, {0x00, 0x01}, {145}},
        {0x80, {0x00, 0x01}, {145}},      {0xE0, {0x00, 0x01}, {145}}, {0x20, {0x00, 0x00}, {144}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.flags4));
        const CharList record = MakeRecord(41, {{6, {0x2C, 0x01, c.flags4}}, {20, c.field13}});
        const CValueList values = MakeContinuityMeasureValues(1, Decode(record));
        ASSERT_EQ(values.size(), c.names.size());
        for (std::size_t i = 0; i < values.size(); ++i) {
            EXPECT_EQ(values[i].Name, GetIDSString(c.names[i]));
            EXPECT_EQ(values[i].Unit, u"s");
        }
    }
}

TEST(ContinuityMeasure, UnitFieldDecidesEachSlotOnItsOwn) {
    // Slots 3 and 5 of code 0 read different unit fields (9 and 19).
    CharList record = Code0And1Record();
    // Byte 16 is the unit in field 9, so zeroing it takes away slot 3 alone. Further down, 150 in
    // byte 30 and 0 in byte 0 take away slots 5 and 1: a unit code of 150 leaves a slot out just
    // as 0 does.
    record[16] = 0;
    const CValueList withoutSlot3 = MakeContinuityMeasureValues(0, Decode(record));
    ASSERT_EQ(withoutSlot3.size(), 6u);
    EXPECT_EQ(withoutSlot3[2].Name, u"R- ");
    EXPECT_EQ(withoutSlot3[3].Name, GetIDSString(181));
    record = Code0And1Record();
    record[30] = char(150);
    record[0] = char(0);
    const CValueList values = MakeContinuityMeasureValues(0, Decode(record));
    ASSERT_EQ(values.size(), 5u);
    EXPECT_EQ(values[0].Name, u"R+ ");
    EXPECT_EQ(values[1].Name, GetIDSString(180));
    EXPECT_EQ(values[2].Name, u"R- ");
}

TEST(ContinuityMeasure, LengthTestAndFieldEnds) {
    // Fewer than 41 bytes: nothing. From 41 on, a field is cut when it lies wholly in the record;
    // a missing flags byte reads as 0 (no sign, evaluation 1).
    struct Case {
        std::size_t size;
        std::size_t count;
        const char16_t* lastValue;
        const char16_t* lastSign;
        int lastEvaluation;
    };
    // Slot 7 shows the steps. At 56 bytes its unit byte alone gives a value of 0; at 60 the value
    // is whole but the flags are missing; at 61 the flags 0xC8 are there, so the sign becomes "<"
    // and the evaluation changes from 1 to 0.
    const Case cases[] = {
        {40, 0, nullptr, nullptr, 0}, {41, 6, u"0", u"", 1},  // slot 6: unit byte 37 cut, value bytes 38-41 short
        {42, 6, u"2.35", u"", 1},                             // value cut, flags byte 42 missing
        {43, 6, u"2.35", u"<", 2},    {55, 6, u"2.35", u"<", 2}, {56, 7, u"0", u"", 1},  // slot 7: unit byte 55 only
        {60, 7, u"1", u"", 1},        {61, 7, u"1", u"<", 0},    {100, 7, u"1", u"<", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        const CValueList values = MakeContinuityMeasureValues(0, Decode(Code0And1Record(c.size)));
        ASSERT_EQ(values.size(), c.count);
        // The 40-byte row gives an empty list, on which back() must not be called.
        if (c.count) {
            EXPECT_EQ(values.back().Value, c.lastValue);
            EXPECT_EQ(values.back().LimitSign, c.lastSign);
            EXPECT_EQ(values.back().Evaluation, c.lastEvaluation);
        }
    }
}

TEST(ContinuityMeasure, DecoderCutsByTheLayout) {
    // The record needs a name here because the views in `m` are read in later statements.
    const CharList record = Code0And1Record();
    const CContinuityMeasure m = Decode(record);
    EXPECT_EQ(Owned(m.Fields[1]), (CharList{0x66, 0x66, 0x46, 0x40}));
    // Field 41 runs from byte 62 to the end of the 100-byte record, which is 38 bytes.
    EXPECT_EQ(m.Fields[41].size(), 38u);
    EXPECT_EQ(m.Fields[41][0], char(0xFF));
    for (CharView field : Decode(Code0And1Record(40)).Fields) EXPECT_TRUE(field.empty());
}

TEST(ContinuityMeasure, OtherCodesYieldNothing) {
    for (int code : {2, 5, 121, -1}) EXPECT_TRUE(MakeContinuityMeasureValues(code, Decode(Code0And1Record())).empty());
}

TEST(ContinuityMeasure, CompositeSliceDecodesLikeTheTest) {
    const CharList record = Code0And1Record();
    // 70 bytes cut field 41 short, but the last slot that is read ends with its flags at byte 60,
    // so the seven slots stay whole.
    const CharList slice(record.begin(), record.begin() + 70);
    const CValueList fromSlice = MakeContinuityMeasureValues(0, Decode(slice));
    const CValueList fromTest = MakeContinuityMeasureValues(0, Decode(record));
    ASSERT_EQ(fromSlice.size(), 7u);
    ASSERT_EQ(fromSlice.size(), fromTest.size());
    for (std::size_t i = 0; i < fromSlice.size(); ++i) {
        EXPECT_EQ(fromSlice[i].Name, fromTest[i].Name);
        EXPECT_EQ(fromSlice[i].Value, fromTest[i].Value);
        EXPECT_EQ(fromSlice[i].Unit, fromTest[i].Unit);
    }
}

// Codes 5 and 6 (table 31).
CharList Cont05_06Record(std::size_t size = 69) {
    // The four slots start at bytes 0, 9, 16 and 23. The values are stored low byte first:
    // 0x3E800000 is 0.25, 0x41480000 is 12.5 and 0x3F000000 is 0.5.
    return MakeRecord(size, {
                                Slot(0, 77, {0x00, 0x00, 0x80, 0x3E}, 0x08),
                                {6, {0x2C, 0x01, 0x20}},  // not read
                                Slot(9, 76, {0x00, 0x00, 0x48, 0x41}, 0x50),
                                Slot(16, 77, {0xD7, 0xA3, 0xF8, 0x40}, 0x60),
                                Slot(23, 77, {0x00, 0x00, 0x00, 0x3F}, 0xA8),
                            });
}

TEST(Cont05_06Measure, CodesFiveAndSixGiveTheSameFourValues) {
    const std::vector<Expected> expected = {
        {GetIDSString(143), Continuity, u"0.25", u"Ohm", u"<", 1},
        {GetIDSString(262), 30000, u"12.5", u"mOhm", u">", 2},
        {GetIDSString(261), Continuity, u"7.77", u"Ohm", u"", 2},
        {u"Rcal", Continuity, u"0.5", u"Ohm", u"<", 0},
    };
    for (int code : {5, 6})
        ExpectValues(MakeCont05_06MeasureValues(code, DecodeCont05_06Measure(Layouts(), Cont05_06Record())), expected);
}

TEST(Cont05_06Measure, NoLengthTest) {
    struct Case {
        std::size_t size;
        std::size_t count;
    };
    // A slot is listed as soon as its unit byte is there: one byte gives the first value, and 10
    // bytes add the unit at byte 9. At 29 bytes the fourth slot is whole, its flags being byte 28.
    for (const Case& c : {Case{0, 0}, Case{1, 1}, Case{10, 2}, Case{29, 4}}) {
        SCOPED_TRACE(c.size);
        EXPECT_EQ(MakeCont05_06MeasureValues(5, DecodeCont05_06Measure(Layouts(), Cont05_06Record(c.size))).size(),
                  c.count);
    }
}

// Code 121 (table 32).
CharList Cont79Record(std::vector<std::uint8_t> field26, std::size_t size = 110) {
    // Unit code 101 gives the "s" of the third slot. The middle slot holds 0x44BB8000, which is
    // 1500.
    return MakeRecord(size, {
                                Slot(0, 77, {0x66, 0x66, 0x46, 0x40}, 0x48),
                                Slot(9, 77, {0x00, 0x00, 0x80, 0x3F}, 0x20),   // fields 5-7: not read
                                Slot(40, 76, {0x00, 0x80, 0xBB, 0x44}, 0x10),  // fields 21-23
                                {47, {101}},                                   // field 25
                                {48, field26},
                                {52, {0x28}},  // field 27
                            });
}

TEST(Cont79Measure, ReadsThreeSlots) {
    ExpectValues(MakeCont79MeasureValues(121, DecodeCont79Measure(Layouts(), Cont79Record({0x05, 0, 0, 0}))),
                 {
                     {GetIDSString(143), Continuity, u"3.1", u"Ohm", u"<", 2},
                     {GetIDSString(262), 30000, u"1500", u"mOhm", u">", 1},
                     {GetIDSString(261), Continuity, u"5", u"s", u"<", 1},
                 });
}

TEST(Cont79Measure, Slot3TakesOnlyTheFirstByteSigned) {
    struct Case {
        std::vector<std::uint8_t> bytes;
        const char16_t* text;
    };
    // The last row would be 1 if its four bytes were read as a single, 0x3F800000; its first byte
    // alone gives 0. That value is still listed, so a zero first byte does not remove the slot.
    const Case cases[] = {
        {{0x05, 0x00, 0x00, 0x00}, u"5"},
        {{0xFF, 0x00, 0x00, 0x00}, u"-1"},
        {{0x00, 0x00, 0x80, 0x3F}, u"0"},
    };
    for (const Case& c : cases) {
        const CValueList values = MakeCont79MeasureValues(121, DecodeCont79Measure(Layouts(), Cont79Record(c.bytes)));
        ASSERT_EQ(values.size(), 3u);
        EXPECT_EQ(values[2].Value, c.text);
    }
}

TEST(ContinuityMeasure, ReadEntriesUseTheirOwnTableAndBuilder) {
    struct Case {
        // ReadRecord joins a decoder with its builder at compile time, so one callable takes the
        // layout tables, the code and the record. The expected type lists have 7, 5, 4 and 3
        // elements, which tells the rows apart even where the last value is the same, as with
        // codes 0 and 1.
        RecordReader read;
        int code;
        CharList record;
        std::vector<int> types;
        const char16_t* lastValue;
    };
    // clang-format off
    const Case cases[] = {
        {ReadRecord<DecodeContinuityMeasure, MakeContinuityMeasureValues>, 0, Code0And1Record(),
         {Continuity, 30002, Continuity, 30001, Continuity, 30000, Continuity}, u"1"},
        {ReadRecord<DecodeContinuityMeasure, MakeContinuityMeasureValues>, 1, Code0And1Record(), {Continuity, Continuity, Continuity, Continuity, Continuity}, u"1"},
        {ReadRecord<DecodeCont05_06Measure, MakeCont05_06MeasureValues>, 6, Cont05_06Record(), {Continuity, 30000, Continuity, Continuity}, u"0.5"},
        {ReadRecord<DecodeCont79Measure, MakeCont79MeasureValues>, 121, Cont79Record({0x05, 0, 0, 0}), {Continuity, 30000, Continuity}, u"5"},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        const CValueList values = c.read(Layouts(), c.code, c.record);
        EXPECT_EQ(ValueTypes(values), c.types);
        EXPECT_EQ(values.back().Value, c.lastValue);
    }
}

}  // namespace
