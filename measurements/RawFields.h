// Cutting raw records into fields by the layout tables, and the readers of the two header layouts.
#pragma once

#include <cstddef>
#include <cstdint>

#include "measurements/KS6_LayoutTables.h"
#include "measurements/CharList.h"
#include "platform/rtl/Strings.h"

// One layout table: entry i describes field i of its record kind.
using CDataMap = KS6::LayoutTable;

// The bytes offset .. offset + length - 1 of the record when the field lies wholly inside it
// (a field ending at the record's last byte included); otherwise an empty field.
CharView ExtractField(std::uint32_t offset, std::uint32_t length, CharView record);

// Integer at a position of a whole record: width 1 a signed byte, width 2 little-endian unsigned,
// any other width -1. A read that would leave the record gives 0.
std::int32_t FieldToInt(CharView record, std::int32_t position, std::int32_t width);

// Field `entry` of a record by one layout table; an entry past the table's end gives an empty field.
CharView GetLayoutField(const CDataMap& table, int entry, CharView record);

// Signature shared by the per-record-kind extractors below.
using RawFieldExtractor = CharView (*)(const KS6::LayoutTables& layouts, int entry, CharView record);

template <std::size_t Table>
CharView GetRawFieldOfTable(const KS6::LayoutTables& layouts, int entry, CharView record) {
    static_assert(Table < KS6::LayoutTableCount);
    return GetLayoutField(layouts[Table], entry, record);
}

// The index of each record kind's layout table, and the extractor that cuts by it.
inline constexpr std::size_t LayoutTable_CContinuityMeasure = 2;
inline constexpr RawFieldExtractor GetRawField_CContinuityMeasure = &GetRawFieldOfTable<LayoutTable_CContinuityMeasure>;
inline constexpr std::size_t LayoutTable_C1EInsulationMeasure = 3;
inline constexpr RawFieldExtractor GetRawField_C1EInsulationMeasure =
    &GetRawFieldOfTable<LayoutTable_C1EInsulationMeasure>;
inline constexpr std::size_t LayoutTable_CInsulationMeasure = 4;
inline constexpr RawFieldExtractor GetRawField_CInsulationMeasure = &GetRawFieldOfTable<LayoutTable_CInsulationMeasure>;
inline constexpr std::size_t LayoutTable_C1FInsulationMeasure = 5;
inline constexpr RawFieldExtractor GetRawField_C1FInsulationMeasure =
    &GetRawFieldOfTable<LayoutTable_C1FInsulationMeasure>;
inline constexpr std::size_t LayoutTable_C20InsulationMeasure = 6;
inline constexpr RawFieldExtractor GetRawField_C20InsulationMeasure =
    &GetRawFieldOfTable<LayoutTable_C20InsulationMeasure>;
inline constexpr std::size_t LayoutTable_CRcdMeasure = 7;
inline constexpr RawFieldExtractor GetRawField_CRcdMeasure = &GetRawFieldOfTable<LayoutTable_CRcdMeasure>;
inline constexpr std::size_t LayoutTable_CRcdAutoMeasure = 8;
inline constexpr RawFieldExtractor GetRawField_CRcdAutoMeasure = &GetRawFieldOfTable<LayoutTable_CRcdAutoMeasure>;
inline constexpr std::size_t LayoutTable_CLoopMeasure = 9;
inline constexpr RawFieldExtractor GetRawField_CLoopMeasure = &GetRawFieldOfTable<LayoutTable_CLoopMeasure>;
inline constexpr std::size_t LayoutTable_CRAMeasure = 10;
inline constexpr RawFieldExtractor GetRawField_CRAMeasure = &GetRawFieldOfTable<LayoutTable_CRAMeasure>;
inline constexpr std::size_t LayoutTable_CE0Measure100 = 11;
inline constexpr RawFieldExtractor GetRawField_CE0Measure100 = &GetRawFieldOfTable<LayoutTable_CE0Measure100>;
inline constexpr std::size_t LayoutTable_CE0Measure103 = 12;
inline constexpr RawFieldExtractor GetRawField_CE0Measure103 = &GetRawFieldOfTable<LayoutTable_CE0Measure103>;
inline constexpr std::size_t LayoutTable_CE1Measure = 13;
inline constexpr RawFieldExtractor GetRawField_CE1Measure = &GetRawFieldOfTable<LayoutTable_CE1Measure>;
inline constexpr std::size_t LayoutTable_CE2Measure111 = 14;
inline constexpr RawFieldExtractor GetRawField_CE2Measure111 = &GetRawFieldOfTable<LayoutTable_CE2Measure111>;
inline constexpr std::size_t LayoutTable_CE2Measure112 = 15;
inline constexpr RawFieldExtractor GetRawField_CE2Measure112 = &GetRawFieldOfTable<LayoutTable_CE2Measure112>;
inline constexpr std::size_t LayoutTable_CPHASE_R_Measure = 16;
inline constexpr RawFieldExtractor GetRawField_CPHASE_R_Measure = &GetRawFieldOfTable<LayoutTable_CPHASE_R_Measure>;
inline constexpr std::size_t LayoutTable_CLCURRENT_Measure = 17;
inline constexpr RawFieldExtractor GetRawField_CLCURRENT_Measure = &GetRawFieldOfTable<LayoutTable_CLCURRENT_Measure>;
inline constexpr std::size_t LayoutTable_CAuxMeasure = 18;
inline constexpr RawFieldExtractor GetRawField_CAuxMeasure = &GetRawFieldOfTable<LayoutTable_CAuxMeasure>;
inline constexpr std::size_t LayoutTable_CVDROPMeasure = 19;
inline constexpr RawFieldExtractor GetRawField_CVDROPMeasure = &GetRawFieldOfTable<LayoutTable_CVDROPMeasure>;
inline constexpr std::size_t LayoutTable_CPQARMSMeasure = 20;
inline constexpr RawFieldExtractor GetRawField_CPQARMSMeasure = &GetRawFieldOfTable<LayoutTable_CPQARMSMeasure>;
inline constexpr std::size_t LayoutTable_CPQAHARMMeasure10020 = 21;
inline constexpr RawFieldExtractor GetRawField_CPQAHARMMeasure10020 =
    &GetRawFieldOfTable<LayoutTable_CPQAHARMMeasure10020>;
inline constexpr std::size_t LayoutTable_CPQAHARMMeasure10021 = 22;
inline constexpr RawFieldExtractor GetRawField_CPQAHARMMeasure10021 =
    &GetRawFieldOfTable<LayoutTable_CPQAHARMMeasure10021>;
inline constexpr std::size_t LayoutTable_CPQAWAVEMeasure = 23;
inline constexpr RawFieldExtractor GetRawField_CPQAWAVEMeasure = &GetRawFieldOfTable<LayoutTable_CPQAWAVEMeasure>;
inline constexpr std::size_t LayoutTable_CPQAVECTORSMeasure = 24;
inline constexpr RawFieldExtractor GetRawField_CPQAVECTORSMeasure = &GetRawFieldOfTable<LayoutTable_CPQAVECTORSMeasure>;
inline constexpr std::size_t LayoutTable_CRaTrip = 25;
inline constexpr RawFieldExtractor GetRawField_CRaTrip = &GetRawFieldOfTable<LayoutTable_CRaTrip>;
inline constexpr std::size_t LayoutTable_C55RaTrip = 26;
inline constexpr RawFieldExtractor GetRawField_C55RaTrip = &GetRawFieldOfTable<LayoutTable_C55RaTrip>;
inline constexpr std::size_t LayoutTable_CAutoSqu = 27;
inline constexpr RawFieldExtractor GetRawField_CAutoSqu = &GetRawFieldOfTable<LayoutTable_CAutoSqu>;
inline constexpr std::size_t LayoutTable_CAutoSquD4 = 28;
inline constexpr RawFieldExtractor GetRawField_CAutoSquD4 = &GetRawFieldOfTable<LayoutTable_CAutoSquD4>;
inline constexpr std::size_t LayoutTable_CRcdAutoRamp = 29;
inline constexpr RawFieldExtractor GetRawField_CRcdAutoRamp = &GetRawFieldOfTable<LayoutTable_CRcdAutoRamp>;
inline constexpr std::size_t LayoutTable_CEVCS = 30;
inline constexpr RawFieldExtractor GetRawField_CEVCS = &GetRawFieldOfTable<LayoutTable_CEVCS>;
inline constexpr std::size_t LayoutTable_CCont05_06Measure = 31;
inline constexpr RawFieldExtractor GetRawField_CCont05_06Measure = &GetRawFieldOfTable<LayoutTable_CCont05_06Measure>;
inline constexpr std::size_t LayoutTable_CCont79Measure = 32;
inline constexpr RawFieldExtractor GetRawField_CCont79Measure = &GetRawFieldOfTable<LayoutTable_CCont79Measure>;
inline constexpr std::size_t LayoutTable_CAux01Measure = 33;
inline constexpr RawFieldExtractor GetRawField_CAux01Measure = &GetRawFieldOfTable<LayoutTable_CAux01Measure>;
inline constexpr std::size_t LayoutTable_CIRCCMeasure = 34;
inline constexpr RawFieldExtractor GetRawField_CIRCCMeasure = &GetRawFieldOfTable<LayoutTable_CIRCCMeasure>;

// Header layout A (table 0) and B (table 1). Texts drop every NUL byte of their field;
// integers are FieldToInt of the whole record at the entry's place and width, -1 past the table's end.
AnsiString ReadHeaderTextA(const KS6::LayoutTables& layouts, int entry, CharView record);
AnsiString ReadHeaderTextB(const KS6::LayoutTables& layouts, int entry, CharView record);
std::int32_t ReadHeaderIntA(const KS6::LayoutTables& layouts, int entry, CharView record);
std::int32_t ReadHeaderIntB(const KS6::LayoutTables& layouts, int entry, CharView record);
