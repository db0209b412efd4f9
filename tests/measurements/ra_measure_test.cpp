/*
 * Turns hand-built byte records of codes 80 to 86 into value lists and compares the lists with
 * expected rows. A test starts from a full record, may overwrite single bytes with Change or cut
 * the record short, and sends it through a decoder and a value builder by way of Ra, Trip or
 * LineTrip. Comments count in fields while the code counts in bytes: a slot is a unit byte, four
 * number bytes and a flags byte, so the slot at byte 10 has its flags at byte 15. Rows are matched
 * by position, so the order in which a builder emits its values is part of what is checked.
 */
#include "measurements/RAMeasure.h"

#include <gtest/gtest.h>

#include "measurements/KS6_Texts.h"
#include "tests/common/SeparatorGuard.h"
#include "tests/measurements/MeasureRecord.h"

using namespace measure_test;
using KS6::GetIDSString;

namespace {

// Unit codes as they stand in the first byte of a slot. The code can decide the scale as well as
// the unit text: a trip current of 500 under MilliA is expected as 0.5 A, and 1.6 under KiloA as
// 1600 A.
constexpr std::uint8_t Ohm = 77, Volt = 12, MilliA = 17, Amp = 18, KiloA = 19, SquareMm = 112;
// Value types, not text numbers: they fill the second place of an expected row and are compared
// with ValueType. A type does not identify a value by itself, since 124 and 126 both carry Line.
constexpr int Earth = 1000004, Line = 1000003;

// Overwrites bytes in place and leaves the record's length alone, so each change has to lie inside
// the record. Changes apply in list order, and a later one wins where two overlap.
void Change(CharList& record, std::initializer_list<Bytes> changes) {
    for (const Bytes& change : changes)
        for (std::size_t i = 0; i < change.bytes.size(); ++i) record[change.offset + i] = char(change.bytes[i]);
}

// Keeps order and duplicates, so comparing two name lists also fails when a value has moved or
// appears twice.
std::vector<UnicodeString> Names(const CValueList& values) {
    std::vector<UnicodeString> names;
    for (const CValue& v : values) names.push_back(v.Name);
    return names;
}

// A 0 stands for the empty name, which value 1 of the RA record carries; the other numbers are
// looked up as texts.
std::vector<UnicodeString> Texts(std::initializer_list<int> numbers) {
    std::vector<UnicodeString> names;
    for (int n : numbers) names.push_back(n ? GetIDSString(n) : UnicodeString());
    return names;
}

// --- Earth resistance RA, codes 80 to 82 (table 10) ---

// Both readings of the record: codes 80 and 82 at fields 7-9 and 24-25, code 81 at fields 11-29.
CharList RaRecord(std::size_t size = 88) {
    // Value 4 of codes 80 and 82 has no unit byte of its own here, so Slot does not fit. Four
    // number bytes and the flags 0x50 make five bytes, which land on bytes 39 to 43.
    std::vector<std::uint8_t> field24 = Single(7.25f);
    field24.push_back(0x50);
    return MakeRecord(size, {
                                Slot(0, Ohm, Single(12.5f), 0x08),     // fields 0-2: value 1
                                {8, {1, 0x20}},                        // fields 5-6: earthing system TT
                                Slot(10, Ohm, Single(3.2f), 0x20),     // fields 7-9: value 3 of codes 80, 82
                                Slot(17, Ohm, Single(4.5f), 0x50),     // fields 11-13: value 3 of code 81
                                Slot(24, Ohm, Single(5.5f), 0x20),     // fields 15-17: value 4 of code 81
                                Slot(31, KiloA, Single(1.6f), 0x28),   // fields 19-21: value 5 of code 81
                                {39, field24},                         // fields 24-25: value 4 of codes 80, 82
                                Slot(45, Volt, Single(230.5f), 0x20),  // fields 27-29: value 6 of code 81
                                Slot(52, Volt, Single(12), 0x40),      // fields 31-33
                                Slot(59, Volt, Single(0.5f), 0xA8),    // fields 35-37
                            });
}

// Decodes and builds within one expression, so a temporary record passed by a test lives until the
// list is finished.
CValueList Ra(int code, const CharList& record) {
    return MakeRAMeasureValues(code, DecodeRAMeasure(Layouts(), record));
}

TEST(RAMeasure, CodesEightyAndEightyTwoReadTheFirstList) {
    // The record also fills the fields of code 81, so 4.5, 5.5, 1600 and 230.5 turning up here
    // would mean that the wrong fields were read. The fourth row gets its "Ohm" from the slot of
    // the third.
    const std::vector<Expected> expected = {
        {u"", 80002, u"12.5", u"Ohm", u"<", 1},
        {GetIDSString(150), Earth, u"TT", u"", u"", 0},
        {GetIDSString(122), 90000, u"3.2", u"Ohm", u"", 1},
        {GetIDSString(155), Earth, u"7.25", u"Ohm", u">", 2},
        {GetIDSString(116), 100101, u"12", u"V", u"", 2},
        {GetIDSString(196), 120006, u"0.5", u"V", u"<", 0},
    };
    for (int code : {80, 82}) {
        SCOPED_TRACE(code);
        ExpectValues(Ra(code, RaRecord()), expected);
    }
}

TEST(RAMeasure, CodeEightyOneReadsItsOwnList) {
    // Same record as for code 80, but 3.2 and 7.25 must now stay out. The fifth row is stored as
    // 1.6 kA and expected as 1600 A.
    ExpectValues(Ra(81, RaRecord()), {
                                         {u"", 80002, u"12.5", u"Ohm", u"<", 1},
                                         {GetIDSString(150), Earth, u"TT", u"", u"", 0},
                                         {GetIDSString(157), 50000, u"4.5", u"Ohm", u">", 2},
                                         {GetIDSString(179), 60000, u"5.5", u"Ohm", u"", 1},
                                         {GetIDSString(126), Line, u"1600", u"A", u"<", 1},
                                         {GetIDSString(115), 100100, u"230.5", u"V", u"", 1},
                                         {GetIDSString(116), 100101, u"12", u"V", u"", 2},
                                         {GetIDSString(196), 120006, u"0.5", u"V", u"<", 0},
                                     });
    // The codes on either side of 80 to 82 give an empty list even though the record is full.
    EXPECT_TRUE(Ra(83, RaRecord()).empty());
    EXPECT_TRUE(Ra(79, RaRecord()).empty());
}

// Value 5 of code 81 is named after value 3 when that was made, else after value 4, else it is left out.
TEST(RAMeasure, CodeEightyOneNamesItsCurrentAfterTheValuesBefore) {
    // unit11 goes to byte 17, the unit of value 3, and unit15 to byte 24, the unit of value 4.
    struct Case {
        std::uint8_t unit11, unit15;
        std::vector<UnicodeString> names;
    };
    // In the unit columns 150 is a unit code that yields no value, while in Texts it is the number
    // of the earthing system's name. With value 3 gone the current is named 124 instead of 126;
    // with both gone it disappears although its own slot is untouched.
    const Case cases[] = {
        {Ohm, Ohm, Texts({0, 150, 157, 179, 126, 115, 116, 196})},
        {0, Ohm, Texts({0, 150, 179, 124, 115, 116, 196})},
        {Ohm, 150, Texts({0, 150, 157, 126, 115, 116, 196})},
        {0, 0, Texts({0, 150, 115, 116, 196})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.unit11) + "/" + std::to_string(c.unit15));
        CharList record = RaRecord();
        // Only the unit bytes change. Numbers and flags stay valid, so a missing value can be put
        // down to its unit alone.
        Change(record, {{17, {c.unit11}}, {24, {c.unit15}}});
        EXPECT_EQ(Names(Ra(81, record)), c.names);
    }
}

// The current turns from kA into A before it rounds to whole amperes.
TEST(RAMeasure, CodeEightyOneCurrentInWholeAmperes) {
    struct Case {
        std::uint8_t unit;
        float stored;
        const char16_t* value;
    };
    // Rounding takes halves away from zero: 230.5 gives 231 and -2.5 gives -3. The order of steps
    // shows at 0.0015 kA, which becomes 1.5 A and then 2; rounded before the conversion it would
    // end as 0.
    const Case cases[] = {
        {KiloA, 1.6f, u"1600"}, {KiloA, 0.4f, u"400"}, {KiloA, 0.0015f, u"2"},
        {Amp, 230.5f, u"231"},  {Amp, -2.5f, u"-3"},   {Amp, 12.49f, u"12"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        CharList record = RaRecord();
        Change(record, {Slot(31, c.unit, Single(c.stored), 0x28)});
        const CValueList values = Ra(81, record);
        // The current can be looked up under 126 because value 3 of the unchanged record is still
        // made; without it the name would be 124.
        const CValue* current = FindValue(values, GetIDSString(126));
        ASSERT_NE(current, nullptr);
        EXPECT_EQ(Utf8(current->Value), Utf8(c.value));
        EXPECT_EQ(current->Unit, u"A");
    }
}

TEST(RAMeasure, ValueFourTakesTheUnitOfValueThree) {
    CharList record = RaRecord();
    Change(record, {{38, {Volt}}});  // field 23 is never a unit
    // Byte 38 now holds the volt code, so a reader that took it for a unit would show value 4 in V
    // instead of Ohm.
    const CValueList values = Ra(80, record);
    ASSERT_EQ(values.size(), 6u);
    EXPECT_EQ(values[3].Unit, u"Ohm");
    // Byte 10 is the unit of value 3. Clearing it removes value 4 as well, which leaves four of
    // the six names, although byte 38 still holds a unit code.
    Change(record, {{10, {0}}});
    EXPECT_EQ(Names(Ra(82, record)), Texts({0, 150, 116, 196}));
}

TEST(RAMeasure, EarthingSystemUnderItsFlags) {
    struct Case {
        std::uint8_t index, flags;
        const char16_t* text;
    };
    // An index without a system, such as 0, 8 or 0xFF, still gives a value with the text "-".
    // Flags decide whether there is a value at all: 0x0C is not zero and yet does not count as
    // valid, so a mere test for zero would be wrong.
    const Case cases[] = {{0, 0x20, u"-"},    {1, 0x20, u"TT"},   {7, 0x20, u"TN"},  {8, 0x20, u"-"},
                          {0xFF, 0x20, u"-"}, {1, 0x00, nullptr}, {1, 0x0C, nullptr}};
    for (int code : {80, 81, 82})
        for (const Case& c : cases) {
            SCOPED_TRACE(std::to_string(code) + " " + std::to_string(c.index) + "/" + std::to_string(c.flags));
            CharList record = RaRecord();
            Change(record, {{8, {c.index, c.flags}}});
            const CValueList values = Ra(code, record);
            ExpectTextOrNone(FindValue(values, GetIDSString(150)), c.text, u"");
        }
}

TEST(RAMeasure, RecordEnds) {
    // Field 39 (bytes 66-86) is read by nothing; value 4 of code 80 has its flags at byte 43.
    struct Case {
        std::size_t size;
        std::size_t count80, count81;
        const char16_t* sign4;
        int evaluation4;
    };
    // With 43 bytes the number of value 4 (bytes 39 to 42) is whole but its flags are missing, so
    // it shows no sign and evaluation 1. Byte 43 brings 0x50, hence ">" and 2. At 45 bytes the
    // slot starting at byte 45 is still outside, so the counts stay at 4 and 5.
    const Case cases[] = {
        {43, 4, 5, u"", 1},  {44, 4, 5, u">", 2}, {45, 4, 5, u">", 2},
        {86, 6, 8, u">", 2}, {87, 6, 8, u">", 2}, {88, 6, 8, u">", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        const CValueList values80 = Ra(80, RaRecord(c.size));
        ASSERT_EQ(values80.size(), c.count80);
        EXPECT_EQ(values80[3].LimitSign, c.sign4);
        EXPECT_EQ(values80[3].Evaluation, c.evaluation4);
        EXPECT_EQ(Ra(81, RaRecord(c.size)).size(), c.count81);
    }
    // Field 39 ends at byte 86, so 86 bytes are one too few. The field is then empty rather than
    // cut to 20 bytes.
    EXPECT_TRUE(DecodeRAMeasure(Layouts(), RaRecord(86)).Fields[39].empty());
    EXPECT_EQ(DecodeRAMeasure(Layouts(), RaRecord(87)).Fields[39].size(), 21u);
}

// --- RA trip tests: codes 83, 84 (table 25) and 85, 86, sub-test 85 (table 26) ---

// Fields 0-6 lie at the same bytes in both trip records.
CharList TripRecord(std::size_t size = 121) {
    // The flags after the 50 V are 0 on purpose: codes 83 and 84 are expected to show this voltage
    // all the same, whereas the line-value record drops it under such flags.
    return MakeRecord(size, {
                                {0, {1, 0x20}},                       // fields 0-1: kind 1
                                Slot(2, MilliA, Single(500), 0x08),   // fields 2-4: value 3
                                {8, {17, 0x20}},                      // fields 5-6: fuse type MCB C
                                {22, {50, 0x00, 2, 0x20, 3}},         // fields 13-17: 50 V, TN-S, Ipsc mode 3
                                Slot(28, Ohm, Single(0.87f), 0x08),   // fields 19-21
                                Slot(35, Ohm, Single(1.12f), 0x50),   // fields 23-25
                                Slot(42, Amp, Single(12.5f), 0x20),   // fields 27-29: whole amperes
                                Slot(49, Amp, Single(-12.5f), 0x40),  // fields 31-33: whole amperes
                                Slot(70, Ohm, Single(2.5f), 0x20),    // fields 43-45
                                Slot(77, Volt, Single(230), 0x20),    // fields 47-49
                                Slot(84, Volt, Single(0.25f), 0xA8),  // fields 51-53
                            });
}

CharList LineTripRecord(std::size_t size = 141) {
    // The byte 0xFE at offset 40 is read as signed, 254 - 256 = -2, and appears as "-2". From byte
    // 28 on the fields differ from those of TripRecord, so a change there cannot be shared between
    // the two.
    return MakeRecord(size, {
                                {0, {1, 0x20}},                          // fields 0-1: kind 1
                                Slot(2, MilliA, Single(500), 0x08),      // fields 2-4: value 3
                                {8, {17, 0x20}},                         // fields 5-6: fuse type MCB C
                                {22, {230, 0x20, 2, 0x20, 3}},           // fields 13-17: 230 V, TN-S, Ipsc mode 3
                                {28, {1}},                               // field 19: copper
                                Slot(30, SquareMm, Single(2.5f), 0x20),  // fields 21-23
                                {36, {2, 0x20}},                         // fields 24-25: Rubber/Butyl, conductor flags
                                {40, {0xFE, 0x20}},                      // fields 28-29
                                Slot(42, Amp, Single(12.5f), 0x20),      // fields 30-32: whole amperes
                                Slot(49, Ohm, Single(0.87f), 0x08),      // fields 34-36
                                Slot(56, KiloA, Single(1.25f), 0x28),    // fields 38-40
                                Slot(63, Ohm, Single(1.12f), 0x50),      // fields 42-44
                                Slot(70, Ohm, Single(3.5f), 0x24),       // fields 46-48
                                Slot(77, Ohm, Single(4.5f), 0x24),       // fields 50-52
                                Slot(84, Volt, Single(230.4f), 0x20),    // fields 54-56
                                Slot(91, Volt, Single(229.5f), 0x20),    // fields 58-60
                                Slot(98, Volt, Single(0.5f), 0x24),      // fields 62-64
                                Slot(105, Volt, Single(3.7f), 0x28),     // fields 66-68
                            });
}

CValueList Trip(int code, const CharList& record) { return MakeRaTripValues(code, DecodeRaTrip(Layouts(), record)); }
// The code is passed through, yet the tests expect the same list for 85, 86 and 0.
CValueList LineTrip(int code, const CharList& record) {
    return Make55RaTripValues(code, Decode55RaTrip(Layouts(), record));
}

TEST(RaTrip, CodesEightyThreeAndEightyFourGiveThirteenValues) {
    // Both whole-ampere currents round away from zero, 12.5 to 13 and -12.5 to -13, while the trip
    // current keeps its fraction: 500 mA becomes 0.5 A.
    const std::vector<Expected> expected = {
        {GetIDSString(182), 1000009, GetIDSString(57).c_str(), u"", u"", 0},
        {GetIDSString(148), 40000, u"MCB C", u"", u"", 0},
        {GetIDSString(173), 40001, u"0.5", u"A", u"<", 1},
        {GetIDSString(192), 1000002, u"50", u"V", u"", 1},
        {GetIDSString(150), Earth, u"TN-S", u"", u"", 0},
        {GetIDSString(241), Earth, u"Ipsc Max Phase-Phase", u"", u"", 0},
        {GetIDSString(123), 60003, u"0.87", u"Ohm", u"<", 1},
        {GetIDSString(125), 50005, u"1.12", u"Ohm", u">", 2},
        {GetIDSString(124), Line, u"13", u"A", u"", 1},
        {GetIDSString(126), Line, u"-13", u"A", u"", 2},
        {GetIDSString(140), 100109, u"2.5", u"Ohm", u"", 1},
        {GetIDSString(116), 100101, u"230", u"V", u"", 1},
        {GetIDSString(196), 120006, u"0.25", u"V", u"<", 0},
    };
    for (int code : {83, 84}) {
        SCOPED_TRACE(code);
        ExpectValues(Trip(code, TripRecord()), expected);
        ExpectValues(Trip(code, TripRecord(120)), expected);
    }
}

TEST(RaTrip, LineValuesGiveNineteenValuesForEveryCode) {
    // Two rows are named 206 and differ only in type, value and place, so a search by name cannot
    // tell them apart. The voltages show whole numbers: 230.4 and 229.5 both become 230, 0.5
    // becomes 1 and 3.7 becomes 4.
    const std::vector<Expected> expected = {
        {GetIDSString(182), 1000009, GetIDSString(57).c_str(), u"", u"", 0},
        {GetIDSString(148), 40000, u"MCB C", u"", u"", 0},
        {GetIDSString(173), 40001, u"0.5", u"A", u"<", 1},
        {GetIDSString(192), 1000002, u"230", u"V", u"", 1},
        {GetIDSString(150), Earth, u"TN-S", u"", u"", 0},
        {GetIDSString(241), Earth, u"Ipsc Max Phase-Phase", u"", u"", 0},
        {GetIDSString(202), 20000, u"Cu - Rubber/Butyl", u"", u"", 0},
        {GetIDSString(203), 20002, u"2.5", u"mm\u00B2", u"", 1},
        {GetIDSString(177), 20001, u"-2", u"-", u"", 0},
        {GetIDSString(124), Line, u"13", u"A", u"", 1},
        {GetIDSString(123), 60000, u"0.87", u"Ohm", u"<", 1},
        {GetIDSString(125), 50000, u"1.12", u"Ohm", u">", 2},
        {GetIDSString(126), Line, u"1250", u"A", u"<", 1},
        {GetIDSString(206), 90000, u"3.5", u"Ohm", u"", 1},
        {GetIDSString(206), 82003, u"4.5", u"Ohm", u"", 1},
        {GetIDSString(115), 100100, u"230", u"V", u"", 1},
        {GetIDSString(116), 100101, u"230", u"V", u"", 1},
        {GetIDSString(117), 100102, u"1", u"V", u"", 1},
        {GetIDSString(196), 120006, u"4", u"V", u"<", 1},
    };
    const CharList record = LineTripRecord();
    // The first 120 bytes alone must give the full list, so no value may depend on the 21 bytes
    // after them.
    const CharList slice(record.begin(), record.begin() + 120);
    for (int code : {85, 86, 0}) {
        SCOPED_TRACE(code);
        ExpectValues(LineTrip(code, record), expected);
        ExpectValues(LineTrip(code, slice), expected);
    }
}

// Kind and fuse type with the current that follows the device: the two trip records part where
// a kind or fuse type has no text (kept in one, dropped in the other).
TEST(RaTrip, KindFuseTypeAndTripCurrent) {
    // The table below stores raw pointers from c_str(), so these two strings must outlive it.
    const UnicodeString kind1 = GetIDSString(57), kind2 = GetIDSString(58);
    // A null text means that the value must be absent, an empty one that it is present without
    // text. Kind 3 and fuse type 5 show the difference: the trip record keeps an empty value, the
    // line record has none. Device byte 224 with valid flags removes the fuse type and leaves the
    // current as 500 mA with type 80002; otherwise it is converted to A with type 40001.
    struct Case {
        const char* what;
        std::vector<Bytes> changes;
        const char16_t* kind;  // nullptr: no value
        const char16_t* lineKind;
        const char16_t* fuse;
        const char16_t* lineFuse;
        int currentType;
        const char16_t* current;
        const char16_t* currentUnit;
    };
    // clang-format off
    const Case cases[] = {
        {"kind 1, MCB C", {}, kind1.c_str(), kind1.c_str(), u"MCB C", u"MCB C", 40001, u"0.5", u"A"},
        {"kind 2", {{0, {2}}}, kind2.c_str(), kind2.c_str(), u"MCB C", u"MCB C", 40001, u"0.5", u"A"},
        {"kind 3", {{0, {3}}}, u"", nullptr, u"MCB C", u"MCB C", 40001, u"0.5", u"A"},
        {"kind 0", {{0, {0}}}, nullptr, nullptr, u"MCB C", u"MCB C", 40001, u"0.5", u"A"},
        {"kind flags 0", {{1, {0}}}, nullptr, nullptr, u"MCB C", u"MCB C", 40001, u"0.5", u"A"},
        {"RCD", {{8, {224}}}, kind1.c_str(), kind1.c_str(), nullptr, nullptr, 80002, u"500", u"mA"},
        {"RCD without valid flags", {{8, {224, 0x0C}}}, kind1.c_str(), kind1.c_str(), nullptr, nullptr, 40001, u"0.5", u"A"},
        {"fuse type without text", {{8, {5}}}, kind1.c_str(), kind1.c_str(), u"", nullptr, 40001, u"0.5", u"A"},
        {"fuse type 0", {{8, {0}}}, kind1.c_str(), kind1.c_str(), nullptr, nullptr, 40001, u"0.5", u"A"},
        {"current in A", {Slot(2, Amp, Single(16), 0x08)}, kind1.c_str(), kind1.c_str(), u"MCB C", u"MCB C", 40001, u"16", u"A"},
        {"current 16.5 mA", {Slot(2, MilliA, Single(16.5f), 0x08)}, kind1.c_str(), kind1.c_str(), u"MCB C", u"MCB C", 40001, u"0.0165", u"A"},
        {"current unit 0", {{2, {0}}}, kind1.c_str(), kind1.c_str(), u"MCB C", u"MCB C", 0, nullptr, nullptr},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CharList trip = TripRecord(), line = LineTripRecord();
        // One set of changes serves both records because the bytes changed here all belong to
        // fields 0 to 6, which lie at the same offsets in each.
        for (const Bytes& change : c.changes) {
            Change(trip, {change});
            Change(line, {change});
        }
        const std::pair<CValueList, bool> lists[] = {{Trip(83, trip), false}, {LineTrip(85, line), true}};
        for (const auto& [values, isLine] : lists) {
            SCOPED_TRACE(isLine ? "with line values" : "trip");
            ExpectTextOrNone(FindValue(values, GetIDSString(182)), isLine ? c.lineKind : c.kind);
            ExpectTextOrNone(FindValue(values, GetIDSString(148)), isLine ? c.lineFuse : c.fuse);
            const CValue* current = FindValue(values, GetIDSString(173));
            ExpectTextOrNone(current, c.current, c.currentUnit);
            // The row with current unit 0 expects no current, so there is no type to compare and
            // its 0 is a filler.
            if (current) {
                EXPECT_EQ(current->ValueType, c.currentType);
            }
        }
    }
}

TEST(RaTrip, VoltageOptionsAndWholeNumbersOfCodeEightyThree) {
    CharList record = TripRecord();
    // Byte 26 is the Ipsc mode; 0 removes value 241. The new current 12.49 has to round down to
    // 12.
    Change(record, {{26, {0}}, Slot(42, Amp, Single(12.49f), 0x20)});
    CValueList values = Trip(83, record);
    EXPECT_EQ(FindValue(values, GetIDSString(241)), nullptr);
    ASSERT_NE(FindValue(values, GetIDSString(124)), nullptr);
    EXPECT_EQ(FindValue(values, GetIDSString(124))->Value, u"12");

    // These changes add to the earlier ones. Voltage 0 and cleared earthing flags remove two more
    // values, so 13 - 3 = 10 remain.
    Change(record, {{22, {0}}, {25, {0}}});
    values = Trip(84, record);
    EXPECT_EQ(FindValue(values, GetIDSString(192)), nullptr);
    EXPECT_EQ(FindValue(values, GetIDSString(150)), nullptr);
    EXPECT_EQ(values.size(), 10u);
}

TEST(RaTrip, RecordEndsOfCodeEightyThree) {
    // The unit byte of value 10 is byte 49, its number bytes 50-53 and its flags byte 54.
    struct Case {
        std::size_t size;
        std::size_t count;
        const char16_t* lastValue;
        int lastEvaluation;
    };
    // At 49 bytes value 10 has no unit, so the list ends with value 9, "13". One byte more brings
    // the unit and the value appears with number 0. At 54 bytes the number is whole but evaluation
    // stays at 1 until byte 54 supplies the flags 0x40.
    const Case cases[] = {{49, 9, u"13", 1}, {50, 10, u"0", 1}, {54, 10, u"-13", 1}, {55, 10, u"-13", 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        const CValueList values = Trip(83, TripRecord(c.size));
        ASSERT_EQ(values.size(), c.count);
        EXPECT_EQ(values.back().Value, c.lastValue);
        EXPECT_EQ(values.back().Evaluation, c.lastEvaluation);
    }
    // Field 56 is 26 bytes long and ends at byte 119, so it needs a record of 120 bytes.
    EXPECT_TRUE(DecodeRaTrip(Layouts(), TripRecord(119)).Fields[56].empty());
    EXPECT_EQ(DecodeRaTrip(Layouts(), TripRecord(120)).Fields[56].size(), 26u);
}

// Fields 13 and 22 need valid flags in the line-value record; value 8 keeps its unit "-".
TEST(RaTrip, LineValueGuards) {
    struct Case {
        const char* what;
        std::vector<Bytes> changes;
        int name;
        int valueType;
        const char16_t* value;
        const char16_t* unit;
    };
    // Each row touches one byte and may cost at most one value. Losing the unit of the
    // cross-section only turns it into "-", and losing the insulation leaves "Cu". A current
    // stored in A stays 1.25, unlike that of code 81, which is rounded to whole amperes.
    const Case cases[] = {
        {"voltage flags 0", {{23, {0}}}, 192, 1000002, nullptr, nullptr},
        {"voltage 0", {{22, {0}}}, 192, 1000002, nullptr, nullptr},
        {"cross-section without unit", {{30, {0}}}, 203, 20002, u"2.5", u"-"},
        {"cross-section flags 0", {{35, {0}}}, 203, 20002, nullptr, nullptr},
        {"copper alone", {{36, {0}}}, 202, 20000, u"Cu", u""},
        {"number flags 0", {{41, {0}}}, 177, 20001, nullptr, nullptr},
        {"current in A", {{56, {Amp}}}, 126, Line, u"1.25", u"A"},
        {"first 206 flags 0", {{75, {0}}}, 206, 90000, nullptr, nullptr},
        {"second 206 flags not valid", {{82, {0x0C}}}, 206, 82003, nullptr, nullptr},
        {"117 flags 0", {{103, {0}}}, 117, 100102, nullptr, nullptr},
        {"Ipsc mode 0", {{26, {0}}}, 241, Earth, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CharList record = LineTripRecord();
        for (const Bytes& change : c.changes) Change(record, {change});
        const CValueList values = LineTrip(86, record);
        const CValue* found = nullptr;
        // Name and type are compared together because two values are named 206.
        for (const CValue& v : values)
            if (v.Name == GetIDSString(c.name) && v.ValueType == c.valueType) found = &v;
        EXPECT_EQ(values.size(), c.value ? 19u : 18u);
        ExpectTextOrNone(found, c.value, c.unit);
    }
}

TEST(RaTrip, ValueTextsFollowTheDecimalSeparator) {
    // Has to stand before the calls below, since the value texts are formed while the lists are
    // built.
    SeparatorGuard comma(u',');
    const CValueList trip = Trip(83, TripRecord());
    EXPECT_EQ(trip[2].Value, u"0,5");
    EXPECT_EQ(trip[6].Value, u"0,87");
    // Index 5 is the voltage 230.5; index 4 is the rounded current, which has no fraction and so
    // no separator, nor any grouping of thousands.
    const CValueList ra = Ra(81, RaRecord());
    EXPECT_EQ(ra[5].Value, u"230,5");
    EXPECT_EQ(ra[4].Value, u"1600");
}

}  // namespace
