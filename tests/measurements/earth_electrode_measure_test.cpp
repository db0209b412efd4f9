/*
 * Builds records for codes 110, 111 and 112 and checks the value lists made from them: some head
 * values, up to 99 numbered readings and one or two values at the end. The tests mostly name bytes
 * by table entry, and MakeFieldRecord places them by the layout table. The code's decoder then
 * cuts the record into fields, and the builder turns these into values. Codes 111 and 112 have
 * separate decoders but share one builder, so both decoders must agree on what each field number
 * means.
 */
#include "measurements/EarthElectrodeMeasure.h"

#include <algorithm>
#include <string>

#include <gtest/gtest.h>

#include "measurements/KS6_Texts.h"
#include "measurements/RecordReader.h"
#include "platform/rtl/SysUtils.h"
#include "tests/common/SeparatorGuard.h"
#include "tests/measurements/MeasureRecord.h"

using namespace measure_test;
using KS6::GetIDSString;

namespace {

// What the test import does with a record of each kind.
constexpr RecordReader ReadE1 = ReadRecord<DecodeE1Measure, MakeE1MeasureValues>;
// The two E2 readers differ in the decoder alone; the builder sees fields, not byte positions.
constexpr RecordReader ReadE2Code111 = ReadRecord<DecodeE2Measure111, MakeE2MeasureValues>;
constexpr RecordReader ReadE2Code112 = ReadRecord<DecodeE2Measure112, MakeE2MeasureValues>;

// Value type of the readings and of head values without a number of their own; text 164, for one,
// has 90000.
constexpr int Electrode = 1000005;
// Indexes of the layout tables for codes 110, 111 and 112. Each has to be the table its decoder
// uses, or MakeFieldRecord would put bytes where the decoder does not look.
constexpr std::size_t E1Table = 13, E2Table = 14, Code112Table = 15;
// One byte more than codes 110 and 112 need: their last field ends at byte 669.
constexpr std::size_t FullRecord = 671;

// Valid gives no sign and evaluation 1, Below adds "<" and Above adds ">" with the same
// evaluation. Failed gives evaluation 2 and no sign, but the value is still listed.
constexpr std::uint8_t Valid = 0x24, Below = 0x28, Above = 0x30, Failed = 0x44;
// Unit codes shown as "Ohm", "kOhm" and "mA".
constexpr std::uint8_t Ohm = 77, KOhm = 78, Ma = 17;

// The readings are named by the texts that ship with the add-in: text 165 is "Messpunkt XX".
using E1Measure = testing::Test;
using E2Measure111 = testing::Test;
using E2Measure112 = testing::Test;
using EarthElectrodeSeries = testing::Test;

// The number replaces the XX without padding: reading 1 is "Messpunkt 1".
UnicodeString Reading(int n) { return UnicodeString(u"Messpunkt ") + IntToStr(n); }

// Plain strings let a test compare the names and their order as one vector.
std::vector<std::string> Names(const CValueList& values) {
    std::vector<std::string> names;
    for (const CValue& v : values) names.push_back(v.Name.ToUtf8());
    return names;
}

// Returns the first match, or null if the name is absent. The pointer leads into the given list,
// so that list has to outlive it.
const CValue* FindNamed(const CValueList& values, const UnicodeString& name) {
    auto at = std::find_if(values.begin(), values.end(), [&](const CValue& v) { return v.Name == name; });
    return at == values.end() ? nullptr : &*at;
}

// Reading n's unit field: the same in every series.
int ReadingField(int n) { return 20 + 3 * (n - 1); }

// Readings 1 to 99 all with a unit: n / 4 Ohm, flags "<" for odd n, ">" for even n.
void AddReadings(std::vector<FieldBytes>& fields) {
    // Reading 1 sits in fields 20-22 with 0.25 Ohm and "<", reading 99 in fields 314-316 with
    // 24.75 Ohm and "<". The number n / 4 differs for each reading, so a shifted reading shows in
    // its value.
    for (int n = 1; n <= 99; ++n) AddSlot(fields, ReadingField(n), Ohm, float(n) / 4, n % 2 ? Below : Above);
}

// Code 110: method 3, earthing system 2 under valid flags, both head values, every reading and the
// closing value.
std::vector<FieldBytes> E1Fields() {
    std::vector<FieldBytes> fields = {{0, {3}}, {12, {2}}, {13, {Valid}}, {321, std::vector<std::uint8_t>(31, 'x')}};
    // AddSlot fills three fields in a row, here 2-4: unit, number, flags.
    AddSlot(fields, 2, KOhm, 1.5f, Valid);
    // More digits than are shown: the list is expected to round this to "12.35".
    AddSlot(fields, 16, Ohm, 12.345678f, Failed);
    AddReadings(fields);
    AddSlot(fields, 317, Ma, 30, Below);
    return fields;
}

CValueList E1Values(const std::vector<FieldBytes>& fields, std::size_t size = FullRecord) {
    // Fields left out of the list stay 0 in the record, and a 0 in a unit field keeps its value
    // out of the result.
    return ReadE1(Layouts(), 110, MakeFieldRecord(size, E1Table, fields));
}

// The instrument's tables let some readings share bytes (E1 readings 64/65 and 85/86, E2 reading
// 76), so a record with every reading set shows the numbers of the readings and their units.
void ExpectReadings(const CValueList& values, std::size_t first) {
    // A failure here ends this helper but not the test that called it; it keeps the loop from
    // indexing past the list.
    ASSERT_GE(values.size(), first + 99);
    for (int n = 1; n <= 99; ++n) {
        SCOPED_TRACE("reading " + std::to_string(n));
        const CValue& v = values[first + std::size_t(n - 1)];
        EXPECT_EQ(v.Name, Reading(n));
        EXPECT_EQ(v.ValueType, Electrode);
        EXPECT_EQ(v.Unit, u"Ohm");
    }
    // Numbers are compared for the first and last reading only, since readings that share bytes
    // overwrite each other's in a full record.
    EXPECT_EQ(values[first].Value, u"0.25");
    EXPECT_EQ(values[first].LimitSign, u"<");
    EXPECT_EQ(values[first + 98].Value, u"24.75");
}

TEST_F(E1Measure, FullRecordGivesHeadValuesNinetyNineReadingsAndTheClosingValue) {
    const CValueList values = E1Values(E1Fields());
    // Four head values, 99 readings and the closing value.
    ASSERT_EQ(values.size(), 104u);
    ExpectValues(CValueList(values.begin(), values.begin() + 4),
                 {
                     {GetIDSString(240), Electrode, u"3 Punkte", u"", u"", 0},
                     {u"", 80002, u"1.5", u"kOhm", u"", 1},
                     {GetIDSString(161), Electrode, u"TN-S", u"", u"", 0},
                     {GetIDSString(164), 90000, u"12.35", u"Ohm", u"", 2},
                 });
    ExpectReadings(values, 4);
    ExpectValues(CValueList(values.end() - 1, values.end()), {{GetIDSString(155), Electrode, u"30", u"mA", u"<", 1}});
}

// The method is always reported; a code outside its table shows "-".
TEST_F(E1Measure, MethodAndEarthingSystem) {
    // An earthingText of null means that the earthing system must be missing from the list. Flags
    // 0x24 and 0xA0 let it through, while 0x00, 0x0C and 0xE0 drop it. Once let through, a code
    // without a text, such as 0 or 8, still shows "-".
    struct Case {
        std::uint8_t method;
        std::uint8_t earthing;
        std::uint8_t flags;
        const char16_t* methodText;
        const char16_t* earthingText;
    };
    // clang-format off
    const Case cases[] = {
        {0, 2, Valid, u"-", u"TN-S"},   {3, 0, Valid, u"3 Punkte", u"-"},  {6, 7, 0xA0, u"Einschaltstrom", u"TN"},
        {5, 2, 0x00, u"Leackage", nullptr}, {7, 8, Valid, u"-", u"-"},    {0xFF, 0x80, Valid, u"-", u"-"},
        {1, 2, 0x0C, u"Stromwandler", nullptr}, {4, 2, 0xE0, u"4 Punkte", nullptr},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.method) << " " << int(c.earthing) << " " << int(c.flags));
        // With the other bytes 0 no slot has a unit, so the list holds the method and at most the
        // earthing system.
        const CValueList values = E1Values({{0, {c.method}}, {12, {c.earthing}}, {13, {c.flags}}});
        ASSERT_EQ(values.size(), c.earthingText ? 2u : 1u);
        EXPECT_EQ(values[0].Name, GetIDSString(240));
        EXPECT_EQ(values[0].Value, c.methodText);
        if (c.earthingText) {
            EXPECT_EQ(values[1].Name, GetIDSString(161));
            EXPECT_EQ(values[1].Value, c.earthingText);
            EXPECT_EQ(values[1].Unit, u"");
            EXPECT_EQ(values[1].Evaluation, 0);
        }
    }
}

// A reading's number comes from its place in the record, not from a count of those present: with 3
// and 4 missing, the next is still "Messpunkt 5".
TEST_F(E1Measure, ReadingsKeepTheirNumbersAcrossGaps) {
    std::vector<FieldBytes> fields;
    AddReadings(fields);
    // Later entries overwrite earlier ones, so this clears units that AddReadings set. Reading 4
    // gets unit code 150, which yields no value just like 0, and reading 5 gets its Ohm back.
    for (int n = 3; n <= 99; ++n)
        fields.push_back({ReadingField(n), {n == 4 ? std::uint8_t(150) : n == 5 ? Ohm : std::uint8_t(0)}});
    AddSlot(fields, 317, Ma, 30, Below);
    EXPECT_EQ(Names(E1Values(fields)),
              (std::vector<std::string>{GetIDSString(240).ToUtf8(), Reading(1).ToUtf8(), Reading(2).ToUtf8(),
                                        Reading(5).ToUtf8(), GetIDSString(155).ToUtf8()}));
}

// Readings 57 to 86 follow the same field pattern; their bytes are where the instrument's table
// puts them, and reading 99 ends at byte 631 right before the closing value.
TEST_F(E1Measure, ReadingsFollowTheFieldPatternWhereverTheTablePutsTheirBytes) {
    for (int n : {56, 57, 58, 70, 85, 88, 99}) {
        SCOPED_TRACE(n);
        std::vector<FieldBytes> fields;
        AddSlot(fields, ReadingField(n), KOhm, 2.5f, Above);
        const CValueList values = E1Values(fields);
        // The method, shown even when its byte is 0, and the one reading.
        ASSERT_EQ(values.size(), 2u);
        EXPECT_EQ(values[1].Name, Reading(n));
        EXPECT_EQ(values[1].Value, u"2.5");
        EXPECT_EQ(values[1].LimitSign, u">");
    }
    // Places the slot by byte offset instead of by table entry, which pins reading 99 to bytes
    // 626-631 whatever the table says.
    const CharList record = MakeRecord(FullRecord, {Slot(626, Ohm, Single(7), Below)});
    const CE1Measure m = DecodeE1Measure(Layouts(), record);
    EXPECT_EQ(Owned(m.Fields[314]), CharList{char(Ohm)});
    EXPECT_EQ(Owned(m.Fields[316]), CharList{char(Below)});
    // One zero byte, not an empty field: the record goes on past reading 99, but nothing was set
    // there.
    EXPECT_EQ(Owned(m.Fields[317]), CharList{0});
}

TEST_F(E1Measure, RecordLengths) {
    const CharList full = MakeFieldRecord(FullRecord, E1Table, E1Fields());
    struct Case {
        std::size_t size;
        std::size_t values;
    };
    // A value counts as soon as its unit byte is there. 31 bytes end the head; 626 bytes hold 98
    // readings, and byte 626, the unit of reading 99, makes it 103. In the same way byte 632
    // brings the closing value. An empty record still gives the method.
    const Case cases[] = {
        {0, 1}, {31, 4}, {37, 5}, {38, 5}, {626, 102}, {627, 103}, {632, 103}, {633, 104}, {670, 104}, {700, 104},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        // Shorter records are cut from the full one; a longer one has to be built anew, with zeros
        // after the last field.
        const CharList record = c.size <= full.size() ? CharList(full.begin(), full.begin() + long(c.size))
                                                      : MakeFieldRecord(c.size, E1Table, E1Fields());
        EXPECT_EQ(ReadE1(Layouts(), 110, record).size(), c.values);
    }
    // 37 bytes: reading 1 without its flags byte; 670 bytes: the closing text too.
    const CValueList at37 = ReadE1(Layouts(), 110, CharList(full.begin(), full.begin() + 37));
    EXPECT_EQ(at37.back().Name, Reading(1));
    // The full record has "<" here. With the flags byte cut off, the reading stays, with no sign
    // and evaluation 1.
    EXPECT_EQ(at37.back().LimitSign, u"");
    EXPECT_EQ(at37.back().Evaluation, 1);
    // The closing text needs its 31 bytes complete; one byte short leaves the field empty.
    EXPECT_TRUE(DecodeE1Measure(Layouts(), CharList(full.begin(), full.begin() + 669)).Fields[321].empty());
    EXPECT_EQ(DecodeE1Measure(Layouts(), CharList(full.begin(), full.begin() + 670)).Fields[321].size(), 31u);
    for (CharView field : DecodeE1Measure(Layouts(), {}).Fields) EXPECT_TRUE(field.empty());
}

// Code 111: method 2, a time of 2.5 s, earthing system 1, every reading, a group in fields
// 317-319 that nothing reads, and the closing value.
std::vector<FieldBytes> E2Fields() {
    std::vector<FieldBytes> fields = {
        {0, {2}}, {8, Single(2.5f)}, {9, {Below}}, {12, {1}}, {13, {Valid}}, {324, std::vector<std::uint8_t>(31, 'x')},
    };
    AddSlot(fields, 16, Ohm, 8.125f, Valid);
    AddReadings(fields);
    // A value that would stand out as 99 Ohm if fields 317-319 were taken for the closing value,
    // which code 110 keeps there.
    AddSlot(fields, 317, Ohm, 99, Failed);
    AddSlot(fields, 320, Ma, 30, Above);
    return fields;
}

CValueList E2Values(const std::vector<FieldBytes>& fields, std::size_t size = FullRecord) {
    return ReadE2Code111(Layouts(), 111, MakeFieldRecord(size, E2Table, fields));
}

TEST_F(E2Measure111, FullRecordGivesHeadValuesReadingsAndOneClosingValue) {
    const CValueList values = E2Values(E2Fields());
    ASSERT_EQ(values.size(), 104u);
    // 8.125 lies halfway between two texts and is expected to round up to "8.13".
    ExpectValues(CValueList(values.begin(), values.begin() + 4),
                 {
                     {GetIDSString(240), Electrode, u"2 Punkte", u"", u"", 0},
                     {GetIDSString(163), Electrode, u"2.5", u"s", u"<", 1},
                     {GetIDSString(161), Electrode, u"TT", u"", u"", 0},
                     {GetIDSString(164), 90000, u"8.13", u"Ohm", u"", 1},
                 });
    ExpectReadings(values, 4);
    ExpectValues(CValueList(values.end() - 1, values.end()), {{GetIDSString(155), Electrode, u"30", u"mA", u">", 1}});
    const CharList record = MakeFieldRecord(FullRecord, E2Table, E2Fields());
    const CE2Measure m = DecodeE2Measure111(Layouts(), record);
    // Fields 325-327 are filled by the decoder for code 112 alone.
    for (std::size_t f : {325u, 326u, 327u}) EXPECT_TRUE(m.Fields[f].empty()) << f;
}

TEST_F(E2Measure111, HeadGuards) {
    // Each case overrides one head field of a full record; a null text means that the named value
    // must disappear. Unlike code 110, a method or earthing code of 0 drops the value here, while
    // an unknown nonzero code still shows "-". The time needs a nonzero number and suitable flags:
    // 0x00 and 0x0C both drop it.
    struct Case {
        int field;
        std::vector<std::uint8_t> bytes;
        int name;
        const char16_t* text;
    };
    // clang-format off
    const Case cases[] = {
        {0, {0}, 240, nullptr},           {0, {6}, 240, u"Einschaltstrom"}, {0, {9}, 240, u"-"},
        {8, {0, 0, 0, 0}, 163, nullptr},  {9, {0x00}, 163, nullptr},        {9, {0x0C}, 163, nullptr},
        {12, {0}, 161, nullptr},          {12, {7}, 161, u"TN"},            {12, {0xF0}, 161, u"-"},
        {13, {0x00}, 161, nullptr},       {13, {0x8C}, 161, nullptr},       {13, {0xC0}, 161, u"TT"},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "field " << c.field << " byte " << int(c.bytes[0]));
        std::vector<FieldBytes> fields = E2Fields();
        // Added last, so it wins over the bytes E2Fields gave for the same field.
        fields.push_back({c.field, c.bytes});
        const CValueList values = E2Values(fields);
        const CValue* value = FindNamed(values, GetIDSString(c.name));
        // Checks presence first, so the text is compared only where a value was found and one is
        // expected.
        ASSERT_EQ(value != nullptr, c.text != nullptr);
        if (value) {
            EXPECT_EQ(value->Value, c.text);
        }
    }
    // Zero bytes wherever the decoder fills a field: nothing at all.
    EXPECT_TRUE(E2Values({}).empty());
}

// Code 112: the head's extra value slot (bytes 23-28) lands in fields 325-327, the rest of the head
// three fields lower, and fields 317-319 stay empty.
TEST_F(E2Measure112, FieldsInTheRecordsOwnOrder) {
    CharList record(FullRecord);
    // Bytes run from 1 to 251 and then start again, so none is 0 and a field read a few bytes off
    // shows a different content.
    for (std::size_t i = 0; i < record.size(); ++i) record[i] = char(i % 251 + 1);
    const auto bytes = [&](std::size_t first, std::size_t count) {
        return CharList(record.begin() + long(first), record.begin() + long(first + count));
    };
    const CE2Measure m = DecodeE2Measure112(Layouts(), record);
    struct Case {
        // Field number, first byte in the record and byte count.
        std::size_t field, first, count;
    };
    // clang-format off
    const Case cases[] = {
        {0, 0, 1},     {8, 14, 4},    {9, 18, 1},    {13, 22, 1},   {325, 23, 1},  {326, 24, 4},
        {327, 28, 1},  {14, 29, 1},   {16, 31, 1},   {17, 32, 4},   {19, 37, 1},   {20, 38, 1},
        {21, 39, 4},   {22, 43, 1},   {314, 626, 1}, {315, 627, 4}, {316, 631, 1}, {320, 632, 1},
        {321, 633, 4}, {322, 637, 1}, {323, 638, 1}, {324, 639, 31},
    };
    // clang-format on
    for (const Case& c : cases) EXPECT_EQ(Owned(m.Fields[c.field]), bytes(c.first, c.count)) << "field " << c.field;
    for (std::size_t f : {317u, 318u, 319u}) EXPECT_TRUE(m.Fields[f].empty()) << f;

    // lastHeadField is the highest field up to 19 that the cut record still fills. 28 bytes end
    // inside the extra slot, so field 13 is the last; 30 bytes add field 14 at byte 29.
    struct Length {
        std::size_t size;
        std::size_t lastHeadField;
        bool slot325;
        bool text324;
    };
    const Length lengths[] = {{28, 13, false, false}, {29, 13, true, false},  {30, 14, true, false},
                              {37, 18, true, false},  {669, 19, true, false}, {670, 19, true, true}};
    for (const Length& l : lengths) {
        SCOPED_TRACE(l.size);
        // The inner record hides the outer one, but the lambda still copies from the full outer
        // record.
        const CharList record = bytes(0, l.size);
        const CE2Measure cut = DecodeE2Measure112(Layouts(), record);
        EXPECT_FALSE(cut.Fields[l.lastHeadField].empty());
        // After field 19 comes field 20, the unit of reading 1, which the longer records do fill.
        if (l.lastHeadField < 19) {
            EXPECT_TRUE(cut.Fields[l.lastHeadField + 1].empty());
        }
        // Field 327 is the flags byte at offset 28, so it is there only if the whole slot is.
        EXPECT_EQ(!cut.Fields[327].empty(), l.slot325);
        EXPECT_EQ(!cut.Fields[324].empty(), l.text324);
    }
}

TEST_F(E2Measure112, TheHeadSlotGivesTheLastValueAndTheCodeIsNotRead) {
    // By entry of table 15: entries 14-16 are fields 325-327, 19-21 fields 16-18, 23-25 reading 1.
    std::vector<FieldBytes> entries = {{0, {4}}, {8, Single(3)}, {9, {Valid}}};
    // Stored in the head, yet listed last, as text 143 after the closing value.
    AddSlot(entries, 14, Ma, 0.125f, Below);
    AddSlot(entries, 19, Ohm, 5, Valid);
    AddSlot(entries, 23, Ohm, -0.125f, Valid);
    // Reading 99 ends at entry 319, so from entry 320 on entry and field numbers agree again.
    AddSlot(entries, 320, Ohm, 1, Valid);
    const CharList record = MakeFieldRecord(FullRecord, Code112Table, entries);
    const CValueList values = ReadE2Code112(Layouts(), 112, record);
    // No earthing system is listed, because its code and flags were left 0.
    EXPECT_EQ(Names(values), (std::vector<std::string>{GetIDSString(240).ToUtf8(), GetIDSString(163).ToUtf8(),
                                                       GetIDSString(164).ToUtf8(), Reading(1).ToUtf8(),
                                                       GetIDSString(155).ToUtf8(), GetIDSString(143).ToUtf8()}));
    // Halves round away from zero on the negative side too: -0.125 becomes "-0.13".
    EXPECT_EQ(values[3].Value, u"-0.13");
    ExpectValues(CValueList(values.end() - 1, values.end()), {{GetIDSString(143), Electrode, u"0.13", u"mA", u"<", 1}});
    // Passing 111 with the same bytes changes nothing: the reader's decoder sets the layout, not
    // the code argument.
    EXPECT_EQ(Names(ReadE2Code112(Layouts(), 111, record)), Names(values));
}

TEST_F(EarthElectrodeSeries, ValueTextsFollowTheDecimalSeparator) {
    // Has to come before the lists are built, because the separator is already part of the value
    // texts they hold.
    SeparatorGuard comma(u',');
    const CValueList e1 = E1Values(E1Fields());
    EXPECT_EQ(e1[1].Value, u"1,5");
    EXPECT_EQ(e1[3].Value, u"12,35");
    // Index 5 is reading 2, after four head values and reading 1: 2 / 4 Ohm.
    EXPECT_EQ(e1[5].Value, u"0,5");
    const CValueList e2 = E2Values(E2Fields());
    EXPECT_EQ(e2[1].Value, u"2,5");
}

}  // namespace
