#include "measurements/SlotTable.h"

#include <algorithm>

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
    switch (row.unitField) {
    case FixedSeconds:
        return UnicodeString(UnitTexts[SecondsUnitCode]);
    case NoUnit:
        return {};
    case FixedVolts:
        return UnicodeString(UnitTexts[VoltsUnitCode]);
    case FixedDash:
        return u"-";
    default:
        return GetUnitText(fields[row.unitField]);
    }
}

bool RunsFor(const SlotRow& row, int testCode)
{
    if (row.onlyForTestCode != AnyTestCode && row.onlyForTestCode != testCode)
        return false;
    return row.testCodes.empty() || std::find(row.testCodes.begin(), row.testCodes.end(), testCode) != row.testCodes.end();
}

bool FlagsValid(const SlotRow& row, std::span<const CharList> fields)
{
    return IsFlagsValid(FieldByte(fields[row.flagsField]), 0);
}

bool IsPresent(const SlotRow& row, std::span<const CharList> fields, const UnicodeString& unit)
{
    switch (row.guard) {
    case SlotGuard::UnitText:
        return !(unit == u"-");
    case SlotGuard::FlagsValid:
        return IsFlagsValid(FieldByte(fields[row.flagsField]), 0);
    case SlotGuard::ValueNotEmpty:
    case SlotGuard::Presence:
        return !IsFieldEmpty(fields[row.valueField]);
    case SlotGuard::Always:
        return true;
    case SlotGuard::FlagsValidAndUnitText:
        return FlagsValid(row, fields) && !(unit == u"-");
    case SlotGuard::FlagsValidAndValueNotEmpty:
    case SlotGuard::FlagsValidAndPresence:
        return FlagsValid(row, fields) && !IsFieldEmpty(fields[row.valueField]);
    }
    return false;
}

// The presence guards drop an option that names no setting.
bool KeepsText(const SlotRow& row, const UnicodeString& text)
{
    if (row.guard != SlotGuard::Presence && row.guard != SlotGuard::FlagsValidAndPresence)
        return true;
    return !text.IsEmpty() && !(text == u"-");
}

// A measured number in its decimals, with the row's unit conversion; `unit` becomes the converted unit.
double MeasuredNumber(const SlotRow& row, const CharList& field, UnicodeString& unit)
{
    const int decimals = row.encoding == SlotEncoding::Measured0 ? 0 : 2;
    if ((row.marks & KiloToBaseBeforeRounding) && unit == u"kA") {
        // Rounding kA to 3 more decimals is rounding A to the row's decimals.
        unit = u"A";
        return RoundHalfAway(decimals, ReadFloatField(decimals + 3, field) * 1000);
    }
    double number = ReadFloatField(decimals, field);
    if ((row.marks & KiloToBase) && unit == u"kA") {
        unit = u"A";
        number *= 1000;
    }
    if ((row.marks & MilliToBase) && unit == u"mA") {
        unit = u"A";
        number *= 0.001;
    }
    return number;
}

std::optional<UnicodeString> ValueText(const SlotRow& row, std::span<const CharList> fields, UnicodeString& unit)
{
    const CharList& field = fields[row.valueField];
    switch (row.encoding) {
    case SlotEncoding::Measured2:
    case SlotEncoding::Measured0:
        return FloatToStr(MeasuredNumber(row, field, unit));
    case SlotEncoding::SignedByte:
        return IntToStr(FieldSignedByte(field));
    case SlotEncoding::UInt16:
        return FloatToStr(ReadUInt16LEField(field));
    case SlotEncoding::Text:
        return row.text(row, fields);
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
        if (!RunsFor(row, testCode))
            continue;
        UnicodeString unit = UnitText(row, fields);
        if (!IsPresent(row, fields, unit))
            continue;
        const std::optional<UnicodeString> value = ValueText(row, fields, unit);
        if (!value || !KeepsText(row, *value))
            continue;
        slots.Work.Name = NameText(row.name);
        slots.Work.ValueType = row.valueType;
        slots.Work.Unit = unit;
        slots.Work.Value = *value;
        if (!(row.marks & NoLimitSign))
            slots.SetFlags(fields[row.flagsField]);
        if ((row.marks & KeepDashUnit) || row.unitField == FixedDash)
            slots.Append();
        else
            slots.AppendUnlessNoUnit();
    }
    return slots.Take();
}

std::optional<UnicodeString> FuseTypeSlotText(const SlotRow& row, std::span<const CharList> fields)
{
    const std::uint8_t code = FieldByte(fields[row.valueField]);
    if (code == RcdFuseType)
        return std::nullopt;
    return GetFuseTypeText(code);
}

UnicodeString ConductorText(const CharList& material, const CharList& insulation)
{
    UnicodeString text = GetOptionText(ConductorTexts, FieldSignedByte(material));
    if (!IsFieldEmpty(insulation))
        text += UnicodeString(u" - ") + GetOptionText(InsulationTexts, FieldSignedByte(insulation));
    return text;
}
