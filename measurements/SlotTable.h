// Value slots as table rows: which raw fields make one result value, how its value reads,
// what it is called and when it is present. A value builder is its table and one call.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "measurements/CValue.h"
#include "measurements/CharList.h"
#include "measurements/MeasureFields.h"
#include "measurements/UnitTexts.h"

// How the value field of a slot reads.
enum class SlotEncoding {
    Measured2,             // single-precision value rounded to 2 decimals
    SignedByte,            // first byte of the field, signed, as a whole number
    UInt16,                // 2-byte little-endian unsigned number
    Option,                // entry of the row's option table at the field's first byte, signed; "-" outside it
    Measured0,             // single-precision value rounded to a whole number
    Measured2KiloToBase,   // as Measured2; a reading in kA becomes A, the rounded number times 1000
    Measured2MilliToBase,  // as Measured2; a reading in mA becomes A, the rounded number times 0.001
    Measured0KiloToBase,   // a reading in kA becomes A before it rounds to a whole number
    FuseType,              // fuse type text of the field's first byte, unsigned; an RCD gives no value
    Text,                  // the row's text reader makes the value text
    OptionOrEmpty,         // as Option, but the empty text outside the table
    Choice,                // first byte, signed: code 1 is the row's first choice, 2 the second ...; else empty
    Date,                  // 4-byte big-endian signed seconds since 1970 as date-time text
    ChargingState,         // single rounded to 2 decimals, truncated: charging-station status text
};

// When a slot yields a value.
enum class SlotGuard {
    UnitText,            // the unit field's text is not "-"
    FlagsValid,          // the flags byte passes IsFlagsValid
    ValueNotEmpty,       // the value field holds a non-zero byte
    Always,              // every call
    OptionShown,         // the value field holds a non-zero byte and its option text is neither "" nor "-"
    FlagsValidAndValue,  // the flags byte passes IsFlagsValid and the value field holds a non-zero byte
    FlagsValidAndUnitText,
    FlagsValidAndShown,     // FlagsValidAndValue, and the value text is neither "" nor "-"
    UnitTextOf,             // the guard field's unit text is not "-"
    UnitTextOfAndUnitText,  // UnitTextOf, and the unit field's text is not "-"
    ValueNotEmptyAndShown,  // ValueNotEmpty, and the value text is neither "" nor "-"
};

// Whether a present slot takes its limit sign and evaluation from its flags byte.
enum class SlotSign {
    FromFlags,
    None,  // empty sign, evaluation 0
};

// Unit field of a slot whose unit is the unit table's seconds text.
constexpr int FixedSeconds = -1;
// Unit field of a slot whose unit is the unit table's volts text.
constexpr int FixedVolts = -2;
// Unit field of a slot with an empty unit text (option values).
constexpr int NoUnit = -3;
// Unit field of a slot whose unit text is "-"; unlike a unit field's "-" it does not drop the value.
constexpr int FixedDash = -4;
// Fuse type code of an RCD.
constexpr std::uint8_t RcdFuseType = 224;
// Flags field of a slot that reads none; its sign is SlotSign::None and its guard tests no flags.
constexpr int NoFlagsField = -1;
// Test code of a slot that exists for every code.
constexpr int AnyTestCode = -1;

// An add-in text by number, or a literal taken exactly (trailing blanks included).
struct SlotName {
    int textNumber = 0;
    const char16_t* literal = nullptr;
    const char16_t* suffix = nullptr;  // follows the add-in text directly; it brings its own blank
};
constexpr SlotName IdsText(int number) { return {number, nullptr}; }
constexpr SlotName Literal(const char16_t* text) { return {0, text}; }
constexpr SlotName IdsText(int number, const char16_t* suffix) { return {number, nullptr, suffix}; }

// The parameter a slot's value carries (name, identifier, value text; unit and sign stay empty).
struct SlotParameter {
    const char16_t* name;
    int id;
    const char16_t* value;
};

struct SlotRow;
// Value text of a Text slot, made from the fields.
using SlotTextReader = UnicodeString (*)(const SlotRow& row, std::span<const CharView> fields);

struct SlotRow {
    int unitField;  // or FixedSeconds, FixedVolts, NoUnit, FixedDash
    int valueField;
    int flagsField;
    SlotEncoding encoding;
    SlotName name;
    int valueType;
    SlotGuard guard = SlotGuard::UnitText;
    int onlyForTestCode = AnyTestCode;
    TextTable options = {};  // Option encoding only
    SlotSign sign = SlotSign::FromFlags;
    const SlotParameter* parameter = nullptr;
    SlotTextReader text = nullptr;           // Text encoding only
    std::span<const SlotName> choices = {};  // Choice encoding only
    int guardField = -1;                     // the field whose unit a UnitTextOf guard tests
};

// The row with a guard on another field's unit text.
constexpr SlotRow GuardedByUnitOf(int field, SlotRow row) {
    row.guard = SlotGuard::UnitTextOf;
    row.guardField = field;
    return row;
}

// One value per present slot, in table order. The first byte of an empty flags or small-number
// field reads as 0. A unit text "-" drops a value only where the guard tests the unit.
CValueList MakeSlotValues(std::span<const SlotRow> rows, std::span<const CharView> fields, int testCode);
// The same values appended to a list.
void AppendSlotValues(CValueList& values, std::span<const SlotRow> rows, std::span<const CharView> fields,
                      int testCode);

// A row that runs only for the given codes (every code when there are none).
struct CodedSlotRow {
    std::span<const int> testCodes;
    SlotRow row;
};
CValueList MakeSlotValues(std::span<const CodedSlotRow> rows, std::span<const CharView> fields, int testCode);

// The record length the rows need for the test code: the furthest end of a field that a row of the
// code reads (its unit, value, flags and guard fields; a text reader reads no field that ends behind
// these). A field that no layout entry fills needs nothing.
std::size_t NeededLength(std::span<const SlotRow> rows, int testCode, const FieldPlaces& places);
std::size_t NeededLength(std::span<const CodedSlotRow> rows, int testCode, const FieldPlaces& places);

// Every field a table names lies inside a measurement of `FieldCount` fields.
template <std::size_t FieldCount, std::size_t RowCount>
constexpr bool SlotsFit(const SlotRow (&rows)[RowCount]) {
    for (const SlotRow& row : rows) {
        const bool fixedUnit = row.unitField == FixedSeconds || row.unitField == FixedVolts ||
                               row.unitField == NoUnit || row.unitField == FixedDash;
        if (!fixedUnit && (row.unitField < 0 || std::size_t(row.unitField) >= FieldCount)) return false;
        if (row.valueField < 0 || std::size_t(row.valueField) >= FieldCount) return false;
        const bool noFlags = row.flagsField == NoFlagsField && row.sign == SlotSign::None &&
                             (row.guard == SlotGuard::UnitText || row.guard == SlotGuard::ValueNotEmpty ||
                              row.guard == SlotGuard::Always);
        if (!noFlags && (row.flagsField < 0 || std::size_t(row.flagsField) >= FieldCount)) return false;
        const bool optionTable = row.encoding == SlotEncoding::Option || row.encoding == SlotEncoding::OptionOrEmpty;
        if (optionTable != !row.options.empty()) return false;
        if ((row.encoding == SlotEncoding::Choice) != !row.choices.empty()) return false;
        if ((row.encoding == SlotEncoding::Text) != (row.text != nullptr)) return false;
        const bool guardsOtherUnit =
            row.guard == SlotGuard::UnitTextOf || row.guard == SlotGuard::UnitTextOfAndUnitText;
        if (guardsOtherUnit && (row.guardField < 0 || std::size_t(row.guardField) >= FieldCount)) return false;
    }
    return true;
}

template <std::size_t FieldCount, std::size_t RowCount>
constexpr bool SlotsFit(const CodedSlotRow (&rows)[RowCount]) {
    for (const CodedSlotRow& coded : rows) {
        const SlotRow row[] = {coded.row};
        if (!SlotsFit<FieldCount>(row)) return false;
    }
    return true;
}

// The conductor material at the material field; when the insulation field is not all zero,
// " - " and the insulation material follow. Both are looked up in their tables by `lookup`.
using OptionLookup = UnicodeString (*)(TextTable table, int code);
UnicodeString ConductorText(CharView material, CharView insulation, OptionLookup lookup = GetOptionText);
