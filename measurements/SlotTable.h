// Value slots as table rows: which raw fields make one result value, how its value reads,
// what it is called and when it is present. A value builder is its table and one call.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "measurements/CValue.h"
#include "measurements/CharList.h"
#include "measurements/FieldDecoders.h"
#include "measurements/UnitTexts.h"

// How the value field of a slot reads.
enum class SlotEncoding {
    Measured2,   // single-precision value rounded to 2 decimals
    SignedByte,  // first byte of the field, signed, as a whole number
    UInt16,      // 2-byte little-endian unsigned number
    Measured0,   // single-precision value rounded to a whole number
    Text,        // the row's text reader makes the value text
};

// When a slot yields a value.
enum class SlotGuard {
    UnitText,       // the unit field's text is not "-"
    FlagsValid,     // the flags byte passes IsFlagsValid
    ValueNotEmpty,  // the value field holds a non-zero byte
    Always,
    FlagsValidAndUnitText,
    FlagsValidAndValueNotEmpty,
    Presence,               // value field not all zero, and the value text neither "" nor "-"
    FlagsValidAndPresence,
};

// Unit field of a slot whose unit is the unit table's seconds text.
constexpr int FixedSeconds = -1;
// Unit field of a slot with an empty unit text, the volts text, or the text "-" (appended all the same).
constexpr int NoUnit = -2;
constexpr int FixedVolts = -3;
constexpr int FixedDash = -4;
// Test code of a slot that exists for every code.
constexpr int AnyTestCode = -1;

// An add-in text by number, or a literal taken exactly (trailing blanks included).
struct SlotName {
    int textNumber = 0;
    const char16_t* literal = nullptr;
};
constexpr SlotName IdsText(int number) { return {number, nullptr}; }
constexpr SlotName Literal(const char16_t* text) { return {0, text}; }

// Departures of a slot from the common rule, combined with |.
enum SlotMark : unsigned {
    NoLimitSign = 1,               // limit sign and evaluation stay as reset
    KeepDashUnit = 2,              // appended even when its unit text is "-"
    KiloToBase = 4,                // "kA" becomes "A" and the rounded number is multiplied by 1000
    MilliToBase = 8,               // "mA" becomes "A" and the rounded number is multiplied by 0.001
    KiloToBaseBeforeRounding = 16, // "kA" becomes "A" and the number is multiplied by 1000, then rounded
};

struct SlotRow;
// Value text of a Text slot from the fields; none when the slot adds no value.
using SlotTextReader = std::optional<UnicodeString> (*)(const SlotRow& row, std::span<const CharList> fields);

struct SlotRow {
    int unitField;  // or FixedSeconds, NoUnit, FixedVolts, FixedDash
    int valueField;
    int flagsField;
    SlotEncoding encoding;
    SlotName name;
    int valueType;
    SlotGuard guard = SlotGuard::UnitText;
    int onlyForTestCode = AnyTestCode;
    std::span<const int> testCodes = {};  // when not empty, the slot runs for these codes only
    SlotTextReader text = nullptr;        // Text encoding
    unsigned marks = 0;                   // SlotMark bits
};

// One value per present slot, in table order. The first byte of an empty flags or small-number
// field reads as 0.
CValueList MakeSlotValues(std::span<const SlotRow> rows, std::span<const CharList> fields, int testCode);

// Every field a table names lies inside a measurement of `FieldCount` fields.
template <std::size_t FieldCount, std::size_t RowCount>
constexpr bool SlotsFit(const SlotRow (&rows)[RowCount])
{
    for (const SlotRow& row : rows) {
        if (row.unitField >= 0 ? std::size_t(row.unitField) >= FieldCount : row.unitField < FixedDash)
            return false;
        if (row.valueField < 0 || std::size_t(row.valueField) >= FieldCount)
            return false;
        if (row.flagsField < 0 || std::size_t(row.flagsField) >= FieldCount)
            return false;
    }
    return true;
}

// Text readers of Text slots. The option text at the value field's signed byte ("-" outside the table).
template <const auto& Table>
std::optional<UnicodeString> OptionSlotText(const SlotRow& row, std::span<const CharList> fields)
{
    return GetOptionText(Table, FieldSignedByte(fields[row.valueField]));
}

// The fuse type code of an RCD.
constexpr std::uint8_t RcdFuseType = 224;

// The fuse type at the value field's unsigned byte; an RCD adds no value.
std::optional<UnicodeString> FuseTypeSlotText(const SlotRow& row, std::span<const CharList> fields);

// The conductor material at the value field; when the insulation field is not all zero, " - " and
// the insulation material follow.
UnicodeString ConductorText(const CharList& material, const CharList& insulation);
template <int InsulationField>
std::optional<UnicodeString> ConductorSlotText(const SlotRow& row, std::span<const CharList> fields)
{
    return ConductorText(fields[row.valueField], fields[InsulationField]);
}
