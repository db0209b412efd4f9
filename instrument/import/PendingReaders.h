// Readers of the measurement families whose decoders are not built yet. Each stands for the family's
// decoder-then-builder and gives an empty value list; a family replaces its line with its own reader.
#pragma once

#include "measurements/KS6_LayoutTables.h"
#include "measurements/CValue.h"
#include "measurements/CharList.h"

CValueList ReadUndecodedFamily(const KS6::LayoutTables& layouts, int testCode, CharList record);

inline constexpr auto ReadPQARMSMeasure = ReadUndecodedFamily;
inline constexpr auto ReadPQAHARMMeasure = ReadUndecodedFamily;
inline constexpr auto ReadPQAHARMMeasureLists = ReadUndecodedFamily;
inline constexpr auto ReadPQAWAVEMeasure = ReadUndecodedFamily;
inline constexpr auto ReadPQAVECTORSMeasure = ReadUndecodedFamily;
