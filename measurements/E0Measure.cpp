#include "measurements/E0Measure.h"

#include <utility>

#include "measurements/MeasureFields.h"
#include "measurements/SlotTable.h"

namespace {

constexpr std::size_t E0Entries = 52;
constexpr std::size_t E0Entries103 = 55;

// Table 11 skips fields 24-26: entry e fills field e below 24 and field e + 3 from there on.
constexpr auto FieldOfEntry = [] {
    std::array<std::size_t, E0Entries> map{};
    for (std::size_t e = 0; e < E0Entries; ++e)
        map[e] = e < 24 ? e : e + 3;
    return map;
}();

// A code-103 record holds fields 24-26 between fields 16 and 17.
constexpr auto FieldOfEntry103 = [] {
    std::array<std::size_t, E0Entries103> map{};
    for (std::size_t e = 0; e < E0Entries103; ++e)
        map[e] = e < 17 ? e : e < 20 ? e + 7 : e < 27 ? e - 3 : e;
    return map;
}();

constexpr int E0Type = 1000005;

constexpr std::span<const int> AllCodes = {};
constexpr int Only100[] = {100};
constexpr int Only101[] = {101};
constexpr int Only102[] = {102};
constexpr int Only103[] = {103};
constexpr int Codes101To103[] = {101, 102, 103};
constexpr int Codes102And103[] = {102, 103};
constexpr int Codes100To103[] = {100, 101, 102, 103};

using enum SlotEncoding;
using enum SlotGuard;

// One table in push order: codes 102 and 103 share the run from the earthing system to text 160.
constexpr SlotRow E0Slots[] = {
    // unit        value flags encoding   name          value type  guard       code         codes           text                                           marks
    {NoUnit,       0,  1,  Text,      IdsText(240),  E0Type,     Always,     AnyTestCode, AllCodes,       OptionSlotText<MethodTexts>,                  NoLimitSign},
    {10,           11, 12, Measured2, IdsText(158),  E0Type,     UnitText,   AnyTestCode, Only100},
    {2,            3,  4,  Measured2, Literal(u""),  80002,      UnitText,   AnyTestCode, Only101},
    {5,            6,  7,  Measured2, IdsText(162),  E0Type,     UnitText,   AnyTestCode, Only102},
    {FixedSeconds, 8,  9,  Measured2, IdsText(163),  E0Type,     FlagsValid, AnyTestCode, Only102},
    {NoUnit,       15, 16, Text,      IdsText(161),  E0Type,     FlagsValid, AnyTestCode, Codes101To103,  OptionSlotText<ElectrodeEarthingSystemTexts>, NoLimitSign},
    {17,           18, 19, Measured2, IdsText(206),  90000,      UnitText,   AnyTestCode, Codes101To103},
    {30,           31, 32, Measured2, IdsText(207),  90002,      UnitText,   AnyTestCode, Codes101To103},
    {34,           35, 36, Measured2, IdsText(208),  90003,      UnitText,   AnyTestCode, Codes101To103},
    {38,           39, 40, Measured2, IdsText(155),  E0Type,     UnitText,   AnyTestCode, Only101},
    {38,           39, 40, Measured2, IdsText(155),  82003,      UnitText,   AnyTestCode, Codes102And103},
    {42,           43, 44, Measured2, IdsText(159),  E0Type,     UnitText,   AnyTestCode, Codes100To103},
    {46,           47, 48, Measured2, IdsText(160),  E0Type,     UnitText,   AnyTestCode, Codes100To103},
    {50,           51, 52, Measured2, IdsText(205),  90001,      UnitText,   AnyTestCode, Only100},
    {24,           25, 26, Measured2, IdsText(143),  E0Type,     UnitText,   AnyTestCode, Only103},
    {FixedVolts,   13, 14, Measured2, IdsText(192),  E0Type,     FlagsValid, AnyTestCode, Only103,        nullptr,                                      NoLimitSign},
};

static_assert(SlotsFit<55>(E0Slots));

}  // namespace

CE0Measure DecodeE0Measure(const KS6::LayoutTables& layouts, CharList record)
{
    return {CutMappedFields<55>(GetRawField_CE0Measure100, layouts, record, FieldOfEntry)};
}

CE0Measure DecodeE0Measure103(const KS6::LayoutTables& layouts, CharList record)
{
    return {CutMappedFields<55>(GetRawField_CE0Measure103, layouts, record, FieldOfEntry103)};
}

CValueList MakeE0MeasureValues(int testCode, CE0Measure measure)
{
    return MakeSlotValues(E0Slots, measure.Fields, testCode);
}

CValueList ReadE0Measure(const KS6::LayoutTables& layouts, int testCode, CharList record)
{
    return MakeE0MeasureValues(testCode, DecodeE0Measure(layouts, std::move(record)));
}

CValueList ReadE0Measure103(const KS6::LayoutTables& layouts, int testCode, CharList record)
{
    return MakeE0MeasureValues(testCode, DecodeE0Measure103(layouts, std::move(record)));
}
