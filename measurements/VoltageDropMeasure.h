// Voltage drop: codes 302 and 303.
#pragma once

#include <array>

#include "measurements/KS6_LayoutTables.h"
#include "measurements/CValue.h"
#include "measurements/CharList.h"

// Raw fields in the order of the layout table entries (table 19).
struct CVDROPMeasure {
    std::array<CharView, 46> Fields;
};

CVDROPMeasure DecodeVDROPMeasure(const KS6::LayoutTables& layouts, CharView record);
// The test code is not read: both codes give the same values.
CValueList MakeVDROPMeasureValues(int testCode, const CVDROPMeasure& measure);
// The length a record must have for every field its builder reads.
std::size_t VDROPNeededLength(const KS6::LayoutTables& layouts, int testCode);
