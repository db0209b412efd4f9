/*
 * Turns earth-test records of codes 100 to 103 into result values. Two layouts number their
 * entries differently, so each decoder uses its own run table to bring them to the same field
 * positions, and one slot table can then serve both. The builder picks rows by test code, and the
 * length functions use the same rows and runs as the decoding. A measure has to be built with the
 * code it was decoded for, while the record's bytes still live.
 */
#include "measurements/E0Measure.h"

#include "measurements/MeasureFields.h"
#include "measurements/SlotTable.h"

namespace {

// Table 11 skips fields 24-26: entry e fills field e below 24 and field e + 3 from there on.
constexpr EntryRun E0Runs[] = {{0, 24, 0}, {24, 28, 27}};
// A code-103 record holds fields 24-26 between fields 16 and 17.
constexpr EntryRun E0Runs103[] = {{0, 17, 0}, {17, 3, 24}, {20, 7, 17}, {27, 28, 27}};
// Both run tables end with 28 entries from field 27 on, so the last one fills field 54, the end of
// the 55 fields.
static_assert(RunsFit<CE0Measure>(E0Runs) && RunsFit<CE0Measure>(E0Runs103));

constexpr int E0Type = 1000005;

// An empty list stands for every code, which is why the method row is made even for a code outside
// 100 to 103.
constexpr std::span<const int> AllCodes = {};
constexpr int Only100[] = {100};
constexpr int Only101[] = {101};
constexpr int Only102[] = {102};
constexpr int Only103[] = {103};
constexpr int Codes101To103[] = {101, 102, 103};
// Fields 38 to 40 have one row for code 101 and another for these codes, differing only in value
// type. The two lists must not overlap, or the value would be listed twice.
constexpr int Codes102And103[] = {102, 103};
constexpr int Codes100To103[] = {100, 101, 102, 103};

using enum SlotEncoding;
using enum SlotGuard;
using enum SlotSign;

// One table in push order: codes 102 and 103 share the run from the earthing system to text 160.
// clang-format off
constexpr CodedSlotRow E0Slots[] = {
    // codes         unit          value flags encoding   name          value type guard       code         options                       sign
    {AllCodes,       {NoUnit,       0,  1,  Option,    IdsText(240),  E0Type,    Always,     AnyTestCode, MethodTexts,                  None}},
    {Only100,        {10,           11, 12, Measured2, IdsText(158),  E0Type}},
    {Only101,        {2,            3,  4,  Measured2, Literal(u""),  80002}},
    {Only102,        {5,            6,  7,  Measured2, IdsText(162),  E0Type}},
    {Only102,        {FixedSeconds, 8,  9,  Measured2, IdsText(163),  E0Type,    FlagsValid}},
    {Codes101To103,  {NoUnit,       15, 16, Option,    IdsText(161),  E0Type,    FlagsValid, AnyTestCode, ElectrodeEarthingSystemTexts, None}},
    {Codes101To103,  {17,           18, 19, Measured2, IdsText(206),  90000}},
    {Codes101To103,  {30,           31, 32, Measured2, IdsText(207),  90002}},
    {Codes101To103,  {34,           35, 36, Measured2, IdsText(208),  90003}},
    {Only101,        {38,           39, 40, Measured2, IdsText(155),  E0Type}},
    {Codes102And103, {38,           39, 40, Measured2, IdsText(155),  82003}},
    {Codes100To103,  {42,           43, 44, Measured2, IdsText(159),  E0Type}},
    {Codes100To103,  {46,           47, 48, Measured2, IdsText(160),  E0Type}},
    {Only100,        {50,           51, 52, Measured2, IdsText(205),  90001}},
    {Only103,        {24,           25, 26, Measured2, IdsText(143),  E0Type}},
    {Only103,        {FixedVolts,   13, 14, Measured2, IdsText(192),  E0Type,    FlagsValid, AnyTestCode, {},                           None}},
};
// clang-format on

static_assert(SlotsFit<FieldCountOf<CE0Measure>>(E0Slots));

}  // namespace

// Entry 30 lands in field 33, for example, since entries from 24 on move up by three.
CE0Measure DecodeE0Measure(const KS6::LayoutTables& layouts, CharView record) {
    return {CutMeasureFieldsByRuns<CE0Measure>(GetRawField_CE0Measure100, layouts, record, E0Runs)};
}

// Entry 17 goes to field 24 and entry 20 to field 17.
CE0Measure DecodeE0Measure103(const KS6::LayoutTables& layouts, CharView record) {
    return {CutMeasureFieldsByRuns<CE0Measure>(GetRawField_CE0Measure103, layouts, record, E0Runs103)};
}

CValueList MakeE0MeasureValues(int testCode, CE0Measure measure) {
    return MakeSlotValues(E0Slots, measure.Fields, testCode);
}

// The runs must be the decoder's own, so that a row's field leads back to the right entry: field
// 50, read for code 100, is entry 47.
std::size_t E0NeededLength(const KS6::LayoutTables& layouts, int testCode) {
    return NeededLength(E0Slots, testCode, FieldPlaces(layouts[LayoutTable_CE0Measure100], E0Runs));
}

std::size_t E0_103NeededLength(const KS6::LayoutTables& layouts, int testCode) {
    return NeededLength(E0Slots, testCode, FieldPlaces(layouts[LayoutTable_CE0Measure103], E0Runs103));
}
