// Inrush current: code 281.
#pragma once

#include <array>

#include "measurements/KS6_LayoutTables.h"
#include "measurements/CValue.h"
#include "measurements/CharList.h"

// Raw fields in the order of the layout table entries (table 34).
struct CIRCCMeasure {
    std::array<CharView, 48> Fields;
};

CIRCCMeasure DecodeIRCCMeasure(const KS6::LayoutTables& layouts, CharView record);
CValueList MakeIRCCMeasureValues(int testCode, const CIRCCMeasure& measure);
// The length a record must have for every field its builder reads.
std::size_t IRCCNeededLength(const KS6::LayoutTables& layouts, int testCode);
