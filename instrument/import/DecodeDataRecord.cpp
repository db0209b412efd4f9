#include "instrument/import/DecodeDataRecord.h"

#include <algorithm>
#include <cstddef>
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
#include "measurements/VoltageDropMeasure.h"

namespace {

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

using enum DispatchKind;

// Ascending by code; the ranges do not overlap.
// clang-format off
constexpr DispatchRow DispatchTable[] = {
    // first  last   kind            reader: ReadRecord<decoder, builder>
    {0,     1,     Values,         ReadRecord<DecodeContinuityMeasure,    MakeContinuityMeasureValues>},
    {5,     6,     Values,         ReadRecord<DecodeCont05_06Measure,     MakeCont05_06MeasureValues>},
    {20,    21,    Values,         ReadRecord<DecodeInsulationMeasure,    MakeInsulationMeasureValues>},
    {29,    29,    Values,         ReadRecord<DecodeInsulationMeasure,    MakeInsulationMeasureValues>},
    {30,    30,    Values,         ReadRecord<Decode1EInsulationMeasure,  Make1EInsulationMeasureValues>},
    {31,    31,    Values,         ReadRecord<Decode1FInsulationMeasure,  Make1FInsulationMeasureValues>},
    {32,    32,    HeaderTextOnly, nullptr},
    {33,    33,    Values,         ReadRecord<Decode1FInsulationMeasure,  Make1FInsulationMeasureValues>},
    {40,    45,    Values,         ReadRecord<DecodeRcdMeasure,           MakeRcdMeasureValues>},
    {46,    46,    Values,         ReadRecord<DecodeRcdAutoMeasure,       MakeRcdAutoMeasureValues>},
    {47,    47,    Values,         ReadRecord<DecodeRcdAutoRamp,          MakeRcdAutoRampValues>},
    {60,    76,    Values,         ReadRecord<DecodeLoopMeasure,          MakeLoopMeasureValues>},
    {80,    82,    Values,         ReadRecord<DecodeRAMeasure,            MakeRAMeasureValues>},
    {83,    84,    Values,         ReadRecord<DecodeRaTrip,               MakeRaTripValues>},
    {85,    86,    Values,         ReadRecord<Decode55RaTrip,             Make55RaTripValues>},
    {100,   102,   Values,         ReadRecord<DecodeE0Measure,            MakeE0MeasureValues>},
    {103,   103,   Values,         ReadRecord<DecodeE0Measure103,         MakeE0MeasureValues>},
    {110,   110,   Values,         ReadRecord<DecodeE1Measure,            MakeE1MeasureValues>},
    {111,   111,   Values,         ReadRecord<DecodeE2Measure111,         MakeE2MeasureValues>},
    {112,   112,   Values,         ReadRecord<DecodeE2Measure112,         MakeE2MeasureValues>},
    {121,   121,   Values,         ReadRecord<DecodeCont79Measure,        MakeCont79MeasureValues>},
    {142,   142,   Values,         ReadRecord<DecodeLCURRENT_Measure,     MakeLCURRENT_MeasureValues>},
    {160,   160,   Values,         ReadRecord<DecodeAuxMeasure,           MakeAuxMeasureValues>},
    {161,   161,   Values,         ReadRecord<DecodeAux01Measure,         MakeAux01MeasureValues>},
    {202,   205,   Values,         ReadRecord<DecodeAutoSqu,              MakeAutoSquValues>},
    {210,   213,   Values,         ReadRecord<DecodeAutoSquD4,            MakeAutoSquD4Values>},
    {262,   263,   Values,         ReadRecord<DecodePHASE_R_Measure,      MakePHASE_R_MeasureValues>},
    {281,   281,   Values,         ReadRecord<DecodeIRCCMeasure,          MakeIRCCMeasureValues>},
    {302,   303,   Values,         ReadRecord<DecodeVDROPMeasure,         MakeVDROPMeasureValues>},
    {400,   400,   Composite,      nullptr},
    {10000, 10008, Values,         ReadRecord<DecodePQARMSMeasure,        MakePQARMSMeasureValues>},
    {10011, 10011, Values,         ReadRecord<DecodePQARMSMeasure,        MakePQARMSMeasureValues>},
    {10020, 10020, Values,         ReadRecord<DecodePQAHARMMeasure,       MakePQAHARMMeasureValues>},
    {10021, 10028, Values,         ReadRecord<DecodePQAHARMMeasureLists,  MakePQAHARMMeasureValues>},
    {10031, 10031, Values,         ReadRecord<DecodePQAHARMMeasure,       MakePQAHARMMeasureValues>},
    {10040, 10048, Values,         ReadRecord<DecodePQAWAVEMeasure,       MakePQAWAVEMeasureValues>},
    {10060, 10068, Values,         ReadRecord<DecodePQAVECTORSMeasure,    MakePQAVECTORSMeasureValues>},
};
// clang-format on

// Each row's range is ordered, and it ends below the next row's first code.
constexpr bool RowsAscendWithoutOverlap() {
    for (std::size_t i = 0; i < std::size(DispatchTable); ++i) {
        if (DispatchTable[i].FirstCode > DispatchTable[i].LastCode) return false;
        if (i + 1 < std::size(DispatchTable) && DispatchTable[i].LastCode >= DispatchTable[i + 1].FirstCode)
            return false;
    }
    return true;
}
static_assert(RowsAscendWithoutOverlap());

// The row whose code range holds the test code, or null when no row serves it.
const DispatchRow* FindDispatchRow(std::int32_t testCode) {
    const auto row = std::lower_bound(std::begin(DispatchTable), std::end(DispatchTable), testCode,
                                      [](const DispatchRow& r, std::int32_t code) { return r.LastCode < code; });
    return row != std::end(DispatchTable) && row->FirstCode <= testCode ? row : nullptr;
}

std::int32_t gOverriddenCode = 0;
RecordReader gOverridingReader = nullptr;

}  // namespace

void Testing::OverrideReader(std::int32_t testCode, RecordReader reader) {
    gOverriddenCode = testCode;
    gOverridingReader = reader;
}

void DecodeDataRecord(const KS6::LayoutTables& layouts, const CHeaderSaftyTest& header, CharView record,
                      CMeasure& measure) {
    const DispatchRow overridden{header.TestCode, header.TestCode, Values, gOverridingReader};
    const DispatchRow* row = gOverridingReader != nullptr && header.TestCode == gOverriddenCode
                                 ? &overridden
                                 : FindDispatchRow(header.TestCode);
    if (row == nullptr) return;
    switch (row->Kind) {
        case Values:
            measure.Values.push_back(row->Reader(layouts, header.TestCode, record));
            measure.HeaderText = header.Text60;
            break;
        case HeaderTextOnly:
            measure.HeaderText = header.Text60;
            break;
        case Composite:
            DecodeMultisequenceRecord(layouts, header, record, measure);
            break;
    }
}
