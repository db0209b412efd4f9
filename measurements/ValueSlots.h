// The value-slot rule: a builder fills one working value per slot and appends a copy of it.
// A slot whose guard fails appends nothing and leaves the working value alone.
#pragma once

#include <cstdint>

#include "measurements/CValue.h"

// LimitSign and Evaluation of a value from the flags field's first byte (0 for an empty field).
void SetFlags(CValue& value, CharView flagsField);

class ValueSlots {
public:
    // Appends to the caller's list.
    explicit ValueSlots(CValueList& list) : list_(list) {}

    // The working value; a slot sets its members, then calls Append.
    CValue Work;

    // Appends a copy of the working value, then resets it.
    void Append();
    // Appends the working value only when its unit is not "-"; resets it either way.
    // Returns whether it was appended.
    bool AppendUnlessNoUnit();

    // SetFlags of the working value.
    void SetFlags(CharView flagsField) { ::SetFlags(Work, flagsField); }

    // Measured-value slot: unit guard (nothing happens when the unit text is "-"), then name,
    // value type, unit, the float value rounded to the decimals, sign and evaluation; appended.
    bool AddMeasured(const UnicodeString& name, std::int32_t valueType, CharView unitField, CharView valueField,
                     CharView flagsField, int decimals = 2);
    // The same slot over a power-quality sub-value, named by the entry.
    bool AddMeasured(const CValueBase& entry, std::int32_t valueType, int decimals = 2);

    const CValueList& List() const { return list_; }

private:
    CValueList& list_;
};
