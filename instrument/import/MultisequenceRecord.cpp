#include "instrument/import/MultisequenceRecord.h"

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <utility>

#include "measurements/ChargingStationMeasure.h"
#include "measurements/ContinuityMeasure.h"
#include "measurements/FieldTexts.h"
#include "measurements/InsulationMeasure.h"
#include "measurements/RAMeasure.h"
#include "measurements/RcdMeasure.h"

namespace {

// Sub-tests 41 and 45 share the RCD record but not its length.
// clang-format off
constexpr SubTestRow SubTestTable[] = {
    // code slice  reader: ReadRecord<decoder, builder>
    {0,   70,  ReadRecord<DecodeContinuityMeasure,   MakeContinuityMeasureValues>},
    {32,  110, ReadRecord<Decode20InsulationMeasure, Make20InsulationMeasureValues>},
    {41,  77,  ReadRecord<DecodeRcdMeasure,          MakeRcdMeasureValues>},
    {45,  72,  ReadRecord<DecodeRcdMeasure,          MakeRcdMeasureValues>},
    {85,  120, ReadRecord<Decode55RaTrip,            Make55RaTripValues>},
    {401, 301, ReadRecord<DecodeEVCS,                MakeEVCSValues>},
};
// clang-format on

}  // namespace

const SubTestRow* FindSubTestRow(std::int32_t subTestCode) {
    const auto row = std::find_if(std::begin(SubTestTable), std::end(SubTestTable),
                                  [subTestCode](const SubTestRow& r) { return r.SubTestCode == subTestCode; });
    return row == std::end(SubTestTable) ? nullptr : row;
}

CharView CutSubTestSlice(std::int32_t offset, std::uint32_t length, CharView record) {
    if (offset < 0) return {};
    const std::uint64_t size = record.size();
    const std::uint64_t first = std::min<std::uint64_t>(std::uint64_t(offset), size);
    const std::uint64_t end = std::min<std::uint64_t>(std::uint64_t(offset) + length, size);
    return CopyFieldRange(std::uint32_t(first), std::uint32_t(end), record);
}

void DecodeMultisequenceRecord(const KS6::LayoutTables& layouts, const CHeaderSaftyTest& header, CharView record,
                               CMeasure& measure) {
    measure.HeaderText = header.Text60;
    // The count byte is signed and can exceed the list; a negative count reads as a huge bound.
    const std::uint32_t count = std::uint32_t(header.HeaderInt[0]);
    const std::size_t entries = std::min<std::size_t>(count, header.SubTests.size());
    for (std::size_t i = 0; i < entries; ++i) {
        const CMultisequenceMeas& entry = header.SubTests[i];
        const SubTestRow* row = FindSubTestRow(entry.SubTestCode);
        if (row == nullptr) continue;
        measure.Values.push_back(
            row->Reader(layouts, entry.SubTestCode, CutSubTestSlice(entry.DataOffset, row->SliceLength, record)));
    }
}
