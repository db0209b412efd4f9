#include "measurements/LoopMeasure.h"

#include <utility>

#include "measurements/MeasureFields.h"
#include "measurements/SlotTable.h"

namespace {

constexpr int FirstLoopCode = 60;
constexpr int LastLoopCode = 76;
constexpr std::size_t LoopEntries = 71;

// Entry i fills field i + 1.
constexpr auto FieldOfEntry = [] {
    std::array<std::size_t, LoopEntries> map{};
    for (std::size_t i = 0; i < LoopEntries; ++i)
        map[i] = i + 1;
    return map;
}();

// The three loop code groups, and the code sets that run a slot.
constexpr int Group1[] = {60, 61, 62, 63, 74};
constexpr int Group2[] = {64, 65, 66, 67, 75};
constexpr int Group3[] = {68, 69, 70, 71, 72, 73, 76};
constexpr int Groups1And2[] = {60, 61, 62, 63, 64, 65, 66, 67, 74, 75};
constexpr int Group3But73[] = {68, 69, 70, 71, 72, 76};
constexpr int AllBut73[] = {60, 61, 62, 63, 64, 65, 66, 67, 68, 69, 70, 71, 72, 74, 75, 76};
constexpr int FuseCodes[] = {62, 63, 66, 67, 70, 71, 72, 74, 75, 76};
constexpr int SecondLoopCodes[] = {61, 65, 69};
constexpr int ConductorCodes[] = {62, 66, 70};
constexpr int Slot18Codes[] = {63, 67, 71, 72, 74, 75, 76};
constexpr int Only73[] = {73};
constexpr int Slot20Codes[] = {74, 75, 76};
constexpr std::span<const int> AllCodes = {};

constexpr int LineType = 1000003;

using enum SlotEncoding;
using enum SlotGuard;

constexpr SlotRow LoopSlots[] = {
    // unit     value flags encoding   name                                  value type  guard       code         codes            text                                   marks
    {NoUnit,    1,  2,  Text,      IdsText(182),                          LineType, Always,     AnyTestCode, AllCodes,        OptionSlotText<ConnectionTexts>,     NoLimitSign},
    {NoUnit,    28, 29, Text,      IdsText(150),                          LineType, FlagsValid, AnyTestCode, AllCodes,        OptionSlotText<EarthingSystemTexts>, NoLimitSign},
    {NoUnit,    30, 31, Text,      Literal(u"Art der ISC Berechnung"),    LineType, FlagsValid, AnyTestCode, AllCodes,        OptionSlotText<IscModeTexts>,        NoLimitSign},
    {32,        33, 34, Measured2, IdsText(123),                          50000,    UnitText,   AnyTestCode, Group3But73},
    {32,        33, 34, Measured2, IdsText(123),                          60000,    UnitText,   AnyTestCode, Groups1And2},
    {36,        37, 38, Measured2, IdsText(198),                          40003,    UnitText,   AnyTestCode, AllBut73},
    {40,        41, 42, Measured2, IdsText(199),                          40004,    UnitText,   AnyTestCode, AllBut73},
    {44,        45, 46, Measured2, IdsText(126),                          LineType, UnitText,   AnyTestCode, Group3,          nullptr,                             KiloToBase},
    {44,        45, 46, Measured2, IdsText(124),                          LineType, UnitText,   AnyTestCode, Groups1And2,     nullptr,                             KiloToBase},
    {52,        53, 54, Measured2, IdsText(172),                          LineType, UnitText,   AnyTestCode, Group1},
    {56,        57, 58, Measured2, IdsText(115),                          100100,   UnitText,   AnyTestCode, Group2},
    {NoUnit,    9,  10, Text,      IdsText(201),                          40000,    FlagsValid, AnyTestCode, FuseCodes,       FuseTypeSlotText,                    NoLimitSign},
    {60,        61, 62, Measured2, IdsText(116),                          100101,   UnitText,   AnyTestCode, Group3},
    {64,        65, 66, Measured2, IdsText(196),                          120006,   UnitText,   AnyTestCode, AllCodes},
    {3,         4,  5,  Measured2, IdsText(152),                          LineType, UnitText,   AnyTestCode, SecondLoopCodes},
    {6,         7,  8,  Measured2, IdsText(173),                          40001,    UnitText,   AnyTestCode, FuseCodes,       nullptr,                             MilliToBase},
    {NoUnit,    14, 20, Text,      IdsText(202),                          20000,    FlagsValid, AnyTestCode, ConductorCodes,  ConductorSlotText<19>,               NoLimitSign},
    {16,        17, 18, Measured2, IdsText(203),                          20002,    UnitText,   AnyTestCode, ConductorCodes},
    {FixedDash, 69, 70, SignedByte, IdsText(177),                         20001,    FlagsValid, AnyTestCode, ConductorCodes,  nullptr,                             NoLimitSign},
    {23,        24, 25, Measured2, IdsText(154),                          LineType, UnitText,   AnyTestCode, Slot18Codes},
    {48,        49, 50, Measured2, IdsText(155),                          LineType, UnitText,   AnyTestCode, Only73},
    {NoUnit,    21, 22, SignedByte, IdsText(156),                         LineType, FlagsValid, AnyTestCode, Slot20Codes,     nullptr,                             NoLimitSign},
};

static_assert(SlotsFit<72>(LoopSlots));

}  // namespace

CLoopMeasure DecodeLoopMeasure(const KS6::LayoutTables& layouts, CharList record)
{
    return {CutMappedFields<72>(GetRawField_CLoopMeasure, layouts, record, FieldOfEntry)};
}

CValueList MakeLoopMeasureValues(int testCode, CLoopMeasure measure)
{
    if (testCode < FirstLoopCode || testCode > LastLoopCode)
        return {};
    return MakeSlotValues(LoopSlots, measure.Fields, testCode);
}

CValueList ReadLoopMeasure(const KS6::LayoutTables& layouts, int testCode, CharList record)
{
    return MakeLoopMeasureValues(testCode, DecodeLoopMeasure(layouts, std::move(record)));
}
