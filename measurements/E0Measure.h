// Earth tests E0: codes 100 to 103.
#pragma once

#include <array>

#include "measurements/KS6_LayoutTables.h"
#include "measurements/CValue.h"
#include "measurements/CharList.h"

// Codes 100-102 fill fields 0-23 and 27-54 from table 11; fields 24-26 belong to code 103 alone.
struct CE0Measure {
    std::array<CharView, 55> Fields;
};

// Codes 100, 101 and 102.
CE0Measure DecodeE0Measure(const KS6::LayoutTables& layouts, CharView record);
// Code 103, by table 12, which the instrument's layouts leave empty: every field stays empty.
CE0Measure DecodeE0Measure103(const KS6::LayoutTables& layouts, CharView record);

// The measuring method first, then the values of the code; any other code gives the method alone.
CValueList MakeE0MeasureValues(int testCode, CE0Measure measure);
// The length a record must have for every field the builder reads for the code, by the decoder's
// table: table 11 for codes 100-102, the empty table 12 for code 103, which needs nothing.
std::size_t E0NeededLength(const KS6::LayoutTables& layouts, int testCode);
std::size_t E0_103NeededLength(const KS6::LayoutTables& layouts, int testCode);
