#include "measurements/PowerQualityHead.h"

#include "measurements/FieldDecoders.h"
#include "measurements/KS6_Texts.h"
#include "measurements/UnitTexts.h"
#include "platform/rtl/SysUtils.h"

namespace {

bool GuardHolds(const PqSlot& slot, std::span<const CharList> fields)
{
    switch (slot.guard) {
    case PqGuard::None:
        return true;
    case PqGuard::FlagsValid:
        return IsFlagsValid(FieldByte(fields[slot.guardField]), 0);
    case PqGuard::UnitOfField:
        return !(GetUnitText(fields[slot.guardField]) == u"-");
    case PqGuard::FlagsValidValueNotEmpty:
        return IsFlagsValid(FieldByte(fields[slot.guardField]), 0) && !IsFieldEmpty(fields[slot.valueField]);
    }
    return false;
}

// How a selection byte becomes its value text.
enum class Selection {
    Phase,                 // 10: text 214; 11: "3Ph " and text 222; b: "<b>Ph"
    PhasePairOrEarthing,   // 1 to 3: the phase pair; else the earthing system, empty outside its table
    Choice16Or32,          // 16: text 217; 32: text 218; else empty
    Choice1Or2,            // 1: text 231; 2: text 232; else empty
};

// A head value from one selection byte; no flags field of its own (empty sign, evaluation 0).
struct SelectionSlot {
    int field;
    int flagsField;  // whose flags must be valid, or NoPqField
    int name;
    Selection reading;
    const char16_t* unit;
    bool onlyWithText = false;
};

constexpr SelectionSlot Head1 = {0, 1, 223, Selection::Phase, u""};
constexpr SelectionSlot Head1PhasePairs = {0, 1, 223, Selection::PhasePairOrEarthing, u""};
constexpr SelectionSlot Head2 = {2, 3, 213, Selection::Phase, u""};
constexpr SelectionSlot Head3 = {4, 5, 215, Selection::Choice16Or32, u""};
constexpr SelectionSlot Head5 = {9, 10, 215, Selection::Choice16Or32, u""};
// The RMS record's value 5 has a name of its own and no flags test.
constexpr SelectionSlot RmsHead5 = {9, NoPqField, 220, Selection::Choice16Or32, u"", true};
constexpr SelectionSlot Head6 = {14, 15, 230, Selection::Choice1Or2, u"-"};

constexpr PqSlot Head4 = {6, 7, 8, 2, PqText(219), PowerQualityType, PqGuard::UnitOfField, 11};
constexpr PqSlot RmsHead4 = {6, 7, 8, 2, PqText(219), PowerQualityType};
// The harmonics record shows head value 4 with the unit of field 11.
constexpr PqSlot HarmonicsHead4 = {11, 7, 8, 2, PqText(219), PowerQualityType};

UnicodeString PhaseText(int b)
{
    if (b == 10) return KS6::GetIDSString(214);
    if (b == 11) return u"3Ph " + KS6::GetIDSString(222);
    return IntToStr(b) + u"Ph";
}

UnicodeString PhasePairOrEarthingText(int b)
{
    static const char16_t* const pairs[] = {u"V12/I1", u"V23/I2", u"V31/I3"};
    if (b >= 1 && b <= 3) return pairs[b - 1];
    return GetOptionTextOrEmpty(EarthingSystemTexts, b);
}

UnicodeString ChoiceText(int b, int first, int firstText, int second, int secondText)
{
    if (b == first) return KS6::GetIDSString(firstText);
    if (b == second) return KS6::GetIDSString(secondText);
    return {};
}

UnicodeString SelectionText(Selection reading, int b)
{
    switch (reading) {
    case Selection::Phase:
        return PhaseText(b);
    case Selection::PhasePairOrEarthing:
        return PhasePairOrEarthingText(b);
    case Selection::Choice16Or32:
        return ChoiceText(b, 16, 217, 32, 218);
    case Selection::Choice1Or2:
        return ChoiceText(b, 1, 231, 2, 232);
    }
    return {};
}

void AddSelection(ValueSlots& slots, const SelectionSlot& slot, std::span<const CharList> fields)
{
    if (slot.flagsField != NoPqField && !IsFlagsValid(FieldByte(fields[slot.flagsField]), 0))
        return;
    if (IsFieldEmpty(fields[slot.field]))
        return;
    const UnicodeString value = SelectionText(slot.reading, FieldSignedByte(fields[slot.field]));
    if (slot.onlyWithText && value.IsEmpty())
        return;
    slots.Work.Name = KS6::GetIDSString(slot.name);
    slots.Work.ValueType = PowerQualityType;
    slots.Work.Value = value;
    slots.Work.Unit = slot.unit;
    slots.Append();
}

}  // namespace

UnicodeString PqNameText(const PqName& name)
{
    const UnicodeString literal = name.literal ? UnicodeString(name.literal) : UnicodeString();
    return name.text ? KS6::GetIDSString(name.text) + literal : literal;
}

void AddPqSlot(ValueSlots& slots, const PqSlot& slot, std::span<const CharList> fields)
{
    if (!GuardHolds(slot, fields))
        return;
    UnicodeString unit = slot.unitField == DashUnit ? u"-" : u"";
    if (slot.unitField >= 0) {
        unit = GetUnitText(fields[slot.unitField]);
        if (unit == u"-")
            return;
    }
    slots.Work.Name = PqNameText(slot.name);
    slots.Work.ValueType = slot.valueType;
    slots.Work.Value = FloatToStr(ReadFloatField(slot.decimals, fields[slot.valueField]));
    slots.Work.Unit = unit;
    if (slot.flagsField != NoPqField)
        slots.SetFlags(fields[slot.flagsField]);
    slots.Append();
}

void AddPqSlots(ValueSlots& slots, std::span<const PqSlot> rows, std::span<const CharList> fields)
{
    for (const PqSlot& row : rows)
        AddPqSlot(slots, row, fields);
}

void AppendPQHeadValues(PqBuilder builder, int testCode, std::span<const CharList> fields, ValueSlots& slots)
{
    const bool rms = builder == PqBuilder::Rms;
    const bool harmonics = builder == PqBuilder::Harmonics;
    AddSelection(slots, harmonics && testCode == 10025 ? Head1PhasePairs : Head1, fields);
    AddSelection(slots, Head2, fields);
    AddSelection(slots, Head3, fields);
    AddPqSlot(slots, rms ? RmsHead4 : harmonics ? HarmonicsHead4 : Head4, fields);
    AddSelection(slots, rms ? RmsHead5 : Head5, fields);
    if (builder == PqBuilder::Waveform || builder == PqBuilder::Vectors)
        AddSelection(slots, Head6, fields);
}
