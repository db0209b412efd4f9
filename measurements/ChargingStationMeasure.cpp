/*
 * Turns a charging-station record into a list of named result values. The decoder cuts the record
 * into 165 raw fields by the layout table, and the builder then walks one slot table over those
 * fields, so the table's row order is the order of the values. The length function reads the same
 * rows, which keeps the length asked for in step with the fields used when a row is added or
 * moved. The fields are views into the record, so its bytes must outlive the decoded measure until
 * the values are built.
 */
#include "measurements/ChargingStationMeasure.h"

#include "measurements/MeasureFields.h"
#include "measurements/SlotTable.h"

namespace {

using enum SlotEncoding;
using enum SlotGuard;

// The state's flags byte only guards it; its fixed unit, "-" included, keeps it listed.
constexpr SlotRow State(int field, int valueType, int unit) {
    // A state has no unit field in the record, so the unit passed in is a fixed marker and not a
    // field number. The flags are taken from the field right after the value: State(12, ...) reads
    // field 12 and is guarded by field 13, and the block's first measured slot starts at field 14.
    return {.unitField = unit,
            .valueField = field,
            .flagsField = field + 1,
            .encoding = ChargingState,
            .name = Literal(u"EVCS Status"),
            .valueType = valueType,
            .guard = FlagsValidAndValue,
            .sign = SlotSign::None};
}

// Ids 1000013, 1000016 and 1000020 stand at two slots each, both listed.
// clang-format off
constexpr SlotRow EvcsSlots[] = {
    State(12, 1000000, NoUnit),
    // unit value flags encoding   name                   value type  presence
    {14,  15,  16,  Measured2, IdsText(242),          1000001,    FlagsValidAndUnitText},
    {18,  19,  20,  Measured2, IdsText(243),          1000002,    FlagsValidAndUnitText},
    {22,  23,  24,  Measured2, IdsText(244),          1000003,    FlagsValidAndUnitText},
    {26,  27,  28,  Measured2, IdsText(245),          1000004,    FlagsValidAndUnitText},
    {30,  31,  32,  Measured2, IdsText(140),          100109,     FlagsValidAndUnitText},
    {34,  35,  36,  Measured2, IdsText(141),          100106,     FlagsValidAndUnitText},
    {38,  39,  40,  Measured2, IdsText(117),          100102,     FlagsValidAndUnitText},
    State(44, 1000006, NoUnit),
    {46,  47,  48,  Measured2, IdsText(242),          1000007,    FlagsValidAndUnitText},
    {50,  51,  52,  Measured2, IdsText(243),          1000008,    FlagsValidAndUnitText},
    {54,  55,  56,  Measured2, IdsText(244),          1000009,    FlagsValidAndUnitText},
    {58,  59,  60,  Measured2, IdsText(245),          1000010,    FlagsValidAndUnitText},
    {62,  63,  64,  Measured2, IdsText(140),          100109,     FlagsValidAndUnitText},
    {66,  67,  68,  Measured2, IdsText(141),          100106,     FlagsValidAndUnitText},
    {70,  71,  72,  Measured2, Literal(u"V max N-PE"),  100102,   FlagsValid},
    State(74, 1000011, FixedDash),
    {76,  77,  78,  Measured2, IdsText(242),          1000012,    FlagsValidAndUnitText},
    {80,  81,  82,  Measured2, IdsText(243),          1000013,    FlagsValidAndUnitText},
    {84,  85,  86,  Measured2, IdsText(244),          1000014,    FlagsValidAndUnitText},
    {88,  89,  90,  Measured2, IdsText(245),          1000015,    FlagsValidAndUnitText},
    {92,  93,  94,  Measured2, Literal(u"V max L1-N"),  100109,   FlagsValid},
    {96,  97,  98,  Measured2, Literal(u"V max L1-PE"), 100106,   FlagsValid},
    {100, 101, 102, Measured2, Literal(u"V max N-PE"),  100102,   FlagsValid},
    State(104, 1000016, NoUnit),
    {106, 107, 108, Measured2, IdsText(242),          1000013,    FlagsValidAndUnitText},
    {110, 111, 112, Measured2, IdsText(243),          1000017,    FlagsValidAndUnitText},
    {114, 115, 116, Measured2, IdsText(244),          1000018,    FlagsValidAndUnitText},
    {118, 119, 120, Measured2, IdsText(245),          1000016,    FlagsValidAndUnitText},
    {122, 123, 124, Measured2, IdsText(140),          100109,     FlagsValidAndUnitText},
    {126, 127, 128, Measured2, IdsText(141),          100106,     FlagsValidAndUnitText},
    {130, 131, 132, Measured2, IdsText(117),          100102,     FlagsValidAndUnitText},
    State(134, 1000019, FixedDash),
    {136, 137, 138, Measured2, IdsText(242),          1000020,    FlagsValidAndUnitText},
    {140, 141, 142, Measured2, IdsText(243),          1000020,    FlagsValidAndUnitText},
    {144, 145, 146, Measured2, IdsText(244),          1000021,    FlagsValidAndUnitText},
    {148, 149, 150, Measured2, IdsText(245),          1000022,    FlagsValidAndUnitText},
    {152, 153, 154, Measured2, IdsText(140),          100109,     FlagsValidAndUnitText},
    {156, 157, 158, Measured2, Literal(u"V max L1-PE"), 100106,   FlagsValid},
    {160, 161, 162, Measured2, Literal(u"V max N-PE"),  100102,   FlagsValid},
};
// clang-format on

static_assert(SlotsFit<FieldCountOf<CEVCS>>(EvcsSlots));

}  // namespace

// The final 0 sets no minimum record length. A caller that needs every listed field present has to
// compare the record with EVCSNeededLength.
CEVCS DecodeEVCS(const KS6::LayoutTables& layouts, CharView record) {
    return {CutMeasureFields<CEVCS>(GetRawField_CEVCS, layouts, record, 0)};
}

// A value type alone does not tell which block a value came from: 100109, 100106 and 100102 occur
// in all five blocks. The order of the list carries that, so rows must stay grouped by block.
CValueList MakeEVCSValues(int testCode, const CEVCS& measure) {
    return MakeSlotValues(EvcsSlots, measure.Fields, testCode);
}

// Only fields named by a row count here. The last row ends at field 162, so fields 163 and 164,
// like fields 0 to 11, add nothing to the length.
std::size_t EVCSNeededLength(const KS6::LayoutTables& layouts, int testCode) {
    return NeededLength(EvcsSlots, testCode, FieldPlaces(layouts[LayoutTable_CEVCS]));
}
