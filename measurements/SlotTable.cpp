#include "measurements/SlotTable.h"

#include "measurements/KS6_Texts.h"
#include "measurements/FieldDecoders.h"
#include "measurements/UnitTexts.h"
#include "measurements/ValueSlots.h"
#include "platform/rtl/SysUtils.h"

namespace {

constexpr int SecondsUnitCode = 101;
constexpr int VoltsUnitCode = 12;

UnicodeString UnitText(const SlotRow& row, std::span<const CharList> fields)
{
    if (row.unitField == FixedSeconds)
        return UnicodeString(UnitTexts[SecondsUnitCode]);
    if (row.unitField == FixedVolts)
        return UnicodeString(UnitTexts[VoltsUnitCode]);
    if (row.unitField == NoUnit)
        return {};
    return GetUnitText(fields[row.unitField]);
}

UnicodeString OptionText(const SlotRow& row, const CharList& field)
{
    return GetOptionText(row.options, FieldSignedByte(field));
}

bool IsPresent(const SlotRow& row, std::span<const CharList> fields, const UnicodeString& unit)
{
    switch (row.guard) {
    case SlotGuard::UnitText:
        return !(unit == u"-");
    case SlotGuard::FlagsValid:
        return IsFlagsValid(FieldByte(fields[row.flagsField]), 0);
    case SlotGuard::ValueNotEmpty:
        return !IsFieldEmpty(fields[row.valueField]);
    case SlotGuard::Always:
        return true;
    case SlotGuard::OptionShown: {
        if (IsFieldEmpty(fields[row.valueField]))
            return false;
        const UnicodeString text = OptionText(row, fields[row.valueField]);
        return !text.IsEmpty() && !(text == u"-");
    }
    case SlotGuard::FlagsValidAndValue:
        return IsFlagsValid(FieldByte(fields[row.flagsField]), 0) && !IsFieldEmpty(fields[row.valueField]);
    }
    return false;
}

UnicodeString ValueText(const SlotRow& row, const CharList& field)
{
    switch (row.encoding) {
    case SlotEncoding::Measured2:
        return FloatToStr(ReadFloatField(2, field));
    case SlotEncoding::SignedByte:
        return IntToStr(FieldSignedByte(field));
    case SlotEncoding::UInt16:
        return FloatToStr(ReadUInt16LEField(field));
    case SlotEncoding::Option:
        return OptionText(row, field);
    }
    return {};
}

UnicodeString NameText(const SlotName& name)
{
    if (name.literal)
        return UnicodeString(name.literal);
    UnicodeString text = KS6::GetIDSString(name.textNumber);
    if (name.suffix)
        text += UnicodeString(name.suffix);
    return text;
}

}  // namespace

CValueList MakeSlotValues(std::span<const SlotRow> rows, std::span<const CharList> fields, int testCode)
{
    ValueSlots slots;
    for (const SlotRow& row : rows) {
        // The code is compared first: a slot of another code reads none of its fields.
        if (row.onlyForTestCode != AnyTestCode && row.onlyForTestCode != testCode)
            continue;
        const UnicodeString unit = UnitText(row, fields);
        if (!IsPresent(row, fields, unit))
            continue;
        slots.Work.Name = NameText(row.name);
        slots.Work.ValueType = row.valueType;
        slots.Work.Unit = unit;
        slots.Work.Value = ValueText(row, fields[row.valueField]);
        if (row.sign == SlotSign::FromFlags)
            slots.SetFlags(fields[row.flagsField]);
        if (row.parameter) {
            slots.Work.Parameter.Name = row.parameter->name;
            slots.Work.Parameter.ValueType = row.parameter->id;
            slots.Work.Parameter.Value = row.parameter->value;
            slots.Work.HasParameter = true;
        }
        slots.AppendUnlessNoUnit();
    }
    return slots.Take();
}

UnicodeString SlotNameText(const SlotName& name)
{
    return NameText(name);
}
