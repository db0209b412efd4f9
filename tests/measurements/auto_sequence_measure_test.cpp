/*
 * Checks how two kinds of automatic-sequence record become lists of displayed values: one has
 * sixteen fixed groups behind its head, the other a list whose length follows from the record.
 * Records are built byte by byte, decoded with the layout tables, turned into values for a
 * measurement code and compared by position, so the order of the values is tested too. Both kinds
 * share the same head, but the list kind places three values of its own in the middle of it.
 */
#include "measurements/AutoSequenceMeasure.h"

#include <gtest/gtest.h>

#include "measurements/KS6_Texts.h"
#include "tests/common/SeparatorGuard.h"
#include "tests/measurements/MeasureRecord.h"

using namespace measure_test;
using KS6::GetIDSString;

namespace {

// Decoding and building run in one expression, so a temporary record passed by a test still exists
// while the builder reads the decoded views.
CValueList AutoSqu(const CharList& record, int code = 202) {
    return MakeAutoSquValues(code, DecodeAutoSqu(Layouts(), record));
}

// The head shared by both kinds: TN-S, X1, 16 A, waveform A, 230 V, 229.9 V, 0.35 Ohm.
std::vector<Bytes> HeadRuns() {
    return {
        {0, {2, 0x24, 1, 0x24}},           Slot(4, 18, Single(16.0f), 0x24),
        {10, {2, 0x24, 0xE6, 0x24}},       Slot(14, 12, Single(229.9f), 0x24),
        Slot(20, 77, Single(0.35f), 0x28),
    };
}

// Does the work of MakeRecord for runs gathered at run time, since an initializer_list cannot be
// made from a vector. Cutting at `size` is what gives the length tests a record that ends inside a
// slot.
CharList WithRuns(std::size_t size, const std::vector<Bytes>& runs) {
    CharList record(size, 0);
    for (const Bytes& run : runs)
        for (std::size_t i = 0; i < run.bytes.size() && run.offset + i < size; ++i)
            record[run.offset + i] = char(run.bytes[i]);
    return record;
}

// Group j at byte 26 + 7j holds j + 1.25 V.
CharList AutoSquRecord(std::size_t size = 150) {
    std::vector<Bytes> runs = HeadRuns();
    for (int j = 0; j < 16; ++j) runs.push_back(Slot(std::size_t(26 + 7 * j), 12, Single(float(j) + 1.25f), 0x24));
    return WithRuns(size, runs);
}

// Kept apart from LaterHeadValues because the list kind puts its three extra values between the
// two halves.
std::vector<Expected> HeadValues() {
    return {
        {GetIDSString(150), 1000004, u"TN-S", u"", u"", 0},
        {GetIDSString(182), 1000009, u"X1", u"", u"", 0},
        {GetIDSString(260), 80002, u"16", u"A", u"", 1},
    };
}

std::vector<Expected> LaterHeadValues() {
    return {
        {GetIDSString(190), 82001, u"A", u"", u"", 0},
        {GetIDSString(192), 1000002, u"230", u"V", u"", 0},
        {GetIDSString(146), 1000009, u"229.9", u"V", u"", 1},
        {GetIDSString(143), 1000001, u"0.35", u"Ohm", u"<", 1},
    };
}

TEST(AutoSquMeasure, TwentyTwoSlotsWithoutGroupFour) {
    std::vector<Expected> expected = HeadValues();
    for (const Expected& e : LaterHeadValues()) expected.push_back(e);
    // Group j holds j + 1.25, so the jump from 4.25 to 6.25 is group 4 being left out. Groups 10
    // and 11 hold 11.25 and 12.25 but are shown as 11 and 12, the whole-number display of type
    // 1000003. Seven head values and fifteen groups make twenty-two.
    const std::vector<Expected> groups = {
        {GetIDSString(117), 100102, u"1.25", u"V", u"", 1},
        {GetIDSString(188) + u" Phase-PE", 1000001, u"2.25", u"V", u"", 1},
        {GetIDSString(117), 100102, u"3.25", u"V", u"", 1},
        {GetIDSString(196), 120006, u"4.25", u"V", u"", 1},
        {GetIDSString(194), 82002, u"6.25", u"V", u"", 1},
        {GetIDSString(155), 1000005, u"7.25", u"V", u"", 1},
        {GetIDSString(206), 90000, u"8.25", u"V", u"", 1},
        {GetIDSString(123), 60000, u"9.25", u"V", u"", 1},
        {GetIDSString(125), 50000, u"10.25", u"V", u"", 1},
        {GetIDSString(124), 1000003, u"11", u"V", u"", 1},
        {GetIDSString(126), 1000003, u"12", u"V", u"", 1},
        {GetIDSString(116), 100101, u"13.25", u"V", u"", 1},
        {GetIDSString(269), 70107, u"14.25", u"V", u"", 1},
        {GetIDSString(117), 100102, u"15.25", u"V", u"", 1},
        {GetIDSString(267), 70105, u"16.25", u"V", u"", 1},
    };
    expected.insert(expected.end(), groups.begin(), groups.end());
    for (int code : {202, 203, 204, 205}) {
        SCOPED_TRACE(code);
        ExpectValues(AutoSqu(AutoSquRecord(), code), expected);
    }
}

// A byte without a text of its own still gives a value, with an empty text, as 9 does at offset 0.
// Bit 4, which gives ">" on measured slots, is set in the flags 0x34, yet the sign expected here
// stays empty.
TEST(AutoSquMeasure, OptionAndChoiceBytesUnderTheirFlags) {
    // Each byte with the flags byte after it; the rest of the record stays 0.
    struct Case {
        std::size_t at;
        std::uint8_t byte;
        std::uint8_t flags;
        int name;
        const char16_t* text;
        const char16_t* unit;
    };
    // clang-format off
    const Case cases[] = {
        {0, 2, 0x24, 150, u"TN-S", u""},   {0, 7, 0x24, 150, u"TN", u""},    {0, 9, 0x24, 150, u"", u""},
        {0, 0xFF, 0x44, 150, u"", u""},    {2, 1, 0x24, 182, u"X1", u""},    {2, 2, 0x24, 182, u"Ramp", u""},
        {2, 3, 0x24, 182, u"", u""},       {2, 0xFF, 0x24, 182, u"", u""},   {10, 3, 0x24, 190, u"B", u""},
        {10, 4, 0x24, 190, u"", u""},      {12, 0xE6, 0x24, 192, u"230", u"V"}, {12, 1, 0x34, 192, u"1", u"V"},
    };
    // clang-format on
    const int types[] = {1000004, 1000009, 82001, 1000002};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.at * 1000 + c.byte);
        const int type = c.name == 150 ? types[0] : c.name == 182 ? types[1] : c.name == 190 ? types[2] : types[3];
        ExpectValues(AutoSqu(MakeRecord(150, {{c.at, {c.byte, c.flags}}})),
                     {{GetIDSString(c.name), type, c.text, c.unit, u"", 0}});
    }
    // A zero byte, or a flags byte that is not valid, leaves the slot out.
    for (std::size_t at : {0u, 2u, 10u, 12u}) {
        EXPECT_TRUE(AutoSqu(MakeRecord(150, {{at, {0, 0x24}}})).empty()) << at;
        EXPECT_TRUE(AutoSqu(MakeRecord(150, {{at, {1, 0x00}}})).empty()) << at;
        // 0x2C has bits 2 and 3 set together, which makes the flags invalid although the option
        // byte is set.
        EXPECT_TRUE(AutoSqu(MakeRecord(150, {{at, {1, 0x2C}}})).empty()) << at;
    }
}

TEST(AutoSquMeasure, OnlyGroupSevenStandsUnderItsFlags) {
    CharList record = AutoSquRecord();
    record[31] = 0;                 // group 0 flags: still listed
    record[26 + 7 * 7 + 5] = 0x0C;  // group 7 flags: bits 2 and 3 both set
    CValueList values = AutoSqu(record);
    // The size is asserted first because the indexes below could otherwise run past the end. The
    // head fills 0 to 6; groups 0, 1, 2, 3, 5 and 6 fill 7 to 12, so group 8 moves up to 13.
    ASSERT_EQ(values.size(), 21u);
    EXPECT_EQ(values[7].Name, GetIDSString(117));
    EXPECT_EQ(values[7].Evaluation, 1);
    EXPECT_EQ(values[13].Name, GetIDSString(123));
    record[26 + 7 * 7 + 5] = 0;
    EXPECT_EQ(AutoSqu(record).size(), 21u);
    // A zero unit removes even a group whose flags are not looked at, so group 1 moves to index 7.
    record[26] = 0;  // group 0 unit
    values = AutoSqu(record);
    ASSERT_EQ(values.size(), 20u);
    EXPECT_EQ(values[7].Name, GetIDSString(188) + u" Phase-PE");
}

TEST(AutoSquMeasure, RecordEnds) {
    // Group 15: unit byte 131, value 132-135, flags 136; field 81 (138-149) is read by nobody.
    struct Case {
        std::size_t size;
        std::size_t count;
        const char16_t* last;
        const char16_t* sign;
    };
    // At 131 bytes group 15 has no unit byte and is gone, which leaves the 15.25 of group 14 last.
    // One more byte brings the unit alone, and the missing value reads as 0. At 136 the value is
    // whole and the missing flags byte changes nothing.
    const Case cases[] = {{131, 21, u"15.25", u""}, {132, 22, u"0", u""},     {136, 22, u"16.25", u""},
                          {137, 22, u"16.25", u""}, {150, 22, u"16.25", u""}, {151, 22, u"16.25", u""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        const CValueList values = AutoSqu(AutoSquRecord(c.size));
        ASSERT_EQ(values.size(), c.count);
        EXPECT_EQ(values.back().Value, c.last);
    }
    EXPECT_TRUE(AutoSqu({}).empty());
    EXPECT_TRUE(AutoSqu(CharList(150, 0)).empty());
}

CValueList AutoSquD4(const CharList& record, int code = 210) {
    return MakeAutoSquD4Values(code, DecodeAutoSquD4(Layouts(), record));
}

// Head of the list kind, then `entries` list entries, entry n holding n + 0.5 V.
CharList AutoSquD4Record(std::size_t entries, std::size_t extra = 0) {
    std::vector<Bytes> runs = HeadRuns();
    runs.push_back({26, {1, 0x77}});
    runs.push_back(Slot(28, 12, Single(2.5f), 0x24));
    runs.push_back({34, {2, 0x24, 0xFF, 0x24}});
    // An entry takes seven bytes, of which Slot fills six; the seventh stays 0. Entry 2 starts at
    // 38 + 14 = 52 and holds 2.5.
    for (std::size_t n = 0; n < entries; ++n) runs.push_back(Slot(38 + 7 * n, 12, Single(float(n) + 0.5f), 0x30));
    return WithRuns(38 + 7 * entries + extra, runs);
}

// Ten head values come before the sixteen entries. The halves show the rounding: 0.5 becomes 1 and
// 2.5 becomes 3 where a type is shown as a whole number, while entry 3 keeps its 3.5.
TEST(AutoSquD4Measure, HeadThenOneValuePerListEntry) {
    std::vector<Expected> expected = HeadValues();
    expected.push_back({GetIDSString(202), 20000, u"Cu - Rubber/Butyl", u"", u"", 0});
    expected.push_back({GetIDSString(203), 20002, u"2.5", u"V", u"", 1});
    expected.push_back({GetIDSString(177), 20001, u"-1", u"-", u"", 0});
    for (const Expected& e : LaterHeadValues()) expected.push_back(e);
    struct Entry {
        int type;
        int name;
        const char16_t* value;
    };
    // clang-format off
    const Entry entries[] = {
        {100100, 115, u"1"},     {100101, 116, u"2"},     {100102, 117, u"3"},     {120006, 118, u"3.5"},
        {81000, 119, u"4.5"},    {82002, 120, u"5.5"},    {82003, 121, u"6.5"},    {90000, 122, u"7.5"},
        {60000, 123, u"8.5"},    {1000003, 124, u"10"},   {50000, 125, u"10.5"},   {1000003, 126, u"12"},
        {70107, 269, u"12.5"},   {70207, 127, u"13.5"},   {70105, 267, u"14.5"},   {70205, 128, u"15.5"},
    };
    // clang-format on
    for (const Entry& e : entries) expected.push_back({GetIDSString(e.name), e.type, e.value, u"V", u">", 1});
    // Entries past the sixteenth are walked but not listed.
    for (int code : {210, 211, 212, 213}) {
        SCOPED_TRACE(code);
        ExpectValues(AutoSquD4(AutoSquD4Record(18), code), expected);
    }
    EXPECT_EQ(DecodeAutoSquD4(Layouts(), AutoSquD4Record(18)).Entries.size(), 18u);
}

TEST(AutoSquD4Measure, ConductorInsulationAndTheTwoUncheckedSlots) {
    struct Case {
        std::uint8_t conductor;
        std::uint8_t insulation;
        const char16_t* text;
    };
    // The text joins both parts with " - ". Insulation 0 leaves the separator out, but a code
    // without a text, such as insulation 4 or conductor 3, leaves it standing beside an empty
    // part.
    const Case cases[] = {
        {1, 2, u"Cu - Rubber/Butyl"},
        {2, 0, u"Al"},
        {2, 3, u"Al - EPR/XLPE"},
        {1, 4, u"Cu - "},
        {3, 1, u" - PVC"},
        {0xFF, 0, u""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.conductor * 1000 + c.insulation);
        ExpectValues(AutoSquD4(MakeRecord(38, {{26, {c.conductor}}, {34, {c.insulation, 0x24}}})),
                     {{GetIDSString(202), 20000, c.text, u"", u"", 0}});
    }
    EXPECT_TRUE(AutoSquD4(MakeRecord(38, {{26, {0}}, {34, {1, 0x24}}})).empty());
    EXPECT_TRUE(AutoSquD4(MakeRecord(38, {{26, {1}}, {34, {1, 0x00}}})).empty());
    // Slot 5 keeps a unit "-"; it needs valid flags and a value.
    ExpectValues(AutoSquD4(MakeRecord(38, {Slot(28, 0, Single(1.0f), 0x44)})),
                 {{GetIDSString(203), 20002, u"1", u"-", u"", 2}});
    EXPECT_TRUE(AutoSquD4(MakeRecord(38, {Slot(28, 12, Single(0.0f), 0x44)})).empty());
    EXPECT_TRUE(AutoSquD4(MakeRecord(38, {Slot(28, 12, Single(1.0f), 0x00)})).empty());
    // The byte at 36 is read as signed, so 0x80 is -128, just as 0xFF gives the -1 in the full
    // record.
    ExpectValues(AutoSquD4(MakeRecord(38, {{36, {0x80, 0x24}}})), {{GetIDSString(177), 20001, u"-128", u"-", u"", 0}});
}

TEST(AutoSquD4Measure, ListWalkByRecordLength) {
    // An entry is made while 6 bytes are left; its seventh byte may be missing. 148 bytes is the
    // length the layout table describes.
    struct Case {
        std::size_t size;
        std::size_t entries;
        std::size_t listed;
    };
    // Behind the 38 head bytes, size 43 leaves 5 bytes and no entry, while 44 leaves 6 and one
    // entry. Size 148 leaves 110 = 15 * 7 + 5, one byte short of a sixteenth. Size 156 leaves 118
    // = 16 * 7 + 6 and makes a seventeenth, which the builder does not list.
    const Case cases[] = {
        {37, 0, 0},    {38, 0, 0},    {43, 0, 0},    {44, 1, 1},    {45, 1, 1},
        {148, 15, 15}, {149, 16, 16}, {150, 16, 16}, {155, 16, 16}, {156, 17, 16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        const CharList record = WithRuns(c.size, [] {
            std::vector<Bytes> runs;
            for (std::size_t n = 0; n < 20; ++n) runs.push_back(Slot(38 + 7 * n, 12, Single(1.0f), 0x24));
            return runs;
        }());
        const CAutoSquD4 measure = DecodeAutoSquD4(Layouts(), record);
        ASSERT_EQ(measure.Entries.size(), c.entries);
        if (c.entries) {
            EXPECT_EQ(measure.Entries.back().FlagsField.size(), 1u);
            // A remainder of 6 means the last entry stops at its flags byte: 149 - 38 = 111 = 15 *
            // 7 + 6. The subtraction cannot wrap below zero, because entries exist from 44 bytes
            // on.
            EXPECT_EQ(measure.Entries.back().ExtraField.size(), (c.size - 38) % 7 == 6 ? 0u : 1u);
        }
        EXPECT_EQ(MakeAutoSquD4Values(210, measure).size(), c.listed);
    }
}

// Name and type follow an entry's place in the list, not the number of values listed before it.
// With the units of entries 0 to 2 zeroed and the flags of entry 4 cleared, entry 3 alone follows
// the ten head values and still has type 120006.
TEST(AutoSquD4Measure, EntriesKeepTheirPlaces) {
    CharList record = AutoSquD4Record(5);
    for (std::size_t n = 0; n < 3; ++n) record[38 + 7 * n] = 0;
    CAutoSquD4 measure = DecodeAutoSquD4(Layouts(), record);
    measure.Entries[4].FlagsField = {};  // an entry without its flags byte gives nothing
    const CValueList values = MakeAutoSquD4Values(210, measure);
    ASSERT_EQ(values.size(), 11u);
    EXPECT_EQ(values[10].ValueType, 120006);
    EXPECT_EQ(values[10].Name, GetIDSString(118));
    EXPECT_EQ(values[10].Value, u"3.5");
}

// 1234567 is a whole number below 2^24, so a single holds it exactly and the two texts differ
// through formatting alone.
TEST(AutoSquD4Measure, ListValuesHaveSixDigitsHeadValuesFifteen) {
    std::vector<Bytes> runs = {Slot(14, 12, Single(1234567.0f), 0x24)};
    runs.push_back(Slot(38, 12, Single(1234567.0f), 0x24));
    const CValueList values = AutoSquD4(WithRuns(46, runs));
    ASSERT_EQ(values.size(), 2u);
    EXPECT_EQ(values[0].Value, u"1234567");
    EXPECT_EQ(values[1].Value, u"1.23457E6");
}

TEST(AutoSequenceMeasures, CommaSeparator) {
    SeparatorGuard comma(u',');
    const CValueList plain = AutoSqu(AutoSquRecord());
    ASSERT_EQ(plain.size(), 22u);
    EXPECT_EQ(plain[5].Value, u"229,9");
    const CValueList listed = AutoSquD4(AutoSquD4Record(4));
    ASSERT_EQ(listed.size(), 14u);
    // Entries 0 to 2 are shown as whole numbers, so entry 3 at index 13 is the first list value
    // that contains a separator.
    EXPECT_EQ(listed[4].Value, u"2,5");
    EXPECT_EQ(listed[13].Value, u"3,5");
}

}  // namespace
