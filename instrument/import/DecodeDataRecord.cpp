/*
 * Picks, by the header's test code, how a data record becomes value lists and how long that record
 * has to be. Both entry points search one table of code ranges, so a code is sized and decoded by
 * the same row. A row either names a reader that decodes and builds in one call, or takes the
 * header text alone, or hands over to the composite decoder, which cuts the record into sub-test
 * slices. DecodeTest asks for the length first and then decodes; a code without a row gives length
 * 0 and an unchanged test.
 */
#include "instrument/import/DecodeDataRecord.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>

#include "instrument/import/MultisequenceRecord.h"
#include "measurements/AutoSequenceMeasure.h"
#include "measurements/ContinuityMeasure.h"
#include "measurements/E0Measure.h"
#include "measurements/EarthElectrodeMeasure.h"
#include "measurements/IlluminanceMeasure.h"
#include "measurements/InrushCurrentMeasure.h"
#include "measurements/InsulationMeasure.h"
#include "measurements/LoopMeasure.h"
#include "measurements/PhaseRotationMeasure.h"
#include "measurements/PowerQualityMeasure.h"
#include "measurements/RAMeasure.h"
#include "measurements/RcdMeasure.h"
#include "measurements/RecordReader.h"
#include "measurements/VoltageDropMeasure.h"

namespace {

// Tells which members of a row may be used. A new kind needs a case in both switches below, one
// that sizes the record and one that decodes it.
enum class DispatchKind {
    Values,          // the reader's list is appended and the header text copied
    HeaderTextOnly,  // code 32: the header text only
    Composite,       // code 400: one list per sub-test
};

// One range of test codes, both ends included; a single code stands as both, as in 29 to 29. Kind
// has to be checked before Reader or Need is called, as both are null on the other two kinds. The
// two must belong to the same family, or the length reported would be that of another layout than
// the one decoded.
struct DispatchRow {
    std::int32_t FirstCode;
    std::int32_t LastCode;
    DispatchKind Kind;
    RecordReader Reader;  // set on Values rows only
    RecordNeed Need;      // set on Values rows only
};

using enum DispatchKind;

// Ascending by code; the ranges do not overlap.
// clang-format off
constexpr DispatchRow DispatchTable[] = {
    // first  last   kind            reader: ReadRecord<decoder, builder>                                    need
    {0,     1,     Values,         ReadRecord<DecodeContinuityMeasure,    MakeContinuityMeasureValues>,    ContinuityNeededLength},
    {5,     6,     Values,         ReadRecord<DecodeCont05_06Measure,     MakeCont05_06MeasureValues>,     Cont05_06NeededLength},
    {20,    21,    Values,         ReadRecord<DecodeInsulationMeasure,    MakeInsulationMeasureValues>,    InsulationNeededLength},
    {29,    29,    Values,         ReadRecord<DecodeInsulationMeasure,    MakeInsulationMeasureValues>,    InsulationNeededLength},
    {30,    30,    Values,         ReadRecord<Decode1EInsulationMeasure,  Make1EInsulationMeasureValues>,  Insulation1ENeededLength},
    {31,    31,    Values,         ReadRecord<Decode1FInsulationMeasure,  Make1FInsulationMeasureValues>,  Insulation1FNeededLength},
    {32,    32,    HeaderTextOnly, nullptr,                                                                nullptr},
    {33,    33,    Values,         ReadRecord<Decode1FInsulationMeasure,  Make1FInsulationMeasureValues>,  Insulation1FNeededLength},
    {40,    45,    Values,         ReadRecord<DecodeRcdMeasure,           MakeRcdMeasureValues>,           RcdNeededLength},
    {46,    46,    Values,         ReadRecord<DecodeRcdAutoMeasure,       MakeRcdAutoMeasureValues>,       RcdAutoNeededLength},
    {47,    47,    Values,         ReadRecord<DecodeRcdAutoRamp,          MakeRcdAutoRampValues>,          RcdAutoRampNeededLength},
    {60,    76,    Values,         ReadRecord<DecodeLoopMeasure,          MakeLoopMeasureValues>,          LoopNeededLength},
    {80,    82,    Values,         ReadRecord<DecodeRAMeasure,            MakeRAMeasureValues>,            RANeededLength},
    {83,    84,    Values,         ReadRecord<DecodeRaTrip,               MakeRaTripValues>,               RaTripNeededLength},
    {85,    86,    Values,         ReadRecord<Decode55RaTrip,             Make55RaTripValues>,             RaTrip55NeededLength},
    {100,   102,   Values,         ReadRecord<DecodeE0Measure,            MakeE0MeasureValues>,            E0NeededLength},
    {103,   103,   Values,         ReadRecord<DecodeE0Measure103,         MakeE0MeasureValues>,            E0_103NeededLength},
    {110,   110,   Values,         ReadRecord<DecodeE1Measure,            MakeE1MeasureValues>,            E1NeededLength},
    {111,   111,   Values,         ReadRecord<DecodeE2Measure111,         MakeE2MeasureValues>,            E2_111NeededLength},
    {112,   112,   Values,         ReadRecord<DecodeE2Measure112,         MakeE2MeasureValues>,            E2_112NeededLength},
    {121,   121,   Values,         ReadRecord<DecodeCont79Measure,        MakeCont79MeasureValues>,        Cont79NeededLength},
    {142,   142,   Values,         ReadRecord<DecodeLCURRENT_Measure,     MakeLCURRENT_MeasureValues>,     LCURRENT_NeededLength},
    {160,   160,   Values,         ReadRecord<DecodeAuxMeasure,           MakeAuxMeasureValues>,           AuxNeededLength},
    {161,   161,   Values,         ReadRecord<DecodeAux01Measure,         MakeAux01MeasureValues>,         Aux01NeededLength},
    {202,   205,   Values,         ReadRecord<DecodeAutoSqu,              MakeAutoSquValues>,              AutoSquNeededLength},
    {210,   213,   Values,         ReadRecord<DecodeAutoSquD4,            MakeAutoSquD4Values>,            AutoSquD4NeededLength},
    {262,   263,   Values,         ReadRecord<DecodePHASE_R_Measure,      MakePHASE_R_MeasureValues>,      PHASE_R_NeededLength},
    {281,   281,   Values,         ReadRecord<DecodeIRCCMeasure,          MakeIRCCMeasureValues>,          IRCCNeededLength},
    {302,   303,   Values,         ReadRecord<DecodeVDROPMeasure,         MakeVDROPMeasureValues>,         VDROPNeededLength},
    {400,   400,   Composite,      nullptr,                                                                nullptr},
    {10000, 10008, Values,         ReadRecord<DecodePQARMSMeasure,        MakePQARMSMeasureValues>,        PQARMSNeededLength},
    {10011, 10011, Values,         ReadRecord<DecodePQARMSMeasure,        MakePQARMSMeasureValues>,        PQARMSNeededLength},
    {10020, 10020, Values,         ReadRecord<DecodePQAHARMMeasure,       MakePQAHARMMeasureValues>,       PQAHARMNeededLength},
    {10021, 10028, Values,         ReadRecord<DecodePQAHARMMeasureLists,  MakePQAHARMMeasureValues>,       PQAHARMNeededLength},
    {10031, 10031, Values,         ReadRecord<DecodePQAHARMMeasure,       MakePQAHARMMeasureValues>,       PQAHARMNeededLength},
    {10040, 10048, Values,         ReadRecord<DecodePQAWAVEMeasure,       MakePQAWAVEMeasureValues>,       PQAWAVENeededLength},
    {10060, 10068, Values,         ReadRecord<DecodePQAVECTORSMeasure,    MakePQAVECTORSMeasureValues>,    PQAVECTORSNeededLength},
};
// clang-format on

// Each row's range is ordered, and it ends below the next row's first code.
constexpr bool RowsAscendWithoutOverlap() {
    for (std::size_t i = 0; i < std::size(DispatchTable); ++i) {
        // With the first code above the last, no code could pass both tests in FindDispatchRow,
        // and the row would never be found.
        if (DispatchTable[i].FirstCode > DispatchTable[i].LastCode) return false;
        // The last row has no successor, so the index is checked before the next row is read.
        // Equal ends count as an overlap: 40 to 45 followed by 45 to 46 would fail, since 45 would
        // belong to both.
        if (i + 1 < std::size(DispatchTable) && DispatchTable[i].LastCode >= DispatchTable[i + 1].FirstCode)
            return false;
    }
    return true;
}
// The binary search in FindDispatchRow relies on this order. A row added in the wrong place stops
// the build instead of leaving codes unfound at run time.
static_assert(RowsAscendWithoutOverlap());

// The row whose code range holds the test code, or null when no row serves it.
const DispatchRow* FindDispatchRow(std::int32_t testCode) {
    // Stops at the first row whose last code is not below the test code, the one row that can hold
    // it. For code 42, the rows up to 33 are passed over and the search ends at 40 to 45.
    const auto row = std::lower_bound(std::begin(DispatchTable), std::end(DispatchTable), testCode,
                                      [](const DispatchRow& r, std::int32_t code) { return r.LastCode < code; });
    // A code in a gap stops at the next higher row: 25 arrives at the row of 29, which starts
    // above it, so the result is null. A code past 10068 arrives at the table's end, which is
    // tested before the row is read.
    return row != std::end(DispatchTable) && row->FirstCode <= testCode ? row : nullptr;
}

}  // namespace

// Works from the layouts and the header, without the record. DecodeTest notes a record shorter
// than the result but decodes it all the same; a result of 0 can never mark a record as short.
std::size_t DataRecordNeededLength(const KS6::LayoutTables& layouts, const CHeaderSaftyTest& header) {
    const DispatchRow* row = FindDispatchRow(header.TestCode);
    if (row == nullptr) return 0;
    switch (row->Kind) {
        case Values:
            return row->Need(layouts, header.TestCode);
        case HeaderTextOnly:
            return 0;
        case Composite:
            // Depends on the sub-tests the header lists, not on the code alone: sub-test 45 at
            // offset 70, with its slice of 72 bytes, asks for at most 70 + 72 = 142 bytes.
            return MultisequenceNeededLength(layouts, header);
    }
    return 0;
}

// Adds to the test and replaces no values, so a second call would append a second list. DecodeTest
// passes the header stored inside the same measure, so that header must stay intact while it is
// being read here.
void DecodeDataRecord(const KS6::LayoutTables& layouts, const CHeaderSaftyTest& header, CharView record,
                      CMeasure& measure) {
    const DispatchRow* row = FindDispatchRow(header.TestCode);
    if (row == nullptr) return;
    switch (row->Kind) {
        case Values:
            // The reader finishes before anything is stored, so if it throws, the test gets
            // neither a list nor the header text. It is given the actual code, 42 and not the
            // row's 40, so a family can tell the codes of its range apart.
            measure.Values.push_back(row->Reader(layouts, header.TestCode, record));
            measure.HeaderText = header.Text60;
            break;
        case HeaderTextOnly:
            measure.HeaderText = header.Text60;
            break;
        case Composite:
            // Here the header text is copied first and the lists follow one by one, so a failure
            // in a later sub-test leaves the text and the earlier lists in the test.
            DecodeMultisequenceRecord(layouts, header, record, measure);
            break;
    }
}
