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
    // code slice  reader: ReadRecord<decoder, builder>                                 need
    {0,   70,  ReadRecord<DecodeContinuityMeasure,   MakeContinuityMeasureValues>,     ContinuityNeededLength},
    {32,  110, ReadRecord<Decode20InsulationMeasure, Make20InsulationMeasureValues>,   Insulation20NeededLength},
    {41,  77,  ReadRecord<DecodeRcdMeasure,          MakeRcdMeasureValues>,            RcdNeededLength},
    {45,  72,  ReadRecord<DecodeRcdMeasure,          MakeRcdMeasureValues>,            RcdNeededLength},
    {85,  120, ReadRecord<Decode55RaTrip,            Make55RaTripValues>,              RaTrip55NeededLength},
    {401, 301, ReadRecord<DecodeEVCS,                MakeEVCSValues>,                  EVCSNeededLength},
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

namespace {

// The listed sub-tests that have a row, in list order: the walk ends at the sub-test count or at the
// end of the list, whichever comes first.
template <class Visit>
void ForEachDecodedSubTest(const CHeaderSaftyTest& header, Visit visit) {
    // The count byte is signed and can exceed the list; a negative count reads as a huge bound.
    const std::uint32_t count = std::uint32_t(header.HeaderInt[0]);
    const std::size_t entries = std::min<std::size_t>(count, header.SubTests.size());
    for (std::size_t i = 0; i < entries; ++i) {
        const CMultisequenceMeas& entry = header.SubTests[i];
        if (const SubTestRow* row = FindSubTestRow(entry.SubTestCode)) visit(entry, *row);
    }
}

}  // namespace

void DecodeMultisequenceRecord(const KS6::LayoutTables& layouts, const CHeaderSaftyTest& header, CharView record,
                               CMeasure& measure) {
    measure.HeaderText = header.Text60;
    ForEachDecodedSubTest(header, [&](const CMultisequenceMeas& entry, const SubTestRow& row) {
        measure.Values.push_back(
            row.Reader(layouts, entry.SubTestCode, CutSubTestSlice(entry.DataOffset, row.SliceLength, record)));
    });
}

std::size_t MultisequenceNeededLength(const KS6::LayoutTables& layouts, const CHeaderSaftyTest& header) {
    std::size_t needed = 0;
    ForEachDecodedSubTest(header, [&](const CMultisequenceMeas& entry, const SubTestRow& row) {
        // A slice at a negative offset is empty whatever the record holds.
        if (entry.DataOffset < 0) return;
        const std::size_t ofSlice = std::min<std::size_t>(row.SliceLength, row.Need(layouts, entry.SubTestCode));
        if (ofSlice > 0) needed = std::max(needed, std::size_t(entry.DataOffset) + ofSlice);
    });
    return needed;
}
