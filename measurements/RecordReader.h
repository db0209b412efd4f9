// A record decoder joined to its value builder: what the test import does with one data record.
#pragma once

#include <cstddef>

#include "measurements/CValue.h"
#include "measurements/CharList.h"
#include "measurements/KS6_LayoutTables.h"

// The value list of a data record of the given test code.
using RecordReader = CValueList (*)(const KS6::LayoutTables& layouts, int testCode, CharView record);

// The length a data record of the test code must have for every field its value builder reads.
using RecordNeed = std::size_t (*)(const KS6::LayoutTables& layouts, int testCode);

// Cuts the record with `Decode` and hands the measurement and the unchanged test code to `Make`;
// `ReadRecord<DecodeX, MakeXValues>` is a RecordReader.
template <auto Decode, auto Make>
CValueList ReadRecord(const KS6::LayoutTables& layouts, int testCode, CharView record) {
    return Make(testCode, Decode(layouts, record));
}
