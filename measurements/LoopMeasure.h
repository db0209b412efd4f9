// Loop impedance tests: codes 60 to 76.
#pragma once

#include <array>

#include "measurements/KS6_LayoutTables.h"
#include "measurements/CValue.h"
#include "measurements/CharList.h"

// Layout entry i of table 9 is field i + 1; field 0 is never filled.
struct CLoopMeasure {
    std::array<CharView, 72> Fields;
};

CLoopMeasure DecodeLoopMeasure(const KS6::LayoutTables& layouts, CharView record);

// The codes fall into three groups of like tests; any code outside 60-76 yields no values.
CValueList MakeLoopMeasureValues(int testCode, CLoopMeasure measure);
// The length a record must have for every field its builder reads for the code (0 for none).
std::size_t LoopNeededLength(const KS6::LayoutTables& layouts, int testCode);
