// Dispatch of a test's data record by its test code to the decoder and value builder of its family.
#pragma once

#include <cstdint>

#include "measurements/HeaderSaftyTest.h"
#include "measurements/KS6_LayoutTables.h"
#include "measurements/CMeasure.h"
#include "measurements/CValue.h"
#include "measurements/CharList.h"

// Decoder then builder of one record kind: the value list of a record of the given test code.
using RecordReader = CValueList (*)(const KS6::LayoutTables& layouts, int testCode, CharView record);

enum class DispatchKind {
    Values,          // the reader's list is appended and the header text copied
    HeaderTextOnly,  // code 32: the header text only
    Composite,       // code 400: one list per sub-test
};

struct DispatchRow {
    std::int32_t FirstCode;
    std::int32_t LastCode;
    DispatchKind Kind;
    RecordReader Reader;  // set on Values rows only
};

// The row whose code range holds the test code, or null when no row serves it.
const DispatchRow* FindDispatchRow(std::int32_t testCode);

// Appends the value lists of the data record to the test and copies the header's 60-byte text;
// a code that no row serves leaves the test as it is.
void DecodeDataRecord(const KS6::LayoutTables& layouts, const CHeaderSaftyTest& header, CharView record,
                      CMeasure& measure);

namespace Testing {
// Test seam: `reader` decodes the records of `testCode` in place of its row, until a null
// reader is given.
void OverrideReader(std::int32_t testCode, RecordReader reader);
}  // namespace Testing
