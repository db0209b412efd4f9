/*
 * Turns raw power-quality records into lists of named values, in two steps for each of the four
 * record kinds. A decoder first cuts the record into fields by a layout table, and a builder then
 * makes the head values and appends the rest from slot tables, loops over fields, or the harmonic
 * and sample lists. The test code has to match at both steps, since it decides whether the
 * harmonics lists are walked. The length functions work from the same rows and field constants as
 * the builders, so a changed row moves both, while a field read outside them must be added by
 * hand.
 */
#include "measurements/PowerQualityMeasure.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <iterator>
#include <utility>
#include <vector>

#include "measurements/FieldDecoders.h"
#include "measurements/KS6_Texts.h"
#include "measurements/MeasureFields.h"
#include "measurements/PowerQualityHead.h"
#include "measurements/ValueSlots.h"
#include "platform/rtl/SysUtils.h"

namespace {

constexpr int Pq = PowerQualityType;
// Harmonics are numbered 0 to 49 and take three fields each: 22 to 171 for voltage, 175 to 324 for
// current.
constexpr int HarmonicCount = 50;
constexpr int SampleCount = 128;
// The waveform's samples are entries 31 to 286 of its table.
constexpr int FirstSampleEntry = 31;

using enum SlotEncoding;
using enum SlotGuard;

// clang-format off
constexpr SlotRow RmsSlots[] = {
    HeadValue7,
    // unit value flags encoding   name                         value type guard
    {48,   49,   50,   Measured2, IdsText(188, u" (V 1-2)"),  Pq,        FlagsValidAndUnitText},
    {20,   21,   22,   Measured2, IdsText(188, u" (V 1-N)"),  Pq,        FlagsValidAndUnitText},
    {60,   61,   62,   Measured2, Literal(u"l1"),             Pq,        FlagsValidAndUnitText},
    {68,   69,   70,   Measured2, Literal(u"l3"),             Pq},
    {80,   81,   82,   Measured2, Literal(u"P1"),             Pq,        FlagsValidAndUnitText},
    {76,   77,   78,   Measured2, Literal(u"Pt"),             Pq,        FlagsValidAndUnitText},
    {92,   93,   94,   Measured2, Literal(u"Qt"),             Pq,        FlagsValidAndUnitText},
    {96,   97,   98,   Measured2, Literal(u"Q1"),             Pq},
    {108,  109,  110,  Measured2, Literal(u"St"),             Pq,        FlagsValidAndUnitText},
    {112,  113,  114,  Measured2, Literal(u"S1"),             Pq},
    // Power factors and cos phi show no unit; their group's unit code only says they are there.
    GuardedByUnitOf(124, {NoUnit, 125, 126, Measured2, Literal(u"Pft"),        Pq}),
    GuardedByUnitOf(128, {NoUnit, 129, 130, Measured2, Literal(u"Pf1"),        Pq}),
    GuardedByUnitOf(140, {NoUnit, 141, 142, Measured2, Literal(u"cos Phi t"),  Pq}),
    GuardedByUnitOf(144, {NoUnit, 145, 146, Measured2, Literal(u"cos Phi1"),   Pq}),
};
// clang-format on

// Fields 16 to 21 hold three values without unit codes, each with its flags byte behind it; field
// 20 is two bytes, read as the high bytes of a single like any short float field.
// clang-format off
constexpr SlotRow WaveformSlots[] = {
    // unit     value flags encoding   name          value type guard
    {FixedDash, 16,   17,   Measured2, IdsText(225), Pq,        FlagsValidAndValue, AnyTestCode, {}, SlotSign::None},
    {FixedDash, 18,   19,   Measured2, IdsText(226), Pq,        FlagsValidAndValue, AnyTestCode, {}, SlotSign::None},
    {FixedDash, 20,   21,   Measured2, IdsText(227), Pq,        FlagsValidAndValue, AnyTestCode, {}, SlotSign::None},
    {22,        23,   24,   Measured2, IdsText(196), 120006},
    {25,        26,   27,   Measured2, IdsText(228), Pq,        FlagsValidAndUnitText},
    {28,        29,   30,   Measured2, IdsText(229), Pq,        FlagsValidAndUnitText},
};
// clang-format on

static_assert(SlotsFit<FieldCountOf<CPQARMSMeasure>>(RmsSlots));
// The highest field number used here is 30, and the array has 32 places. The vector rows are made
// at run time and have no such check: their last field is 81, in an array of 83.
static_assert(SlotsFit<FieldCountOf<CPQAWAVEMeasure>>(WaveformSlots));

// Vector value m reads the triple at fields 16 + 3m; its name is a text and a suffix, the suffix
// chosen by whether the test names line-to-line voltages.
struct VectorName {
    // Number of the text that goes before the suffix; 0 means the suffix is the whole name.
    int text;
    const char16_t* lineToLine;
    const char16_t* phase;
};
// clang-format off
constexpr VectorName VectorNames[] = {
    // text line-to-line   phase
    {0,   u"REV%",      u"REV%"},
    {0,   u"ZERO%",     u"ZERO%"},
    {237, u" V12",      u" V1"},
    {238, u" V12",      u" V1"},
    {237, u" I1",       u" I1"},
    {238, u" I1",       u" I1"},
    {237, u" V23",      u" V2"},
    {238, u" V23",      u" V2"},
    {237, u" I2",       u" I2"},
    {238, u" I2",       u" I2"},
    {237, u" V31",      u" V3"},
    {238, u" V31",      u" V3"},
    {237, u" I3",       u" I3"},
    {238, u" I3",       u" I3"},
    {237, u" IN",       u" IN"},
    {238, u" IN",       u" IN"},
    {239, u" V122^I1",  u" V1^I1"},
    {239, u" V23^I2",   u" V2^I2"},
    {239, u" V31^I3",   u" V3^I3"},
    {239, u" V12^V23",  u" V1^V2"},
    {239, u" V23^V31",  u" V2^V3"},
    {239, u" V31^V12",  u" V3^V1"},
};
// clang-format on
constexpr int FirstVectorField = 16;

bool NamesLineToLine(int testCode) { return testCode == 10061 || testCode == 10063 || testCode == 10065; }
// Must agree with the decoder used: for these codes the builder walks the lists that
// DecodePQAHARMMeasureLists fills. For any other code it ignores them, so harmonics held only
// there would be missing from the result.
bool HasHarmonicLists(int testCode) { return testCode >= 10021 && testCode <= 10028; }

// The voltage harmonics start at field 22, the current harmonics at 175; each has its distortion
// triple right before it.
constexpr int VoltageDistortionField = 19;
// Follows from the voltage block: 19 + 3 * (1 + 50) = 172, one distortion triple and fifty
// harmonic triples further on.
constexpr int CurrentDistortionField = 172;

// The format's text with its one number field ("%i", "%u" or "%02d") filled with n, which is
// never negative.
UnicodeString Numbered(const char* format, int n) {
    // Has to hold the format with its number filled in; "Vxyh %i" with 49 needs 7 places.
    char16_t text[32];
    char16_t* end = text;
    while (*format && *format != '%') *end++ = char16_t(*format++);
    // Stays 0 for "%i" and "%u", so they get no padding. For "%02d" the digits 0 and 2 are read as
    // the number 2, and the padding below is made of zeros whether or not the width starts with
    // one.
    int width = 0;
    if (*format == '%') {
        ++format;
        while (*format >= '0' && *format <= '9') width = width * 10 + (*format++ - '0');
        ++format;  // the conversion
    }
    // Room for any 32-bit int: ten digits and a sign. No terminator is written, so digitsEnd marks
    // the end.
    char digits[12];
    const char* const digitsEnd = std::to_chars(digits, digits + sizeof digits, n).ptr;
    // With width 2, 7 becomes "07" and 12 stays as it is; a number wider than the width makes pad
    // negative and the loop does not run.
    for (int pad = width - int(digitsEnd - digits); pad > 0; --pad) *end++ = u'0';
    for (const char* d = digits; d < digitsEnd; ++d) *end++ = char16_t(*d);
    while (*format) *end++ = char16_t(*format++);
    return UnicodeString(std::u16string_view(text, std::size_t(end - text)));
}

// Reads 153 fields in a row from distortionField on. For 19 these are the distortion at 19 to 21,
// harmonic 0 at 22 to 24 and harmonic 49 at 169 to 171; for 172 the last field read is 324.
void AddDistortionAndHarmonics(ValueSlots& slots, std::span<const CharView> fields, int distortionField,
                               const char16_t* distortionName, const char* harmonicFormat) {
    const int d = distortionField;
    slots.AddMeasured(distortionName, Pq, fields[d], fields[d + 1], fields[d + 2], 1);
    for (int h = 0; h < HarmonicCount; ++h) {
        const int u = d + 3 + 3 * h;
        slots.AddMeasured(Numbered(harmonicFormat, h), Pq, fields[u], fields[u + 1], fields[u + 2], 1);
    }
}

// Takes three table entries in a row, unit, value and flags: voltage harmonic 10 with firstEntry
// 22 reads entries 52, 53 and 54.
CValueBase HarmonicEntry(const KS6::LayoutTables& layouts, CharView record, const char* format, int h, int firstEntry) {
    const int e = firstEntry + 3 * h;
    return {Numbered(format, h), GetRawField_CPQAHARMMeasure10021(layouts, e, record),
            GetRawField_CPQAHARMMeasure10021(layouts, e + 1, record),
            GetRawField_CPQAHARMMeasure10021(layouts, e + 2, record)};
}

// Sample n, named by the prefix, a blank and the number.
void AddSampleEntry(CValueBaseList& samples, const KS6::LayoutTables& layouts, CharView record,
                    const UnicodeString& prefix, int n, int firstEntry) {
    // The entry is created before its field is cut, so a sample the record does not hold still has
    // its named place in the list.
    CValueBase& sample = samples.emplace_back();
    char digits[12];
    const char* const end = std::to_chars(digits, digits + sizeof digits, n).ptr;
    std::u16string& name = sample.Name.str();
    // Prefix, blank and digits are counted beforehand so that the name grows only once.
    name.reserve(prefix.str().size() + 1 + std::size_t(end - digits));
    name += prefix.str();
    name += u' ';
    // The cast gives both ends the same pointer type, which the iterator form of append needs;
    // that form widens each digit to a char16_t.
    name.append(static_cast<const char*>(digits), end);
    sample.ValueField = GetRawField_CPQAWAVEMeasure(layouts, firstEntry + n, record);
}

// A sample is a whole number without unit, sign or evaluation; a sample of two zero bytes is left out.
void AddSamples(CValueList& values, CValueBaseList& samples) {
    for (CValueBase& sample : samples) {
        // The names were numbered by the decoder, so leaving a sample out does not shift the ones
        // after it: without sample 5, sample 6 keeps its number.
        if (IsFieldEmpty(sample.ValueField)) continue;
        CValue& value = values.emplace_back();
        // Takes the name out of the list entry, so a list can be turned into values only once.
        value.Name = std::move(sample.Name);
        value.ValueType = Pq;
        // The low byte comes first: the bytes 10 27 (hex) give 10000.
        value.Value = FloatToStr(ReadUInt16LEField(sample.ValueField));
        value.Unit = u"-";
    }
}

// One measured value per vector, named for the code.
std::array<SlotRow, std::size(VectorNames)> VectorRows(int testCode) {
    // The code changes only the suffixes; the field numbers are the same for every code.
    const bool lineToLine = NamesLineToLine(testCode);
    std::array<SlotRow, std::size(VectorNames)> rows;
    for (std::size_t m = 0; m < rows.size(); ++m) {
        const VectorName& name = VectorNames[m];
        const char16_t* suffix = lineToLine ? name.lineToLine : name.phase;
        // For m = 2 the row reads fields 22, 23 and 24, and its name is text 237 with " V12" for
        // code 10061 or " V1" for code 10060.
        const SlotName slotName = name.text ? IdsText(name.text, suffix) : Literal(suffix);
        const int unit = FirstVectorField + 3 * int(m);
        rows[m] = {unit, unit + 1, unit + 2, Measured2, slotName, Pq, FlagsValidAndUnitText};
    }
    return rows;
}

}  // namespace

CPQARMSMeasure DecodePQARMSMeasure(const KS6::LayoutTables& layouts, CharView record) {
    // Table 20 has 225 entries; the fields after them stay empty.
    constexpr int EntryCount = 225;
    CPQARMSMeasure measure;
    // Field k is entry k of the table, which lets the slot rows use entry numbers as field
    // numbers.
    for (int k = 0; k < EntryCount; ++k)
        measure.Fields[std::size_t(k)] = GetRawField_CPQARMSMeasure(layouts, k, record);
    return measure;
}

CPQAHARMMeasure DecodePQAHARMMeasure(const KS6::LayoutTables& layouts, CharView record) {
    // The harmonics stay in the fields here, so both lists are left empty.
    return {CutMeasureFields<CPQAHARMMeasure>(GetRawField_CPQAHARMMeasure10020, layouts, record, 0), {}, {}};
}

CPQAHARMMeasure DecodePQAHARMMeasureLists(const KS6::LayoutTables& layouts, CharView record) {
    CPQAHARMMeasure measure;
    measure.VoltageHarmonicList.reserve(HarmonicCount);
    measure.CurrentHarmonicList.reserve(HarmonicCount);
    // Keeps entry k at field k, as in the decoder without lists, so that one builder with one set
    // of field numbers serves both.
    auto cut = [&](int k) { measure.Fields[std::size_t(k)] = GetRawField_CPQAHARMMeasure10021(layouts, k, record); };
    // The head with the voltage distortion, the current distortion and the closing text.
    for (int k = 0; k < VoltageDistortionField + 3; ++k) cut(k);
    // These are fields 172, 173, 174 and 325. Fields 22 to 171 and 175 to 324 are skipped, because
    // their entries go into the lists below.
    for (int k : {CurrentDistortionField, CurrentDistortionField + 1, CurrentDistortionField + 2, 325}) cut(k);
    for (int h = 0; h < HarmonicCount; ++h) {
        measure.VoltageHarmonicList.push_back(HarmonicEntry(layouts, record, "Vxyh %i", h, VoltageDistortionField + 3));
        measure.CurrentHarmonicList.push_back(HarmonicEntry(layouts, record, "Ixh %i", h, CurrentDistortionField + 3));
    }
    return measure;
}

CPQAWAVEMeasure DecodePQAWAVEMeasure(const KS6::LayoutTables& layouts, CharView record) {
    constexpr int FirstBlockEntry = FirstSampleEntry;
    // The blocks follow each other without a gap: 31 to 158, then 159 to 286, which leaves 287 for
    // the closing entry.
    constexpr int SecondBlockEntry = FirstBlockEntry + SampleCount;
    constexpr int ClosingEntry = SecondBlockEntry + SampleCount;
    CPQAWAVEMeasure measure;
    for (int k = 0; k < FirstBlockEntry; ++k)
        measure.Fields[std::size_t(k)] = GetRawField_CPQAWAVEMeasure(layouts, k, record);
    // Both prefixes are fetched once, ahead of the loop, and shared by the 128 names of their
    // block.
    const UnicodeString first = KS6::GetIDSString(233);
    const UnicodeString second = KS6::GetIDSString(234);
    measure.FirstSampleList.reserve(SampleCount);
    measure.SecondSampleList.reserve(SampleCount);
    for (int n = 0; n < SampleCount; ++n) {
        AddSampleEntry(measure.FirstSampleList, layouts, record, first, n, FirstBlockEntry);
        AddSampleEntry(measure.SecondSampleList, layouts, record, second, n, SecondBlockEntry);
    }
    // The one field whose number is not its entry number: entry 31 is the first sample, while
    // field 31 takes entry 287.
    measure.Fields[31] = GetRawField_CPQAWAVEMeasure(layouts, ClosingEntry, record);
    return measure;
}

CPQAVECTORSMeasure DecodePQAVECTORSMeasure(const KS6::LayoutTables& layouts, CharView record) {
    return {CutMeasureFields<CPQAVECTORSMeasure>(GetRawField_CPQAVECTORSMeasure, layouts, record, 0)};
}

CValueList MakePQARMSMeasureValues(int testCode, CPQARMSMeasure measure) {
    CValueList values = MakePQHeadValues(PqBuilder::Rms, testCode, measure.Fields);
    values.reserve(values.size() + std::size(RmsSlots));
    // Values come out in row order, not field order: head value 7 first, right behind the head,
    // then fields 48 to 50 before 20 to 22.
    AppendSlotValues(values, RmsSlots, measure.Fields, testCode);
    return values;
}

CValueList MakePQAHARMMeasureValues(int testCode, CPQAHARMMeasure measure) {
    CValueList values = MakePQHeadValues(PqBuilder::Harmonics, testCode, measure.Fields);
    // A table of one row, because AppendSlotValues works on tables. It has to run before the
    // harmonics to keep value 7 next to the head.
    const SlotRow headValue7[] = {HeadValue7};
    AppendSlotValues(values, headValue7, measure.Fields, testCode);
    // An upper bound: 102 for the two distortions and the harmonics in the fields, and 100 more
    // when the lists are walked.
    values.reserve(values.size() + 2 * (1 + HarmonicCount) + (HasHarmonicLists(testCode) ? 2 * HarmonicCount : 0));
    ValueSlots slots(values);
    AddDistortionAndHarmonics(slots, measure.Fields, VoltageDistortionField, u"THDV%", "V1h%02d");
    AddDistortionAndHarmonics(slots, measure.Fields, CurrentDistortionField, u"THDI%", "I1h%02d");
    // The lists come after both field blocks, so the two distortion values stand before any
    // harmonic from a list, and voltage comes before current.
    if (HasHarmonicLists(testCode)) {
        for (const CValueBase& entry : measure.VoltageHarmonicList) slots.AddMeasured(entry, Pq, 1);
        for (const CValueBase& entry : measure.CurrentHarmonicList) slots.AddMeasured(entry, Pq, 1);
    }
    return values;
}

// The measure is taken by value because AddSamples empties the names in its lists; the caller's
// lvalue argument keeps its own.
CValueList MakePQAWAVEMeasureValues(int testCode, CPQAWAVEMeasure measure) {
    CValueList values = MakePQHeadValues(PqBuilder::Waveform, testCode, measure.Fields);
    values.reserve(values.size() + std::size(WaveformSlots) + measure.FirstSampleList.size() +
                   measure.SecondSampleList.size());
    AppendSlotValues(values, WaveformSlots, measure.Fields, testCode);
    AddSamples(values, measure.FirstSampleList);
    AddSamples(values, measure.SecondSampleList);
    return values;
}

CValueList MakePQAVECTORSMeasureValues(int testCode, CPQAVECTORSMeasure measure) {
    // Kept in a local, since both the reserve and the append below use the rows.
    const auto rows = VectorRows(testCode);
    CValueList values = MakePQHeadValues(PqBuilder::Vectors, testCode, measure.Fields);
    values.reserve(values.size() + rows.size());
    AppendSlotValues(values, rows, measure.Fields, testCode);
    return values;
}

std::size_t PQARMSNeededLength(const KS6::LayoutTables& layouts, int testCode) {
    const FieldPlaces places(layouts[LayoutTable_CPQARMSMeasure]);
    // The head and the rows read different fields, so the larger of the two lengths is the one
    // that covers both.
    return std::max(PQHeadNeededLength(PqBuilder::Rms, testCode, places), NeededLength(RmsSlots, testCode, places));
}

std::size_t PQAHARMNeededLength(const KS6::LayoutTables& layouts, int testCode) {
    // The list codes' table holds the same entries.
    const FieldPlaces places(layouts[LayoutTable_CPQAHARMMeasure10020]);
    const SlotRow headValue7[] = {HeadValue7};
    // 172 + 3 * 51 - 1 = 324, the last field of current harmonic 49. With the start at 19, one
    // range covers both distortions and all hundred harmonics; the closing text at 325 is outside
    // it, as the builder does not read it.
    constexpr int LastHarmonicField = CurrentDistortionField + 3 * (1 + HarmonicCount) - 1;
    return std::max({PQHeadNeededLength(PqBuilder::Harmonics, testCode, places),
                     NeededLength(headValue7, testCode, places),
                     places.LastEnd(VoltageDistortionField, LastHarmonicField)});
}

std::size_t PQAWAVENeededLength(const KS6::LayoutTables& layouts, int testCode) {
    const FieldPlaces places(layouts[LayoutTable_CPQAWAVEMeasure]);
    // Samples are table entries without a field number, so their end is looked up by entry: 31 +
    // 256 - 1 = 286. Asking for the last sample alone relies on the samples lying in the record in
    // entry order.
    return std::max(
        {PQHeadNeededLength(PqBuilder::Waveform, testCode, places), NeededLength(WaveformSlots, testCode, places),
         FieldPlaces::EntryEnd(layouts[LayoutTable_CPQAWAVEMeasure], FirstSampleEntry + 2 * SampleCount - 1)});
}

std::size_t PQAVECTORSNeededLength(const KS6::LayoutTables& layouts, int testCode) {
    const FieldPlaces places(layouts[LayoutTable_CPQAVECTORSMeasure]);
    // Uses the same row maker as the builder, so a vector added to the name table is counted here
    // as well.
    return std::max(PQHeadNeededLength(PqBuilder::Vectors, testCode, places),
                    NeededLength(VectorRows(testCode), testCode, places));
}
