// Value slots as table rows: which raw fields make one result value, how its value reads,
// what it is called and when it is present. A value builder is its table and one call.
#pragma once

#include <cstddef>
#include <span>

#include "measurements/CValue.h"
#include "measurements/CharList.h"
#include "measurements/UnitTexts.h"

// How the value field of a slot reads.
enum class SlotEncoding {
    Measured2,   // single-precision value rounded to 2 decimals
    SignedByte,  // first byte of the field, signed, as a whole number
    UInt16,      // 2-byte little-endian unsigned number
    Measured0,   // single-precision value rounded to a whole number
    Option,      // first byte, signed, as index into the row's option table; empty text outside it
    Choice,      // first byte, signed: code 1 is the row's first choice, 2 the second ...; else empty
    Date,        // 4-byte big-endian signed seconds since 1970 as date-time text
    ChargingState,     // single rounded to 2 decimals, truncated: charging-station status text
    Measured2MilliAmps,  // as Measured2, but a value in "mA" is shown in "A"
};

// When a slot yields a value.
enum class SlotGuard {
    UnitText,       // the unit field's text is not "-"
    FlagsValid,     // the flags byte passes IsFlagsValid
    ValueNotEmpty,  // the value field holds a non-zero byte
    FlagsValidAndValueNotEmpty,  // the guard field's flags byte is valid, then ValueNotEmpty
};

// Whether a present slot's value is appended.
enum class SlotListing {
    UnlessNoUnit,  // not when its unit text is "-"
    Always,
};

// Unit field of a slot whose unit is the unit table's seconds text.
constexpr int FixedSeconds = -1;
// Unit field of a slot whose unit is the row's fixed text; flags or guard field of a slot without one.
constexpr int NoField = -2;
// Test code of a slot that exists for every code.
constexpr int AnyTestCode = -1;

// An add-in text by number, or a literal taken exactly (trailing blanks included).
struct SlotName {
    int textNumber = 0;
    const char16_t* literal = nullptr;
    const char16_t* suffix = nullptr;  // joined to the add-in text as it stands (" 1")
};
constexpr SlotName IdsText(int number) { return {number, nullptr}; }
constexpr SlotName Literal(const char16_t* text) { return {0, text}; }
constexpr SlotName IdsText(int number, const char16_t* suffix) { return {number, nullptr, suffix}; }

struct SlotRow {
    int unitField;  // or FixedSeconds
    int valueField;
    int flagsField;
    SlotEncoding encoding;
    SlotName name;
    int valueType;
    SlotGuard guard = SlotGuard::UnitText;
    int onlyForTestCode = AnyTestCode;
    // A flags field of NoField leaves the limit sign empty and the evaluation 0.
    int guardField = NoField;  // flags byte tested by FlagsValidAndValueNotEmpty
    SlotListing listing = SlotListing::UnlessNoUnit;
    const char16_t* fixedUnit = u"";  // unit text when the unit field is NoField
    TextTable options = {};
    std::span<const SlotName> choices = {};
};

// One value per present slot, in table order. The first byte of an empty flags or small-number
// field reads as 0.
CValueList MakeSlotValues(std::span<const SlotRow> rows, std::span<const CharList> fields, int testCode);

// Every field a table names lies inside a measurement of `FieldCount` fields.
template <std::size_t FieldCount, std::size_t RowCount>
constexpr bool SlotsFit(const SlotRow (&rows)[RowCount])
{
    const auto inside = [](int field) { return field >= 0 && std::size_t(field) < FieldCount; };
    for (const SlotRow& row : rows) {
        if (row.unitField != FixedSeconds && row.unitField != NoField && !inside(row.unitField))
            return false;
        if (!inside(row.valueField))
            return false;
        if (row.flagsField != NoField && !inside(row.flagsField))
            return false;
        if (row.guardField != NoField && !inside(row.guardField))
            return false;
        if ((row.guard == SlotGuard::FlagsValid && row.flagsField == NoField) ||
            (row.guard == SlotGuard::FlagsValidAndValueNotEmpty && row.guardField == NoField))
            return false;
    }
    return true;
}
