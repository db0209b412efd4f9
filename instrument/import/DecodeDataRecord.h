// Dispatch of a test's data record by its test code to the decoder and value builder of its family.
#pragma once

#include <cstddef>

#include "measurements/CMeasure.h"
#include "measurements/CharList.h"
#include "measurements/HeaderSaftyTest.h"
#include "measurements/KS6_LayoutTables.h"

// Appends the value lists of the data record to the test and copies the header's 60-byte text;
// a code that no row serves leaves the test as it is.
void DecodeDataRecord(const KS6::LayoutTables& layouts, const CHeaderSaftyTest& header, CharView record,
                      CMeasure& measure);

// The length the data record must have for every field that the value builder of the header's test
// code reads. The instrument may store a shorter record: it gives the builder's values for empty
// fields, and the traffic log names it. For a composite test, every sub-test it decodes within its
// slice; 0 for a code whose record nothing reads. A record whose builder reads a list (codes
// 210-213) needs only what comes before the list.
std::size_t DataRecordNeededLength(const KS6::LayoutTables& layouts, const CHeaderSaftyTest& header);
