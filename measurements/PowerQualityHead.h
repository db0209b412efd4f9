// What the four power-quality value builders share: their slot rows (a value slot that may have a
// fixed unit and a guard on another field) and the head values at the start of every record.
#pragma once

#include <cstdint>
#include <span>

#include "measurements/CharList.h"
#include "measurements/ValueSlots.h"
#include "platform/rtl/Strings.h"

// Value type of every power-quality value but the one of head value 7.
constexpr std::int32_t PowerQualityType = 1000010;

// A slot without such a field.
constexpr int NoPqField = -1;
// Unit "field" of a slot whose unit is fixed: shown empty, or shown as "-" and listed all the same.
constexpr int EmptyUnit = -2;
constexpr int DashUnit = -3;

// An add-in text followed by a literal, the text alone (no literal) or the literal alone (text 0).
struct PqName {
    int text = 0;
    const char16_t* literal = nullptr;
};
constexpr PqName PqText(int number, const char16_t* suffix = nullptr) { return {number, suffix}; }
constexpr PqName PqLiteral(const char16_t* literal) { return {0, literal}; }
UnicodeString PqNameText(const PqName& name);

// Guard of a slot besides its unit; the guard field is the one the guard tests.
enum class PqGuard {
    None,
    FlagsValid,               // the guard field's first byte passes IsFlagsValid
    UnitOfField,              // the guard field's unit text is not "-"
    FlagsValidValueNotEmpty,  // as FlagsValid, and the value field holds a non-zero byte
};

// A float value slot: unit from a unit field (no value when its text is "-") or fixed; sign and
// evaluation from the flags field, or none (empty sign, evaluation 0) without one.
struct PqSlot {
    int unitField;
    int valueField;
    int flagsField;
    int decimals;
    PqName name;
    std::int32_t valueType;
    PqGuard guard = PqGuard::None;
    int guardField = NoPqField;
};

void AddPqSlot(ValueSlots& slots, const PqSlot& slot, std::span<const CharList> fields);
void AddPqSlots(ValueSlots& slots, std::span<const PqSlot> rows, std::span<const CharList> fields);

// Which builder asks for the head values: each one builds the head a little differently.
enum class PqBuilder { Rms, Harmonics, Waveform, Vectors };

// Head values 1 to 6 from fields 0 to 15, as far as the builder has them and their guards pass.
// The test code matters to the harmonics builder only (code 10025 names phase pairs in value 1).
void AppendPQHeadValues(PqBuilder builder, int testCode, std::span<const CharList> fields, ValueSlots& slots);

// Head value 7 of the RMS and harmonics records; the waveform record has it at fields 22 to 24.
constexpr PqSlot HeadValue7 = {16, 17, 18, 2, PqText(196), 120006};
