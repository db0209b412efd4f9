/*
 * Fills one working value at a time and moves it into the caller's list. Each append ends with a
 * reset, so nothing carries over into the next slot. AddMeasured runs the whole sequence for a
 * measured value: unit test, filling, flags, append.
 */
#include "measurements/ValueSlots.h"

#include <utility>

#include "measurements/FieldDecoders.h"
#include "platform/rtl/SysUtils.h"

void ValueSlots::Append() {
    list_.push_back(std::move(Work));
    Work.Reset();
}

bool ValueSlots::AppendUnlessNoUnit() {
    // Must be decided before the move, which may leave Work.Unit without its text.
    const bool append = !(Work.Unit == u"-");
    if (append) list_.push_back(std::move(Work));
    Work.Reset();
    return append;
}

void SetFlags(CValue& value, CharView flagsField) {
    const std::uint8_t flags = FieldByte(flagsField);
    value.LimitSign = GetLimitSign(flags);
    value.Evaluation = GetEvaluation(flags);
}

bool ValueSlots::AddMeasured(const UnicodeString& name, std::int32_t valueType, CharView unitField, CharView valueField,
                             CharView flagsField, int decimals) {
    const UnicodeString unit = GetUnitText(unitField);
    // Leaves before Work is touched, so members set earlier by the caller stay in place.
    if (unit == u"-") return false;
    Work.Name = name;
    Work.ValueType = valueType;
    Work.Unit = unit;
    Work.Value = FloatToStr(ReadFloatField(decimals, valueField));
    SetFlags(flagsField);
    // The unit has already passed the "-" test, so this appends and returns true.
    return AppendUnlessNoUnit();
}

bool ValueSlots::AddMeasured(const CValueBase& entry, std::int32_t valueType, int decimals) {
    return AddMeasured(entry.Name, valueType, entry.UnitField, entry.ValueField, entry.FlagsField, decimals);
}
