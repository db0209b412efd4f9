// Result values of a decoded measurement, and the sub-value entries that carry value slots
// inside power-quality and automatic-sequence records.
#pragma once

#include <cstdint>
#include <vector>

#include "measurements/CharList.h"
#include "platform/rtl/Strings.h"

// A second value that qualifies a result value (for example the phase angle of a trip time).
struct CParameter {
    UnicodeString Name;
    std::int32_t ValueType = 0;
    UnicodeString Value;
    UnicodeString Unit;
    UnicodeString LimitSign;
};

void ResetParameter(CParameter& parameter);

// One named result value.
struct CValue {
    UnicodeString Name;
    std::int32_t ValueType = 0;  // below 1000000 a host value type, from 1000000 up a family group
    UnicodeString Value;
    UnicodeString Unit;
    UnicodeString LimitSign;      // "<", ">" or empty
    std::int32_t Evaluation = 0;  // 0, 1 or 2
    CParameter Parameter;
    bool HasParameter = false;
    UnicodeString ExtraText;  // kept empty

    void Reset();
};

using CValueList = std::vector<CValue>;
using CValueLists = std::vector<CValueList>;

// One sub-value of a power-quality record: a name and the three fields of its value slot.
struct CValueBase {
    UnicodeString Name;
    CharView UnitField;
    CharView ValueField;
    CharView FlagsField;
};
using CValueBaseList = std::vector<CValueBase>;

// One entry of an automatic-sequence record's tail: a value slot (1, 4, 1 bytes) and one unread byte.
struct CMDef {
    CharView UnitField;
    CharView ValueField;
    CharView FlagsField;
    CharView ExtraField;
};
using CMDefList = std::vector<CMDef>;
