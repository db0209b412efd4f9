/*
 * Turns a voltage-drop record into result values by means of one slot table. Decoding cuts the
 * record into numbered fields, and the table then says which fields form each value, in output
 * order. The needed record length comes from the same table, so a changed slot affects both. A
 * static_assert checks the table's field numbers against the measurement at compile time.
 */
#include "measurements/VoltageDropMeasure.h"

#include "measurements/MeasureFields.h"
#include "measurements/SlotTable.h"

namespace {

// Shared by several slots, which differ in their name text instead.
constexpr int VoltageDropType = 1000009;

using enum SlotEncoding;
using enum SlotGuard;

// Kind byte 1 and 2.
constexpr SlotName KindTexts[] = {IdsText(57), IdsText(58)};

// The four text-115 slots are told apart only by their place; they read fields 25, 33, 29, 37.
// clang-format off
constexpr SlotRow VoltageDropSlots[] = {
    {.unitField = NoUnit, .valueField = 0, .flagsField = 1, .encoding = Choice, .name = IdsText(182),
     .valueType = VoltageDropType, .guard = FlagsValidAndValue, .sign = SlotSign::None, .choices = KindTexts},
    // unit value flags encoding            name                   value type
    {2,  3,  4,  Measured2MilliToBase,IdsText(173),          40001},
    {5,  6,  7,  Measured2,          IdsText(146),          VoltageDropType},
    {8,  9,  10, Measured2,          IdsText(235),          VoltageDropType},
    {21, 22, 23, Measured2,          IdsText(56),           121000},
    {25, 26, 27, Measured2,          IdsText(115),          100100},
    {33, 34, 35, Measured2,          IdsText(115),          100100},
    {29, 30, 31, Measured2,          IdsText(115),          100100},
    {37, 38, 39, Measured2,          IdsText(115),          100100},
    {NoUnit, 11, NoFlagsField, SignedByte, IdsText(236), VoltageDropType, ValueNotEmpty, AnyTestCode, {},
     SlotSign::None},
    {13, 14, 15, Measured2,          IdsText(224, u" 1"),   VoltageDropType},
    {17, 18, 19, Measured2,          IdsText(224, u" 2"),   VoltageDropType},
};
// clang-format on

static_assert(SlotsFit<FieldCountOf<CVDROPMeasure>>(VoltageDropSlots));

}  // namespace

CVDROPMeasure DecodeVDROPMeasure(const KS6::LayoutTables& layouts, CharView record) {
    return {CutMeasureFields<CVDROPMeasure>(GetRawField_CVDROPMeasure, layouts, record, 0)};
}

// No row is tied to a test code, so every code runs the same slots. The first measured slot rounds
// before it scales: 12.344 mA becomes 12.34, then 0.01234 A.
CValueList MakeVDROPMeasureValues(int testCode, const CVDROPMeasure& measure) {
    return MakeSlotValues(VoltageDropSlots, measure.Fields, testCode);
}

// Fields that no slot reads, such as 12 or 16, do not add to the length by themselves.
std::size_t VDROPNeededLength(const KS6::LayoutTables& layouts, int testCode) {
    return NeededLength(VoltageDropSlots, testCode, FieldPlaces(layouts[LayoutTable_CVDROPMeasure]));
}
