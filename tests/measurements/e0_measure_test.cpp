/*
 * Builds byte records and checks the value lists that the E0 decoders and MakeE0MeasureValues make
 * from them. A decoder cuts the record by a layout table into fields that view its bytes, and the
 * builder then picks fields by code and turns them into name, type, text, unit, sign and
 * evaluation. The tests for codes 100 to 102 share one hand-placed record, which they shorten or
 * overwrite. Code 103 has its own decoder and gets either a made-up layout or fields filled by
 * hand. Since the fields own nothing, the record has to outlive them.
 */
#include "measurements/E0Measure.h"

#include <gtest/gtest.h>

#include <deque>

#include "measurements/KS6_Texts.h"
#include "measurements/RecordReader.h"
#include "tests/measurements/ByteFields.h"
#include "tests/measurements/MeasureRecord.h"

using namespace measure_test;
using KS6::GetIDSString;

namespace {

// Unit code shown as "Ohm"; a 0 in its place suppresses the whole value.
constexpr std::uint8_t Ohm = 77;
// Value type expected where a value has no number of its own, as for the method; text 206, by
// contrast, comes with 90000.
constexpr int E0 = 1000005;

// Makes the five bytes of a value without a unit byte: four for the number, one for the flags. The
// seconds in fields 8-9 are stored this way.
std::vector<std::uint8_t> ValueAndFlags(float value, std::uint8_t flags) {
    std::vector<std::uint8_t> bytes = Single(value);
    bytes.push_back(flags);
    return bytes;
}

// Every field codes 100 to 102 read, at the instrument's offsets; fields 13-14 hold bytes no code reads.
CharList E0Record(std::size_t size = 121) {
    // A Slot takes six bytes: the unit at the given offset, the number in the next four, the flags
    // last. Slot(2, ...) thus fills bytes 2-7 and the next one can start at 8. The flags differ so
    // that a mix-up shows: 0x08 gives "<" with evaluation 1, 0x50 gives ">" with 2, and 0xA8 gives
    // "<" with 0.
    return MakeRecord(size, {
                                {0, {3}},                            // field 0: method "3 Punkte"
                                Slot(2, Ohm, Single(0.5f), 0x08),    // fields 2-4 (code 101)
                                Slot(8, Ohm, Single(1.25f), 0x20),   // fields 5-7 (code 102)
                                {14, ValueAndFlags(0.04f, 0x28)},    // fields 8-9: seconds (code 102)
                                Slot(19, Ohm, Single(2.75f), 0x50),  // fields 10-12 (code 100)
                                {25, {0x99, 0x99}},                  // fields 13-14
                                {27, {2, 0x20}},                     // fields 15-16: earthing system TN-S
                                Slot(29, Ohm, Single(10.5f), 0x20),  // fields 17-19
                                Slot(45, Ohm, Single(11.5f), 0x20),  // entries 27-29: fields 30-32
                                Slot(52, Ohm, Single(12.5f), 0x40),  // fields 34-36
                                Slot(59, Ohm, Single(13.5f), 0x20),  // fields 38-40
                                Slot(66, Ohm, Single(14.5f), 0x20),  // fields 42-44
                                Slot(73, Ohm, Single(15.5f), 0xA8),  // fields 46-48
                                Slot(80, Ohm, Single(16.5f), 0x30),  // fields 50-52 (code 100)
                            });
}

CValueList E0Values(int code, const CharList& record) {
    // Decoding and building share one expression, so a temporary record from the caller is still
    // alive while the fields that view it are read.
    return MakeE0MeasureValues(code, DecodeE0Measure(Layouts(), record));
}

// A raw field of the given bytes (the global helper, not the record run of the same name).
CharList Field(std::initializer_list<int> bytes) { return ::Bytes(bytes); }

// One record goes through each code, so differences between the lists come from the builder. Bytes
// 59-64 show it: text 155 has type 1000005 under code 101 but 82003 under code 102.
TEST(E0Measure, EachCodeReadsItsValues) {
    // The columns are name, value type, text, unit, limit sign and evaluation.
    const Expected Method = {GetIDSString(240), E0, u"3 Punkte", u"", u"", 0};
    const Expected v159 = {GetIDSString(159), E0, u"14.5", u"Ohm", u"", 1};
    const Expected v160 = {GetIDSString(160), E0, u"15.5", u"Ohm", u"<", 0};
    const Expected earthing = {GetIDSString(161), E0, u"TN-S", u"", u"", 0};
    const Expected v206 = {GetIDSString(206), 90000, u"10.5", u"Ohm", u"", 1};
    const Expected v207 = {GetIDSString(207), 90002, u"11.5", u"Ohm", u"", 1};
    const Expected v208 = {GetIDSString(208), 90003, u"12.5", u"Ohm", u"", 2};
    struct Case {
        int code;
        std::vector<Expected> values;
    };
    // clang-format off
    const Case cases[] = {
        {100, {Method, {GetIDSString(158), E0, u"2.75", u"Ohm", u">", 2}, v159, v160,
               {GetIDSString(205), 90001, u"16.5", u"Ohm", u">", 1}}},
        {101, {Method, {u"", 80002, u"0.5", u"Ohm", u"<", 1}, earthing, v206, v207, v208,
               {GetIDSString(155), E0, u"13.5", u"Ohm", u"", 1}, v159, v160}},
        {102, {Method, {GetIDSString(162), E0, u"1.25", u"Ohm", u"", 1}, {GetIDSString(163), E0, u"0.04", u"s", u"<", 1},
               earthing, v206, v207, v208, {GetIDSString(155), 82003, u"13.5", u"Ohm", u"", 1}, v159, v160}},
        {99, {Method}},
        {104, {Method}},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        ExpectValues(E0Values(c.code, E0Record()), c.values);
        // The last field is complete after 120 bytes, so dropping the default record's final byte
        // must not change the list.
        ExpectValues(E0Values(c.code, E0Record(120)), c.values);
    }
}

// Codes 0, 7 and 0xFF lie outside the method texts and give "-"; the value itself is not dropped.
TEST(E0Measure, MethodTextsRunOnIntoTheInrushModes) {
    struct Case {
        std::uint8_t method;
        const char16_t* text;
    };
    const Case cases[] = {{0, u"-"}, {1, u"Stromwandler"}, {4, u"4 Punkte"}, {5, u"Leackage"}, {6, u"Einschaltstrom"},
                          {7, u"-"}, {0xFF, u"-"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.method));
        CharList record = E0Record();
        record[0] = char(c.method);
        for (int code : {100, 101, 102}) {
            const CValueList values = E0Values(code, record);
            ASSERT_FALSE(values.empty());
            EXPECT_EQ(values[0].Name, GetIDSString(240));
            EXPECT_EQ(Utf8(values[0].Value), Utf8(c.text));
        }
    }
}

// Shows which byte decides whether a value appears: the unit code where a slot has one, the flags
// for the seconds and the earthing system, which have none.
TEST(E0Measure, GuardedValuesOfCode102) {
    // Unit codes 0 everywhere but flags at bytes 18 and 28: method, seconds and earthing system.
    CharList record = E0Record();
    // Bytes 2, 19 and 80 keep their unit codes, because code 102 reads none of those slots.
    for (std::size_t at : {8, 29, 45, 52, 59, 66, 73}) record[at] = 0;
    const CValueList values = E0Values(102, record);
    ASSERT_EQ(values.size(), 3u);
    EXPECT_EQ(values[1].Unit, u"s");
    EXPECT_EQ(values[1].Value, u"0.04");
    EXPECT_EQ(values[2].Value, u"TN-S");

    // With both flags bytes 0 the method is left alone, although the number 0.04 and the earthing
    // code 2 are still in the record.
    record[18] = 0;
    record[28] = 0;
    ASSERT_EQ(E0Values(102, record).size(), 1u);
    // Earthing code 0 under flags 0x20 is shown as "-": here the flags hide the value, not the
    // code.
    record[27] = 0;
    record[28] = 0x20;
    const CValueList dashed = E0Values(102, record);
    ASSERT_EQ(dashed.size(), 2u);
    EXPECT_EQ(dashed[1].Value, u"-");
}

// Entries 24 on move up three fields: fields 24-26 stay empty for codes 100-102.
TEST(E0Measure, DecoderSkipsFieldsTwentyFourToTwentySix) {
    CharList record(121);
    // Each byte holds its offset plus one, so a field's content tells where it was read: 39 in
    // field 23 is byte 38, and field 27 follows at byte 39 without a gap.
    for (std::size_t i = 0; i < record.size(); ++i) record[i] = char(i + 1);
    const CE0Measure m = DecodeE0Measure(Layouts(), record);
    EXPECT_EQ(Owned(m.Fields[23]), Field({39}));
    EXPECT_TRUE(m.Fields[24].empty());
    EXPECT_TRUE(m.Fields[25].empty());
    EXPECT_TRUE(m.Fields[26].empty());
    EXPECT_EQ(Owned(m.Fields[27]), Field({40, 41, 42, 43}));
    EXPECT_EQ(Owned(m.Fields[28]), Field({44}));
    EXPECT_EQ(Owned(m.Fields[30]), Field({46}));
    EXPECT_EQ(m.Fields[54].size(), 33u);
    // A record that ends one byte before the field does leaves it empty, not cut to 32 bytes.
    EXPECT_TRUE(DecodeE0Measure(Layouts(), CharList(record.begin(), record.begin() + 119)).Fields[54].empty());
}

TEST(E0Measure, Code100ReadsOnlyItsBytes) {
    CharList record = E0Record();
    const CValueList before = E0Values(100, record);
    for (std::size_t i = 0; i < record.size(); ++i) {
        // Byte 0 is the method; the ranges are the six-byte slots of texts 158, 159, 160 and 205.
        const bool read =
            i == 0 || (i >= 19 && i <= 24) || (i >= 66 && i <= 71) || (i >= 73 && i <= 78) || (i >= 80 && i <= 85);
        // The filler is not 0, since a 0 in a unit byte merely suppresses a value and could hide a
        // stray read.
        if (!read) record[i] = char(0x5A);
    }
    const CValueList after = E0Values(100, record);
    ASSERT_EQ(after.size(), before.size());
    for (std::size_t i = 0; i < after.size(); ++i) EXPECT_EQ(after[i].Value, before[i].Value);
}

TEST(E0Measure, RecordEndsOfCode100) {
    // Text 205 has its unit at byte 80, its number at 81-84 and its flags at 85.
    struct Case {
        std::size_t size;
        std::size_t count;
        const char16_t* value;
        const char16_t* sign;
    };
    // Without the unit byte four values are left. From 81 bytes on the fifth appears, as "0" while
    // its number is missing, and without a sign until byte 85 is there.
    const Case cases[] = {{80, 4, nullptr, nullptr}, {81, 5, u"0", u""}, {85, 5, u"16.5", u""}, {86, 5, u"16.5", u">"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        const CValueList values = E0Values(100, E0Record(c.size));
        ASSERT_EQ(values.size(), c.count);
        if (c.value) {
            EXPECT_EQ(values.back().ValueType, 90001);
            EXPECT_EQ(values.back().Value, c.value);
            EXPECT_EQ(values.back().LimitSign, c.sign);
        }
    }
}

// Code 103 has no layout: every field stays empty and the list holds the method alone.
TEST(E0Measure, Code103WithoutLayoutGivesTheMethodAlone) {
    for (CharView field : DecodeE0Measure103(Layouts(), E0Record()).Fields) EXPECT_TRUE(field.empty());
    // Byte 0 of the record says method 3, yet the text is "-", because the method field stays
    // empty without a layout.
    ExpectValues(ReadRecord<DecodeE0Measure103, MakeE0MeasureValues>(Layouts(), 103, E0Record()),
                 {{GetIDSString(240), E0, u"-", u"", u"", 0}});
}

// Given a layout, a code-103 record holds fields 24-26 between fields 16 and 17.
TEST(E0Measure, Code103FieldOrder) {
    KS6::LayoutTables layouts = Layouts();
    // Table 12 gets 55 one-byte entries, so entry e is byte e of the record and holds e + 1.
    for (int e = 0; e < 55; ++e) layouts[12].emplace_back(e, 1);
    CharList record(56);
    for (std::size_t i = 0; i < record.size(); ++i) record[i] = char(i + 1);
    const CE0Measure m = DecodeE0Measure103(layouts, record);
    // Entries 17-19 belong in fields 24-26 and entries 20-26 in fields 17-23; from 27 on the
    // numbers agree again. Field 24 must therefore hold 18.
    const std::pair<std::size_t, int> fieldAndEntry[] = {{16, 16}, {24, 17}, {26, 19}, {17, 20},
                                                         {23, 26}, {27, 27}, {54, 54}};
    for (const auto& [field, entry] : fieldAndEntry) EXPECT_EQ(Owned(m.Fields[field]), Field({entry + 1})) << field;
}

// Fills the fields directly, which tests the builder for code 103 without a layout or a decoder.
TEST(E0Measure, Code103Values) {
    CE0Measure m;
    // A deque leaves its elements in place when it grows at the end, so views handed out earlier
    // stay valid.
    std::deque<CharList> held;  // the fields view these bytes
    auto hold = [&held](CharList bytes) -> CharView { return held.emplace_back(std::move(bytes)); };
    m.Fields[0] = hold(Field({1}));
    const std::vector<std::uint8_t> volts = Single(230);
    m.Fields[13] = hold(CharList(volts.begin(), volts.end()));
    // These flags only let the voltage through: it is listed with no sign and evaluation 0, while
    // the same byte gives "<" and 1 for the seconds of code 102.
    m.Fields[14] = hold(Field({0x28}));
    m.Fields[15] = hold(Field({1}));
    m.Fields[16] = hold(Field({0x20}));
    // Fields 24-26 hold 2.5 and come out as text 143, after the values of the higher fields 30 to
    // 48.
    const std::pair<std::size_t, float> slots[] = {{17, 1.5f}, {24, 2.5f}, {30, 3.5f}, {34, 4.5f},
                                                   {38, 5.5f}, {42, 6.5f}, {46, 7.5f}};
    for (const auto& [field, value] : slots) {
        const std::vector<std::uint8_t> bytes = Single(value);
        m.Fields[field] = hold(Field({Ohm}));
        m.Fields[field + 1] = hold(CharList(bytes.begin(), bytes.end()));
        m.Fields[field + 2] = hold(Field({0x20}));
    }
    ExpectValues(MakeE0MeasureValues(103, m), {
                                                  {GetIDSString(240), E0, u"Stromwandler", u"", u"", 0},
                                                  {GetIDSString(161), E0, u"TT", u"", u"", 0},
                                                  {GetIDSString(206), 90000, u"1.5", u"Ohm", u"", 1},
                                                  {GetIDSString(207), 90002, u"3.5", u"Ohm", u"", 1},
                                                  {GetIDSString(208), 90003, u"4.5", u"Ohm", u"", 1},
                                                  {GetIDSString(155), 82003, u"5.5", u"Ohm", u"", 1},
                                                  {GetIDSString(159), E0, u"6.5", u"Ohm", u"", 1},
                                                  {GetIDSString(160), E0, u"7.5", u"Ohm", u"", 1},
                                                  {GetIDSString(143), E0, u"2.5", u"Ohm", u"", 1},
                                                  {GetIDSString(192), E0, u"230", u"V", u"", 0},
                                              });
    // Flags 0x0C drop the voltage, so nine of the ten values remain.
    m.Fields[14] = hold(Field({0x0C}));
    EXPECT_EQ(MakeE0MeasureValues(103, m).size(), 9u);
}

}  // namespace
