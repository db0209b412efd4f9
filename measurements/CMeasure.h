// One imported test: its name, decoded header and the value lists decoded from its data record.
#pragma once

#include <vector>

#include "measurements/HeaderSaftyTest.h"
#include "measurements/CValue.h"
#include "platform/rtl/Strings.h"

struct CMeasure {
    UnicodeString Name;
    CHeaderSaftyTest Header;
    // One list per decoded record, or per decoded sub-test of a composite test.
    CValueLists Values;
    // The header's 60-byte text, set when the dispatch serves the test code.
    UnicodeString HeaderText;
};

// The tests of one marker, in the order of its test numbers.
using CMeasureList = std::vector<CMeasure>;
