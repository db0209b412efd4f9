// A record decoder joined to its value builder: what the test import does with one data record.
#pragma once

#include "measurements/CValue.h"
#include "measurements/CharList.h"
#include "measurements/KS6_LayoutTables.h"

// The value list of a data record of the given test code.
using RecordReader = CValueList (*)(const KS6::LayoutTables& layouts, int testCode, CharView record);

// Cuts the record with `Decode` and hands the measurement and the unchanged test code to `Make`;
// `ReadRecord<DecodeX, MakeXValues>` is a RecordReader.
template <auto Decode, auto Make>
CValueList ReadRecord(const KS6::LayoutTables& layouts, int testCode, CharView record) {
    return Make(testCode, Decode(layouts, record));
}
