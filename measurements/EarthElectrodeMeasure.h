// Earth electrode series: E1 (code 110) and E2 (codes 111 and 112), each with up to 99 numbered
// readings.
#pragma once

#include <array>

#include "measurements/KS6_LayoutTables.h"
#include "measurements/CValue.h"
#include "measurements/CharList.h"

// Raw fields in the order of the layout table entries (table 13).
struct CE1Measure {
    std::array<CharView, 322> Fields;
};
// Codes 111 (table 14, fields 0-324) and 112 (table 15, its head in an order of its own, fields
// 317-319 empty) share one class and one builder.
struct CE2Measure {
    std::array<CharView, 328> Fields;
};

// No length test: a field the record does not reach stays empty.
CE1Measure DecodeE1Measure(const KS6::LayoutTables& layouts, CharView record);
CE2Measure DecodeE2Measure111(const KS6::LayoutTables& layouts, CharView record);
CE2Measure DecodeE2Measure112(const KS6::LayoutTables& layouts, CharView record);

// The test code is not read: the list depends on the record alone.
CValueList MakeE1MeasureValues(int testCode, CE1Measure measure);
CValueList MakeE2MeasureValues(int testCode, CE2Measure measure);

// The length a record must have for every field its builder reads: the head, the 99 readings and
// the closing values, by the decoder's table.
std::size_t E1NeededLength(const KS6::LayoutTables& layouts, int testCode);
std::size_t E2_111NeededLength(const KS6::LayoutTables& layouts, int testCode);
std::size_t E2_112NeededLength(const KS6::LayoutTables& layouts, int testCode);
