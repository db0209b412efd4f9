/*
 * Checks the insulation records in four forms: the standard one for codes 20, 21 and 29, 1E for
 * code 30, 1F for codes 31 and 33, and the sixteen-slot one for code 32. Each form has a decoder
 * that cuts the record into fields and a builder that turns them into rows of name, type, value,
 * unit, sign and evaluation. Standard and 1E share one sample record; the other two are generated
 * from slot tables, which also supply the expected rows. Further tests shorten the records, since
 * each decoder has a minimum length.
 */
#include "measurements/InsulationMeasure.h"

#include <bit>

#include <gtest/gtest.h>

#include "measurements/KS6_Texts.h"
#include "measurements/RecordReader.h"
#include "platform/rtl/SysUtils.h"
#include "tests/measurements/MeasureRecord.h"

using namespace measure_test;
using KS6::GetIDSString;

namespace {

// Value type of the rows that have no type number of their own.
constexpr int Insulation = 1000001;

// Every field that the standard or the 1E builder reads, at the instrument's offsets.
CharList StandardAnd1ERecord(std::size_t size = 170) {
    // The floats are low byte first: 00 00 28 42 is 0x42280000, which is 42. So are the times: 3C
    // 00 is 60 and 0A 00 is 10. Slots marked for one builder carry valid units as well, so reading
    // the wrong slot shows up as an extra or different row.
    return MakeRecord(size, {
                                Slot(0, 79, {0x00, 0x00, 0x28, 0x42}, 0x08),    // fields 0-2
                                {6, {0x3C, 0x00, 0x28}},                        // fields 3-4: 60 s, flags
                                Slot(9, 12, {0x00, 0x80, 0xBB, 0x44}, 0x50),    // fields 5-7
                                Slot(29, 79, {0x00, 0x00, 0x48, 0x41}, 0x40),   // fields 17-19
                                Slot(36, 79, {0x7B, 0x14, 0x16, 0x40}, 0x10),   // fields 21-23 (standard only)
                                Slot(43, 17, {0x00, 0x00, 0x00, 0x3F}, 0x88),   // fields 25-27 (1E only)
                                Slot(50, 79, {0xD7, 0xA3, 0xF8, 0x40}, 0xA8),   // fields 29-31 (1E only)
                                {99, {0x0A, 0x00, 0x60}},                       // fields 57-58: 10 s, flags
                                Slot(116, 77, {0x66, 0x66, 0x46, 0x40}, 0x70),  // fields 67-69 (standard only)
                                Slot(123, 76, {0x00, 0x00, 0x80, 0x3E}, 0x48),  // fields 71-73 (1E only)
                            });
}

// Decodes and builds in one step; the code reaches only the builder, which adds a row for 29.
CValueList Standard(int code, const CharList& record) {
    return MakeInsulationMeasureValues(code, DecodeInsulationMeasure(Layouts(), record));
}

CValueList Record1E(const CharList& record) {
    return Make1EInsulationMeasureValues(30, Decode1EInsulationMeasure(Layouts(), record));
}

// Rows in the order the builder emits them. 2.35 comes from the single 2.3450000286, which lies
// just above the half and rounds up.
std::vector<Expected> StandardValues() {
    return {
        {GetIDSString(143), Insulation, u"42", u"MOhm", u"<", 1},
        {GetIDSString(146), Insulation, u"1500", u"V", u">", 2},
        {GetIDSString(187), 70000, u"2.35", u"MOhm", u">", 1},
        {GetIDSString(129), 70002, u"12.5", u"MOhm", u"", 2},
        {GetIDSString(147), Insulation, u"10", u"s", u"", 2},
        {GetIDSString(115), 100100, u"3.1", u"Ohm", u">", 2},
    };
}

TEST(InsulationMeasure, Codes20And21ReadSixSlots) {
    for (int code : {20, 21}) {
        SCOPED_TRACE(code);
        // 151 bytes are enough for the standard form, though the sample record is 170 long by
        // default.
        ExpectValues(Standard(code, StandardAnd1ERecord(151)), StandardValues());
    }
}

TEST(InsulationMeasure, Code29AddsTheTestTimeLast) {
    // The time comes from bytes 6 and 7 near the start of the record, yet its row is the last.
    std::vector<Expected> expected = StandardValues();
    expected.push_back({GetIDSString(144), Insulation, u"60", u"s", u"<", 1});
    ExpectValues(Standard(29, StandardAnd1ERecord(151)), expected);

    CharList record = StandardAnd1ERecord(151);
    // The 60 seconds are still stored in bytes 6 and 7; the flags byte alone removes the row.
    record[8] = 0;  // fails the flags guard
    EXPECT_EQ(Standard(29, record).size(), 6u);
}

TEST(InsulationMeasure, Code30ReadsItsOwnSlotsFromTheSameBytes) {
    // The slot at byte 29 holds 12.5 in both forms, but here it is listed as name 127 and type
    // 70207 instead of 129 and 70002. The 10 second row is last here and fifth in the standard
    // form.
    ExpectValues(Record1E(StandardAnd1ERecord()), {
                                                      {GetIDSString(143), Insulation, u"42", u"MOhm", u"<", 1},
                                                      {GetIDSString(146), Insulation, u"1500", u"V", u">", 2},
                                                      {GetIDSString(269), 70107, u"0.5", u"mA", u"<", 0},
                                                      {GetIDSString(127), 70207, u"12.5", u"MOhm", u"", 2},
                                                      {GetIDSString(267), 70105, u"7.77", u"MOhm", u"<", 0},
                                                      {GetIDSString(128), 70205, u"0.25", u"mOhm", u"<", 2},
                                                      {GetIDSString(147), Insulation, u"10", u"s", u"", 2},
                                                  });
}

TEST(InsulationMeasure, TestTimeGuards) {
    // S5 depends on the flags byte at 101 and accepts a value of 0; E7 depends on the value at 99-100.
    struct Case {
        std::uint8_t low, high, flags;
        const char16_t* s5;
        const char16_t* e7;
    };
    // A nullptr means that no row is expected. With time 0 and flags 0x20 the standard form lists
    // "0" and 1E lists nothing. With 0x10, 0x27 (0x2710 = 10000) and flags 0x00, 0x0C or 0xE0 it
    // is the other way round, because the standard form rejects those flags.
    const Case cases[] = {
        {0x0A, 0x00, 0x60, u"10", u"10"},      {0x00, 0x00, 0x20, u"0", nullptr},
        {0x00, 0x00, 0x00, nullptr, nullptr},  {0x10, 0x27, 0x00, nullptr, u"10000"},
        {0x10, 0x27, 0x0C, nullptr, u"10000"}, {0x10, 0x27, 0xE0, nullptr, u"10000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.flags));
        CharList record = StandardAnd1ERecord();
        record[99] = char(c.low);
        record[100] = char(c.high);
        record[101] = char(c.flags);
        const CValueList standard = Standard(20, record);
        const CValueList e = Record1E(record);
        // Without the time the standard form has five rows and 1E has six.
        ASSERT_EQ(standard.size(), c.s5 ? 6u : 5u);
        ASSERT_EQ(e.size(), c.e7 ? 7u : 6u);
        if (c.s5) {
            // The standard form puts the resistance row behind the time, so the time is at index 4
            // and not at the end.
            EXPECT_EQ(standard[4].Value, c.s5);
        }
        if (c.e7) {
            EXPECT_EQ(e.back().Value, c.e7);
            EXPECT_EQ(e.back().Unit, u"s");
        }
    }
}

TEST(InsulationMeasure, UnitCodeOutsideTheTableDropsTheSlot) {
    for (std::uint8_t unit : {0, 150, 255}) {
        CharList record = StandardAnd1ERecord(151);
        // Byte 9 is the unit of the second slot. When it drops out, the third slot, type 70000,
        // moves up to index 1.
        record[9] = char(unit);
        const CValueList values = Standard(20, record);
        ASSERT_EQ(values.size(), 5u);
        EXPECT_EQ(values[1].ValueType, 70000);
    }
}

TEST(InsulationMeasure, LengthTestAndFieldEnds) {
    // Below 77 bytes nothing is cut; above, a field is cut when it lies wholly in the record.
    struct Case {
        std::size_t size;
        std::size_t standard;
        std::size_t e;
    };
    // From 77 bytes on, the slots up to byte 55 are complete: four for the standard form, five for
    // 1E. Size 101 completes the time in bytes 99 and 100, which is enough for 1E; the standard
    // form also needs byte 101, hence size 102. At 124 only the unit byte of the slot at 123 is
    // there, and 1E lists it already.
    const Case cases[] = {
        {76, 0, 0},  {77, 4, 5},  {100, 4, 5}, {101, 4, 6},  // time value cut, its flags byte at 101 missing
        {102, 5, 6}, {122, 6, 6}, {124, 6, 7}, {151, 6, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        // Code 29 has one row more from 77 bytes on, because its test time and flags lie in bytes
        // 6 to 8.
        EXPECT_EQ(Standard(29, StandardAnd1ERecord(c.size)).size(), c.standard + (c.size >= 77 ? 1 : 0));
        EXPECT_EQ(Standard(20, StandardAnd1ERecord(c.size)).size(), c.standard);
        EXPECT_EQ(Record1E(StandardAnd1ERecord(c.size)).size(), c.e);
    }
}

TEST(InsulationMeasure, DecoderEdges) {
    const auto& layouts = Layouts();
    // One byte below the minimum length all fields stay empty, even those that would fit.
    for (CharView field : DecodeInsulationMeasure(layouts, CharList(76, 1)).Fields) EXPECT_TRUE(field.empty());
    const CharList record77(77, 1);
    const CInsulationMeasure at77 = DecodeInsulationMeasure(layouts, record77);
    EXPECT_EQ(at77.Fields[42].size(), 4u);  // bytes 72..75
    EXPECT_EQ(at77.Fields[43].size(), 1u);  // bytes 76..76: the record's last byte
    EXPECT_TRUE(at77.Fields[44].empty());
    // Field 77 begins at byte 132 in both tables and differs in width: 151 - 19 = 132 and 170 - 38
    // = 132. One byte less and the field is empty, not shortened.
    EXPECT_EQ(DecodeInsulationMeasure(layouts, CharList(151, 1)).Fields[77].size(), 19u);
    EXPECT_TRUE(DecodeInsulationMeasure(layouts, CharList(150, 1)).Fields[77].empty());
    EXPECT_EQ(Decode1EInsulationMeasure(layouts, CharList(170, 1)).Fields[77].size(), 38u);
    EXPECT_TRUE(Decode1EInsulationMeasure(layouts, CharList(169, 1)).Fields[77].empty());
}

// One measured-value slot of the 1F and sub-test 32 records, as the instrument lays it out.
struct SlotAt {
    std::size_t offset;  // unit byte; the value follows, then the flags byte
    int name;
    int valueType;
};

std::vector<std::uint8_t> FloatBytes(float value) {
    // Lowest byte first, as the records store it: 1.0 is 0x3F800000 and becomes 00 00 80 3F.
    const auto word = std::bit_cast<std::uint32_t>(value);
    return {std::uint8_t(word), std::uint8_t(word >> 8), std::uint8_t(word >> 16), std::uint8_t(word >> 24)};
}

// Slot i gets the value i + 1, unit code 77 + (i % 3) and flags 0x08 or 0x50 alternately.
CharList SlotsRecord(std::size_t size, const std::vector<SlotAt>& slots) {
    // Bytes outside the listed slots stay zero.
    CharList record(size, 0);
    for (std::size_t i = 0; i < slots.size(); ++i) {
        // Each slot is built as a six-byte record of its own and then copied to its offset. The
        // size check in the copy loop cuts a slot at the record's end: with size 54, the slot at
        // 50 keeps its unit byte and three value bytes.
        const CharList one =
            MakeRecord(6, {Slot(0, std::uint8_t(77 + i % 3), FloatBytes(float(i + 1)), i % 2 ? 0x50 : 0x08)});
        for (std::size_t k = 0; k < one.size() && slots[i].offset + k < size; ++k) record[slots[i].offset + k] = one[k];
    }
    return record;
}

// Mirror of SlotsRecord and to be changed together with it: codes 77, 78 and 79 are the three
// units, flags 0x08 give "<" and 1, flags 0x50 give ">" and 2.
std::vector<Expected> SlotsValues(const std::vector<SlotAt>& slots) {
    const char16_t* units[] = {u"Ohm", u"kOhm", u"MOhm"};
    std::vector<Expected> expected;
    for (std::size_t i = 0; i < slots.size(); ++i)
        expected.push_back({GetIDSString(slots[i].name), slots[i].valueType, IntToStr(int(i + 1)).str(), units[i % 3],
                            i % 2 ? u">" : u"<", i % 2 ? 2 : 1});
    return expected;
}

// Offset, name and value type in the order of the expected rows. The position also fixes a slot's
// value, unit and flags, so inserting an entry changes those of the entries behind it.
const std::vector<SlotAt> Record1FSlots = {
    {0, 143, Insulation}, {9, 146, Insulation}, {29, 269, 70107},  {36, 127, 70207},
    {43, 267, 70105},     {50, 128, 70205},     {57, 268, 70106},  {64, 130, 70206},
    {74, 116, 100101},    {81, 117, 100102},    {88, 115, 100100},
};

CValueList Record1F(int code, const CharList& record) {
    return Make1FInsulationMeasureValues(code, Decode1FInsulationMeasure(Layouts(), record));
}

TEST(C1FInsulationMeasure, Codes31And33ReadElevenSlots) {
    for (int code : {31, 33}) {
        SCOPED_TRACE(code);
        ExpectValues(Record1F(code, SlotsRecord(114, Record1FSlots)), SlotsValues(Record1FSlots));
    }
}

TEST(C1FInsulationMeasure, MissingUnitLeavesTheOthersInOrder) {
    CharList record = SlotsRecord(114, Record1FSlots);
    record[57] = 0;
    record[81] = char(150);
    // Eleven slots less the two blanked ones: 70106 (byte 57) and 100102 (byte 81) are absent, and
    // the rest keep their order.
    const std::vector<int> expected = {Insulation, Insulation, 70107, 70207, 70105, 70205, 70206, 100101, 100100};
    EXPECT_EQ(ValueTypes(Record1F(31, record)), expected);
}

TEST(C1FInsulationMeasure, LengthTestAndFieldEnds) {
    struct Case {
        std::size_t size;
        std::size_t count;
        const char16_t* lastSign;
    };
    // At 54 bytes the length test fails, although five slots are complete. At 55 the sixth slot
    // has its value but no flags byte, so its sign is empty; at 56 the flags 0x50 give ">". The
    // eleventh slot behaves the same way at 93 and 94, with 0x08 and "<".
    const Case cases[] = {
        {54, 0, nullptr}, {55, 6, u""},  // slot F6: value 51-54 cut, flags byte 55 missing
        {56, 6, u">"},    {93, 11, u""}, {94, 11, u"<"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        const CValueList values = Record1F(31, SlotsRecord(c.size, Record1FSlots));
        ASSERT_EQ(values.size(), c.count);
        if (c.count) {
            EXPECT_EQ(values.back().LimitSign, c.lastSign);
        }
    }
}

// Again in the order of the expected rows. The first two slots are six bytes apart from their
// successors, the later ones seven. The last begins at 103 and ends with its flags byte at 108.
const std::vector<SlotAt> Record20Slots = {
    {0, 143, Insulation}, {6, 146, Insulation}, {12, 270, 70108}, {19, 131, 70208},  {26, 271, 70109}, {33, 132, 70209},
    {40, 272, 70110},     {47, 133, 70210},     {54, 267, 70105}, {61, 128, 70205},  {68, 264, 70102}, {75, 134, 70202},
    {82, 266, 70104},     {89, 135, 70204},     {96, 265, 70103}, {103, 136, 70203},
};

CValueList Record20(const CharList& record) {
    return Make20InsulationMeasureValues(32, Decode20InsulationMeasure(Layouts(), record));
}

TEST(C20InsulationMeasure, SliceOf110BytesReadsSixteenSlots) {
    CharList record = SlotsRecord(110, Record20Slots);
    record[109] = char(0xFF);  // read by no slot
    ExpectValues(Record20(record), SlotsValues(Record20Slots));
}

TEST(C20InsulationMeasure, LengthTest) {
    struct Case {
        std::size_t size;
        std::size_t count;
    };
    // 61 bytes hold nine unit bytes but fail the length test. At 62 the unit byte of the tenth
    // slot, at offset 61, is just inside; the next unit is at 68, so 66 bytes add no row. Extra
    // bytes beyond 110 do no harm.
    for (const Case& c : {Case{61, 0}, Case{62, 10}, Case{66, 10}, Case{118, 16}}) {
        SCOPED_TRACE(c.size);
        EXPECT_EQ(Record20(SlotsRecord(c.size, Record20Slots)).size(), c.count);
    }
    const CharList record110(110, 1);
    const C20InsulationMeasure slice = Decode20InsulationMeasure(Layouts(), record110);
    EXPECT_EQ(slice.Fields[61].size(), 1u);  // ends at the slice's last byte
    EXPECT_TRUE(slice.Fields[62].empty());
}

TEST(InsulationMeasure, ReadEntriesUseTheirOwnTableAndBuilder) {
    // A reader joins one decoder and one builder at compile time. The table lists the value types
    // each pair must produce, and as these differ between the four forms, a mixed-up pair would
    // show.
    struct Case {
        RecordReader read;
        int code;
        CharList record;
        std::vector<int> types;
    };
    // clang-format off
    const Case cases[] = {
        {ReadRecord<DecodeInsulationMeasure, MakeInsulationMeasureValues>, 29, StandardAnd1ERecord(151),
         {Insulation, Insulation, 70000, 70002, Insulation, 100100, Insulation}},
        {ReadRecord<Decode1EInsulationMeasure, Make1EInsulationMeasureValues>, 30, StandardAnd1ERecord(),
         {Insulation, Insulation, 70107, 70207, 70105, 70205, Insulation}},
        {ReadRecord<Decode1FInsulationMeasure, Make1FInsulationMeasureValues>, 33, SlotsRecord(114, Record1FSlots),
         {Insulation, Insulation, 70107, 70207, 70105, 70205, 70106, 70206, 100101, 100102, 100100}},
        {ReadRecord<Decode20InsulationMeasure, Make20InsulationMeasureValues>, 32, SlotsRecord(110, Record20Slots),
         {Insulation, Insulation, 70108, 70208, 70109, 70209, 70110, 70210, 70105, 70205, 70102, 70202, 70104, 70204,
          70103, 70203}},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        // Types alone are compared; the values themselves are covered by the tests above.
        EXPECT_EQ(ValueTypes(c.read(Layouts(), c.code, c.record)), c.types);
    }
}

}  // namespace
