// RCD tests: codes 40 to 45 (and composite sub-tests 41 and 45), the automatic test 46 and the
// ramp test 47.
#pragma once

#include <array>

#include "measurements/KS6_LayoutTables.h"
#include "measurements/CValue.h"
#include "measurements/CharList.h"

// Raw fields in the order of the layout table entries (tables 7, 8 and 29).
struct CRcdMeasure {
    std::array<CharView, 41> Fields;
};
struct CRcdAutoMeasure {
    std::array<CharView, 59> Fields;
};
struct CRcdAutoRamp {
    std::array<CharView, 67> Fields;
};

// A record of fewer than 40 bytes leaves every field empty; the other two cut whatever they get.
CRcdMeasure DecodeRcdMeasure(const KS6::LayoutTables& layouts, CharView record);
CRcdAutoMeasure DecodeRcdAutoMeasure(const KS6::LayoutTables& layouts, CharView record);
CRcdAutoRamp DecodeRcdAutoRamp(const KS6::LayoutTables& layouts, CharView record);

// The code names the trip result; code 45 adds one value. Codes outside 40 to 45 yield no values.
CValueList MakeRcdMeasureValues(int testCode, CRcdMeasure measure);
// Code 46 and 47: the list depends on the record alone.
CValueList MakeRcdAutoMeasureValues(int testCode, CRcdAutoMeasure measure);
CValueList MakeRcdAutoRampValues(int testCode, CRcdAutoRamp measure);

// The length a record must have for every field its builder reads for the code (0 for none).
std::size_t RcdNeededLength(const KS6::LayoutTables& layouts, int testCode);
std::size_t RcdAutoNeededLength(const KS6::LayoutTables& layouts, int testCode);
std::size_t RcdAutoRampNeededLength(const KS6::LayoutTables& layouts, int testCode);
