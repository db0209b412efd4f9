#include "measurements/RAMeasure.h"

#include <cstdint>
#include <iterator>
#include <span>
#include <utility>

#include "measurements/FieldDecoders.h"
#include "measurements/KS6_Texts.h"
#include "measurements/MeasureFields.h"
#include "measurements/SlotTable.h"

namespace {

constexpr int EarthType = 1000004;
constexpr int LineType = 1000003;

using enum SlotEncoding;
using enum SlotGuard;
using enum SlotSign;

// Values 1 and 2 of every RA test.
// clang-format off
constexpr SlotRow RaHeadSlots[] = {
    // unit  value flags encoding   name          value type guard       code         options              sign
    {0,      1,  2,  Measured2, Literal(u""),  80002},
    {NoUnit, 5,  6,  Option,    IdsText(150),  EarthType, FlagsValid, AnyTestCode, EarthingSystemTexts, None},
};
// clang-format on

// Value 4 takes its unit from the unit field of value 3.
// clang-format off
constexpr SlotRow Ra80Slots[] = {
    // unit value flags encoding   name          value type
    {7,  8,  9,  Measured2, IdsText(122),  90000},
    {7,  24, 25, Measured2, IdsText(155),  EarthType},
    {31, 32, 33, Measured2, IdsText(116),  100101},
    {35, 36, 37, Measured2, IdsText(196),  120006},
};
// clang-format on

// clang-format off
constexpr SlotRow Ra81Slots[] = {
    // unit value flags encoding   name          value type
    {11, 12, 13, Measured2, IdsText(157),  50000},
    {15, 16, 17, Measured2, IdsText(179),  60000},
};
// clang-format on

// Value 5 of code 81, in whole amperes: named after the current before it, and only after one.
constexpr SlotRow Ra81CurrentAfterValue3 = {19, 20, 21, Measured0KiloToBase, IdsText(126), LineType};
constexpr SlotRow Ra81CurrentAfterValue4 = {19, 20, 21, Measured0KiloToBase, IdsText(124), LineType};

// clang-format off
constexpr SlotRow Ra81TailSlots[] = {
    // unit value flags encoding   name          value type
    {27, 28, 29, Measured2, IdsText(115),  100100},
    {31, 32, 33, Measured2, IdsText(116),  100101},
    {35, 36, 37, Measured2, IdsText(196),  120006},
};
// clang-format on

// Kind codes 1 and 2 of a trip test have texts, any other code an empty one.
UnicodeString TripKindText(const SlotRow& row, std::span<const CharView> fields) {
    switch (FieldSignedByte(fields[row.valueField])) {
        case 1:
            return KS6::GetIDSString(57);
        case 2:
            return KS6::GetIDSString(58);
        default:
            return {};
    }
}

// The trip current of both trip records: an RCD keeps its reading, a fuse turns mA into A.
constexpr SlotRow RcdTripCurrent = {2, 3, 4, Measured2, IdsText(173), 80002};
constexpr SlotRow FuseTripCurrent = {2, 3, 4, Measured2MilliToBase, IdsText(173), 40001};

// The device is an RCD when its fuse type byte, under valid flags, is 224 (fields 5 and 6 in both records).
bool TripsAnRcd(std::span<const CharView> fields) {
    return IsFlagsValid(FieldByte(fields[6])) && !IsFieldEmpty(fields[5]) && FieldByte(fields[5]) == RcdFuseType;
}

// Codes 83 and 84: a kind or fuse type without text gives a value with an empty text.
// clang-format off
constexpr SlotRow TripHeadSlots[] = {
    // unit  value flags encoding name          value type guard               code         options sign  parameter text
    {NoUnit, 0,  1,  Text,     IdsText(182),  1000009,   FlagsValidAndValue, AnyTestCode, {},     None, nullptr,  TripKindText},
    {NoUnit, 5,  6,  FuseType, IdsText(148),  40000,     FlagsValidAndValue, AnyTestCode, {},     None},
};
// clang-format on

// clang-format off
constexpr SlotRow TripTailSlots[] = {
    // unit      value flags encoding   name          value type guard               code         options              sign
    {FixedVolts, 13, 14, UInt16,    IdsText(192),  1000002,   ValueNotEmpty},
    {NoUnit,     15, 16, Option,    IdsText(150),  EarthType, FlagsValidAndValue, AnyTestCode, EarthingSystemTexts, None},
    {NoUnit,     17, 18, Option,    IdsText(241),  EarthType, ValueNotEmpty,      AnyTestCode, IscModeTexts,        None},
    {19,         20, 21, Measured2, IdsText(123),  60003},
    {23,         24, 25, Measured2, IdsText(125),  50005},
    {27,         28, 29, Measured0, IdsText(124),  LineType},
    {31,         32, 33, Measured0, IdsText(126),  LineType},
    {43,         44, 45, Measured2, IdsText(140),  100109},
    {47,         48, 49, Measured2, IdsText(116),  100101},
    {51,         52, 53, Measured2, IdsText(196),  120006},
};
// clang-format on

// Codes 85, 86 and sub-test 85: a kind or fuse type without text adds nothing.
// clang-format off
constexpr SlotRow LineTripHeadSlots[] = {
    // unit  value flags encoding name          value type guard               code         options sign  parameter text
    {NoUnit, 0,  1,  Text,     IdsText(182),  1000009,   FlagsValidAndShown, AnyTestCode, {},     None, nullptr,  TripKindText},
    {NoUnit, 5,  6,  FuseType, IdsText(148),  40000,     FlagsValidAndShown, AnyTestCode, {},     None},
};
// clang-format on

// Material in field 19, insulation in field 24.
UnicodeString LineTripConductorText(const SlotRow& row, std::span<const CharView> fields) {
    return ConductorText(fields[row.valueField], fields[24]);
}

// Value 8 keeps a unit text "-"; values 12 and 13 stand in the list against their field order.
// clang-format off
constexpr SlotRow LineTripTailSlots[] = {
    // unit      value flags encoding             name          value type guard                  code         options              sign  parameter text
    {FixedVolts, 13, 14, UInt16,              IdsText(192),  1000002,   FlagsValidAndValue},
    {NoUnit,     15, 16, Option,              IdsText(150),  EarthType, FlagsValidAndValue,    AnyTestCode, EarthingSystemTexts, None},
    {NoUnit,     17, 18, Option,              IdsText(241),  EarthType, ValueNotEmpty,         AnyTestCode, IscModeTexts,        None},
    {NoUnit,     19, 25, Text,                IdsText(202),  20000,     FlagsValidAndValue,    AnyTestCode, {},                  None, nullptr,  LineTripConductorText},
    {21,         22, 23, Measured2,           IdsText(203),  20002,     FlagsValidAndValue},
    {FixedDash,  28, 29, SignedByte,          IdsText(177),  20001,     FlagsValidAndValue,    AnyTestCode, {},                  None},
    {30,         31, 32, Measured0,           IdsText(124),  LineType},
    {34,         35, 36, Measured2,           IdsText(123),  60000},
    {42,         43, 44, Measured2,           IdsText(125),  50000},
    {38,         39, 40, Measured2KiloToBase, IdsText(126),  LineType},
    {46,         47, 48, Measured2,           IdsText(206),  90000,     FlagsValidAndUnitText},
    {50,         51, 52, Measured2,           IdsText(206),  82003,     FlagsValidAndUnitText},
    {54,         55, 56, Measured0,           IdsText(115),  100100},
    {58,         59, 60, Measured0,           IdsText(116),  100101},
    {62,         63, 64, Measured0,           IdsText(117),  100102,    FlagsValidAndUnitText},
    {66,         67, 68, Measured0,           IdsText(196),  120006},
};
// clang-format on

static_assert(SlotsFit<FieldCountOf<CRAMeasure>>(RaHeadSlots) && SlotsFit<FieldCountOf<CRAMeasure>>(Ra80Slots) &&
              SlotsFit<FieldCountOf<CRAMeasure>>(Ra81Slots) && SlotsFit<FieldCountOf<CRAMeasure>>(Ra81TailSlots));
static_assert(SlotsFit<FieldCountOf<CRaTrip>>(TripHeadSlots) && SlotsFit<FieldCountOf<CRaTrip>>(TripTailSlots));
static_assert(SlotsFit<FieldCountOf<C55RaTrip>>(LineTripHeadSlots) &&
              SlotsFit<FieldCountOf<C55RaTrip>>(LineTripTailSlots));

bool HasUnit(CharView unitField) { return !(GetUnitText(unitField) == u"-"); }

CValueList MakeTripValues(std::span<const SlotRow> head, std::span<const SlotRow> tail,
                          std::span<const CharView> fields, int testCode) {
    CValueList values = MakeSlotValues(head, fields, testCode);
    const SlotRow& current = TripsAnRcd(fields) ? RcdTripCurrent : FuseTripCurrent;
    AppendSlotValues(values, std::span(&current, 1), fields, testCode);
    AppendSlotValues(values, tail, fields, testCode);
    return values;
}

// The head, either trip current and the tail; the device test reads fields 5 and 6.
std::size_t TripNeededLength(std::span<const SlotRow> head, std::span<const SlotRow> tail, int testCode,
                             const FieldPlaces& places) {
    const SlotRow currents[] = {RcdTripCurrent, FuseTripCurrent};
    return std::max({NeededLength(head, testCode, places), NeededLength(currents, testCode, places),
                     NeededLength(tail, testCode, places), places.End(5), places.End(6)});
}

}  // namespace

CRAMeasure DecodeRAMeasure(const KS6::LayoutTables& layouts, CharView record) {
    return {CutMeasureFields<CRAMeasure>(GetRawField_CRAMeasure, layouts, record, 0)};
}

CRaTrip DecodeRaTrip(const KS6::LayoutTables& layouts, CharView record) {
    return {CutMeasureFields<CRaTrip>(GetRawField_CRaTrip, layouts, record, 0)};
}

C55RaTrip Decode55RaTrip(const KS6::LayoutTables& layouts, CharView record) {
    return {CutMeasureFields<C55RaTrip>(GetRawField_C55RaTrip, layouts, record, 0)};
}

CValueList MakeRAMeasureValues(int testCode, CRAMeasure measure) {
    const auto& fields = measure.Fields;
    if (testCode == 80 || testCode == 82) {
        CValueList values = MakeSlotValues(RaHeadSlots, fields, testCode);
        AppendSlotValues(values, Ra80Slots, fields, testCode);
        return values;
    }
    if (testCode != 81) return {};
    CValueList values = MakeSlotValues(RaHeadSlots, fields, testCode);
    AppendSlotValues(values, Ra81Slots, fields, testCode);
    const bool madeValue3 = HasUnit(fields[11]);
    const bool madeValue4 = HasUnit(fields[15]);
    if (madeValue3 || madeValue4) {
        const SlotRow& current = madeValue3 ? Ra81CurrentAfterValue3 : Ra81CurrentAfterValue4;
        AppendSlotValues(values, std::span(&current, 1), fields, testCode);
    }
    AppendSlotValues(values, Ra81TailSlots, fields, testCode);
    return values;
}

CValueList MakeRaTripValues(int testCode, CRaTrip measure) {
    return MakeTripValues(TripHeadSlots, TripTailSlots, measure.Fields, testCode);
}

CValueList Make55RaTripValues(int testCode, C55RaTrip measure) {
    return MakeTripValues(LineTripHeadSlots, LineTripTailSlots, measure.Fields, testCode);
}

std::size_t RANeededLength(const KS6::LayoutTables& layouts, int testCode) {
    const FieldPlaces places(layouts[LayoutTable_CRAMeasure]);
    if (testCode == 80 || testCode == 82)
        return std::max(NeededLength(RaHeadSlots, testCode, places), NeededLength(Ra80Slots, testCode, places));
    if (testCode != 81) return 0;
    const SlotRow currents[] = {Ra81CurrentAfterValue3, Ra81CurrentAfterValue4};
    return std::max({NeededLength(RaHeadSlots, testCode, places), NeededLength(Ra81Slots, testCode, places),
                     NeededLength(currents, testCode, places), NeededLength(Ra81TailSlots, testCode, places)});
}

std::size_t RaTripNeededLength(const KS6::LayoutTables& layouts, int testCode) {
    return TripNeededLength(TripHeadSlots, TripTailSlots, testCode, FieldPlaces(layouts[LayoutTable_CRaTrip]));
}

std::size_t RaTrip55NeededLength(const KS6::LayoutTables& layouts, int testCode) {
    return TripNeededLength(LineTripHeadSlots, LineTripTailSlots, testCode,
                            FieldPlaces(layouts[LayoutTable_C55RaTrip]));
}
