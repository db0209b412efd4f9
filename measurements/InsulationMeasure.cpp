/*
 * Decodes four kinds of insulation record and builds their value lists. A decoder cuts the record
 * into raw fields by its layout table, and the matching builder walks a constant slot table whose
 * rows say which fields hold the unit, value and flags. The needed-length functions read the same
 * slot tables, so they stay in step with the builders. Field indexes mean different things in each
 * record, so the measure type, slot table and layout table must be kept together.
 */
#include "measurements/InsulationMeasure.h"

#include "measurements/MeasureFields.h"
#include "measurements/SlotTable.h"

namespace {

constexpr int InsulationType = 1000001;

// The minimum lengths are one less than the number of fields, not the layout's length.
constexpr std::size_t StandardMinimumLength = FieldCountOf<CInsulationMeasure> - 1;
// Taken from the size of the Fields array, so resizing that array moves this length as well.
constexpr std::size_t Record1FMinimumLength = FieldCountOf<C1FInsulationMeasure> - 1;
constexpr std::size_t Record20MinimumLength = FieldCountOf<C20InsulationMeasure> - 1;

using enum SlotEncoding;
using enum SlotGuard;

// Value pair nn: the first value has type 701nn and add-in text 262 + nn, the second type 702nn
// and a text of its own per pair.

// clang-format off
constexpr SlotRow StandardSlots[] = {
    // unit          value flags encoding   name          value type      presence     codes
    {0,            1,  2,  Measured2, IdsText(143),  InsulationType},
    {5,            6,  7,  Measured2, IdsText(146),  InsulationType},
    {21,           22, 23, Measured2, IdsText(187),  70000},
    {17,           18, 19, Measured2, IdsText(129),  70002},
    {FixedSeconds, 57, 58, UInt16,    IdsText(147),  InsulationType, FlagsValid},
    {67,           68, 69, Measured2, IdsText(115),  100100},
    {FixedSeconds, 3,  4,  UInt16,    IdsText(144),  InsulationType, FlagsValid, 29},
};
// clang-format on

// clang-format off
constexpr SlotRow Record1ESlots[] = {
    // unit          value flags encoding   name          value type      presence
    {0,            1,  2,  Measured2, IdsText(143),  InsulationType},
    {5,            6,  7,  Measured2, IdsText(146),  InsulationType},
    {25,           26, 27, Measured2, IdsText(269),  70107},
    {17,           18, 19, Measured2, IdsText(127),  70207},
    {29,           30, 31, Measured2, IdsText(267),  70105},
    {71,           72, 73, Measured2, IdsText(128),  70205},
    {FixedSeconds, 57, 58, UInt16,    IdsText(147),  InsulationType, ValueNotEmpty},
};
// clang-format on

// clang-format off
constexpr SlotRow Record1FSlots[] = {
    // unit value flags encoding   name          value type
    {0,  1,  2,  Measured2, IdsText(143),  InsulationType},
    {5,  6,  7,  Measured2, IdsText(146),  InsulationType},
    {17, 18, 19, Measured2, IdsText(269),  70107},
    {21, 22, 23, Measured2, IdsText(127),  70207},
    {25, 26, 27, Measured2, IdsText(267),  70105},
    {29, 30, 31, Measured2, IdsText(128),  70205},
    {33, 34, 35, Measured2, IdsText(268),  70106},
    {37, 38, 39, Measured2, IdsText(130),  70206},
    {43, 44, 45, Measured2, IdsText(116),  100101},
    {47, 48, 49, Measured2, IdsText(117),  100102},
    {51, 52, 53, Measured2, IdsText(115),  100100},
};
// clang-format on

// clang-format off
constexpr SlotRow Record20Slots[] = {
    // unit value flags encoding   name          value type
    {0,  1,  2,  Measured2, IdsText(143),  InsulationType},
    {3,  4,  5,  Measured2, IdsText(146),  InsulationType},
    {6,  7,  8,  Measured2, IdsText(270),  70108},
    {10, 11, 12, Measured2, IdsText(131),  70208},
    {14, 15, 16, Measured2, IdsText(271),  70109},
    {18, 19, 20, Measured2, IdsText(132),  70209},
    {22, 23, 24, Measured2, IdsText(272),  70110},
    {26, 27, 28, Measured2, IdsText(133),  70210},
    {30, 31, 32, Measured2, IdsText(267),  70105},
    {34, 35, 36, Measured2, IdsText(128),  70205},
    {38, 39, 40, Measured2, IdsText(264),  70102},
    {42, 43, 44, Measured2, IdsText(134),  70202},
    {46, 47, 48, Measured2, IdsText(266),  70104},
    {50, 51, 52, Measured2, IdsText(135),  70204},
    {54, 55, 56, Measured2, IdsText(265),  70103},
    {58, 59, 60, Measured2, IdsText(136),  70203},
};
// clang-format on

static_assert(SlotsFit<FieldCountOf<CInsulationMeasure>>(StandardSlots) &&
              SlotsFit<FieldCountOf<C1EInsulationMeasure>>(Record1ESlots));
// A row that names a field outside the array stops the build. The highest index used by the 1F
// rows is 53, with 0 to 55 available; the rows for sub-test 32 reach 60 of 0 to 62.
static_assert(SlotsFit<FieldCountOf<C1FInsulationMeasure>>(Record1FSlots));
static_assert(SlotsFit<FieldCountOf<C20InsulationMeasure>>(Record20Slots));

}  // namespace

CInsulationMeasure DecodeInsulationMeasure(const KS6::LayoutTables& layouts, CharView record) {
    return {
        CutMeasureFields<CInsulationMeasure>(GetRawField_CInsulationMeasure, layouts, record, StandardMinimumLength)};
}

// Shares the standard record's minimum because both have 78 fields. That constant is computed from
// CInsulationMeasure alone, so a change to the size of C1EInsulationMeasure would not reach it.
C1EInsulationMeasure Decode1EInsulationMeasure(const KS6::LayoutTables& layouts, CharView record) {
    return {CutMeasureFields<C1EInsulationMeasure>(GetRawField_C1EInsulationMeasure, layouts, record,
                                                   StandardMinimumLength)};
}

C1FInsulationMeasure Decode1FInsulationMeasure(const KS6::LayoutTables& layouts, CharView record) {
    return {CutMeasureFields<C1FInsulationMeasure>(GetRawField_C1FInsulationMeasure, layouts, record,
                                                   Record1FMinimumLength)};
}

C20InsulationMeasure Decode20InsulationMeasure(const KS6::LayoutTables& layouts, CharView record) {
    return {CutMeasureFields<C20InsulationMeasure>(GetRawField_C20InsulationMeasure, layouts, record,
                                                   Record20MinimumLength)};
}

// The test code matters through the last row of the table, which is tied to code 29 and reads
// fields 3 and 4. The row stands last because the test time is listed after the other values.
CValueList MakeInsulationMeasureValues(int testCode, CInsulationMeasure measure) {
    return MakeSlotValues(StandardSlots, measure.Fields, testCode);
}

// No row of this table names a test code. Fields 57 and 58 are read as in the standard record, but
// the value is guarded by ValueNotEmpty here and by FlagsValid there.
CValueList Make1EInsulationMeasureValues(int testCode, C1EInsulationMeasure measure) {
    return MakeSlotValues(Record1ESlots, measure.Fields, testCode);
}

// Value pairs start at fields 17, 25 and 33, with the second value four fields after the first.
// For pair 07 the first value sits in fields 17 to 19 with type 70107 and text 262 + 7 = 269, the
// second in fields 21 to 23 with type 70207.
CValueList Make1FInsulationMeasureValues(int testCode, C1FInsulationMeasure measure) {
    return MakeSlotValues(Record1FSlots, measure.Fields, testCode);
}

// Seven value pairs start at field 6 and repeat every 8 fields, but their numbers run 08, 09, 10,
// 05, 02, 04, 03. The type must therefore be taken from the row, not from the position: the fourth
// pair starts at 6 + 3 * 8 = 30 and is pair 05.
CValueList Make20InsulationMeasureValues(int testCode, C20InsulationMeasure measure) {
    return MakeSlotValues(Record20Slots, measure.Fields, testCode);
}

// Differs from the decoder's minimum length: that one is a field count less one, while this
// follows the places of the fields in the layout. For code 29 the row on fields 3 and 4 counts
// too.
std::size_t InsulationNeededLength(const KS6::LayoutTables& layouts, int testCode) {
    return NeededLength(StandardSlots, testCode, FieldPlaces(layouts[LayoutTable_CInsulationMeasure]));
}

std::size_t Insulation1ENeededLength(const KS6::LayoutTables& layouts, int testCode) {
    return NeededLength(Record1ESlots, testCode, FieldPlaces(layouts[LayoutTable_C1EInsulationMeasure]));
}

std::size_t Insulation1FNeededLength(const KS6::LayoutTables& layouts, int testCode) {
    return NeededLength(Record1FSlots, testCode, FieldPlaces(layouts[LayoutTable_C1FInsulationMeasure]));
}

// The slot rows and the layout table must belong to the same record: field 3 is a unit here but a
// value in the standard record, so a mixed pair would measure the wrong places.
std::size_t Insulation20NeededLength(const KS6::LayoutTables& layouts, int testCode) {
    return NeededLength(Record20Slots, testCode, FieldPlaces(layouts[LayoutTable_C20InsulationMeasure]));
}
