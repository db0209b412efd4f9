#include "measurements/IlluminanceMeasure.h"

#include "measurements/MeasureFields.h"
#include "measurements/SlotTable.h"

namespace {

constexpr int IlluminanceType = 1000008;

using enum SlotEncoding;
using enum SlotGuard;

// The 16-bit value (fields 13-15) is listed after the two measured values that follow it.
// clang-format off
constexpr SlotRow IlluminanceSlots[] = {
    // unit  value flags         encoding       name          value type       presence       codes
    {NoUnit, 0,    NoFlagsField, OptionOrEmpty, IdsText(240), IlluminanceType, ValueNotEmpty, AnyTestCode,
     RecordingModeTexts, SlotSign::None},
    {NoUnit, 11,   NoFlagsField, OptionOrEmpty, IdsText(247), IlluminanceType, ValueNotEmpty, AnyTestCode,
     LightColourTexts, SlotSign::None},
    // unit value flags encoding   name           value type
    {16, 17, 18, Measured2, IdsText(248),  IlluminanceType},
    {20, 21, 22, Measured2, IdsText(249),  IlluminanceType},
    {13, 14, 15, UInt16,    IdsText(250),  IlluminanceType},
    {32, 33, 34, Date,      IdsText(251),  IlluminanceType},
    {36, 37, 38, Date,      IdsText(252),  IlluminanceType},
    {40, 41, 42, Date,      IdsText(253),  IlluminanceType},
};
// clang-format on

static_assert(SlotsFit<FieldCountOf<CAux01Measure>>(IlluminanceSlots));

}  // namespace

CAux01Measure DecodeAux01Measure(const KS6::LayoutTables& layouts, CharView record) {
    return {CutMeasureFields<CAux01Measure>(GetRawField_CAux01Measure, layouts, record, 0)};
}

CValueList MakeAux01MeasureValues(int testCode, const CAux01Measure& measure) {
    return MakeSlotValues(IlluminanceSlots, measure.Fields, testCode);
}

std::size_t Aux01NeededLength(const KS6::LayoutTables& layouts, int testCode) {
    return NeededLength(IlluminanceSlots, testCode, FieldPlaces(layouts[LayoutTable_CAux01Measure]));
}
