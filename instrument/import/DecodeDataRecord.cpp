#include "instrument/import/DecodeDataRecord.h"

#include <algorithm>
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

using enum DispatchKind;

// The code ranges are disjoint, so the order of the rows decides nothing.
constexpr DispatchRow DispatchTable[] = {
    // first  last   kind            reader
    {0,     1,     Values,         ReadContinuityMeasure},
    {5,     6,     Values,         ReadCont05_06Measure},
    {121,   121,   Values,         ReadCont79Measure},
    {20,    21,    Values,         ReadInsulationMeasure},
    {29,    29,    Values,         ReadInsulationMeasure},
    {30,    30,    Values,         Read1EInsulationMeasure},
    {31,    31,    Values,         Read1FInsulationMeasure},
    {33,    33,    Values,         Read1FInsulationMeasure},
    {32,    32,    HeaderTextOnly, nullptr},
    {40,    45,    Values,         ReadRcdMeasure},
    {46,    46,    Values,         ReadRcdAutoMeasure},
    {60,    76,    Values,         ReadLoopMeasure},
    {80,    82,    Values,         ReadRAMeasure},
    {100,   102,   Values,         ReadE0Measure},
    {103,   103,   Values,         ReadE0Measure103},
    {110,   110,   Values,         ReadE1Measure},
    {111,   111,   Values,         ReadE2Measure111},
    {112,   112,   Values,         ReadE2Measure112},
    {262,   263,   Values,         ReadPHASE_R_Measure},
    {142,   142,   Values,         ReadLCURRENT_Measure},
    {160,   160,   Values,         ReadAuxMeasure},
    {161,   161,   Values,         ReadAux01Measure},
    {302,   303,   Values,         ReadVDROPMeasure},
    {10000, 10008, Values,         ReadPQARMSMeasure},
    {10011, 10011, Values,         ReadPQARMSMeasure},
    {10020, 10020, Values,         ReadPQAHARMMeasure},
    {10031, 10031, Values,         ReadPQAHARMMeasure},
    {10021, 10028, Values,         ReadPQAHARMMeasureLists},
    {10040, 10048, Values,         ReadPQAWAVEMeasure},
    {10060, 10068, Values,         ReadPQAVECTORSMeasure},
    {47,    47,    Values,         ReadRcdAutoRamp},
    {83,    84,    Values,         ReadRaTrip},
    {85,    86,    Values,         Read55RaTrip},
    {202,   205,   Values,         ReadAutoSqu},
    {210,   213,   Values,         ReadAutoSquD4},
    {281,   281,   Values,         ReadIRCCMeasure},
    {400,   400,   Composite,      nullptr},
};

std::int32_t gOverriddenCode = 0;
RecordReader gOverridingReader = nullptr;

}  // namespace

void Testing::OverrideReader(std::int32_t testCode, RecordReader reader)
{
    gOverriddenCode = testCode;
    gOverridingReader = reader;
}

const DispatchRow* FindDispatchRow(std::int32_t testCode)
{
    const auto row = std::find_if(std::begin(DispatchTable), std::end(DispatchTable), [testCode](const DispatchRow& r) {
        return r.FirstCode <= testCode && testCode <= r.LastCode;
    });
    return row == std::end(DispatchTable) ? nullptr : row;
}

void DecodeDataRecord(const KS6::LayoutTables& layouts, const CHeaderSaftyTest& header, CharView record,
                      CMeasure& measure)
{
    const DispatchRow overridden{header.TestCode, header.TestCode, Values, gOverridingReader};
    const DispatchRow* row = gOverridingReader != nullptr && header.TestCode == gOverriddenCode
                                 ? &overridden
                                 : FindDispatchRow(header.TestCode);
    if (row == nullptr)
        return;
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
