#include "measurements/ContinuityMeasure.h"

#include "measurements/MeasureFields.h"
#include "measurements/SlotTable.h"

namespace {

constexpr int ContinuityType = 1000000;
// One less than the number of fields, not the layout's length.
constexpr std::size_t ContinuityMinimumLength = FieldCountOf<CContinuityMeasure> - 1;

using enum SlotEncoding;
using enum SlotGuard;

// clang-format off
constexpr SlotRow Code0Slots[] = {
    // unit value flags encoding    name              value type
    {0,  1,  2,  Measured2,  IdsText(143),      ContinuityType},
    {5,  6,  7,  Measured2,  Literal(u"R+ "),   30002},
    {9,  10, 11, SignedByte, IdsText(180),      ContinuityType},
    {15, 16, 17, Measured2,  Literal(u"R- "),   30001},
    {19, 20, 21, SignedByte, IdsText(181),      ContinuityType},
    {25, 26, 27, Measured2,  IdsText(186),      30000},
    {37, 38, 39, Measured2,  Literal(u"Rcal"),  ContinuityType},
};
// clang-format on

// Field 10 is one byte but reads as a measured value here: it becomes the float's high-order byte.
// clang-format off
constexpr SlotRow Code1Slots[] = {
    // unit          value flags encoding   name              value type      presence
    {0,            1,  2,  Measured2, IdsText(143),      ContinuityType},
    {FixedSeconds, 3,  4,  UInt16,    IdsText(144),      ContinuityType, FlagsValid},
    {9,            10, 11, Measured2, IdsText(180),      ContinuityType},
    {FixedSeconds, 13, 14, UInt16,    IdsText(145),      ContinuityType, ValueNotEmpty},
    {37,           38, 39, Measured2, Literal(u"Rcal"),  ContinuityType},
};
// clang-format on

// clang-format off
constexpr SlotRow Cont05_06Slots[] = {
    // unit value flags encoding   name              value type
    {0,  1,  2,  Measured2, IdsText(143),      ContinuityType},
    {5,  6,  7,  Measured2, IdsText(262),      30000},
    {9,  10, 11, Measured2, IdsText(261),      ContinuityType},
    {13, 14, 15, Measured2, Literal(u"Rcal"),  ContinuityType},
};
// clang-format on

// Slot 3 takes only the first byte of its 4-byte value field.
// clang-format off
constexpr SlotRow Cont79Slots[] = {
    // unit value flags encoding    name          value type
    {0,  1,  2,  Measured2,  IdsText(143),  ContinuityType},
    {21, 22, 23, Measured2,  IdsText(262),  30000},
    {25, 26, 27, SignedByte, IdsText(261),  ContinuityType},
};
// clang-format on

static_assert(SlotsFit<FieldCountOf<CContinuityMeasure>>(Code0Slots) &&
              SlotsFit<FieldCountOf<CContinuityMeasure>>(Code1Slots));
static_assert(SlotsFit<FieldCountOf<CCont05_06Measure>>(Cont05_06Slots));
static_assert(SlotsFit<FieldCountOf<CCont79Measure>>(Cont79Slots));

}  // namespace

CContinuityMeasure DecodeContinuityMeasure(const KS6::LayoutTables& layouts, CharView record) {
    return {
        CutMeasureFields<CContinuityMeasure>(GetRawField_CContinuityMeasure, layouts, record, ContinuityMinimumLength)};
}

CCont05_06Measure DecodeCont05_06Measure(const KS6::LayoutTables& layouts, CharView record) {
    return {CutMeasureFields<CCont05_06Measure>(GetRawField_CCont05_06Measure, layouts, record, 0)};
}

CCont79Measure DecodeCont79Measure(const KS6::LayoutTables& layouts, CharView record) {
    return {CutMeasureFields<CCont79Measure>(GetRawField_CCont79Measure, layouts, record, 0)};
}

CValueList MakeContinuityMeasureValues(int testCode, CContinuityMeasure measure) {
    switch (testCode) {
        case 0:
            return MakeSlotValues(Code0Slots, measure.Fields, testCode);
        case 1:
            return MakeSlotValues(Code1Slots, measure.Fields, testCode);
        default:
            return {};
    }
}

CValueList MakeCont05_06MeasureValues(int testCode, CCont05_06Measure measure) {
    return MakeSlotValues(Cont05_06Slots, measure.Fields, testCode);
}

CValueList MakeCont79MeasureValues(int testCode, CCont79Measure measure) {
    return MakeSlotValues(Cont79Slots, measure.Fields, testCode);
}

std::size_t ContinuityNeededLength(const KS6::LayoutTables& layouts, int testCode) {
    const FieldPlaces places(layouts[LayoutTable_CContinuityMeasure]);
    switch (testCode) {
        case 0:
            return NeededLength(Code0Slots, testCode, places);
        case 1:
            return NeededLength(Code1Slots, testCode, places);
        default:
            return 0;
    }
}

std::size_t Cont05_06NeededLength(const KS6::LayoutTables& layouts, int testCode) {
    return NeededLength(Cont05_06Slots, testCode, FieldPlaces(layouts[LayoutTable_CCont05_06Measure]));
}

std::size_t Cont79NeededLength(const KS6::LayoutTables& layouts, int testCode) {
    return NeededLength(Cont79Slots, testCode, FieldPlaces(layouts[LayoutTable_CCont79Measure]));
}
