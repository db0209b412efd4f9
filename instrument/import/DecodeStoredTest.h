// Decoding of one stored test, a header record and its data record, into a CMeasure: the same steps
// for a live download and for a replay of the download cache.
#pragma once

#include <cstddef>
#include <optional>

#include "instrument/import/DecodeDataRecord.h"
#include "measurements/HeaderSaftyTest.h"
#include "measurements/KS6_LayoutTables.h"
#include "measurements/CMeasure.h"
#include "measurements/CharList.h"
#include "platform/rtl/Strings.h"

// Header layout A, or layout B taken whole when A gives no first text.
CHeaderSaftyTest DecodeTestHeader(const KS6::LayoutTables& layouts, CharView headerRecord);

// Whether the header record holds every field the dispatch goes by: the test code, and for a
// composite test read with layout B its sub-test count and the sub-test entries that count names.
// A record cut short must not become a test of code 0 with another test's data.
bool HeaderHoldsDispatchFields(const KS6::LayoutTables& layouts, const CHeaderSaftyTest& header, CharView headerRecord);

struct CDecodedTest {
    CMeasure Measure;
    std::optional<UnicodeString> Failure;  // the failure's text when the data record could not be decoded
    // The length the data record's layout reads for every field its value builder reads, when the
    // record is shorter: the instrument stores such records, and the test keeps what the builder makes
    // of the missing fields; both roads name it in the traffic log, and nowhere else.
    std::optional<std::size_t> Needed;
};

// What turns a test's data record into its value lists: DecodeDataRecord, or what a test hands in.
using DataRecordDecoder = void (*)(const KS6::LayoutTables& layouts, const CHeaderSaftyTest& header, CharView record,
                                   CMeasure& measure);

// Name, header and value lists of a test. A data record that cannot be decoded leaves the test its
// name, its header and what was decoded before the failure; the failure's text is returned for the log.
CDecodedTest DecodeTest(const KS6::LayoutTables& layouts, CHeaderSaftyTest header, CharView dataRecord,
                        DataRecordDecoder decode = DecodeDataRecord);
// The same from the raw header record.
CDecodedTest DecodeStoredTest(const KS6::LayoutTables& layouts, CharView headerRecord, CharView dataRecord);
