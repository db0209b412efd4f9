// Automatic sequences: codes 202 to 205, and codes 210 to 213 with their list of measurements.
#pragma once

#include <array>

#include "measurements/KS6_LayoutTables.h"
#include "measurements/CValue.h"
#include "measurements/CharList.h"

// Raw fields in the order of the layout table entries (table 27).
struct CAutoSqu {
    std::array<CharView, 82> Fields;
};

// The head's raw fields (entries 0 to 25 of table 28), then the 7-byte entries that follow it to the
// record's end.
struct CAutoSquD4 {
    std::array<CharView, 26> Fields;
    CMDefList Entries;
};

CAutoSqu DecodeAutoSqu(const KS6::LayoutTables& layouts, CharView record);
// An entry is made wherever at least 6 bytes are left; its last byte may be missing.
CAutoSquD4 DecodeAutoSquD4(const KS6::LayoutTables& layouts, CharView record);

// The test code is not read: the four codes of each kind give the same values.
CValueList MakeAutoSquValues(int testCode, const CAutoSqu& measure);
CValueList MakeAutoSquD4Values(int testCode, const CAutoSquD4& measure);

// The length a record must have for every field its builder reads. A list record needs its head: its
// list may end after any entry, and bytes too few for an entry are not read.
std::size_t AutoSquNeededLength(const KS6::LayoutTables& layouts, int testCode);
std::size_t AutoSquD4NeededLength(const KS6::LayoutTables& layouts, int testCode);
