// Composite tests (code 400): each listed sub-test is decoded from its own slice of the data record.
#pragma once

#include <cstddef>
#include <cstdint>

#include "measurements/HeaderSaftyTest.h"
#include "measurements/KS6_LayoutTables.h"
#include "measurements/CMeasure.h"
#include "measurements/CharList.h"
#include "measurements/RecordReader.h"

struct SubTestRow {
    std::int32_t SubTestCode;
    std::uint32_t SliceLength;
    RecordReader Reader;
    RecordNeed Need;
};

// The row of a sub-test code, or null for a code that composite tests do not decode.
const SubTestRow* FindSubTestRow(std::int32_t subTestCode);

// Bytes offset .. offset + length - 1 of the record, cut short at the record's end; empty for an
// offset that is negative or past the end.
CharView CutSubTestSlice(std::int32_t offset, std::uint32_t length, CharView record);

// Copies the header's 60-byte text, then appends one value list per listed sub-test that has a row,
// in list order. The walk ends at the sub-test count or at the end of the list, whichever comes first.
void DecodeMultisequenceRecord(const KS6::LayoutTables& layouts, const CHeaderSaftyTest& header, CharView record,
                               CMeasure& measure);

// The length the record must have for every field that the sub-tests it decodes read, each within
// its slice: the furthest offset plus what the sub-test's builder needs of its slice.
std::size_t MultisequenceNeededLength(const KS6::LayoutTables& layouts, const CHeaderSaftyTest& header);
