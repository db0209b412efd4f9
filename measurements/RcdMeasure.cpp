#include "measurements/RcdMeasure.h"

#include <iterator>
#include <vector>

#include "measurements/FieldDecoders.h"
#include "measurements/MeasureFields.h"
#include "measurements/SlotTable.h"
#include "measurements/UnitTexts.h"

namespace {

constexpr int RcdType = 1000002;
// One less than the number of fields, not the layout's length.
constexpr std::size_t RcdMinimumLength = FieldCountOf<CRcdMeasure> - 1;
constexpr int FirstRcdCode = 40;
constexpr int LastRcdCode = 45;

using enum SlotEncoding;
using enum SlotGuard;
using enum SlotSign;

// Option values and the voltage carry no limit sign or evaluation; the trip result (fields 16-18)
// is named by the code. The angle byte is one byte long, so its big-endian reading is the signed byte.
// clang-format off
constexpr SlotRow RcdSlots[] = {
    // unit        value flags encoding   name                           value type presence     codes  options              sign
    {NoUnit,     0,  1,  Option,    IdsText(148),                  RcdType,   OptionShown, AnyTestCode, RcdKindTexts,        None},
    {2,          3,  4,  Measured2, IdsText(149),                  RcdType},
    {5,          6,  7,  Measured2, IdsText(260),                  80002},
    {NoUnit,     8,  9,  Option,    IdsText(190),                  82001,     FlagsValid,  AnyTestCode, RcdWaveformTexts,    None},
    {NoUnit,     10, 11, Option,    IdsText(191),                  82000,     FlagsValid,  AnyTestCode, PhaseAngleTexts,     None},
    {FixedVolts, 12, 13, UInt16,    IdsText(192),                  RcdType,   FlagsValid,  AnyTestCode, {},                  None},
    {NoUnit,     14, 15, Option,    IdsText(150),                  RcdType,   FlagsValid,  AnyTestCode, EarthingSystemTexts, None},
    {16,         17, 18, Measured2, IdsText(193, u" 0,5*Idn"), 81002,     UnitText,    40},
    {16,         17, 18, Measured2, IdsText(119),                  81000,     UnitText,    41},
    {16,         17, 18, Measured2, IdsText(193, u" 2*Idn"),   81003,     UnitText,    42},
    {16,         17, 18, Measured2, IdsText(163, u" 4*Idn"),   RcdType,   UnitText,    43},
    {16,         17, 18, Measured2, IdsText(193, u" 5*Idn"),   81001,     UnitText,    44},
    {16,         17, 18, Measured2, IdsText(119),                  81000,     UnitText,    45},
    {20,         21, 22, Measured2, IdsText(194),                  82002,     UnitText,    45},
    {24,         25, 26, Measured2, IdsText(195),                  82003},
    {28,         29, 30, Measured2, IdsText(115),                  100100},
    {32,         33, 34, Measured2, IdsText(116),                  100101},
    {36,         37, 38, Measured2, IdsText(196),                  120006},
};
// clang-format on

// The automatic and ramp tests: results at 0° and 180°; the pair in fields 34-40 follows the test's
// Idn multiple, and its 0° value exists only for a multiple above 0.
struct MultipleSlots {
    int multiple;  // AnyMultiple for every other one
    SlotRow atZero;
    SlotRow atHalfTurn;
};
constexpr int AnyMultiple = -1;

// clang-format off
constexpr SlotRow AutoLeadingSlots[] = {
    // unit    value flags encoding   name                                    value type presence    codes        options              sign
    {NoUnit, 0,  1,  Option,    IdsText(148),                           RcdType,   FlagsValid, AnyTestCode, RcdKindTexts,        None},
    {2,      3,  4,  Measured2, IdsText(149),                           RcdType},
    {5,      6,  7,  Measured2, IdsText(260),                           80002},
    {NoUnit, 8,  9,  Option,    IdsText(190),                           82001,     FlagsValid, AnyTestCode, RcdWaveformTexts,    None},
    {NoUnit, 14, 15, Option,    IdsText(150),                           RcdType,   FlagsValid, AnyTestCode, EarthingSystemTexts, None},
    {18,     19, 20, Measured2, IdsText(193, u" 0,5*Idn - 0°"),     RcdType},
    {22,     23, 24, Measured2, IdsText(193, u" 0,5*Idn - 180°"),   RcdType},
    {26,     27, 28, Measured2, IdsText(163, u" - 0°"),             RcdType},
    {30,     31, 32, Measured2, IdsText(163, u" - 180°"),           RcdType},
};
// clang-format on

// clang-format off
constexpr MultipleSlots AutoByMultiple[] = {
    {2,           {34, 35, 36, Measured2, IdsText(193, u" 2*Idn - 0°"),  RcdType},
                  {38, 39, 40, Measured2, IdsText(193, u" 2*Idn - 180°"),  RcdType}},
    {5,           {34, 35, 36, Measured2, IdsText(193, u" 5*Idn - 0°"),  RcdType},
                  {38, 39, 40, Measured2, IdsText(193, u" 5*Idn - 180°"),  RcdType}},
    {10,          {34, 35, 36, Measured2, IdsText(193, u" 10*Idn - 0°"), RcdType},
                  {38, 39, 40, Measured2, IdsText(193, u" 10*Idn - 180°"), RcdType}},
    {AnyMultiple, {34, 35, 36, Measured2, IdsText(193, u" - 0°"),        RcdType},
                  {38, 39, 40, Measured2, IdsText(193, u" - 180°"),        RcdType}},
};
// clang-format on

// clang-format off
constexpr SlotRow AutoClosingSlots[] = {
    // unit value flags encoding   name          value type
    {42, 43, 44, Measured2, IdsText(195),  82003},
    {46, 47, 48, Measured2, IdsText(115),  100100},
    {50, 51, 52, Measured2, IdsText(116),  100101},
    {54, 55, 56, Measured2, IdsText(196),  120006},
};
// clang-format on

constexpr SlotParameter PhaseAtZero{u"0,5*Idn - Phase", 82000, u"0°"};
constexpr SlotParameter PhaseAtHalfTurn{u"0,5*Idn - Phase", 82000, u"180°"};

// Every leading value stands under its flags and a non-zero byte; value 2 takes no flags, and the
// voltage takes its sign and evaluation from its flags byte.
// clang-format off
constexpr SlotRow RampLeadingSlots[] = {
    // unit        value flags encoding   name                                  value type presence            codes        options              sign       parameter
    {NoUnit,     0,  1,  Option,    IdsText(148),                         RcdType,   FlagsValidAndValue, AnyTestCode, RcdKindTexts,        None},
    {2,          3,  4,  Measured2, IdsText(149),                         RcdType,   UnitText,           AnyTestCode, {},                  None},
    {NoUnit,     8,  9,  Option,    IdsText(190),                         82001,     FlagsValidAndValue, AnyTestCode, RcdWaveformTexts,    None},
    {FixedVolts, 12, 13, UInt16,    IdsText(192),                         RcdType,   FlagsValidAndValue},
    {NoUnit,     14, 15, Option,    IdsText(150),                         1000004,   FlagsValidAndValue, AnyTestCode, EarthingSystemTexts, None},
    {18,         19, 20, Measured2, IdsText(193, u" 0,5*Idn - 0°"),   81002,     UnitText,           AnyTestCode, {},                  FromFlags, &PhaseAtZero},
    {22,         23, 24, Measured2, IdsText(193, u" 0,5*Idn - 180°"), 81002,     UnitText,           AnyTestCode, {},                  FromFlags, &PhaseAtHalfTurn},
    {26,         27, 28, Measured2, IdsText(163, u" - 0°"),           81000},
    {30,         31, 32, Measured2, IdsText(163, u" - 180°"),         81000},
};
// clang-format on

// The names keep the letter k; the multiple chooses only the value type (0 for any other multiple).
// clang-format off
constexpr MultipleSlots RampByMultiple[] = {
    {2,           {34, 35, 36, Measured2, IdsText(193, u" k*Idns - 0°"), 81003},
                  {38, 39, 40, Measured2, IdsText(193, u" k*Idn - 180°"), 81003}},
    {5,           {34, 35, 36, Measured2, IdsText(193, u" k*Idns - 0°"), 81001},
                  {38, 39, 40, Measured2, IdsText(193, u" k*Idn - 180°"), 81001}},
    {10,          {34, 35, 36, Measured2, IdsText(193, u" k*Idns - 0°"), 81004},
                  {38, 39, 40, Measured2, IdsText(193, u" k*Idn - 180°"), 81004}},
    {AnyMultiple, {34, 35, 36, Measured2, IdsText(193, u" k*Idns - 0°"), 0},
                  {38, 39, 40, Measured2, IdsText(193, u" k*Idn - 180°"), 0}},
};
// clang-format on

// Value 15 takes the unit field of value 14: both come together or not at all.
// clang-format off
constexpr SlotRow RampClosingSlots[] = {
    // unit value flags encoding   name                          value type
    {42, 43, 44, Measured2, IdsText(194, u" - 0°"),    82002},
    {46, 47, 48, Measured2, IdsText(194, u" - 180°"),  82002},
    {54, 55, 56, Measured2, IdsText(115),                  100100},
    {54, 59, 60, Measured2, IdsText(116),                  100101},
    {62, 63, 64, Measured2, IdsText(196),                  120006},
};
// clang-format on

template <std::size_t FieldCount, std::size_t RowCount>
constexpr bool MultiplesFit(const MultipleSlots (&pairs)[RowCount]) {
    for (const MultipleSlots& pair : pairs) {
        const SlotRow rows[] = {pair.atZero, pair.atHalfTurn};
        if (!SlotsFit<FieldCount>(rows)) return false;
    }
    return pairs[RowCount - 1].multiple == AnyMultiple;
}

static_assert(SlotsFit<FieldCountOf<CRcdMeasure>>(RcdSlots));
static_assert(SlotsFit<FieldCountOf<CRcdAutoMeasure>>(AutoLeadingSlots) &&
              MultiplesFit<FieldCountOf<CRcdAutoMeasure>>(AutoByMultiple) &&
              SlotsFit<FieldCountOf<CRcdAutoMeasure>>(AutoClosingSlots));
static_assert(SlotsFit<FieldCountOf<CRcdAutoRamp>>(RampLeadingSlots) &&
              MultiplesFit<FieldCountOf<CRcdAutoRamp>>(RampByMultiple) &&
              SlotsFit<FieldCountOf<CRcdAutoRamp>>(RampClosingSlots));

// Field 16 is the multiple as an unsigned byte, taken only under valid flags in field 17; -1 otherwise.
int IdnMultiple(CharView multipleField, CharView flagsField) {
    if (!IsFlagsValid(FieldByte(flagsField))) return -1;
    return int(ReadUInt16LEField(multipleField));
}

template <std::size_t LeadingCount, std::size_t PairCount, std::size_t ClosingCount>
CValueList MakeValuesByMultiple(const SlotRow (&leading)[LeadingCount], const MultipleSlots (&byMultiple)[PairCount],
                                const SlotRow (&closing)[ClosingCount], std::span<const CharView> fields,
                                int testCode) {
    const int multiple = IdnMultiple(fields[16], fields[17]);
    const MultipleSlots* pair = std::begin(byMultiple);
    while (pair->multiple != multiple && pair->multiple != AnyMultiple) ++pair;
    std::vector<SlotRow> rows(std::begin(leading), std::end(leading));
    if (multiple > 0) rows.push_back(pair->atZero);
    rows.push_back(pair->atHalfTurn);
    rows.insert(rows.end(), std::begin(closing), std::end(closing));
    return MakeSlotValues(rows, fields, testCode);
}

// Every slot the record's multiple may choose is read, and the multiple itself (fields 16 and 17).
template <std::size_t LeadingCount, std::size_t PairCount, std::size_t ClosingCount>
std::size_t NeededLengthByMultiple(const SlotRow (&leading)[LeadingCount], const MultipleSlots (&byMultiple)[PairCount],
                                   const SlotRow (&closing)[ClosingCount], int testCode, const FieldPlaces& places) {
    std::size_t needed = std::max({NeededLength(leading, testCode, places), NeededLength(closing, testCode, places),
                                   places.End(16), places.End(17)});
    for (const MultipleSlots& pair : byMultiple) {
        const SlotRow rows[] = {pair.atZero, pair.atHalfTurn};
        needed = std::max(needed, NeededLength(rows, testCode, places));
    }
    return needed;
}

}  // namespace

CRcdMeasure DecodeRcdMeasure(const KS6::LayoutTables& layouts, CharView record) {
    return {CutMeasureFields<CRcdMeasure>(GetRawField_CRcdMeasure, layouts, record, RcdMinimumLength)};
}

CRcdAutoMeasure DecodeRcdAutoMeasure(const KS6::LayoutTables& layouts, CharView record) {
    return {CutMeasureFields<CRcdAutoMeasure>(GetRawField_CRcdAutoMeasure, layouts, record, 0)};
}

CRcdAutoRamp DecodeRcdAutoRamp(const KS6::LayoutTables& layouts, CharView record) {
    return {CutMeasureFields<CRcdAutoRamp>(GetRawField_CRcdAutoRamp, layouts, record, 0)};
}

CValueList MakeRcdMeasureValues(int testCode, CRcdMeasure measure) {
    if (testCode < FirstRcdCode || testCode > LastRcdCode) return {};
    return MakeSlotValues(RcdSlots, measure.Fields, testCode);
}

CValueList MakeRcdAutoMeasureValues(int testCode, CRcdAutoMeasure measure) {
    return MakeValuesByMultiple(AutoLeadingSlots, AutoByMultiple, AutoClosingSlots, measure.Fields, testCode);
}

CValueList MakeRcdAutoRampValues(int testCode, CRcdAutoRamp measure) {
    return MakeValuesByMultiple(RampLeadingSlots, RampByMultiple, RampClosingSlots, measure.Fields, testCode);
}

std::size_t RcdNeededLength(const KS6::LayoutTables& layouts, int testCode) {
    if (testCode < FirstRcdCode || testCode > LastRcdCode) return 0;
    return NeededLength(RcdSlots, testCode, FieldPlaces(layouts[LayoutTable_CRcdMeasure]));
}

std::size_t RcdAutoNeededLength(const KS6::LayoutTables& layouts, int testCode) {
    return NeededLengthByMultiple(AutoLeadingSlots, AutoByMultiple, AutoClosingSlots, testCode,
                                  FieldPlaces(layouts[LayoutTable_CRcdAutoMeasure]));
}

std::size_t RcdAutoRampNeededLength(const KS6::LayoutTables& layouts, int testCode) {
    return NeededLengthByMultiple(RampLeadingSlots, RampByMultiple, RampClosingSlots, testCode,
                                  FieldPlaces(layouts[LayoutTable_CRcdAutoRamp]));
}
