// Illuminance: code 161.
#pragma once

#include <array>

#include "measurements/KS6_LayoutTables.h"
#include "measurements/CValue.h"
#include "measurements/CharList.h"

// Raw fields in the order of the layout table entries (table 33).
struct CAux01Measure {
    std::array<CharView, 45> Fields;
};

CAux01Measure DecodeAux01Measure(const KS6::LayoutTables& layouts, CharView record);
CValueList MakeAux01MeasureValues(int testCode, const CAux01Measure& measure);
// The length a record must have for every field its builder reads.
std::size_t Aux01NeededLength(const KS6::LayoutTables& layouts, int testCode);
