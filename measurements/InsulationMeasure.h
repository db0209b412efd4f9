// Insulation tests: the standard record (codes 20, 21, 29), the 1E record (code 30), the 1F record
// (codes 31, 33) and the record of composite sub-test 32.
#pragma once

#include <array>

#include "measurements/KS6_LayoutTables.h"
#include "measurements/CValue.h"
#include "measurements/CharList.h"

// Raw fields in the order of the layout table entries (tables 4, 3, 5 and 6).
struct CInsulationMeasure {
    std::array<CharView, 78> Fields;
};
struct C1EInsulationMeasure {
    std::array<CharView, 78> Fields;
};
struct C1FInsulationMeasure {
    std::array<CharView, 56> Fields;
};
struct C20InsulationMeasure {
    std::array<CharView, 63> Fields;
};

// Below 77, 77, 55 and 62 bytes respectively every field stays empty.
CInsulationMeasure DecodeInsulationMeasure(const KS6::LayoutTables& layouts, CharView record);
C1EInsulationMeasure Decode1EInsulationMeasure(const KS6::LayoutTables& layouts, CharView record);
C1FInsulationMeasure Decode1FInsulationMeasure(const KS6::LayoutTables& layouts, CharView record);
C20InsulationMeasure Decode20InsulationMeasure(const KS6::LayoutTables& layouts, CharView record);

// Code 29 adds the test time after the other values; 20 and 21 give the same list.
CValueList MakeInsulationMeasureValues(int testCode, CInsulationMeasure measure);
CValueList Make1EInsulationMeasureValues(int testCode, C1EInsulationMeasure measure);
CValueList Make1FInsulationMeasureValues(int testCode, C1FInsulationMeasure measure);
CValueList Make20InsulationMeasureValues(int testCode, C20InsulationMeasure measure);

// The length a record must have for every field its builder reads for the code.
std::size_t InsulationNeededLength(const KS6::LayoutTables& layouts, int testCode);
std::size_t Insulation1ENeededLength(const KS6::LayoutTables& layouts, int testCode);
std::size_t Insulation1FNeededLength(const KS6::LayoutTables& layouts, int testCode);
std::size_t Insulation20NeededLength(const KS6::LayoutTables& layouts, int testCode);
