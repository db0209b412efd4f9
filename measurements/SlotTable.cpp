#include "measurements/SlotTable.h"

#include "measurements/KS6_Texts.h"
#include "measurements/FieldDecoders.h"
#include "measurements/UnitTexts.h"
#include "measurements/ValueSlots.h"
#include "platform/rtl/SysUtils.h"

namespace {

constexpr int SecondsUnitCode = 101;

UnicodeString UnitText(const SlotRow& row, std::span<const CharList> fields)
{
    if (row.unitField == FixedSeconds)
        return UnicodeString(UnitTexts[SecondsUnitCode]);
    return GetUnitText(fields[row.unitField]);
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
    }
    return false;
}

UnicodeString ValueText(SlotEncoding encoding, const CharList& field)
{
    switch (encoding) {
    case SlotEncoding::Measured2:
        return FloatToStr(ReadFloatField(2, field));
    case SlotEncoding::SignedByte:
        return IntToStr(FieldSignedByte(field));
    case SlotEncoding::UInt16:
        return FloatToStr(ReadUInt16LEField(field));
    }
    return {};
}

UnicodeString NameText(const SlotName& name)
{
    return name.literal ? UnicodeString(name.literal) : KS6::GetIDSString(name.textNumber);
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
        slots.Work.Value = ValueText(row.encoding, fields[row.valueField]);
        slots.SetFlags(fields[row.flagsField]);
        slots.AppendUnlessNoUnit();
    }
    return slots.Take();
}
