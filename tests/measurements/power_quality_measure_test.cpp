/*
 * Builds power-quality records byte by byte, reads them through a decoder and a value builder, and
 * compares the resulting names, texts, units, limit signs and evaluations with expected lists. The
 * record functions lay a common 22-byte head under the data of one record kind and accept a size,
 * so the same record can also be cut short at a chosen byte. Expected lists are put together from
 * shared head values in the order the builders emit them, so a change to the head bytes touches
 * tests of more than one record kind. Further tests look at the decoded objects themselves, to pin
 * down which bytes a field or list entry covers and what stays empty in a short record.
 */
#include "measurements/PowerQualityMeasure.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <numeric>

#include "measurements/KS6_Texts.h"
#include "measurements/RecordReader.h"
#include "tests/common/SeparatorGuard.h"
#include "tests/measurements/MeasureRecord.h"

using namespace measure_test;

namespace {

// What the test import does with a record of each kind.
constexpr RecordReader ReadRms = ReadRecord<DecodePQARMSMeasure, MakePQARMSMeasureValues>;
constexpr RecordReader ReadHarmonics = ReadRecord<DecodePQAHARMMeasure, MakePQAHARMMeasureValues>;
// Uses the same value builder as ReadHarmonics and differs only in the decoder. The builder
// therefore meets objects with filled harmonic fields as well as objects with filled lists, and
// has to tell them apart by the test code.
constexpr RecordReader ReadHarmonicLists = ReadRecord<DecodePQAHARMMeasureLists, MakePQAHARMMeasureValues>;
constexpr RecordReader ReadWaveform = ReadRecord<DecodePQAWAVEMeasure, MakePQAWAVEMeasureValues>;
constexpr RecordReader ReadVectors = ReadRecord<DecodePQAVECTORSMeasure, MakePQAVECTORSMeasureValues>;

// Second member of the expected values. Head7 is the one value that carries Frequency; the rest
// carry Pq.
constexpr int Pq = 1000010;
constexpr int Frequency = 120006;

// Looks a text up while a test runs. The lists at namespace scope spell their words out instead,
// because they are initialised before the tests start; keep calls to this function out of such
// initialisers.
std::u16string T(int n) { return KS6::GetIDSString(n).str(); }

// Gives the four bytes of a float with the lowest byte first, as the records store it. The shifts
// make that order independent of the host: 1.25f has the bits 0x3FA00000 and becomes 00 00 A0 3F.
std::vector<std::uint8_t> F(float value) {
    std::uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return {std::uint8_t(bits), std::uint8_t(bits >> 8), std::uint8_t(bits >> 16), std::uint8_t(bits >> 24)};
}

// Fills a record with 1 to 251 over and over: byte 250 is 251 and byte 251 is 1 again.
// Neighbouring bytes differ and none is 0, so a field cut a few bytes too early or too late does
// not compare equal.
CharList Counting(std::size_t size) {
    CharList record(size);
    for (std::size_t i = 0; i < size; ++i) record[i] = char(i % 251 + 1);
    return record;
}

// The head shared by every power-quality record (bytes 0 to 21).
const std::initializer_list<Bytes> HeadBytes = {
    {0, {3, 0x24}},                  // fields 0, 1: value 1, three phases
    {2, {11, 0x24}},                 // fields 2, 3: value 2
    {4, {16, 0x24}},                 // fields 4, 5: value 3
    Slot(6, 12, F(230.456f), 0x30),  // fields 6-8: value 4, "V"
    {12, {32, 0x24}},                // fields 9, 10: value 5
    {14, {18}},                      // field 11: second unit of value 4, "A"
    {20, {1, 0x24}},                 // fields 14, 15: value 6
};

// Bytes 0 to 21 come from HeadBytes alone; anything `runs` places below byte 22 is dropped,
// because copying starts there. With a size under 22 the loop does not run and the record is just
// the beginning of the head.
CharList WithHead(std::size_t size, std::initializer_list<Bytes> runs) {
    CharList record = MakeRecord(size, HeadBytes);
    const CharList rest = MakeRecord(size, runs);
    for (std::size_t i = 22; i < size; ++i) record[i] = rest[i];
    return record;
}

// Built before the tests run, so in the words the add-in's texts give them, not from its table.
const Expected Head1 = {u"Anschluss", Pq, u"3Ph", u"", u"", 0};
const Expected Head2 = {u"Anschluss Strom", Pq, u"3Ph Aron", u"", u"", 0};
const Expected Head3 = {u"Stromzange", Pq, u"Standardzange", u"", u"", 0};
// Flags 0x30 on value 4 give the sign ">" with evaluation 1, and 230.456 is shown with two
// decimals as 230.46. The unit is the one from byte 6.
const Expected Head4 = {u"Zangenbereich", Pq, u"230.46", u"V", u">", 1};
// Has the same name as Head3, so only the position in a list tells values 3 and 5 apart.
const Expected Head5 = {u"Stromzange", Pq, u"Flexzange", u"", u"", 0};
const Expected Head6 = {u"Trigger", Pq, u"steigend", u"-", u"", 0};
// Not part of the shared 22 bytes: the RMS and harmonics records place it at byte 22, the waveform
// record at byte 35, and the vector record has none. Unit code 114 gives "%", and flags 0x28 give
// "<" with evaluation 1.
const Expected Head7 = {u"f", Frequency, u"1.25", u"%", u"<", 1};

// Takes the first list by value and appends to that copy, so shared lists such as RmsHead stay
// unchanged.
std::vector<Expected> Join(std::vector<Expected> a, const std::vector<Expected>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// RMS record: value group j at byte 29 + 7j.
Bytes Group(int j, std::uint8_t unit, float value, std::uint8_t flags) {
    // A slot fills six bytes (unit, four value bytes, flags) while groups are seven apart, which
    // leaves one byte unused after each. Group 31 has its unit at 29 + 7 * 31 = 246, its value at
    // 247 to 250 and its flags at 251.
    return Slot(std::size_t(29 + 7 * j), unit, F(value), flags);
}

CharList RmsRecord(std::size_t size = 410) {
    // The groups that are read stand here in the order of RmsValues, not by group number: group 7
    // becomes the first value and group 0 the second. The unread groups hold valid units and
    // flags, so a builder that picked them up would add values and fail the comparison.
    return WithHead(size, {
                              Slot(22, 114, F(1.25f), 0x28),  // head value 7
                              Group(7, 12, 400.123f, 0x24), Group(0, 12, 230.5f, 0x28), Group(10, 18, 12.345f, 0x50),
                              Group(12, 18, 3.0f, 0x00), Group(15, 24, 1500.0f, 0x24), Group(14, 25, 4.5f, 0x24),
                              Group(18, 33, 1.2f, 0x24), Group(19, 32, 400.0f, 0x80), Group(22, 41, 4.75f, 0x24),
                              Group(23, 40, 1600.0f, 0x24), Group(26, 114, 0.987f, 0x24), Group(27, 114, 0.95f, 0x48),
                              Group(30, 114, 0.9f, 0x24), Group(31, 114, 0.97f, 0x50), Group(11, 18, 9.0f, 0x24),
                              Group(13, 18, 9.0f, 0x24), Group(51, 18, 9.0f, 0x24),  // read by nothing
                          });
}

// The record also holds head value 6 in bytes 20 and 21, but the RMS builder does not show it.
// Value 7 therefore sits at index 5 and the measured values start at index 6.
const std::vector<Expected> RmsHead = {Head1, Head2, Head3, Head4, {u"Stromzange", Pq, u"Flexzange", u"", u"", 0},
                                       Head7};
// The flags decide sign and evaluation: 0x24 gives no sign and 1, 0x28 "<" and 1, 0x48 "<" and 2,
// 0x50 ">" and 2, 0x80 no sign and 0. Group 12 has flags 0x00 and still appears as "l3" with
// evaluation 1. Texts have at most two decimals and drop trailing zeros, so 3.0 becomes "3".
const std::vector<Expected> RmsValues = {
    {u"Spannung (V 1-2)", Pq, u"400.12", u"V", u"", 1},
    {u"Spannung (V 1-N)", Pq, u"230.5", u"V", u"<", 1},
    {u"l1", Pq, u"12.35", u"A", u">", 2},
    {u"l3", Pq, u"3", u"A", u"", 1},
    {u"P1", Pq, u"1500", u"W", u"", 1},
    {u"Pt", Pq, u"4.5", u"kW", u"", 1},
    {u"Qt", Pq, u"1.2", u"kVAR", u"", 1},
    {u"Q1", Pq, u"400", u"VAR", u"", 0},
    {u"St", Pq, u"4.75", u"kVA", u"", 1},
    {u"S1", Pq, u"1600", u"VA", u"", 1},
    {u"Pft", Pq, u"0.99", u"", u"", 1},
    {u"Pf1", Pq, u"0.95", u"", u"<", 2},
    {u"cos Phi t", Pq, u"0.9", u"", u"", 1},
    {u"cos Phi1", Pq, u"0.97", u"", u">", 2},
};

CValueList Rms(const CharList& record, int code = 10000) { return ReadRms(ks6test::Layouts(), code, record); }

TEST(PowerQualityRms, HeadThenFourteenValuesForEveryCode) {
    for (int code : {10000, 10001, 10002, 10003, 10004, 10005, 10006, 10007, 10008, 10011}) {
        SCOPED_TRACE(code);
        ExpectValues(Rms(RmsRecord(), code), Join(RmsHead, RmsValues));
    }
}

TEST(PowerQualityRms, EachValueFollowsItsOwnGuard) {
    struct Case {
        std::size_t offset;
        std::uint8_t byte;
        std::u16string missing;
    };
    // Offset 29 + 7j is the unit byte of group j, and five more is its flags byte. So 160 = 29 + 7
    // * 18 + 5 holds the flags of "Qt" and 162 = 29 + 7 * 19 the unit of "Q1". An empty name means
    // that the change must not remove a value.
    const Case cases[] = {
        {160, 0x0C, u"Qt"},                         // flags rejected by the validity test
        {167, 0x0C, u""},                           // Q1 needs its unit only
        {118, 0x00, u""},                           // so does l3
        {104, 0x00, u"l1"},                         // flags 0 are not valid
        {162, 0, u"Q1"},    {246, 0, u"cos Phi1"},  // fixed empty unit, guarded by the group's unit code
        {211, 150, u"Pft"}, {78, 255, T(188) + u" (V 1-2)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.offset);
        CharList record = RmsRecord();
        record[c.offset] = char(c.byte);
        const CValueList values = Rms(record);
        // The count shows that at most the one named value went missing; the names below show that
        // it was the right one.
        EXPECT_EQ(values.size(), RmsHead.size() + RmsValues.size() - (c.missing.empty() ? 0 : 1));
        // Where `missing` is empty, this checks that no value came out without a name.
        for (const CValue& v : values) EXPECT_NE(v.Name.str(), c.missing);
    }
    CharList noUnits = RmsRecord();
    // These are the 14 groups the builder reads. With their unit codes at 0 none of them appears,
    // while the head keeps its own units and stays complete.
    for (int j : {0, 7, 10, 12, 14, 15, 18, 19, 22, 23, 26, 27, 30, 31}) noUnits[std::size_t(29 + 7 * j)] = 0;
    ExpectValues(Rms(noUnits), RmsHead);
}

TEST(PowerQualityRms, RecordLengthAroundTheLastValue) {
    // "cos Phi1": unit byte 246, value 247-250, flags 251. A field is cut when it lies wholly in
    // the record; a missing value reads 0 and missing flags as 0 (no sign, evaluation 1).
    struct Case {
        std::size_t size;
        std::size_t count;
        const char16_t* lastName;
        const char16_t* value;
        const char16_t* sign;
        int evaluation;
    };
    // The full list has 6 head values and 14 measured ones. At size 246 the unit byte of "cos
    // Phi1" is just missing, so 19 remain. One byte more is enough to list the value, with text
    // "0" until all four value bytes are there at 251. Rows without a name check the count only.
    const Case cases[] = {
        {0, 0, nullptr, nullptr, nullptr, 0},     {1, 0, nullptr, nullptr, nullptr, 0},
        {2, 1, nullptr, nullptr, nullptr, 0},     {246, 19, u"cos Phi t", u"0.9", u"", 1},
        {247, 20, u"cos Phi1", u"0", u"", 1},     {250, 20, u"cos Phi1", u"0", u"", 1},
        {251, 20, u"cos Phi1", u"0.97", u"", 1},  {252, 20, u"cos Phi1", u"0.97", u">", 2},
        {409, 20, u"cos Phi1", u"0.97", u">", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        const CValueList values = Rms(RmsRecord(c.size));
        ASSERT_EQ(values.size(), c.count);
        if (c.lastName) {
            EXPECT_EQ(values.back().Name.str(), c.lastName);
            EXPECT_EQ(values.back().Value.str(), c.value);
            EXPECT_EQ(values.back().LimitSign.str(), c.sign);
            EXPECT_EQ(values.back().Evaluation, c.evaluation);
        }
    }
}

TEST(PowerQualityRms, ValueTextsUseTheProcessDecimalSeparator) {
    SeparatorGuard comma(u',');
    const CValueList values = Rms(RmsRecord());
    // Index 3 is head value 4, index 5 is head value 7 and the last is "cos Phi1", so both head
    // and measured values are covered.
    EXPECT_EQ(values[3].Value.str(), u"230,46");
    EXPECT_EQ(values[5].Value.str(), u"1,25");
    EXPECT_EQ(values.back().Value.str(), u"0,97");
}

// The head values: what each builder makes of the same head bytes.
TEST(PowerQualityHead, EachBuilderBuildsTheHeadItsWay) {
    const auto& layouts = ks6test::Layouts();
    // The record ends after byte 21, so neither head value 7 nor any measured value can appear and
    // the lists show the head alone.
    const CharList head = WithHead(22, {});
    ExpectValues(ReadRms(layouts, 10000, head), {Head1, Head2, Head3, Head4, RmsHead[4]});
    // Both harmonics readers take the unit of value 4 from byte 14, where code 18 gives "A", and
    // not from byte 6, where code 12 gives "V". They also leave out value 6. The waveform and
    // vector builders show all six values.
    ExpectValues(ReadHarmonics(layouts, 10020, head),
                 {Head1, Head2, Head3, {T(219), Pq, u"230.46", u"A", u">", 1}, Head5});
    ExpectValues(ReadHarmonicLists(layouts, 10021, head),
                 {Head1, Head2, Head3, {T(219), Pq, u"230.46", u"A", u">", 1}, Head5});
    ExpectValues(ReadWaveform(layouts, 10040, head), {Head1, Head2, Head3, Head4, Head5, Head6});
    ExpectValues(ReadVectors(layouts, 10060, head), {Head1, Head2, Head3, Head4, Head5, Head6});
}

// One byte of the head changed, read by one builder under one code.
struct HeadChange {
    RecordReader reader;
    int code;
    std::size_t offset;
    std::uint8_t byte;
};

// The offset has to stay below 22, because the head is written without a bounds check and has no
// further bytes.
CValueList ReadChangedHead(const HeadChange& c) {
    CharList head = WithHead(22, {});
    head[c.offset] = char(c.byte);
    return c.reader(ks6test::Layouts(), c.code, head);
}

std::string Trace(const HeadChange& c) {
    return std::to_string(c.code) + " byte " + std::to_string(c.offset) + " = " + std::to_string(int(c.byte));
}

TEST(PowerQualityHead, SelectionTexts) {
    // One byte of the head changed; `index` is the head value's place in the list (values 1 to 6).
    struct Case {
        HeadChange change;
        std::size_t index;
        std::u16string value;
    };
    // Byte 0 is read as a signed number, so 0xFB is -5 and gives "-5Ph". The same byte can mean
    // different things by code: 10 gives a text under 10021 but an empty one under 10025, and the
    // special texts of 10025 apply to value 1 only, since value 2 still reads "2Ph". A value
    // without a text stays in the list in these cases.
    const Case cases[] = {
        {{ReadWaveform, 10040, 0, 1}, 0, u"1Ph"},
        {{ReadWaveform, 10040, 0, 10}, 0, T(214)},
        {{ReadWaveform, 10040, 0, 0xFB}, 0, u"-5Ph"},
        {{ReadVectors, 10060, 2, 3}, 1, u"3Ph"},
        {{ReadRms, 10000, 2, 10}, 1, T(214)},
        // Code 10025 names phase pairs in value 1, then the earthing system; outside it, nothing.
        {{ReadHarmonicLists, 10025, 0, 1}, 0, u"V12/I1"},
        {{ReadHarmonicLists, 10025, 0, 2}, 0, u"V23/I2"},
        {{ReadHarmonicLists, 10025, 0, 3}, 0, u"V31/I3"},
        {{ReadHarmonicLists, 10025, 0, 6}, 0, u"IT NORWAY"},
        {{ReadHarmonicLists, 10025, 0, 7}, 0, u"TN"},
        {{ReadHarmonicLists, 10025, 0, 8}, 0, u""},
        {{ReadHarmonicLists, 10025, 0, 10}, 0, u""},
        {{ReadHarmonicLists, 10025, 0, 0xFF}, 0, u""},
        {{ReadHarmonicLists, 10025, 2, 2}, 1, u"2Ph"},
        {{ReadHarmonicLists, 10021, 0, 10}, 0, T(214)},
        {{ReadHarmonics, 10020, 0, 2}, 0, u"2Ph"},
        {{ReadRms, 10000, 4, 32}, 2, T(218)},
        {{ReadRms, 10000, 4, 48}, 2, u""},
        {{ReadHarmonics, 10031, 12, 48}, 4, u""},
        {{ReadVectors, 10060, 20, 2}, 5, T(232)},
        {{ReadWaveform, 10040, 20, 5}, 5, u""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Trace(c.change));
        const CValueList values = ReadChangedHead(c.change);
        ASSERT_GT(values.size(), c.index);
        EXPECT_EQ(values[c.index].Value.str(), c.value);
        // This holds for each row because none uses index 3: value 4 is the numeric head value,
        // and its flags give it a sign and an evaluation of 1.
        EXPECT_EQ(values[c.index].LimitSign.str(), u"");
        EXPECT_EQ(values[c.index].Evaluation, 0);
    }
}

TEST(PowerQualityHead, GuardsOfTheHeadValues) {
    // The listed names are what remains.
    struct Case {
        HeadChange change;
        std::vector<std::u16string> names;
    };
    // h3 and h5 are the same text, so whole lists are compared in order. r5 is the name the RMS
    // builder gives value 5; it comes from another text number, although the expected lists spell
    // both names alike.
    const std::u16string h1 = T(223), h2 = T(213), h3 = T(215), h4 = T(219), h5 = T(215), h6 = T(230), r5 = T(220);
    // Bytes 1, 5, 13 and 21 are the flags of values 1, 3, 5 and 6. Bytes 0 and 20 are the values
    // of 1 and 6, and a 0 there removes the value although its flags are valid.
    const Case cases[] = {
        {{ReadWaveform, 10040, 1, 0x0C}, {h2, h3, h4, h5, h6}},
        {{ReadWaveform, 10040, 1, 0x80}, {h2, h3, h4, h5, h6}},
        {{ReadWaveform, 10040, 0, 0}, {h2, h3, h4, h5, h6}},
        {{ReadWaveform, 10040, 21, 0}, {h1, h2, h3, h4, h5}},
        {{ReadWaveform, 10040, 20, 0}, {h1, h2, h3, h4, h5}},
        {{ReadVectors, 10060, 5, 0xE0}, {h1, h2, h4, h5, h6}},
        // Value 4: RMS shows field 6; harmonics shows field 11; waveform and vectors need both.
        {{ReadRms, 10000, 14, 0}, {h1, h2, h3, h4, r5}},
        {{ReadRms, 10000, 6, 0}, {h1, h2, h3, r5}},
        {{ReadHarmonics, 10020, 6, 0}, {h1, h2, h3, h4, h5}},
        {{ReadHarmonics, 10020, 14, 0}, {h1, h2, h3, h5}},
        {{ReadWaveform, 10040, 6, 0}, {h1, h2, h3, h5, h6}},
        {{ReadVectors, 10060, 14, 200}, {h1, h2, h3, h5, h6}},
        // Value 5: RMS ignores its flags but drops it without a text; the others keep it empty.
        {{ReadRms, 10000, 13, 0}, {h1, h2, h3, h4, r5}},
        {{ReadRms, 10000, 12, 48}, {h1, h2, h3, h4}},
        {{ReadHarmonics, 10020, 13, 0}, {h1, h2, h3, h4}},
        {{ReadWaveform, 10040, 12, 48}, {h1, h2, h3, h4, h5, h6}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Trace(c.change));
        std::vector<std::u16string> names;
        for (const CValue& v : ReadChangedHead(c.change)) names.push_back(v.Name.str());
        EXPECT_EQ(names, c.names);
    }
}

// Harmonics record: voltage harmonic h at byte 34 + 6h, current harmonic h at 340 + 6h.
CharList HarmonicsRecord(std::size_t size = 660) {
    CharList record = WithHead(size, {
                                         Slot(22, 114, F(1.25f), 0x28),  // head value 7
                                         Slot(28, 114, F(3.14f), 0x24),  // voltage distortion
                                         Slot(334, 114, F(5.0f), 0x24),  // current distortion
                                     });
    // The voltage triples end at byte 34 + 6 * 49 + 5 = 333, right before the current distortion
    // at 334, and the current triples end at 639. Each byte is checked against `size`, so a record
    // may end in the middle of a triple.
    for (int h = 0; h < 50; ++h) {
        // Harmonics are shown with one decimal, and these values test the rounding: 12.34 goes
        // down to 12.3 and 12.36 up to 12.4. A quarter is an exact tie and goes up, so harmonic 0
        // with 0.25 reads "0.3".
        const float voltage = h == 3 ? 12.34f : h == 4 ? 12.36f : float(h) + 0.25f;
        // Harmonic 7 gets unit code 0, so its voltage value must disappear without shifting the
        // names of later ones. Harmonic 10 gets flags 0x50, which give ">" with evaluation 2.
        for (const Bytes& run : {Slot(std::size_t(34 + 6 * h), h == 7 ? 0 : 114, F(voltage), h == 10 ? 0x50 : 0x24),
                                 Slot(std::size_t(340 + 6 * h), 18, F(100.75f + float(h)), 0x28)})
            for (std::size_t i = 0; i < run.bytes.size() && run.offset + i < size; ++i)
                record[run.offset + i] = char(run.bytes[i]);
    }
    return record;
}

// Two digits with a leading zero, for 0 to 99: 7 becomes "07". The fixed field names use this
// form, while list names use Decimal, which gives "7".
std::u16string Two(int h) { return {char16_t(u'0' + h / 10), char16_t(u'0' + h % 10)}; }
std::u16string Decimal(int h) { return h < 10 ? std::u16string(1, char16_t(u'0' + h)) : Two(h); }

// The values of HarmonicsRecord: by fixed names on codes 10020/10031, by list names on 10021-10028.
std::vector<Expected> ExpectedHarmonics(bool lists) {
    std::vector<Expected> expected = {Head1,
                                      Head2,
                                      Head3,
                                      {T(219), Pq, u"230.46", u"A", u">", 1},
                                      Head5,
                                      Head7,
                                      {u"THDV%", Pq, u"3.1", u"%", u"", 1}};
    std::vector<Expected> voltage, current;
    for (int h = 0; h < 50; ++h) {
        const std::u16string value = h == 3 ? u"12.3" : h == 4 ? u"12.4" : Decimal(h) + u".3";
        if (h != 7)
            voltage.push_back({(lists ? u"Vxyh " + Decimal(h) : u"V1h" + Two(h)), Pq, value, u"%", h == 10 ? u">" : u"",
                               h == 10 ? 2 : 1});
        // Current harmonic h holds 100.75 + h, so harmonic 49 has 149.75 and reads "149.8". Unlike
        // the voltages, no current harmonic is left out.
        current.push_back({(lists ? u"Ixh " + Decimal(h) : u"I1h" + Two(h)), Pq, u"1" + Two(h) + u".8", u"A", u"<", 1});
    }
    const Expected currentDistortion = {u"THDI%", Pq, u"5", u"%", u"", 1};
    // The two ways differ in order as well as in names. With lists, the current distortion comes
    // before all harmonics; with fixed fields, it stands between the voltage and the current
    // harmonics.
    if (lists) {
        expected.push_back(currentDistortion);
        expected = Join(Join(expected, voltage), current);
    } else {
        expected = Join(expected, voltage);
        expected.push_back(currentDistortion);
        expected = Join(expected, current);
    }
    return expected;
}

TEST(PowerQualityHarmonics, FixedFieldsOrListsGiveTheSameValuesUnderTheirNames) {
    const auto& layouts = ks6test::Layouts();
    for (int code : {10020, 10031}) {
        SCOPED_TRACE(code);
        ExpectValues(ReadHarmonics(layouts, code, HarmonicsRecord()), ExpectedHarmonics(false));
    }
    for (int code : {10021, 10022, 10023, 10024, 10026, 10027, 10028}) {
        SCOPED_TRACE(code);
        ExpectValues(ReadHarmonicLists(layouts, code, HarmonicsRecord()), ExpectedHarmonics(true));
    }
    std::vector<Expected> phasePairs = ExpectedHarmonics(true);
    // Byte 0 of the head is 3, which reads "3Ph" under the other codes but names a phase pair
    // under 10025. Nothing else in the list changes.
    phasePairs[0].value = u"V31/I3";
    ExpectValues(ReadHarmonicLists(layouts, 10025, HarmonicsRecord()), phasePairs);
}

TEST(PowerQualityHarmonics, OnlyListCodesWalkTheLists) {
    // A list-decoded object handed over under code 10020 gives no harmonic at all.
    const CharList record = HarmonicsRecord();
    const CPQAHARMMeasure m = DecodePQAHARMMeasureLists(ks6test::Layouts(), record);
    const CValueList values = MakePQAHARMMeasureValues(10020, m);
    // Six head values and the two distortions remain. The distortions have fields of their own,
    // which the list decoder fills too. The harmonics are lost because code 10020 looks at the
    // fixed fields, which that decoder leaves empty.
    ASSERT_EQ(values.size(), 8u);
    EXPECT_EQ(values[6].Name.str(), u"THDV%");
    EXPECT_EQ(values[7].Name.str(), u"THDI%");
}

TEST(PowerQualityHarmonics, ListDecoderNamesEveryEntryWhateverTheLength) {
    const CPQAHARMMeasure empty = DecodePQAHARMMeasureLists(ks6test::Layouts(), {});
    ASSERT_EQ(empty.VoltageHarmonicList.size(), 50u);
    ASSERT_EQ(empty.CurrentHarmonicList.size(), 50u);
    for (int h = 0; h < 50; ++h) {
        const CValueBase& v = empty.VoltageHarmonicList[std::size_t(h)];
        const CValueBase& i = empty.CurrentHarmonicList[std::size_t(h)];
        EXPECT_EQ(v.Name.str(), u"Vxyh " + Decimal(h));
        EXPECT_EQ(i.Name.str(), u"Ixh " + Decimal(h));
        EXPECT_TRUE(v.UnitField.empty() && v.ValueField.empty() && v.FlagsField.empty());
        EXPECT_TRUE(i.UnitField.empty() && i.ValueField.empty() && i.FlagsField.empty());
    }
    for (CharView field : empty.Fields) EXPECT_TRUE(field.empty());
    // Entries that have a name but no bytes give no values, so an empty record yields an empty
    // list even though all 100 entries exist.
    EXPECT_TRUE(MakePQAHARMMeasureValues(10021, empty).empty());
}

TEST(PowerQualityHarmonics, ListEntriesHoldTheirTriplesAndTheHarmonicFieldsStayEmpty) {
    // One byte longer than the layout, so that the last field is seen to end at byte 659 and not
    // at the end of the record.
    const CharList record = Counting(661);
    const CPQAHARMMeasure m = DecodePQAHARMMeasureLists(ks6test::Layouts(), record);
    const CValueBase& v7 = m.VoltageHarmonicList[7];
    // Voltage harmonic 7 starts at 34 + 6 * 7 = 76, and current harmonic 49 at 340 + 6 * 49 = 634.
    EXPECT_EQ(Owned(v7.UnitField), CharList(record.begin() + 76, record.begin() + 77));
    EXPECT_EQ(Owned(v7.ValueField), CharList(record.begin() + 77, record.begin() + 81));
    EXPECT_EQ(Owned(v7.FlagsField), CharList(record.begin() + 81, record.begin() + 82));
    const CValueBase& i49 = m.CurrentHarmonicList[49];
    EXPECT_EQ(Owned(i49.UnitField), CharList(record.begin() + 634, record.begin() + 635));
    EXPECT_EQ(Owned(i49.ValueField), CharList(record.begin() + 635, record.begin() + 639));
    EXPECT_EQ(Owned(i49.FlagsField), CharList(record.begin() + 639, record.begin() + 640));
    for (std::size_t k = 0; k < m.Fields.size(); ++k) {
        // Fields 0 to 21 run from the head to the voltage distortion, 172 to 174 are the current
        // distortion, and 325 is the rest after the last harmonic. The two gaps of 150 fields are
        // 50 harmonics with three fields each, which this decoder puts into the lists instead.
        const bool cut = k <= 21 || (k >= 172 && k <= 174) || k == 325;
        EXPECT_EQ(m.Fields[k].empty(), !cut) << "field " << k;
    }
    EXPECT_EQ(Owned(m.Fields[325]), CharList(record.begin() + 640, record.begin() + 660));
    EXPECT_EQ(Owned(m.Fields[174]), CharList(record.begin() + 339, record.begin() + 340));
}

TEST(PowerQualityHarmonics, RecordEndingInsideATripleGivesWhatItHolds) {
    // Voltage harmonic 7 of a record with a valid unit there: unit byte 76, value 77-80, flags 81.
    struct Case {
        std::size_t size;
        bool listed;
        const char16_t* value;
        const char16_t* sign;
        int evaluation;
    };
    const Case cases[] = {
        {76, false, nullptr, nullptr, 0}, {77, true, u"0", u"", 1},    // unit only
        {80, true, u"0", u"", 1},         {81, true, u"7.3", u"", 1},  // unit and value, no flags
        {82, true, u"7.3", u"<", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        CharList record = HarmonicsRecord(c.size);
        // HarmonicsRecord gives this harmonic unit code 0, so a valid one is written here. The
        // size checks are needed because the shortest records end before these bytes.
        if (c.size > 76) record[76] = char(114);
        if (c.size > 81) record[81] = char(0x48);
        for (const auto& [code, name] : {std::pair{10021, u"Vxyh 7"}, std::pair{10020, u"V1h07"}}) {
            const CValueList values = code == 10021 ? ReadHarmonicLists(ks6test::Layouts(), code, record)
                                                    : ReadHarmonics(ks6test::Layouts(), code, record);
            ASSERT_FALSE(values.empty());
            const CValue& last = values.back();
            // The record ends inside harmonic 7, so if that harmonic is shown it must be the last
            // value under either code. At size 76 its unit byte is missing and harmonic 6 is last.
            ASSERT_EQ(last.Name.str() == name, c.listed) << last.Name.ToUtf8();
            if (c.listed) {
                EXPECT_EQ(last.Value.str(), c.value);
                EXPECT_EQ(last.LimitSign.str(), c.sign);
                EXPECT_EQ(last.Evaluation, c.evaluation);
            }
        }
    }
}

// Waveform record: the first block's sample n at byte 53 + 2n, the second's at 309 + 2n.
CharList WaveformRecord(std::size_t size = 590) {
    CharList record = WithHead(size, {
                                         {22, F(1.5f)},
                                         {26, {0x24}},  // fields 16, 17
                                         {27, F(2.25f)},
                                         {31, {0x24}},  // fields 18, 19
                                         {32, {0x00, 0x40}},
                                         {34, {0x24}},                   // fields 20, 21: the high bytes of 2.0
                                         Slot(35, 114, F(1.25f), 0x28),  // head value 7
                                         Slot(41, 12, F(11.5f), 0x24),
                                         Slot(47, 18, F(0.5f), 0x50),
                                     });
    // Samples are 16-bit with the low byte first. 0x1234 checks the byte order (4660), 0xFFFF
    // checks that samples are unsigned (65535), and the single zero in the second block checks
    // that such a sample is skipped. The first block ends at byte 53 + 2 * 127 + 1 = 308, right
    // before the second.
    for (int n = 0; n < 128; ++n) {
        int first = n == 5 ? 0x1234 : n == 6 ? 0xFFFF : n + 1;
        int second = n == 10 ? 0 : 1000 + n;
        for (const auto& [at, sample] : {std::pair{53 + 2 * n, first}, std::pair{309 + 2 * n, second}})
            for (int i = 0; i < 2 && std::size_t(at + i) < size; ++i)
                record[std::size_t(at + i)] = char(sample >> (8 * i));
    }
    return record;
}

std::u16string Number(int n) { return UnicodeString(std::to_string(n).c_str()).str(); }

TEST(PowerQualityWaveform, HeadValuesThenNonZeroSamples) {
    // The three unitless values T(225) to T(227) come between head values 6 and 7 and show "-" as
    // their unit and evaluation 0. This puts T(225) at index 6, where the next test looks for it.
    std::vector<Expected> expected = {Head1,
                                      Head2,
                                      Head3,
                                      Head4,
                                      Head5,
                                      Head6,
                                      {T(225), Pq, u"1.5", u"-", u"", 0},
                                      {T(226), Pq, u"2.25", u"-", u"", 0},
                                      {T(227), Pq, u"2", u"-", u"", 0},
                                      Head7,
                                      {T(228), Pq, u"11.5", u"V", u"", 1},
                                      {T(229), Pq, u"0.5", u"A", u">", 2}};
    for (int n = 0; n < 128; ++n)
        expected.push_back({T(233) + u" " + Number(n), Pq,
                            n == 5   ? u"4660"
                            : n == 6 ? u"65535"
                                     : Number(n + 1),
                            u"-", u"", 0});
    for (int n = 0; n < 128; ++n)
        if (n != 10) expected.push_back({T(234) + u" " + Number(n), Pq, Number(1000 + n), u"-", u"", 0});
    for (int code = 10040; code <= 10048; ++code) {
        SCOPED_TRACE(code);
        ExpectValues(ReadWaveform(ks6test::Layouts(), code, WaveformRecord()), expected);
    }
}

TEST(PowerQualityWaveform, UnitlessValuesNeedValidFlagsAndANonZeroValue) {
    struct Case {
        std::vector<Bytes> change;
        bool has225;
    };
    const Case cases[] = {
        {{{22, {0, 0, 0, 0}}}, false},  // 0.0 is four zero bytes
        {{{26, {0x0C}}}, false},
        {{{26, {0x00}}}, false},
        {{{22, {0, 0, 0, 0x80}}}, true},  // -0.0 is not empty
    };
    for (const Case& c : cases) {
        CharList record = WaveformRecord();
        for (const Bytes& run : c.change)
            for (std::size_t i = 0; i < run.bytes.size(); ++i) record[run.offset + i] = char(run.bytes[i]);
        const CValueList values = ReadWaveform(ks6test::Layouts(), 10040, record);
        // If T(225) is dropped, T(226) moves up to index 6, since its bytes are not changed, so
        // the index is valid in either case.
        EXPECT_EQ(values[6].Name.str() == T(225), c.has225);
    }
}

TEST(PowerQualityWaveform, ListsHoldEverySampleNamedWhateverTheLength) {
    const auto& layouts = ks6test::Layouts();
    for (std::size_t size : {std::size_t(0), std::size_t(400), std::size_t(590)}) {
        SCOPED_TRACE(size);
        const CharList record = WaveformRecord(size);
        const CPQAWAVEMeasure m = DecodePQAWAVEMeasure(layouts, record);
        ASSERT_EQ(m.FirstSampleList.size(), 128u);
        ASSERT_EQ(m.SecondSampleList.size(), 128u);
        for (int n = 0; n < 128; ++n) {
            const CValueBase& second = m.SecondSampleList[std::size_t(n)];
            EXPECT_EQ(m.FirstSampleList[std::size_t(n)].Name.str(), T(233) + u" " + Number(n));
            EXPECT_EQ(second.Name.str(), T(234) + u" " + Number(n));
            EXPECT_TRUE(second.UnitField.empty() && second.FlagsField.empty());
            // Sample n of the second block ends at byte 311 + 2n.
            EXPECT_EQ(second.ValueField.size(), std::size_t(311 + 2 * n) <= size ? 2u : 0u);
        }
    }
    EXPECT_TRUE(ReadWaveform(layouts, 10040, {}).empty());
    std::vector<std::u16string> secondBlock;
    // The samples appear although a record of 400 bytes is too short for the last field of the
    // layout, so the lists do not depend on that field being filled.
    for (const CValue& v : ReadWaveform(layouts, 10040, WaveformRecord(400)))
        if (v.Name.str().starts_with(T(234) + u" ") && v.Unit.str() == u"-") secondBlock.push_back(v.Name.str());
    ASSERT_EQ(secondBlock.size(), 44u);  // samples 0 to 44 but sample 10, which is 0
    // Sample 10 is skipped, so from index 10 on the names run one ahead of the index.
    EXPECT_EQ(secondBlock[10], T(234) + u" 11");
    EXPECT_EQ(secondBlock.back(), T(234) + u" 44");
}

// Vector record: vector value m at byte 22 + 6m.
CharList VectorRecord(std::size_t size = 180) {
    // There is no head value 7 here: byte 22 already belongs to the first vector value. The 22
    // values end at byte 22 + 6 * 21 + 5 = 153, and the remaining bytes up to 180 feed no value.
    CharList record = WithHead(size, {});
    for (int m = 0; m < 22; ++m) {
        const Bytes run = Slot(std::size_t(22 + 6 * m), 12, F(m == 10 ? 231.456f : float(m) + 0.5f), 0x24);
        for (std::size_t i = 0; i < run.bytes.size() && run.offset + i < size; ++i)
            record[run.offset + i] = char(run.bytes[i]);
    }
    return record;
}

CValueList Vectors(const CharList& record, int code) { return ReadVectors(ks6test::Layouts(), code, record); }

TEST(PowerQualityVectors, NamesFollowTheTestCode) {
    struct Case {
        int code;
        int value;
        std::u16string name;
        const char16_t* text;
    };
    const Case cases[] = {
        {10061, 1, u"REV%", u"0.5"},
        {10060, 2, u"ZERO%", u"1.5"},
        {10061, 3, T(237) + u" V12", u"2.5"},
        {10060, 3, T(237) + u" V1", u"2.5"},
        {10065, 11, T(237) + u" V31", u"231.46"},
        {10066, 11, T(237) + u" V3", u"231.46"},
        {10064, 16, T(238) + u" IN", u"15.5"},
        {10063, 17, T(239) + u" V122^I1", u"16.5"},
        {10062, 17, T(239) + u" V1^I1", u"16.5"},
        {10065, 22, T(239) + u" V31^V12", u"21.5"},
        {10068, 22, T(239) + u" V3^V1", u"21.5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        const CValueList values = Vectors(VectorRecord(), c.code);
        ASSERT_EQ(values.size(), 6u + 22u);
        // `value` counts from 1 and follows six head values, so value 11 is at index 16. It comes
        // from m = 10, where 231.456 is shown as 231.46. Otherwise value n holds n - 0.5.
        const CValue& v = values[std::size_t(5 + c.value)];
        // The unit is "V" even for names such as "ZERO%" because the record has unit code 12 in
        // every vector slot: the unit follows the record, not the name.
        ExpectValues({v}, {{c.name, Pq, c.text, u"V", u"", 1}});
    }
}

TEST(PowerQualityVectors, EveryCodeNamesItsVoltages) {
    for (int code = 10060; code <= 10068; ++code) {
        SCOPED_TRACE(code);
        // The rule is not odd against even: 10067 names its voltages like the even codes. Current
        // names such as "I1" are the same under each code.
        const bool lineToLine = code == 10061 || code == 10063 || code == 10065;
        const CValueList values = Vectors(VectorRecord(), code);
        ASSERT_EQ(values.size(), 6u + 22u);
        EXPECT_EQ(values[8].Name.str(), T(237) + (lineToLine ? u" V12" : u" V1"));
        EXPECT_EQ(values[10].Name.str(), T(237) + u" I1");
        EXPECT_EQ(values[25].Name.str(), T(239) + (lineToLine ? u" V12^V23" : u" V1^V2"));
    }
}

TEST(PowerQualityVectors, GuardsAndRecordLength) {
    struct Case {
        std::size_t size;
        std::size_t offset;
        std::uint8_t byte;
        std::size_t vectorValues;
    };
    // Writing 3 to byte 0 changes nothing, as the head already holds 3 there, so those rows test
    // the length alone. Byte 33 = 22 + 6 + 5 holds the flags of the second value. Here missing
    // flags remove the value, whereas the RMS and harmonics builders still show one without flags.
    const Case cases[] = {
        {180, 33, 0x0C, 21},                 // "ZERO%" flags rejected
        {180, 22, 150, 21},                  // "REV%" unit code past the table
        {23, 0, 3, 0},       {27, 0, 3, 0},  // "REV%" flags byte 27 missing: not valid
        {28, 0, 3, 1},       {179, 0, 3, 22},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.size << " " << c.offset);
        CharList record = VectorRecord(c.size);
        record[c.offset] = char(c.byte);
        EXPECT_EQ(Vectors(record, 10060).size(), 6u + c.vectorValues);
    }
    CharList noUnits = VectorRecord();
    for (int m = 0; m < 22; ++m) noUnits[std::size_t(22 + 6 * m)] = char(200);
    EXPECT_EQ(Vectors(noUnits, 10061).size(), 6u);
}

// Every decoder cuts a run of whole fields from field 0 on; a field is cut when the record holds it
// to its last byte, and what lies past the layout is ignored.
TEST(PowerQualityDecoders, FieldsFilledByRecordLength) {
    const auto& layouts = ks6test::Layouts();
    using Filled = std::function<std::vector<bool>(const CharList&)>;
    auto filled = [](const auto& fields) {
        std::vector<bool> cut;
        for (CharView f : fields) cut.push_back(!f.empty());
        return cut;
    };
    const Filled rms = [&](const CharList& r) { return filled(DecodePQARMSMeasure(layouts, r).Fields); };
    const Filled harmonics = [&](const CharList& r) { return filled(DecodePQAHARMMeasure(layouts, r).Fields); };
    const Filled waveform = [&](const CharList& r) { return filled(DecodePQAWAVEMeasure(layouts, r).Fields); };
    const Filled vectors = [&](const CharList& r) { return filled(DecodePQAVECTORSMeasure(layouts, r).Fields); };
    // The counts follow from the field widths. In an RMS record fields 0 to 6 take one byte each
    // and field 7 is the four-byte value at 7 to 10, so 10 bytes fill 7 fields and 11 bytes fill
    // 8.
    struct Case {
        const char* kind;
        const Filled* decode;
        std::size_t size;
        std::size_t count;
    };
    // clang-format off
    const Case cases[] = {
        {"rms", &rms, 0, 0},         {"rms", &rms, 1, 1},           {"rms", &rms, 10, 7},
        {"rms", &rms, 11, 8},        {"rms", &rms, 409, 224},       {"rms", &rms, 410, 225},
        {"rms", &rms, 411, 225},
        {"harmonics", &harmonics, 33, 21},   {"harmonics", &harmonics, 34, 22},
        {"harmonics", &harmonics, 659, 325}, {"harmonics", &harmonics, 660, 326},
        {"waveform", &waveform, 52, 30},     {"waveform", &waveform, 53, 31},
        {"waveform", &waveform, 589, 31},    {"waveform", &waveform, 590, 32},
        {"vectors", &vectors, 179, 82},      {"vectors", &vectors, 180, 83},  {"vectors", &vectors, 300, 83},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.kind << " " << c.size);
        const std::vector<bool> cut = (*c.decode)(Counting(c.size));
        const std::size_t count = std::size_t(std::count(cut.begin(), cut.end(), true));
        EXPECT_EQ(count, c.count);
        // The count alone would also be met by fields with gaps between them; this makes sure that
        // the filled ones are exactly the first `count`.
        EXPECT_TRUE(std::all_of(cut.begin(), cut.begin() + std::ptrdiff_t(count), [](bool b) { return b; }));
    }
    const CharList record = Counting(660);
    const CPQARMSMeasure m = DecodePQARMSMeasure(layouts, record);
    // The last RMS field takes all bytes from 386 to 409 in one piece. The longer record shows
    // that it stops there.
    EXPECT_EQ(Owned(m.Fields[224]), CharList(record.begin() + 386, record.begin() + 410));
    const CPQAHARMMeasure h = DecodePQAHARMMeasure(layouts, record);
    // The counterpart of the list decoder: here the harmonics are in the fields, with field 324
    // the flags of current harmonic 49 at byte 639, and the lists are not even created with names.
    EXPECT_TRUE(h.VoltageHarmonicList.empty() && h.CurrentHarmonicList.empty());
    EXPECT_EQ(Owned(h.Fields[324]), CharList(1, record[639]));
}

}  // namespace
