/*
 * Turns two record layouts of automatic test sequences into value lists. Decoding cuts the raw
 * fields by the layout table; the second layout also has a list of 7-byte entries behind its head,
 * which runs to the record's end. The builders then apply a table of slots to the fields, and for
 * the second layout append the values of the list entries. The needed lengths come from the same
 * slot tables, so a changed row affects both the values and the length asked for.
 */
#include "measurements/AutoSequenceMeasure.h"

#include <cstdint>

#include "measurements/FieldDecoders.h"
#include "measurements/KS6_Texts.h"
#include "measurements/MeasureFields.h"
#include "measurements/SlotTable.h"
#include "measurements/TestNames.h"
#include "measurements/UnitTexts.h"

namespace {

using enum SlotEncoding;
using enum SlotGuard;

// An index into the layout table, not a byte position. It is also the highest field number that
// AutoSquD4Slots uses.
constexpr int AutoSquD4HeadEnd = 25;  // the list begins behind this entry
constexpr std::uint64_t EntrySize = 7;
// One byte less than a whole entry: a last entry without its final byte is still taken into the
// list, and AddListEntries decides whether it gives a value.
constexpr std::uint64_t ShortestEntry = 6;

constexpr SlotName SequenceModeTexts[] = {Literal(u"X1"), Literal(u"Ramp")};

// An option or number byte stands under the flags byte next to it, which gives no sign.
constexpr SlotRow GuardedByte(int valueField, SlotEncoding encoding, SlotName name, int valueType, TextTable options,
                              std::span<const SlotName> choices = {}, int unit = NoUnit) {
    // Fills the slot from one field number: value field 7 brings flags field 8. The value must lie
    // directly before its flags in the layout for this to hold.
    return {.unitField = unit,
            .valueField = valueField,
            .flagsField = valueField + 1,
            .encoding = encoding,
            .name = name,
            .valueType = valueType,
            .guard = FlagsValidAndValue,
            .options = options,
            .sign = SlotSign::None,
            .choices = choices};
}

// The slots from here to Head7 stand in both slot tables, so fields 0 to 16 must have the same
// meaning in both layouts, and a change to one of these slots changes the values of both.
constexpr SlotRow EarthingSystemSlot = GuardedByte(0, OptionOrEmpty, IdsText(150), 1000004, EarthingSystemTexts);
// The option table stays empty because the texts come from the choices.
constexpr SlotRow SequenceModeSlot = GuardedByte(2, Choice, IdsText(182), 1000009, {}, SequenceModeTexts);
constexpr SlotRow RcdWaveformSlot = GuardedByte(7, OptionOrEmpty, IdsText(190), 82001, RcdWaveformTexts);
// One unsigned byte, in volts.
constexpr SlotRow VoltageSlot = GuardedByte(9, UInt16, IdsText(192), 1000002, {}, {}, FixedVolts);

// unit value flags encoding   name          value type
constexpr SlotRow Head3 = {4, 5, 6, Measured2, IdsText(260), 80002};
constexpr SlotRow Head6 = {11, 12, 13, Measured2, IdsText(146), 1000009};
constexpr SlotRow Head7 = {14, 15, 16, Measured2, IdsText(143), 1000001};

// Group j (0 to 15) is fields 17 + 4j to 20 + 4j; group 4 is not read.
// clang-format off
constexpr SlotRow AutoSquSlots[] = {
    EarthingSystemSlot,
    SequenceModeSlot,
    Head3,
    RcdWaveformSlot,
    VoltageSlot,
    Head6,
    Head7,
    // unit value flags encoding   name                        value type  presence
    {17, 18, 19, Measured2, IdsText(117),               100102},
    {21, 22, 23, Measured2, IdsText(188, u" Phase-PE"), 1000001},
    {25, 26, 27, Measured2, IdsText(117),               100102},
    {29, 30, 31, Measured2, IdsText(196),               120006},
    {37, 38, 39, Measured2, IdsText(194),               82002},
    {41, 42, 43, Measured2, IdsText(155),               1000005},
    {45, 46, 47, Measured2, IdsText(206),               90000,      FlagsValidAndUnitText},
    {49, 50, 51, Measured2, IdsText(123),               60000},
    {53, 54, 55, Measured2, IdsText(125),               50000},
    {57, 58, 59, Measured0, IdsText(124),               1000003},
    {61, 62, 63, Measured0, IdsText(126),               1000003},
    {65, 66, 67, Measured2, IdsText(116),               100101},
    {69, 70, 71, Measured2, IdsText(269),               70107},
    {73, 74, 75, Measured2, IdsText(117),               100102},
    {77, 78, 79, Measured2, IdsText(267),               70105},
};
// clang-format on

// Conductor, and " - " with the insulation when field 22 holds one.
UnicodeString ConductorAndInsulation(const SlotRow& row, std::span<const CharView> fields) {
    // Field 22 is given by number and not through the row, so if the layout's fields are
    // renumbered, it has to be changed here as well as in the row.
    return ConductorText(fields[row.valueField], fields[22], GetOptionTextOrEmpty);
}

// Slots 4 to 6 of the list kind stand between the shared head slots 3 and 7.
// clang-format off
constexpr SlotRow AutoSquD4Slots[] = {
    EarthingSystemSlot,
    SequenceModeSlot,
    Head3,
    {.unitField = NoUnit, .valueField = 17, .flagsField = 23, .encoding = Text, .name = IdsText(202),
     .valueType = 20000, .guard = FlagsValidAndValue, .sign = SlotSign::None, .text = ConductorAndInsulation},
    {.unitField = 19, .valueField = 20, .flagsField = 21, .encoding = Measured2, .name = IdsText(203),
     .valueType = 20002, .guard = FlagsValidAndValue},
    {.unitField = FixedDash, .valueField = 24, .flagsField = 25, .encoding = SignedByte, .name = IdsText(177),
     .valueType = 20001, .guard = FlagsValidAndValue, .sign = SlotSign::None},
    RcdWaveformSlot,
    VoltageSlot,
    Head6,
    Head7,
};
// clang-format on

static_assert(SlotsFit<FieldCountOf<CAutoSqu>>(AutoSquSlots));
// Covers the head fields; the list entries are kept apart in Entries and go by ListEntryRows.
static_assert(SlotsFit<FieldCountOf<CAutoSquD4>>(AutoSquD4Slots));

// By the entry's place in the list; from place 16 on an entry is not listed.
struct ListEntryRow {
    int valueType;
    int nameText;
    int decimals;
    // Needed where two places share a value type: places 9 and 11 both have 1000003, so the type's
    // name could not tell them apart, while texts 124 and 126 do.
    bool fixedName;  // the name is the text itself, not the value type's name
};
// The order is the key: the entry at place 3, counted from 0, gets type 120006 and two decimals. A
// row put in between would shift the meaning of all places behind it.
constexpr ListEntryRow ListEntryRows[] = {
    {100100, 115, 0, false}, {100101, 116, 0, false}, {100102, 117, 0, false}, {120006, 118, 2, false},
    {81000, 119, 2, false},  {82002, 120, 2, false},  {82003, 121, 2, false},  {90000, 122, 2, false},
    {60000, 123, 2, false},  {1000003, 124, 0, true}, {50000, 125, 2, false},  {1000003, 126, 0, true},
    {70107, 269, 2, false},  {70207, 127, 2, false},  {70105, 267, 2, false},  {70205, 128, 2, false},
};

// Appends behind the values already in the list. A skipped entry still uses up its place, so when
// the entry at place 1 gives nothing, the one at place 2 still goes by row 2.
void AddListEntries(const CMDefList& entries, CValueList& values) {
    // Both bounds are needed: a short list ends the walk early, and a long one must not read past
    // the row table.
    for (std::size_t n = 0; n < entries.size() && n < std::size(ListEntryRows); ++n) {
        const CMDef& entry = entries[n];
        const ListEntryRow& row = ListEntryRows[n];
        // Looked up before the value is built because the unit text also decides whether the entry
        // counts: a dash drops it.
        const UnicodeString unit = GetUnitText(entry.UnitField);
        // An entry cut short before its flags byte gives nothing.
        if (unit == u"-" || entry.FlagsField.empty()) continue;
        CValue value;
        // The text handed in beside the value type carries the place counted from 0, so place 3
        // gives Messwert 3.
        value.Name = row.fixedName ? KS6::GetIDSString(row.nameText)
                                   : GetValueTypeTextId(row.valueType, u"Messwert " + IntToStr(int(n)));
        value.ValueType = row.valueType;
        value.Value = FloatFieldToText(row.decimals, entry.ValueField);
        value.Unit = unit;
        // Limit sign and evaluation come from the same flags byte, which the check above has found
        // to be present.
        value.LimitSign = GetLimitSign(FieldByte(entry.FlagsField));
        value.Evaluation = GetEvaluation(FieldByte(entry.FlagsField));
        values.push_back(value);
    }
}

}  // namespace

CAutoSqu DecodeAutoSqu(const KS6::LayoutTables& layouts, CharView record) {
    return {CutMeasureFields<CAutoSqu>(GetRawField_CAutoSqu, layouts, record, 0)};
}

// Cuts the head by the layout, then the list by fixed steps. No entry count is read: the record's
// length alone ends the list.
CAutoSquD4 DecodeAutoSquD4(const KS6::LayoutTables& layouts, CharView record) {
    CAutoSquD4 measure{CutMeasureFields<CAutoSquD4>(GetRawField_CAutoSquD4, layouts, record, 0), {}};
    const auto headEnd = KS6::GetLayoutEntry(layouts[LayoutTable_CAutoSquD4], AutoSquD4HeadEnd);
    // Without the layout entry the start of the list is unknown, so the head fields are returned
    // with an empty list.
    if (!headEnd) return measure;
    // With the head ending at 100 and a record of 113 bytes, entries start at 100 and 107, the
    // second having 6 bytes; 114 fails the test and ends the loop. The 64-bit sums cannot wrap as
    // 32-bit ones could.
    for (std::uint64_t p = std::uint64_t(headEnd->offset) + headEnd->length; record.size() >= p + ShortestEntry;
         p += EntrySize) {
        const auto at = std::uint32_t(p);
        // The pieces lie back to back at 0, 1, 5 and 6 and add up to EntrySize, so a changed width
        // means changing the offsets behind it and both size constants.
        measure.Entries.push_back({ExtractField(at, 1, record), ExtractField(at + 1, 4, record),
                                   ExtractField(at + 5, 1, record), ExtractField(at + 6, 1, record)});
    }
    return measure;
}

CValueList MakeAutoSquValues(int testCode, const CAutoSqu& measure) {
    return MakeSlotValues(AutoSquSlots, measure.Fields, testCode);
}

// The head's values come first and the list's follow, in record order.
CValueList MakeAutoSquD4Values(int testCode, const CAutoSquD4& measure) {
    CValueList values = MakeSlotValues(AutoSquD4Slots, measure.Fields, testCode);
    AddListEntries(measure.Entries, values);
    return values;
}

// Uses the table that MakeAutoSquValues builds from, so the two have to keep naming the same one.
std::size_t AutoSquNeededLength(const KS6::LayoutTables& layouts, int testCode) {
    return NeededLength(AutoSquSlots, testCode, FieldPlaces(layouts[LayoutTable_CAutoSqu]));
}

// The list adds nothing to the result, so a record that stops right behind the head is not
// reported as short and simply gives no list values.
std::size_t AutoSquD4NeededLength(const KS6::LayoutTables& layouts, int testCode) {
    return NeededLength(AutoSquD4Slots, testCode, FieldPlaces(layouts[LayoutTable_CAutoSquD4]));
}
