// Earth resistance RA tests (codes 80-82) and RA trip tests (codes 83, 84; codes 85, 86 and
// composite sub-test 85 with line values).
#pragma once

#include <array>

#include "measurements/KS6_LayoutTables.h"
#include "measurements/CValue.h"
#include "measurements/CharList.h"

// Raw fields in the order of the layout table entries (tables 10, 25 and 26).
struct CRAMeasure {
    std::array<CharView, 40> Fields;
};
struct CRaTrip {
    std::array<CharView, 57> Fields;
};
struct C55RaTrip {
    std::array<CharView, 72> Fields;
};

CRAMeasure DecodeRAMeasure(const KS6::LayoutTables& layouts, CharView record);
CRaTrip DecodeRaTrip(const KS6::LayoutTables& layouts, CharView record);
C55RaTrip Decode55RaTrip(const KS6::LayoutTables& layouts, CharView record);

// Codes 80 and 82 read the record alike, code 81 in a way of its own; other codes yield nothing.
CValueList MakeRAMeasureValues(int testCode, CRAMeasure measure);
// The list depends on the record alone.
CValueList MakeRaTripValues(int testCode, CRaTrip measure);
CValueList Make55RaTripValues(int testCode, C55RaTrip measure);

// The length a record must have for every field its builder reads for the code (0 for none).
std::size_t RANeededLength(const KS6::LayoutTables& layouts, int testCode);
std::size_t RaTripNeededLength(const KS6::LayoutTables& layouts, int testCode);
std::size_t RaTrip55NeededLength(const KS6::LayoutTables& layouts, int testCode);
