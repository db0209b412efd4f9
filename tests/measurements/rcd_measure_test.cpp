/*
 * Builds records for codes 40 to 47 field by field and checks the value lists made from them.
 * RcdFields, AutoFields and RampFields each return a complete list of field numbers with their
 * bytes; MakeFieldRecord lays the list out by one layout table, and ReadRecord runs the matching
 * decoder and builder on the result. A test varies a record by appending an entry for a field that
 * is already listed, and relies on the later entry taking effect. Most expectations are tied to
 * positions, so a dropped value shifts the indexes of those behind it.
 */
#include "measurements/RcdMeasure.h"

#include <algorithm>
#include <span>

#include <gtest/gtest.h>

#include "measurements/KS6_Texts.h"
#include "measurements/RecordReader.h"
#include "tests/common/SeparatorGuard.h"
#include "tests/measurements/MeasureRecord.h"

using namespace measure_test;
using KS6::GetIDSString;

namespace {

// A value type shared by many rows, among them texts, currents and trip times, so tests look
// values up by name instead.
constexpr int Rcd = 1000002;
// Table numbers for codes 40 to 45, for 46 and for 47. Each must be the table that the decoder
// under test reads, or the bytes would be laid out at other offsets than it expects.
constexpr std::size_t RcdTable = 7, AutoTable = 8, RampTable = 29;

// Flags bytes: valid, no sign, evaluation 1 / "<" / ">" / evaluation 2 / evaluation 0.
constexpr std::uint8_t Valid = 0x24, Below = 0x28, Above = 0x30, Failed = 0x44, Unrated = 0xA4;

// Unit codes for the first field of a slot.
constexpr std::uint8_t Ma = 17, Volt = 12, Ohm = 77, Ms = 100;

// Builds the full name of a value; the suffix, including its leading blank, has to match the
// builder's text exactly.
UnicodeString Named(int text, const char16_t* suffix = u"") { return GetIDSString(text) + UnicodeString(suffix); }

// Keeps the order, so comparing two results also detects values that have changed places.
std::vector<UnicodeString> Names(const CValueList& values) {
    std::vector<UnicodeString> names;
    for (const CValue& v : values) names.push_back(v.Name);
    return names;
}

// Returns the first match or nullptr. The pointer leads into the list passed in, so that list must
// stay alive and unchanged while it is used.
const CValue* FindNamed(const CValueList& values, const UnicodeString& name) {
    auto at = std::find_if(values.begin(), values.end(), [&](const CValue& v) { return v.Name == name; });
    return at == values.end() ? nullptr : &*at;
}

// A field that does not fit wholly inside the record is empty, so this count tells how far the
// decoder got.
std::size_t FilledFields(std::span<const CharView> fields) {
    return std::size_t(std::count_if(fields.begin(), fields.end(), [](CharView f) { return !f.empty(); }));
}

// Codes 40-45 (table 7): every field the builder reads, with known units and valid flags.
std::vector<FieldBytes> RcdFields() {
    // clang-format off
    std::vector<FieldBytes> fields = {
        {0, {1}},                         // General
        {8, {2}}, {9, {Valid}},           // waveform A
        {10, {1}}, {11, {Valid}},         // angle 0
        {12, {230}}, {13, {Valid}},       // 230 V
        {14, {1}}, {15, {Valid}},         // TT
        {40, std::vector<std::uint8_t>(36, 0xFF)},
    };
    // clang-format on
    AddSlot(fields, 2, Ma, 30, Valid);
    // AddSlot fills three fields in a row, here 5, 6 and 7, with unit, number and flags.
    AddSlot(fields, 5, Volt, 50, Below);
    AddSlot(fields, 16, Ms, 23.4f, Failed);
    // Shown by code 45 alone, as value 194. The other codes must pass over it, although it is
    // filled and valid.
    AddSlot(fields, 20, Ma, 21.5f, Above);
    AddSlot(fields, 24, Volt, 1.25f, Below);
    AddSlot(fields, 28, Ohm, 120.5f, Valid);
    AddSlot(fields, 32, Ohm, 0.5f, Unrated);
    AddSlot(fields, 36, Ma, 3, Failed);
    return fields;
}

// The default leaves one byte to spare: field 40, the last one, ends at byte 99, so 100 bytes hold
// every field.
CharList RcdRecord(std::size_t size = 101) { return MakeFieldRecord(size, RcdTable, RcdFields()); }

// The code reaches the builder even when it lies outside 40 to 45, which lets a test ask for codes
// that must give nothing.
CValueList RcdValues(int code, const CharList& record) {
    return ReadRecord<DecodeRcdMeasure, MakeRcdMeasureValues>(Layouts(), code, record);
}

TEST(RcdMeasure, Code40GivesItsTwelveValuesInTableOrder) {
    // Under the same valid flags a slot gets evaluation 1, while the option values and the 230 V
    // keep 0. The 21.5 mA at field 20 must not appear for this code.
    ExpectValues(RcdValues(40, RcdRecord()), {
                                                 {Named(148), Rcd, u"General", u"", u"", 0},
                                                 {Named(149), Rcd, u"30", u"mA", u"", 1},
                                                 {Named(260), 80002, u"50", u"V", u"<", 1},
                                                 {Named(190), 82001, u"A", u"", u"", 0},
                                                 {Named(191), 82000, u"0", u"", u"", 0},
                                                 {Named(192), Rcd, u"230", u"V", u"", 0},
                                                 {Named(150), Rcd, u"TT", u"", u"", 0},
                                                 {Named(193, u" 0,5*Idn"), 81002, u"23.4", u"ms", u"", 2},
                                                 {Named(195), 82003, u"1.25", u"V", u"<", 1},
                                                 {Named(115), 100100, u"120.5", u"Ohm", u"", 1},
                                                 {Named(116), 100101, u"0.5", u"Ohm", u"", 0},
                                                 {Named(196), 120006, u"3", u"mA", u"", 2},
                                             });
}

TEST(RcdMeasure, TheCodeNamesTheTripResultAndCode45AddsOneValue) {
    // Codes 41 and 45 share name and type for the trip result, so it takes the extra value of code
    // 45 to tell their lists apart.
    struct Case {
        int code;
        UnicodeString name;
        int type;
    };
    // clang-format off
    const Case cases[] = {
        {40, Named(193, u" 0,5*Idn"), 81002}, {41, Named(119), 81000}, {42, Named(193, u" 2*Idn"), 81003},
        {43, Named(163, u" 4*Idn"), Rcd},     {44, Named(193, u" 5*Idn"), 81001}, {45, Named(119), 81000},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        const CValueList values = RcdValues(c.code, RcdRecord());
        // ASSERT leaves the whole test on a mismatch, which keeps the index accesses below within
        // the list.
        ASSERT_EQ(values.size(), c.code == 45 ? 13u : 12u);
        EXPECT_EQ(values[7].Name, c.name);
        EXPECT_EQ(values[7].ValueType, c.type);
        // Code 45 puts 194 at index 8 and thereby moves 195 to index 9; for the other codes 195
        // follows the trip result directly.
        EXPECT_EQ(values[8].Name, c.code == 45 ? Named(194) : Named(195));
    }
    const CValueList code45 = RcdValues(45, RcdRecord());
    EXPECT_EQ(code45[8].ValueType, 82002);
    EXPECT_EQ(code45[8].Value, u"21.5");
    EXPECT_EQ(code45[8].LimitSign, u">");

    // Without a unit in field 16 value 8 goes; code 45 keeps value 9.
    std::vector<FieldBytes> fields = RcdFields();
    // Comes after the entry for field 16 in the list and replaces its unit with 0. Number and
    // flags of the slot remain, so the missing unit alone removes the value.
    fields.push_back({16, {0}});
    const CValueList without8 = RcdValues(45, MakeFieldRecord(101, RcdTable, fields));
    ASSERT_EQ(without8.size(), 12u);
    EXPECT_EQ(without8[7].Name, Named(194));
    EXPECT_EQ(without8[8].Name, Named(195));
}

TEST(RcdMeasure, CodesOutsideTheRangeGiveNothing) {
    // 39 and 46 are the nearest codes outside the range. 46 and 47 have builders of their own and
    // must not be answered by this one, although the record is full.
    for (int code : {-1, 0, 39, 46, 47, 400}) EXPECT_TRUE(RcdValues(code, RcdRecord()).empty()) << code;
}

// Option bytes and the voltage: the kind shows only with a text; the others stand under their flags.
TEST(RcdMeasure, OptionValuesAndTheVoltage) {
    // The rows cover two different rules. A kind without text, such as byte 0, 4 or 9, gives no
    // value, while an unknown waveform, angle or earthing byte gives "-" and a voltage of 0 gives
    // "0". Validity is more than being nonzero: 0xA0 passes, but 0x0C, 0x80 and 0xE0 do not.
    struct Case {
        int field;
        std::uint8_t byte;
        std::uint8_t flags;  // of field + 1; the kind's flags field is not read
        int name;
        const char16_t* text;  // nullptr: no value
    };
    // clang-format off
    const Case cases[] = {
        {0, 0, 0, 148, nullptr},        {0, 1, 0, 148, u"General"},   {0, 3, 0, 148, u"Delayed"},
        {0, 4, 0, 148, nullptr},        {0, 7, 0, 148, nullptr},      {0, 8, 0, 148, u"RCDX10"},
        {0, 9, 0, 148, nullptr},        {0, 0xFF, 0, 148, nullptr},
        {8, 0, Valid, 190, u"-"},       {8, 2, Valid, 190, u"A"},     {8, 3, 0xA0, 190, u"B"},
        {8, 2, 0x00, 190, nullptr},     {8, 2, 0x0C, 190, nullptr},   {8, 2, 0x80, 190, nullptr},
        {8, 4, Valid, 190, u"-"},       {8, 0xFE, Valid, 190, u"-"},
        {10, 2, Valid, 191, u"180"},    {10, 1, Valid, 191, u"0"},    {10, 3, Valid, 191, u"-"},
        {10, 2, 0xE0, 191, nullptr},
        {12, 230, Valid, 192, u"230"},  {12, 50, Valid, 192, u"50"},  {12, 0, Valid, 192, u"0"},
        {12, 230, 0, 192, nullptr},
        {14, 6, Valid, 150, u"IT NORWAY"}, {14, 8, Valid, 150, u"-"}, {14, 6, 0x00, 150, nullptr},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "field " << c.field << " byte " << int(c.byte) << " flags " << int(c.flags));
        std::vector<FieldBytes> fields = RcdFields();
        // The two entries override the byte and the flags set by RcdFields. For the kind the
        // second one lands in field 1, which has no effect on the result.
        fields.push_back({c.field, {c.byte}});
        fields.push_back({c.field + 1, {c.flags}});
        const CValueList values = RcdValues(40, MakeFieldRecord(101, RcdTable, fields));
        const CValue* value = FindNamed(values, Named(c.name));
        ASSERT_EQ(value != nullptr, c.text != nullptr);
        if (!value) continue;
        EXPECT_EQ(value->Value, c.text);
        EXPECT_EQ(value->Unit, c.field == 12 ? u"V" : u"");
        EXPECT_EQ(value->LimitSign, u"");
        // Evaluation stays 0 for all of these values, even under flags that would rate a slot with
        // 1.
        EXPECT_EQ(value->Evaluation, 0);
    }
}

// The decoder empties a record below 40 bytes; from 40 on each field needs its last byte inside.
TEST(RcdMeasure, RecordLengthsAroundTheThresholdAndTheFieldEnds) {
    // filled counts decoded fields, values counts what the builder makes of them. They grow apart
    // because a value appears as soon as its unit is there: 58 bytes add field 36, the unit of the
    // last value, and with it the twelfth value, although its number comes later.
    struct Case {
        std::size_t size;
        std::size_t filled;
        std::size_t values;
    };
    // clang-format off
    const Case cases[] = {
        {0, 0, 0},    {39, 0, 0},    {40, 25, 9},  // fields 0-24: value 10 with an empty value field
        {41, 26, 9},  {42, 27, 9},   {57, 36, 11}, {58, 37, 12}, {64, 40, 12},
        {99, 40, 12}, {100, 41, 12}, {101, 41, 12},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        // Kept in a variable because the decoded fields are views into the record, which therefore
        // has to outlive measure.
        const CharList record = RcdRecord(c.size);
        const CRcdMeasure measure = DecodeRcdMeasure(Layouts(), record);
        EXPECT_EQ(FilledFields(measure.Fields), c.filled);
        EXPECT_EQ(MakeRcdMeasureValues(40, measure).size(), c.values);
    }
    // 40 bytes: value 10 has its unit but neither its number nor its flags.
    const CValueList at40 = RcdValues(40, RcdRecord(40));
    // Three of the four number bytes are inside the record at this length, yet the field counts as
    // empty: the number is 0, not something made from part of its bytes. Missing flags give no
    // sign and evaluation 1.
    EXPECT_EQ(at40.back().Name, Named(195));
    EXPECT_EQ(at40.back().Value, u"0");
    EXPECT_EQ(at40.back().LimitSign, u"");
    EXPECT_EQ(at40.back().Evaluation, 1);
    const CharList record101 = RcdRecord(101);
    // The 36 bytes of field 40 occupy bytes 64 to 99 and must come through unchanged.
    EXPECT_EQ(Owned(DecodeRcdMeasure(Layouts(), record101).Fields[40]), CharList(36, char(0xFF)));
}

TEST(RcdMeasure, CompositeSlicesOfSubTests41And45) {
    const CharList record = RcdRecord();
    // Both slices are longer than 64 bytes, so they hold fields 0 to 39 whole, but they end before
    // byte 99 and lose field 40. The lists must not change, since no value is made from that
    // field.
    const CharList slice41(record.begin(), record.begin() + 77), slice45(record.begin(), record.begin() + 72);
    EXPECT_TRUE(DecodeRcdMeasure(Layouts(), slice41).Fields[40].empty());
    EXPECT_EQ(FilledFields(DecodeRcdMeasure(Layouts(), slice45).Fields), 40u);
    EXPECT_EQ(Names(RcdValues(41, slice41)), Names(RcdValues(41, record)));
    const CValueList values45 = RcdValues(45, slice45);
    ASSERT_EQ(values45.size(), 13u);
    EXPECT_EQ(values45[7].Name, Named(119));
    EXPECT_EQ(values45[8].Name, Named(194));
}

TEST(RcdMeasure, ValueTextsFollowTheDecimalSeparator) {
    // Set before the values are built, because their texts are formed at that moment.
    SeparatorGuard comma(u',');
    const CValueList values = RcdValues(45, RcdRecord());
    EXPECT_EQ(values[7].Value, u"23,4");
    EXPECT_EQ(values[8].Value, u"21,5");
    // The voltage is a whole number from a single byte, so the separator does not touch it.
    EXPECT_EQ(values[5].Value, u"230");
}

// Code 46 (table 8): the Idn multiple 5 and every slot filled.
std::vector<FieldBytes> AutoFields(std::uint8_t multiple = 5, std::uint8_t multipleFlags = Valid) {
    // Field 16 is the Idn multiple and field 17 its flags; both are parameters because together
    // they decide the name and presence of the last pair of results.
    std::vector<FieldBytes> fields = {
        {0, {1}},  {1, {Valid}},  {8, {1}},         {9, {Valid}},
        {14, {2}}, {15, {Valid}}, {16, {multiple}}, {17, {multipleFlags}},
    };
    AddSlot(fields, 2, Ma, 30, Valid);
    AddSlot(fields, 5, Volt, 50, Below);
    // Three pairs, each with the result at 0° before the one at 180°. Their slots start at fields
    // 18, 22, 26, 30, 34 and 38. Odd entries get the ">" flags, so a swapped pair shows in the
    // sign as well as in the number.
    const float results[] = {18.5f, 19.25f, 25, 26, 8, 9};
    for (int i = 0; i < 6; ++i) AddSlot(fields, 18 + 4 * i, Ms, results[i], i % 2 ? Above : Valid);
    AddSlot(fields, 42, Volt, 1.5f, Below);
    AddSlot(fields, 46, Ohm, 80, Valid);
    AddSlot(fields, 50, Ohm, 0.75f, Unrated);
    AddSlot(fields, 54, Ma, 2, Failed);
    return fields;
}

// Uses the table of code 46. The default of 131 bytes is one more than the fields need.
CValueList AutoValues(const std::vector<FieldBytes>& fields, std::size_t size = 131) {
    return ReadRecord<DecodeRcdAutoMeasure, MakeRcdAutoMeasureValues>(Layouts(), 46,
                                                                      MakeFieldRecord(size, AutoTable, fields));
}

TEST(RcdAutoMeasure, FullRecordGivesFifteenValuesInTableOrder) {
    // The trip times carry the general type Rcd here, where codes 40 to 45 use types such as 81002
    // for them. The 5 in the tenth and eleventh names is the multiple read from field 16.
    ExpectValues(AutoValues(AutoFields()), {
                                               {Named(148), Rcd, u"General", u"", u"", 0},
                                               {Named(149), Rcd, u"30", u"mA", u"", 1},
                                               {Named(260), 80002, u"50", u"V", u"<", 1},
                                               {Named(190), 82001, u"AC", u"", u"", 0},
                                               {Named(150), Rcd, u"TN-S", u"", u"", 0},
                                               {Named(193, u" 0,5*Idn - 0°"), Rcd, u"18.5", u"ms", u"", 1},
                                               {Named(193, u" 0,5*Idn - 180°"), Rcd, u"19.25", u"ms", u">", 1},
                                               {Named(163, u" - 0°"), Rcd, u"25", u"ms", u"", 1},
                                               {Named(163, u" - 180°"), Rcd, u"26", u"ms", u">", 1},
                                               {Named(193, u" 5*Idn - 0°"), Rcd, u"8", u"ms", u"", 1},
                                               {Named(193, u" 5*Idn - 180°"), Rcd, u"9", u"ms", u">", 1},
                                               {Named(195), 82003, u"1.5", u"V", u"<", 1},
                                               {Named(115), 100100, u"80", u"Ohm", u"", 1},
                                               {Named(116), 100101, u"0.75", u"Ohm", u"", 0},
                                               {Named(196), 120006, u"2", u"mA", u"", 2},
                                           });
}

// Multiples 2, 5 and 10 appear in the names; 1 and 255 leave both values without a multiple. With
// multiple 0 or invalid flags the 0° value disappears, while the 180° value stays under its short
// name.
TEST(RcdAutoMeasure, TheIdnMultipleNamesTheLastPair) {
    struct Case {
        std::uint8_t multiple;
        std::uint8_t flags;
        const char16_t* atZero;
        const char16_t* atHalfTurn;
    };
    // clang-format off
    const Case cases[] = {
        {2, Valid, u" 2*Idn - 0°", u" 2*Idn - 180°"},  {5, Valid, u" 5*Idn - 0°", u" 5*Idn - 180°"},
        {10, Valid, u" 10*Idn - 0°", u" 10*Idn - 180°"}, {1, Valid, u" - 0°", u" - 180°"},
        {255, Valid, u" - 0°", u" - 180°"},            {0, Valid, nullptr, u" - 180°"},
        {5, 0x00, nullptr, u" - 180°"},               {5, 0x0C, nullptr, u" - 180°"},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.multiple) << " flags " << int(c.flags));
        const CValueList values = AutoValues(AutoFields(c.multiple, c.flags));
        ASSERT_EQ(values.size(), c.atZero ? 15u : 14u);
        if (c.atZero) {
            EXPECT_EQ(values[9].Name, Named(193, c.atZero));
        }
        // When the 0° value is missing, the 180° value moves up from index 10 to 9. Its number 9
        // proves that it still comes from its own slot and not from the 0° result, which is 8.
        const CValue& halfTurn = values[c.atZero ? 10 : 9];
        EXPECT_EQ(halfTurn.Name, Named(193, c.atHalfTurn));
        EXPECT_EQ(halfTurn.ValueType, Rcd);
        EXPECT_EQ(halfTurn.Value, u"9");
    }
}

TEST(RcdAutoMeasure, OptionsStandUnderTheirFlagsWhateverTheirText) {
    // In contrast to codes 40 to 45, a kind without text is kept here: byte 0 gives "-" and byte 4
    // a value with an empty text. Invalid flags such as 0xE4 still remove the value.
    struct Case {
        int field;
        std::uint8_t byte;
        std::uint8_t flags;
        int name;
        const char16_t* text;
    };
    // clang-format off
    const Case cases[] = {
        {0, 0, Valid, 148, u"-"},   {0, 4, Valid, 148, u""},     {0, 8, Valid, 148, u"RCDX10"},
        {0, 9, Valid, 148, u"-"},   {0, 1, 0x00, 148, nullptr},  {8, 3, Valid, 190, u"B"},
        {8, 3, 0xE4, 190, nullptr}, {14, 7, Valid, 150, u"TN"},  {14, 0x80, Valid, 150, u"-"},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "field " << c.field << " byte " << int(c.byte));
        std::vector<FieldBytes> fields = AutoFields();
        fields.push_back({c.field, {c.byte}});
        fields.push_back({c.field + 1, {c.flags}});
        const CValueList values = AutoValues(fields);
        const CValue* value = FindNamed(values, Named(c.name));
        ASSERT_EQ(value != nullptr, c.text != nullptr);
        if (value) {
            EXPECT_EQ(value->Value, c.text);
            EXPECT_EQ(value->Unit, u"");
        }
    }
}

TEST(RcdAutoMeasure, RecordLengthsAndMissingUnits) {
    const CValueList full = AutoValues(AutoFields());
    // Field 58 has 36 bytes and ends at byte 129, so 130 bytes are enough for the full list and
    // for the field itself; with 129 it is empty.
    EXPECT_EQ(Names(AutoValues(AutoFields(), 130)), Names(full));
    EXPECT_TRUE(DecodeRcdAutoMeasure(Layouts(), MakeFieldRecord(130, AutoTable, AutoFields())).Fields[58].size() == 36);
    EXPECT_TRUE(DecodeRcdAutoMeasure(Layouts(), MakeFieldRecord(129, AutoTable, AutoFields())).Fields[58].empty());

    // 59 bytes reach field 37: values 1 to 10. One more byte brings value 11's unit but not its number.
    const std::vector<UnicodeString> fullNames = Names(full);
    EXPECT_EQ(Names(AutoValues(AutoFields(), 59)),
              std::vector<UnicodeString>(fullNames.begin(), fullNames.begin() + 10));
    const CValueList at60 = AutoValues(AutoFields(), 60);
    // As in the shorter records of code 40, the unit alone brings the value into being and the
    // missing number reads as 0.
    ASSERT_EQ(at60.size(), 11u);
    EXPECT_EQ(at60.back().Value, u"0");

    // A unit byte of 0 and two codes without a unit behave alike: the 0° value goes and the 180°
    // value takes over index 5.
    for (std::uint8_t unit : {0, 150, 255}) {
        std::vector<FieldBytes> fields = AutoFields();
        fields.push_back({18, {unit}});
        const CValueList values = AutoValues(fields);
        ASSERT_EQ(values.size(), 14u) << int(unit);
        EXPECT_EQ(values[5].Name, Named(193, u" 0,5*Idn - 180°"));
    }
    // The code has no influence here: with 0 in place of 46 the same names come out, so choosing
    // the right builder is left to the caller.
    EXPECT_EQ(Names(ReadRecord<DecodeRcdAutoMeasure, MakeRcdAutoMeasureValues>(
                  Layouts(), 0, MakeFieldRecord(131, AutoTable, AutoFields()))),
              Names(full));
}

// Code 47 (table 29): every slot filled, the Idn multiple 5.
std::vector<FieldBytes> RampFields(std::uint8_t multiple = 5, std::uint8_t multipleFlags = Valid) {
    // clang-format off
    std::vector<FieldBytes> fields = {
        {0, {1}}, {1, {Valid}}, {8, {2}}, {9, {Valid}}, {12, {230}}, {13, {Below}}, {14, {6}}, {15, {Valid}},
        {16, {multiple}}, {17, {multipleFlags}},
        {2, {Ma}}, {3, Single(30)}, {4, {Failed}},  // value 2 takes no flags
        {54, {Ohm}}, {55, Single(1.5f)}, {56, {Valid}}, {58, {0}}, {59, Single(2.5f)}, {60, {Above}},
        {66, std::vector<std::uint8_t>(32, 0xEE)},
    };
    // clang-format on
    const float results[] = {18.5f, 19.25f, 25, 26, 8, 9, 11, 12};
    // Four pairs from field 18 up to the slot at field 46, again with ">" on the 180° results. The
    // k pair, 8 and 9, sits in the slots at fields 34 and 38.
    for (int i = 0; i < 8; ++i) AddSlot(fields, 18 + 4 * i, Ms, results[i], i % 2 ? Above : Valid);
    AddSlot(fields, 50, Ohm, 99, Failed);  // a group nothing reads
    AddSlot(fields, 62, Ma, 4, Failed);
    return fields;
}

// Uses table 29, in which the last field ends at byte 139, so the default size has one byte to
// spare.
CValueList RampValues(const std::vector<FieldBytes>& fields, std::size_t size = 141) {
    return ReadRecord<DecodeRcdAutoRamp, MakeRcdAutoRampValues>(Layouts(), 47,
                                                                MakeFieldRecord(size, RampTable, fields));
}

TEST(RcdAutoRamp, FullRecordGivesSixteenValuesWithThePhaseParameter) {
    const CValueList values = RampValues(RampFields());
    // The second row has evaluation 0 although field 4 holds the failed flags, because this value
    // takes none. The 2.5 Ohm row gets its unit from field 54, as its own field 58 holds 0. The
    // last column is the parameter's value, which only the 0,5*Idn pair has.
    ExpectValues(values, {
                             {Named(148), Rcd, u"General", u"", u"", 0},
                             {Named(149), Rcd, u"30", u"mA", u"", 0},
                             {Named(190), 82001, u"A", u"", u"", 0},
                             {Named(192), Rcd, u"230", u"V", u"<", 1},
                             {Named(150), 1000004, u"IT NORWAY", u"", u"", 0},
                             {Named(193, u" 0,5*Idn - 0°"), 81002, u"18.5", u"ms", u"", 1, u"0°"},
                             {Named(193, u" 0,5*Idn - 180°"), 81002, u"19.25", u"ms", u">", 1, u"180°"},
                             {Named(163, u" - 0°"), 81000, u"25", u"ms", u"", 1},
                             {Named(163, u" - 180°"), 81000, u"26", u"ms", u">", 1},
                             {Named(193, u" k*Idns - 0°"), 81001, u"8", u"ms", u"", 1},
                             {Named(193, u" k*Idn - 180°"), 81001, u"9", u"ms", u">", 1},
                             {Named(194, u" - 0°"), 82002, u"11", u"ms", u"", 1},
                             {Named(194, u" - 180°"), 82002, u"12", u"ms", u">", 1},
                             {Named(115), 100100, u"1.5", u"Ohm", u"", 1},
                             {Named(116), 100101, u"2.5", u"Ohm", u">", 1},
                             {Named(196), 120006, u"4", u"mA", u"", 2},
                         });
    for (const CValue& v : {values[5], values[6]}) {
        EXPECT_EQ(v.Parameter.Name, u"0,5*Idn - Phase");
        EXPECT_EQ(v.Parameter.ValueType, 82000);
        EXPECT_TRUE(v.Parameter.Unit.IsEmpty());
        EXPECT_TRUE(v.Parameter.LimitSign.IsEmpty());
    }
}

TEST(RcdAutoRamp, TheIdnMultipleChoosesTheValueTypeOfTheKPair) {
    // The names keep the letter k whatever the multiple is; the type tells it instead: 2 gives
    // 81003, 5 gives 81001, 10 gives 81004 and other multiples give 0. With multiple 0 or invalid
    // flags the 0° value is dropped and the 180° value remains with type 0.
    struct Case {
        std::uint8_t multiple;
        std::uint8_t flags;
        int type;
        bool atZero;
    };
    // clang-format off
    const Case cases[] = {
        {2, Valid, 81003, true}, {5, Valid, 81001, true}, {10, Valid, 81004, true},
        {1, Valid, 0, true},     {3, Valid, 0, true},     {0, Valid, 0, false},
        {5, 0x00, 0, false},     {5, 0xE4, 0, false},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.multiple) << " flags " << int(c.flags));
        const CValueList values = RampValues(RampFields(c.multiple, c.flags));
        ASSERT_EQ(values.size(), c.atZero ? 16u : 15u);
        // The two names are spelled differently, "Idns" at 0° and "Idn" at 180°, and the search
        // needs each exactly as it stands.
        const CValue* atZero = FindNamed(values, Named(193, u" k*Idns - 0°"));
        const CValue* halfTurn = FindNamed(values, Named(193, u" k*Idn - 180°"));
        ASSERT_EQ(atZero != nullptr, c.atZero);
        ASSERT_NE(halfTurn, nullptr);
        EXPECT_EQ(halfTurn->ValueType, c.type);
        if (atZero) {
            EXPECT_EQ(atZero->ValueType, c.type);
        }
    }
}

TEST(RcdAutoRamp, LeadingValuesNeedValidFlagsAndANonZeroByte) {
    // A third rule for the same options: byte 0 gives no value, even for the voltage, while a
    // nonzero byte gives one whether or not it has a text. So kind 4 stays with an empty text and
    // 0xF0 with "-".
    struct Case {
        int field;
        std::uint8_t byte;
        std::uint8_t flags;
        int name;
        const char16_t* text;
    };
    // clang-format off
    const Case cases[] = {
        {0, 4, Valid, 148, u""},     {0, 8, Valid, 148, u"RCDX10"}, {0, 0, Valid, 148, nullptr},
        {0, 0xF0, Valid, 148, u"-"}, {0, 1, 0x00, 148, nullptr},    {8, 2, Valid, 190, u"A"},
        {8, 0, Valid, 190, nullptr}, {12, 50, Valid, 192, u"50"},   {12, 0, Valid, 192, nullptr},
        {12, 230, 0x8C, 192, nullptr}, {14, 6, Valid, 150, u"IT NORWAY"}, {14, 0, Valid, 150, nullptr},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "field " << c.field << " byte " << int(c.byte));
        std::vector<FieldBytes> fields = RampFields();
        fields.push_back({c.field, {c.byte}});
        fields.push_back({c.field + 1, {c.flags}});
        const CValueList values = RampValues(fields);
        const CValue* value = FindNamed(values, Named(c.name));
        ASSERT_EQ(value != nullptr, c.text != nullptr);
        if (value) {
            EXPECT_EQ(value->Value, c.text);
        }
    }
}

TEST(RcdAutoRamp, RecordLengthsAndTheSharedUnitOfValues14And15) {
    const CValueList full = RampValues(RampFields());
    // Field 66 is 32 bytes long and ends at byte 139: 140 bytes hold everything, and with 139 the
    // field is empty.
    EXPECT_EQ(Names(RampValues(RampFields(), 140)), Names(full));
    EXPECT_TRUE(DecodeRcdAutoRamp(Layouts(), MakeFieldRecord(139, RampTable, RampFields())).Fields[66].empty());

    // 24 bytes reach field 17: values 1 to 5 and the multiple, nothing from value 6 on.
    const std::vector<UnicodeString> fullNames = Names(full);
    // The multiple in fields 16 and 17 makes no value by itself, so the list stops after the five
    // leading values.
    EXPECT_EQ(Names(RampValues(RampFields(), 24)),
              std::vector<UnicodeString>(fullNames.begin(), fullNames.begin() + 5));

    std::vector<FieldBytes> noUnit54 = RampFields();
    // Field 54 supplies the unit for both 115 and 116. Putting a valid code into field 58 does not
    // bring 116 back, so 16 - 2 = 14 values remain.
    noUnit54.push_back({54, {0}});
    noUnit54.push_back({58, {Ohm}});
    const CValueList without = RampValues(noUnit54);
    EXPECT_EQ(without.size(), 14u);
    EXPECT_EQ(FindNamed(without, Named(115)), nullptr);
    EXPECT_EQ(FindNamed(without, Named(116)), nullptr);

    std::vector<FieldBytes> noUnit30 = RampFields();
    // Field 30 is the unit of the 180° result in the second pair. Without it the k pair moves up
    // by one, to index 8.
    noUnit30.push_back({30, {0}});
    const CValueList without9 = RampValues(noUnit30);
    ASSERT_EQ(without9.size(), 15u);
    EXPECT_EQ(without9[8].Name, Named(193, u" k*Idns - 0°"));

    // The builder does not check the code: 46 in place of 47 gives the same names.
    EXPECT_EQ(Names(ReadRecord<DecodeRcdAutoRamp, MakeRcdAutoRampValues>(
                  Layouts(), 46, MakeFieldRecord(141, RampTable, RampFields()))),
              Names(full));
}

}  // namespace
