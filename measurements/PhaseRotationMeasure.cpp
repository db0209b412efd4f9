#include "measurements/PhaseRotationMeasure.h"

#include "measurements/MeasureFields.h"
#include "measurements/SlotTable.h"

namespace {

using enum SlotEncoding;
using enum SlotGuard;

// The sequence's flags byte guards the value and gives its sign; the unit is always empty.
// clang-format off
constexpr SlotRow PhaseRotationSlots[] = {
    // unit  value flags encoding       name          value type presence    codes        options
    {NoUnit, 24,   25,   OptionOrEmpty, IdsText(167), 10001,     FlagsValid, AnyTestCode, PhaseSequenceTexts},
};
// clang-format on

// clang-format off
constexpr SlotRow LeakageCurrentSlots[] = {
    // unit value flags encoding   name           value type
    {0,  1,  2,  Measured2, IdsText(168),  1000007},
    {3,  4,  5,  Measured2, IdsText(169),  1000007},
    {18, 19, 20, Measured2, IdsText(170),  1000007},
};
// clang-format on

// clang-format off
constexpr SlotRow AuxSlots[] = {
    // unit value flags encoding   name           value type
    {20, 21, 22, Measured2, IdsText(171),  1000008},
};
// clang-format on

static_assert(SlotsFit<FieldCountOf<CPHASE_R_Measure>>(PhaseRotationSlots));
static_assert(SlotsFit<FieldCountOf<CLCURRENT_Measure>>(LeakageCurrentSlots));
static_assert(SlotsFit<FieldCountOf<CAuxMeasure>>(AuxSlots));

}  // namespace

CPHASE_R_Measure DecodePHASE_R_Measure(const KS6::LayoutTables& layouts, CharView record) {
    return {CutMeasureFields<CPHASE_R_Measure>(GetRawField_CPHASE_R_Measure, layouts, record, 0)};
}

CLCURRENT_Measure DecodeLCURRENT_Measure(const KS6::LayoutTables& layouts, CharView record) {
    return {CutMeasureFields<CLCURRENT_Measure>(GetRawField_CLCURRENT_Measure, layouts, record, 0)};
}

CAuxMeasure DecodeAuxMeasure(const KS6::LayoutTables& layouts, CharView record) {
    return {CutMeasureFields<CAuxMeasure>(GetRawField_CAuxMeasure, layouts, record, 0)};
}

CValueList MakePHASE_R_MeasureValues(int testCode, const CPHASE_R_Measure& measure) {
    return MakeSlotValues(PhaseRotationSlots, measure.Fields, testCode);
}

CValueList MakeLCURRENT_MeasureValues(int testCode, const CLCURRENT_Measure& measure) {
    return MakeSlotValues(LeakageCurrentSlots, measure.Fields, testCode);
}

CValueList MakeAuxMeasureValues(int testCode, const CAuxMeasure& measure) {
    return MakeSlotValues(AuxSlots, measure.Fields, testCode);
}

std::size_t PHASE_R_NeededLength(const KS6::LayoutTables& layouts, int testCode) {
    return NeededLength(PhaseRotationSlots, testCode, FieldPlaces(layouts[LayoutTable_CPHASE_R_Measure]));
}

std::size_t LCURRENT_NeededLength(const KS6::LayoutTables& layouts, int testCode) {
    return NeededLength(LeakageCurrentSlots, testCode, FieldPlaces(layouts[LayoutTable_CLCURRENT_Measure]));
}

std::size_t AuxNeededLength(const KS6::LayoutTables& layouts, int testCode) {
    return NeededLength(AuxSlots, testCode, FieldPlaces(layouts[LayoutTable_CAuxMeasure]));
}
