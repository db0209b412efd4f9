/*
 * Turns rows of a slot table and the cut fields of a record into a list of named values with
 * units. Each row that applies to the test code goes through the same steps: unit text, presence
 * test, value text, then a new list entry with optional flags and parameter. A row that fails a
 * step adds nothing, so the list may be shorter than the table. The length functions walk the same
 * rows without a record and report how far it must reach; their choice of fields has to follow
 * what the value path reads.
 */
#include "measurements/SlotTable.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>
#include <vector>

#include "measurements/KS6_Texts.h"
#include "measurements/FieldDecoders.h"
#include "measurements/UnitTexts.h"
#include "measurements/ValueSlots.h"
#include "platform/rtl/SysUtils.h"

namespace {

constexpr int SecondsUnitCode = 101;
constexpr int VoltsUnitCode = 12;

// The fixed markers must be tested before the last line, which uses unitField as an index. NoUnit
// gives an empty text, which still passes the unit guards, because they take only "-" as absent.
UnicodeString UnitText(const SlotRow& row, std::span<const CharView> fields) {
    if (row.unitField == FixedSeconds) return UnicodeString(UnitTexts[SecondsUnitCode]);
    if (row.unitField == FixedVolts) return UnicodeString(UnitTexts[VoltsUnitCode]);
    if (row.unitField == NoUnit) return {};
    if (row.unitField == FixedDash) return u"-";
    return GetUnitText(fields[row.unitField]);
}

UnicodeString OptionText(const SlotRow& row, CharView field) {
    return GetOptionText(row.options, FieldSignedByte(field));
}

// Decides from the guard alone whether a row yields a value. The unit passed in is the one read
// from the record, before an encoding converts it.
bool IsPresent(const SlotRow& row, std::span<const CharView> fields, const UnicodeString& unit) {
    switch (row.guard) {
        case SlotGuard::UnitText:
            return !(unit == u"-");
        case SlotGuard::FlagsValid:
            return IsFlagsValid(FieldByte(fields[row.flagsField]));
        case SlotGuard::ValueNotEmpty:
            return !IsFieldEmpty(fields[row.valueField]);
        case SlotGuard::Always:
            return true;
        // The flags play no part here; the option's own text decides, and an empty text or "-"
        // hides the slot.
        case SlotGuard::OptionShown: {
            if (IsFieldEmpty(fields[row.valueField])) return false;
            const UnicodeString text = OptionText(row, fields[row.valueField]);
            return !text.IsEmpty() && !(text == u"-");
        }
        case SlotGuard::FlagsValidAndValue:
        // Only the first half of this guard is tested here. Whether the value text can be shown is
        // known later, so AppendSlotValues tests that.
        case SlotGuard::FlagsValidAndShown:
            return IsFlagsValid(FieldByte(fields[row.flagsField])) && !IsFieldEmpty(fields[row.valueField]);
        case SlotGuard::FlagsValidAndUnitText:
            return IsFlagsValid(FieldByte(fields[row.flagsField])) && !(unit == u"-");
        case SlotGuard::UnitTextOf:
            return !(GetUnitText(fields[row.guardField]) == u"-");
        case SlotGuard::UnitTextOfAndUnitText:
            return !(GetUnitText(fields[row.guardField]) == u"-") && !(unit == u"-");
        case SlotGuard::ValueNotEmptyAndShown:
            return !IsFieldEmpty(fields[row.valueField]);
    }
    return false;
}

// A literal wins over the text number and the suffix. The suffix is joined without a separator, so
// it brings its own leading space, as in u" - 0°".
UnicodeString NameText(const SlotName& name) {
    if (name.literal) return UnicodeString(name.literal);
    UnicodeString text = KS6::GetIDSString(name.textNumber);
    if (name.suffix) text += UnicodeString(name.suffix);
    return text;
}

// Codes count from 1: with three choices, code 1 takes the first and code 3 the last, while 0, 4
// and negative codes give an empty text.
UnicodeString ChoiceText(const SlotRow& row, CharView field) {
    const int code = FieldSignedByte(field);
    return code >= 1 && std::size_t(code) <= row.choices.size() ? NameText(row.choices[std::size_t(code - 1)])
                                                                : UnicodeString();
}

// The state is stored as a single; NaN and values beyond the states have no text.
UnicodeString ChargingStateText(CharView field) {
    // The fraction is cut off, not rounded: 3.7 is state 3, and 0.9 becomes 0 and has no text.
    const double state = std::trunc(ReadFloatField(2, field));
    // The negated form matters: comparisons with NaN are false, so NaN leaves here and never
    // reaches the conversion to int, which would be undefined for it.
    if (!(state >= 1 && state <= 8)) return {};
    return GetChargingStatusText(int(state));
}

// A reading in the unit `from` becomes one in `to`, its number multiplied by the factor.
double Convert(double number, UnicodeString& unit, const char16_t* from, const char16_t* to, double factor) {
    if (!(unit == from)) return number;
    unit = to;
    return number * factor;
}

// The value text of a present slot, or none; a converting encoding changes the unit with the number.
std::optional<UnicodeString> ValueText(const SlotRow& row, std::span<const CharView> fields, UnicodeString& unit) {
    CharView field = fields[row.valueField];
    switch (row.encoding) {
        case SlotEncoding::Measured2:
            return FloatToStr(ReadFloatField(2, field));
        case SlotEncoding::Measured0:
            return FloatToStr(ReadFloatField(0, field));
        case SlotEncoding::Measured2KiloToBase:
            // A reading of 1.25 kA becomes 1250 with the unit A; a reading in another unit keeps
            // its number and unit.
            return FloatToStr(Convert(ReadFloatField(2, field), unit, u"kA", u"A", 1000));
        case SlotEncoding::Measured2MilliToBase:
            return FloatToStr(Convert(ReadFloatField(2, field), unit, u"mA", u"A", 0.001));
        // Rounding to whole numbers before converting would make 1.234 kA into 1 and then 1000 A;
        // three decimals keep 1234 A.
        case SlotEncoding::Measured0KiloToBase:
            // Rounding kA to three decimals is rounding A to whole amperes.
            if (unit == u"kA")
                return FloatToStr(RoundHalfAway(0, Convert(ReadFloatField(3, field), unit, u"kA", u"A", 1000)));
            return FloatToStr(ReadFloatField(0, field));
        case SlotEncoding::FuseType:
            // No value drops the whole slot, whereas an empty text would still be listed under
            // most guards.
            if (FieldByte(field) == RcdFuseType) return std::nullopt;
            return GetFuseTypeText(FieldByte(field));
        case SlotEncoding::Text:
            // The row's function gets all fields, so it can combine several. It is called without
            // a null test, so a row with this encoding must set it.
            return row.text(row, fields);
        case SlotEncoding::SignedByte:
            return IntToStr(FieldSignedByte(field));
        case SlotEncoding::UInt16:
            return FloatToStr(ReadUInt16LEField(field));
        case SlotEncoding::Option:
            return OptionText(row, field);
        case SlotEncoding::OptionOrEmpty:
            return GetOptionTextOrEmpty(row.options, FieldSignedByte(field));
        case SlotEncoding::Choice:
            return ChoiceText(row, field);
        case SlotEncoding::Date:
            return ReadUnixTimeText(2, field);
        case SlotEncoding::ChargingState:
            return ChargingStateText(field);
    }
    // For an optional, empty braces mean no value rather than an empty text, so the slot is
    // dropped.
    return {};
}

// Must agree with the guards in IsPresent that read the flags and with the SetFlags call in
// AppendSlotValues; otherwise NeededLength reports a wrong length.
bool ReadsFlags(const SlotRow& row) {
    switch (row.guard) {
        case SlotGuard::FlagsValid:
        case SlotGuard::FlagsValidAndValue:
        case SlotGuard::FlagsValidAndUnitText:
        case SlotGuard::FlagsValidAndShown:
            return true;
        default:
            // Under other guards the flags count only when the sign comes from them. A UnitText
            // row with sign None, such as value 2 of the ramp test, leaves its flags field out.
            return row.sign == SlotSign::FromFlags;
    }
}

bool ReadsGuardField(const SlotRow& row) {
    return row.guard == SlotGuard::UnitTextOf || row.guard == SlotGuard::UnitTextOfAndUnitText;
}

// An empty code list means that the row runs for every test code.
bool RunsFor(const CodedSlotRow& coded, int testCode) {
    return coded.testCodes.empty() ||
           std::find(coded.testCodes.begin(), coded.testCodes.end(), testCode) != coded.testCodes.end();
}

}  // namespace

// Adds to the end of the list in table order and leaves the entries already there alone.
void AppendSlotValues(CValueList& values, std::span<const SlotRow> rows, std::span<const CharView> fields,
                      int testCode) {
    for (const SlotRow& row : rows) {
        // The code is compared first: a slot of another code reads none of its fields.
        if (row.onlyForTestCode != AnyTestCode && row.onlyForTestCode != testCode) continue;
        UnicodeString unit = UnitText(row, fields);
        if (!IsPresent(row, fields, unit)) continue;
        // Has to run before the unit is stored, because a converting encoding rewrites the unit
        // here.
        std::optional<UnicodeString> value = ValueText(row, fields, unit);
        if (!value) continue;
        const bool mustShow =
            row.guard == SlotGuard::FlagsValidAndShown || row.guard == SlotGuard::ValueNotEmptyAndShown;
        // The second half of the "AndShown" guards, possible only now that the value text exists.
        if (mustShow && (value->IsEmpty() || *value == u"-")) continue;
        // Every member a slot does not set stays as a fresh value has it.
        CValue& slot = values.emplace_back();
        slot.Name = NameText(row.name);
        slot.ValueType = row.valueType;
        slot.Unit = std::move(unit);
        slot.Value = std::move(*value);
        if (row.sign == SlotSign::FromFlags) SetFlags(slot, fields[row.flagsField]);
        if (row.parameter) {
            slot.Parameter.Name = row.parameter->name;
            slot.Parameter.ValueType = row.parameter->id;
            slot.Parameter.Value = row.parameter->value;
            slot.HasParameter = true;
        }
    }
}

// A row gives at most one value, so the row count is enough to reserve.
CValueList MakeSlotValues(std::span<const SlotRow> rows, std::span<const CharView> fields, int testCode) {
    CValueList values;
    values.reserve(rows.size());
    AppendSlotValues(values, rows, fields, testCode);
    return values;
}

CValueList MakeSlotValues(std::span<const CodedSlotRow> rows, std::span<const CharView> fields, int testCode) {
    std::vector<SlotRow> rowsOfCode;
    // This filter comes on top of the row's own onlyForTestCode, which is still tested later; a
    // row must pass both.
    for (const CodedSlotRow& coded : rows)
        if (RunsFor(coded, testCode)) rowsOfCode.push_back(coded.row);
    return MakeSlotValues(rowsOfCode, fields, testCode);
}

// Takes the furthest end of the fields that the rows may read, whatever the guards would decide
// for a given record: ends of 12, 20 and 16 give 20. Without a matching row the result is 0.
std::size_t NeededLength(std::span<const SlotRow> rows, int testCode, const FieldPlaces& places) {
    std::size_t needed = 0;
    for (const SlotRow& row : rows) {
        if (row.onlyForTestCode != AnyTestCode && row.onlyForTestCode != testCode) continue;
        needed = std::max(needed, places.End(row.valueField));
        // Negative unit numbers stand for units that are not read from a field, so they need no
        // room in the record.
        if (row.unitField >= 0) needed = std::max(needed, places.End(row.unitField));
        if (ReadsFlags(row)) needed = std::max(needed, places.End(row.flagsField));
        if (ReadsGuardField(row)) needed = std::max(needed, places.End(row.guardField));
    }
    return needed;
}

std::size_t NeededLength(std::span<const CodedSlotRow> rows, int testCode, const FieldPlaces& places) {
    std::size_t needed = 0;
    for (const CodedSlotRow& coded : rows)
        if (RunsFor(coded, testCode))
            needed = std::max(needed, NeededLength(std::span(&coded.row, 1), testCode, places));
    // A span of one row reuses the rules above, including the row's own test code.
    return needed;
}

UnicodeString ConductorText(CharView material, CharView insulation, OptionLookup lookup) {
    UnicodeString text = lookup(ConductorTexts, FieldSignedByte(material));
    // An empty insulation field adds neither its text nor the dash, so the material text stands
    // alone.
    if (!IsFieldEmpty(insulation)) text += UnicodeString(u" - ") + lookup(InsulationTexts, FieldSignedByte(insulation));
    return text;
}
