// Phase rotation (codes 262, 263), leakage current (code 142) and auxiliary input (code 160).
#pragma once

#include <array>

#include "measurements/KS6_LayoutTables.h"
#include "measurements/CValue.h"
#include "measurements/CharList.h"

// Raw fields in the order of the layout table entries (tables 16, 17 and 18).
struct CPHASE_R_Measure {
    std::array<CharView, 28> Fields;
};
struct CLCURRENT_Measure {
    std::array<CharView, 45> Fields;
};
struct CAuxMeasure {
    std::array<CharView, 31> Fields;
};

CPHASE_R_Measure DecodePHASE_R_Measure(const KS6::LayoutTables& layouts, CharView record);
CLCURRENT_Measure DecodeLCURRENT_Measure(const KS6::LayoutTables& layouts, CharView record);
CAuxMeasure DecodeAuxMeasure(const KS6::LayoutTables& layouts, CharView record);

// The test code is not read: both phase-rotation codes give the same values.
CValueList MakePHASE_R_MeasureValues(int testCode, const CPHASE_R_Measure& measure);
CValueList MakeLCURRENT_MeasureValues(int testCode, const CLCURRENT_Measure& measure);
CValueList MakeAuxMeasureValues(int testCode, const CAuxMeasure& measure);

// The length a record must have for every field its builder reads.
std::size_t PHASE_R_NeededLength(const KS6::LayoutTables& layouts, int testCode);
std::size_t LCURRENT_NeededLength(const KS6::LayoutTables& layouts, int testCode);
std::size_t AuxNeededLength(const KS6::LayoutTables& layouts, int testCode);
