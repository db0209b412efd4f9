// The decoded header record of one stored test, and its two decoders (header layouts A and B).
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "measurements/KS6_LayoutTables.h"
#include "measurements/CharList.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/Strings.h"

// One entry of a composite test's sub-test list.
struct CMultisequenceMeas {
    std::int32_t SubTestCode = 0;
    std::int32_t DataOffset = 0;  // first byte of the sub-test in the data record, counted from 0
};
using CMultisequenceMeasList = std::vector<CMultisequenceMeas>;

struct CHeaderSaftyTest {
    static constexpr int StructureLevels = 3;
    static constexpr int HeaderIntCount = 18;
    static constexpr int SubTestEntries = 8;

    std::int32_t TestCode = 0;  // selects the decoder of the data record; 400 is the composite test
    UnicodeString FirstText;    // empty after layout A when the header is in layout B
    UnicodeString ManufacturerText;
    UnicodeString TypeText;
    UnicodeString SerialNumberText;
    UnicodeString UserText;
    TDateTime CalibrationDate = 0;  // 0 when the header gives none or an impossible one
    UnicodeString Text60;
    TDateTime TestDateTime = 0;  // to the minute; 0 when none or impossible
    std::array<std::int32_t, StructureLevels> StructureCode{};
    std::array<UnicodeString, StructureLevels> StructureText;
    UnicodeString TesterName;
    // Layout B only: 1 is the sub-test count, 2 to 17 repeat the sub-test fields.
    std::array<std::int32_t, HeaderIntCount> HeaderInt{};
    // Eight entries after layout B, none after layout A.
    CMultisequenceMeasList SubTests;
};

// Decode the record with header layout A (table 0) or B (table 1) into the header, overwriting
// every member; the header is returned. Neither raises for impossible dates: they become 0.
CHeaderSaftyTest& DecodeHeader(const KS6::LayoutTables& layouts, CHeaderSaftyTest& header, CharView record);
CHeaderSaftyTest& DecodeHeaderWithSubTests(const KS6::LayoutTables& layouts, CHeaderSaftyTest& header, CharView record);
