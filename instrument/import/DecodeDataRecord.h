// Dispatch of a test's data record by its test code to the decoder and value builder of its family.
#pragma once

#include <cstdint>

#include "measurements/CMeasure.h"
#include "measurements/CharList.h"
#include "measurements/HeaderSaftyTest.h"
#include "measurements/KS6_LayoutTables.h"
#include "measurements/RecordReader.h"

// Appends the value lists of the data record to the test and copies the header's 60-byte text;
// a code that no row serves leaves the test as it is.
void DecodeDataRecord(const KS6::LayoutTables& layouts, const CHeaderSaftyTest& header, CharView record,
                      CMeasure& measure);

namespace Testing {
// Test seam: `reader` decodes the records of `testCode` in place of its row, until a null
// reader is given.
void OverrideReader(std::int32_t testCode, RecordReader reader);
}  // namespace Testing
