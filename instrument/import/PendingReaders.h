// Readers of the measurement families whose decoders are not built yet. Each stands for the family's
// decoder-then-builder and gives an empty value list; a family replaces its line with its own reader.
#pragma once

#include "measurements/KS6_LayoutTables.h"
#include "measurements/CValue.h"
#include "measurements/CharList.h"

CValueList ReadUndecodedFamily(const KS6::LayoutTables& layouts, int testCode, CharList record);

inline constexpr auto ReadPHASE_R_Measure = ReadUndecodedFamily;
inline constexpr auto ReadLCURRENT_Measure = ReadUndecodedFamily;
inline constexpr auto ReadAuxMeasure = ReadUndecodedFamily;
inline constexpr auto ReadAux01Measure = ReadUndecodedFamily;
inline constexpr auto ReadVDROPMeasure = ReadUndecodedFamily;
inline constexpr auto ReadAutoSqu = ReadUndecodedFamily;
inline constexpr auto ReadAutoSquD4 = ReadUndecodedFamily;
inline constexpr auto ReadIRCCMeasure = ReadUndecodedFamily;
inline constexpr auto ReadEVCS = ReadUndecodedFamily;
