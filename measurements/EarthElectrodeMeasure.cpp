#include "measurements/EarthElectrodeMeasure.h"

#include <span>

#include "BTL/UTL_STR_UtilitiesW.h"
#include "measurements/KS6_Texts.h"
#include "measurements/MeasureFields.h"
#include "measurements/SlotTable.h"
#include "measurements/UnitTexts.h"
#include "measurements/ValueSlots.h"
#include "platform/rtl/SysUtils.h"

namespace {

constexpr int ElectrodeType = 1000005;

using enum SlotEncoding;
using enum SlotGuard;
using enum SlotSign;

// The method code is checked against its table: a code outside it shows "-".
// clang-format off
constexpr SlotRow E1HeadSlots[] = {
    // unit    value flags encoding   name          value type     presence    codes        options                       sign
    {NoUnit, 0,  1,  Option,    IdsText(240), ElectrodeType, Always,     AnyTestCode, MethodTexts,                  None},
    {2,      3,  4,  Measured2, Literal(u""), 80002},
    {NoUnit, 12, 13, Option,    IdsText(161), ElectrodeType, FlagsValid, AnyTestCode, ElectrodeEarthingSystemTexts, None},
    {16,     17, 18, Measured2, IdsText(164), 90000},
};
// clang-format on

// clang-format off
constexpr SlotRow E1ClosingSlots[] = {
    // unit  value flags encoding   name          value type
    {317,  318,  319,  Measured2, IdsText(155), ElectrodeType},
};
// clang-format on

// The method and the earthing system show only for a non-zero code; the time has no unit field.
// clang-format off
constexpr SlotRow E2HeadSlots[] = {
    // unit          value flags encoding   name          value type     presence            codes        options                       sign
    {NoUnit,       0,  1,  Option,    IdsText(240), ElectrodeType, ValueNotEmpty,      AnyTestCode, MethodTexts,                  None},
    {FixedSeconds, 8,  9,  Measured2, IdsText(163), ElectrodeType, FlagsValidAndValue},
    {NoUnit,       12, 13, Option,    IdsText(161), ElectrodeType, FlagsValidAndValue, AnyTestCode, ElectrodeEarthingSystemTexts, None},
    {16,           17, 18, Measured2, IdsText(164), 90000},
};
// clang-format on

// Fields 317-319 of code 111 hold a group no value is made of.
// clang-format off
constexpr SlotRow E2ClosingSlots[] = {
    // unit  value flags encoding   name          value type
    {320,  321,  322,  Measured2, IdsText(155), ElectrodeType},
    {325,  326,  327,  Measured2, IdsText(143), ElectrodeType},
};
// clang-format on

static_assert(SlotsFit<FieldCountOf<CE1Measure>>(E1HeadSlots) && SlotsFit<FieldCountOf<CE1Measure>>(E1ClosingSlots));
static_assert(SlotsFit<FieldCountOf<CE2Measure>>(E2HeadSlots) && SlotsFit<FieldCountOf<CE2Measure>>(E2ClosingSlots));

// Reading n (1 to 99) is the value slot at fields 20 + 3(n - 1) to 22 + 3(n - 1), in both series.
// Readings 57 to 86 of an E1 record continue the same pattern (fields 188 to 277); their bytes are
// wherever layout table 13 puts them, the instrument's gaps and shared bytes included.
constexpr int FirstReadingField = 20;
constexpr int ReadingCount = 99;
constexpr int ReadingNameText = 165;

// Code 112 puts a value slot into its head (entries 14-16) and keeps it in fields 325-327; the
// entries after it move down three fields, and fields 317-319 stay empty.
// clang-format off
constexpr EntryRun E2Code112Runs[] = {
    // entries    count fields
    {0,   14,  0},
    {14,  3,   325},
    {17,  303, 14},
    {320, 5,   320},
};
// clang-format on
static_assert(RunsFit<CE2Measure>(E2Code112Runs));
constexpr EntryRun E2Code111Runs[] = {{0, 325, 0}};

// A reading is named by its place in the record, not by its place in the list.
void AppendReadings(CValueList& values, std::span<const CharView> fields) {
    const UnicodeString name = KS6::GetIDSString(ReadingNameText);
    ValueSlots slots(values);
    for (int n = 1; n <= ReadingCount; ++n) {
        const std::size_t unit = std::size_t(FirstReadingField + 3 * (n - 1));
        slots.AddMeasured(UTL::ReplaceFirst(name, u"XX", IntToStr(n)), ElectrodeType, fields[unit], fields[unit + 1],
                          fields[unit + 2]);
    }
}

template <std::size_t HeadCount, std::size_t ClosingCount>
CValueList MakeSeriesValues(const SlotRow (&head)[HeadCount], const SlotRow (&closing)[ClosingCount],
                            std::span<const CharView> fields, int testCode) {
    CValueList values = MakeSlotValues(head, fields, testCode);
    AppendReadings(values, fields);
    AppendSlotValues(values, closing, fields, testCode);
    return values;
}

template <std::size_t HeadCount, std::size_t ClosingCount>
std::size_t SeriesNeededLength(const SlotRow (&head)[HeadCount], const SlotRow (&closing)[ClosingCount], int testCode,
                               const FieldPlaces& places) {
    return std::max({NeededLength(head, testCode, places), NeededLength(closing, testCode, places),
                     places.LastEnd(FirstReadingField, FirstReadingField + 3 * ReadingCount - 1)});
}

}  // namespace

CE1Measure DecodeE1Measure(const KS6::LayoutTables& layouts, CharView record) {
    return {CutMeasureFields<CE1Measure>(GetRawField_CE1Measure, layouts, record, 0)};
}

CE2Measure DecodeE2Measure111(const KS6::LayoutTables& layouts, CharView record) {
    return {CutMeasureFieldsByRuns<CE2Measure>(GetRawField_CE2Measure111, layouts, record, E2Code111Runs)};
}

CE2Measure DecodeE2Measure112(const KS6::LayoutTables& layouts, CharView record) {
    return {CutMeasureFieldsByRuns<CE2Measure>(GetRawField_CE2Measure112, layouts, record, E2Code112Runs)};
}

CValueList MakeE1MeasureValues(int testCode, CE1Measure measure) {
    return MakeSeriesValues(E1HeadSlots, E1ClosingSlots, measure.Fields, testCode);
}

CValueList MakeE2MeasureValues(int testCode, CE2Measure measure) {
    return MakeSeriesValues(E2HeadSlots, E2ClosingSlots, measure.Fields, testCode);
}

std::size_t E1NeededLength(const KS6::LayoutTables& layouts, int testCode) {
    return SeriesNeededLength(E1HeadSlots, E1ClosingSlots, testCode, FieldPlaces(layouts[LayoutTable_CE1Measure]));
}

std::size_t E2_111NeededLength(const KS6::LayoutTables& layouts, int testCode) {
    return SeriesNeededLength(E2HeadSlots, E2ClosingSlots, testCode,
                              FieldPlaces(layouts[LayoutTable_CE2Measure111], E2Code111Runs));
}

std::size_t E2_112NeededLength(const KS6::LayoutTables& layouts, int testCode) {
    return SeriesNeededLength(E2HeadSlots, E2ClosingSlots, testCode,
                              FieldPlaces(layouts[LayoutTable_CE2Measure112], E2Code112Runs));
}
