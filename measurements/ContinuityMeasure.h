// Continuity tests: codes 0 and 1 (and composite sub-test 0), codes 5 and 6, code 121.
#pragma once

#include <array>

#include "measurements/KS6_LayoutTables.h"
#include "measurements/CValue.h"
#include "measurements/CharList.h"

// Raw fields in the order of the layout table entries (tables 2, 31 and 32).
struct CContinuityMeasure {
    std::array<CharView, 42> Fields;
};
struct CCont05_06Measure {
    std::array<CharView, 20> Fields;
};
struct CCont79Measure {
    std::array<CharView, 41> Fields;
};

// A record of fewer than 41 bytes leaves every field empty.
CContinuityMeasure DecodeContinuityMeasure(const KS6::LayoutTables& layouts, CharView record);
CCont05_06Measure DecodeCont05_06Measure(const KS6::LayoutTables& layouts, CharView record);
CCont79Measure DecodeCont79Measure(const KS6::LayoutTables& layouts, CharView record);

// Codes 0 (also composite sub-test 0) and 1 have their own slots; any other code yields no values.
CValueList MakeContinuityMeasureValues(int testCode, CContinuityMeasure measure);
// Codes 5 and 6 alike.
CValueList MakeCont05_06MeasureValues(int testCode, CCont05_06Measure measure);
// Code 121.
CValueList MakeCont79MeasureValues(int testCode, CCont79Measure measure);

// The length a record must have for every field its builder reads for the code (0 for none).
std::size_t ContinuityNeededLength(const KS6::LayoutTables& layouts, int testCode);
std::size_t Cont05_06NeededLength(const KS6::LayoutTables& layouts, int testCode);
std::size_t Cont79NeededLength(const KS6::LayoutTables& layouts, int testCode);
