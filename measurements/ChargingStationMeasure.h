// Charging-station test: sub-test 401 of composite tests.
#pragma once

#include <array>

#include "measurements/KS6_LayoutTables.h"
#include "measurements/CValue.h"
#include "measurements/CharList.h"

// Raw fields in the order of the layout table entries (table 30).
struct CEVCS {
    std::array<CharView, 165> Fields;
};

CEVCS DecodeEVCS(const KS6::LayoutTables& layouts, CharView record);
// Five blocks, each a charging state and seven measured values. The check result of the first
// block is not listed. The test code is not read.
CValueList MakeEVCSValues(int testCode, const CEVCS& measure);
// The length a record must have for every field its builder reads.
std::size_t EVCSNeededLength(const KS6::LayoutTables& layouts, int testCode);
