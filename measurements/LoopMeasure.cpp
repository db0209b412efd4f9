/*
 * Cuts a record into 72 raw fields and turns them into values by a table of rows, each pairing a
 * set of test codes with the fields of one value. DecodeLoopMeasure cuts without knowing the code;
 * MakeLoopMeasureValues then applies the rows for the code it is given. LoopNeededLength works
 * from the same rows and the same entry run, so the length it reports follows a change to either.
 */
#include "measurements/LoopMeasure.h"

#include "measurements/MeasureFields.h"
#include "measurements/SlotTable.h"

namespace {

// Both bounds are inclusive. A code added outside them needs the bound moved as well as a place in
// the sets below.
constexpr int FirstLoopCode = 60;
constexpr int LastLoopCode = 76;

// Entry i fills field i + 1; field 0 is never filled.
constexpr EntryRun LoopRuns[] = {{0, 71, 1}};
// The run ends at 1 + 71 = 72, exactly the size of Fields, so one more entry does not compile
// until the array grows.
static_assert(RunsFit<CLoopMeasure>(LoopRuns));

// The three loop code groups, and the code sets that run a slot.
constexpr int Group1[] = {60, 61, 62, 63, 74};
constexpr int Group2[] = {64, 65, 66, 67, 75};
constexpr int Group3[] = {68, 69, 70, 71, 72, 73, 76};
// Must stay the union of Group1 and Group2 and share no code with Group3: fields 33 and 45 each
// have one row for this set and another for group 3 codes, with a different name or value type,
// and an overlap would run both for one code.
constexpr int Groups1And2[] = {60, 61, 62, 63, 64, 65, 66, 67, 74, 75};
constexpr int Group3But73[] = {68, 69, 70, 71, 72, 76};
// Code 73 runs no row on fields 33, 37 and 41; the row for Only73 reads fields 48 to 50 instead.
constexpr int AllBut73[] = {60, 61, 62, 63, 64, 65, 66, 67, 68, 69, 70, 71, 72, 74, 75, 76};
// Equals ConductorCodes and Slot18Codes together, so a code listed here belongs to exactly one of
// those two sets as well.
constexpr int FuseCodes[] = {62, 63, 66, 67, 70, 71, 72, 74, 75, 76};
constexpr int SecondLoopCodes[] = {61, 65, 69};
constexpr int ConductorCodes[] = {62, 66, 70};
constexpr int Slot18Codes[] = {63, 67, 71, 72, 74, 75, 76};
constexpr int Only73[] = {73};
constexpr int Slot20Codes[] = {74, 75, 76};
// Holds no codes at all, so these rows do not limit the code themselves; the range test in
// MakeLoopMeasureValues keeps codes outside 60 to 76 away from them.
constexpr std::span<const int> AllCodes = {};

// Several rows for one code share this type, for code 60 those on fields 1 and 45 among others, so
// the type alone does not tell their values apart.
constexpr int LineType = 1000003;

// Material in field 14, insulation in field 19.
UnicodeString LoopConductorText(const SlotRow& row, std::span<const CharView> fields) {
    // The row names field 14 as its value but not field 19, which is fixed here. Its flags field
    // 20 lies behind field 19 in the record, so a length that covers the flags covers both.
    return ConductorText(fields[row.valueField], fields[19]);
}

using enum SlotEncoding;
using enum SlotGuard;
using enum SlotSign;

// clang-format off
constexpr CodedSlotRow LoopSlots[] = {
    // codes          unit       value flags encoding              name                                value type guard       code         options              sign  parameter text
    {AllCodes,        {NoUnit,    1,  2,  Option,               IdsText(182),                       LineType, Always,     AnyTestCode, ConnectionTexts,     None}},
    {AllCodes,        {NoUnit,    28, 29, Option,               IdsText(150),                       LineType, FlagsValid, AnyTestCode, EarthingSystemTexts, None}},
    {AllCodes,        {NoUnit,    30, 31, Option,               Literal(u"Art der ISC Berechnung"), LineType, FlagsValid, AnyTestCode, IscModeTexts,        None}},
    {Group3But73,     {32,        33, 34, Measured2,            IdsText(123),                       50000}},
    {Groups1And2,     {32,        33, 34, Measured2,            IdsText(123),                       60000}},
    {AllBut73,        {36,        37, 38, Measured2,            IdsText(198),                       40003}},
    {AllBut73,        {40,        41, 42, Measured2,            IdsText(199),                       40004}},
    {Group3,          {44,        45, 46, Measured2KiloToBase,  IdsText(126),                       LineType}},
    {Groups1And2,     {44,        45, 46, Measured2KiloToBase,  IdsText(124),                       LineType}},
    {Group1,          {52,        53, 54, Measured2,            IdsText(172),                       LineType}},
    {Group2,          {56,        57, 58, Measured2,            IdsText(115),                       100100}},
    {FuseCodes,       {NoUnit,    9,  10, FuseType,             IdsText(201),                       40000,    FlagsValid, AnyTestCode, {},                  None}},
    {Group3,          {60,        61, 62, Measured2,            IdsText(116),                       100101}},
    {AllCodes,        {64,        65, 66, Measured2,            IdsText(196),                       120006}},
    {SecondLoopCodes, {3,         4,  5,  Measured2,            IdsText(152),                       LineType}},
    {FuseCodes,       {6,         7,  8,  Measured2MilliToBase, IdsText(173),                       40001}},
    {ConductorCodes,  {NoUnit,    14, 20, Text,                 IdsText(202),                       20000,    FlagsValid, AnyTestCode, {},                  None, nullptr, LoopConductorText}},
    {ConductorCodes,  {16,        17, 18, Measured2,            IdsText(203),                       20002}},
    {ConductorCodes,  {FixedDash, 69, 70, SignedByte,           IdsText(177),                       20001,    FlagsValid, AnyTestCode, {},                  None}},
    {Slot18Codes,     {23,        24, 25, Measured2,            IdsText(154),                       LineType}},
    {Only73,          {48,        49, 50, Measured2,            IdsText(155),                       LineType}},
    {Slot20Codes,     {NoUnit,    21, 22, SignedByte,           IdsText(156),                       LineType, FlagsValid, AnyTestCode, {},                  None}},
};
// clang-format on

static_assert(SlotsFit<FieldCountOf<CLoopMeasure>>(LoopSlots));

}  // namespace

CLoopMeasure DecodeLoopMeasure(const KS6::LayoutTables& layouts, CharView record) {
    // Makes no length test of its own; LoopNeededLength gives the length to compare the record
    // with.
    return {CutMeasureFieldsByRuns<CLoopMeasure>(GetRawField_CLoopMeasure, layouts, record, LoopRuns)};
}

CValueList MakeLoopMeasureValues(int testCode, CLoopMeasure measure) {
    if (testCode < FirstLoopCode || testCode > LastLoopCode) return {};
    return MakeSlotValues(LoopSlots, measure.Fields, testCode);
}

std::size_t LoopNeededLength(const KS6::LayoutTables& layouts, int testCode) {
    if (testCode < FirstLoopCode || testCode > LastLoopCode) return 0;
    // The layout tables must be filled first, since a field without an entry ends at 0. LoopRuns
    // is needed for the shift by one: field 70, read for code 62, is entry 69 and ends at byte
    // 114, while entry 70 is the 26-byte tail that ends at 140.
    return NeededLength(LoopSlots, testCode, FieldPlaces(layouts[LayoutTable_CLoopMeasure], LoopRuns));
}
