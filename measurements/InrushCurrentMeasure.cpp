/*
 * Cuts an inrush current record into raw fields and turns them into a value list. One constant
 * table drives both the builder and the needed length: each row names the unit, value and flags
 * fields, the encoding and the name of one value. A new value therefore needs only a new row, and
 * the length follows by itself.
 */
#include "measurements/InrushCurrentMeasure.h"

#include "measurements/MeasureFields.h"
#include "measurements/SlotTable.h"

namespace {

constexpr int InrushType = 1000011;

using enum SlotEncoding;
using enum SlotGuard;

// clang-format off
constexpr SlotRow InrushSlots[] = {
    // unit  value flags         encoding       name          value type  presence       codes
    {NoUnit, 0,    NoFlagsField, OptionOrEmpty, IdsText(240), InrushType, ValueNotEmpty, AnyTestCode, MethodTexts,
     SlotSign::None},
    // unit value flags encoding   name           value type
    {2,  3,  4,  Measured2, IdsText(168),  InrushType},
    {5,  6,  7,  Measured2, IdsText(254),  InrushType},
    {11, 12, 13, Measured2, IdsText(255),  InrushType},
    {19, 20, 21, Measured2, IdsText(256),  InrushType},
    {35, 36, 37, Date,      IdsText(257),  InrushType},
    {39, 40, 41, Date,      IdsText(258),  InrushType},
    {43, 44, 45, Date,      IdsText(259),  InrushType},
};
// clang-format on

static_assert(SlotsFit<FieldCountOf<CIRCCMeasure>>(InrushSlots));

}  // namespace

CIRCCMeasure DecodeIRCCMeasure(const KS6::LayoutTables& layouts, CharView record) {
    // The closing 0 sets no minimum record length, unlike the insulation decoders, which pass one.
    return {CutMeasureFields<CIRCCMeasure>(GetRawField_CIRCCMeasure, layouts, record, 0)};
}

CValueList MakeIRCCMeasureValues(int testCode, const CIRCCMeasure& measure) {
    return MakeSlotValues(InrushSlots, measure.Fields, testCode);
}

std::size_t IRCCNeededLength(const KS6::LayoutTables& layouts, int testCode) {
    return NeededLength(InrushSlots, testCode, FieldPlaces(layouts[LayoutTable_CIRCCMeasure]));
}
