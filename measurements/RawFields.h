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

// One extractor per record kind, by the index of its layout table.
inline constexpr RawFieldExtractor GetRawField_CContinuityMeasure = &GetRawFieldOfTable<2>;
inline constexpr RawFieldExtractor GetRawField_C1EInsulationMeasure = &GetRawFieldOfTable<3>;
inline constexpr RawFieldExtractor GetRawField_CInsulationMeasure = &GetRawFieldOfTable<4>;
inline constexpr RawFieldExtractor GetRawField_C1FInsulationMeasure = &GetRawFieldOfTable<5>;
inline constexpr RawFieldExtractor GetRawField_C20InsulationMeasure = &GetRawFieldOfTable<6>;
inline constexpr RawFieldExtractor GetRawField_CRcdMeasure = &GetRawFieldOfTable<7>;
inline constexpr RawFieldExtractor GetRawField_CRcdAutoMeasure = &GetRawFieldOfTable<8>;
inline constexpr RawFieldExtractor GetRawField_CLoopMeasure = &GetRawFieldOfTable<9>;
inline constexpr RawFieldExtractor GetRawField_CRAMeasure = &GetRawFieldOfTable<10>;
inline constexpr RawFieldExtractor GetRawField_CE0Measure100 = &GetRawFieldOfTable<11>;
inline constexpr RawFieldExtractor GetRawField_CE0Measure103 = &GetRawFieldOfTable<12>;
inline constexpr RawFieldExtractor GetRawField_CE1Measure = &GetRawFieldOfTable<13>;
inline constexpr RawFieldExtractor GetRawField_CE2Measure111 = &GetRawFieldOfTable<14>;
inline constexpr RawFieldExtractor GetRawField_CE2Measure112 = &GetRawFieldOfTable<15>;
inline constexpr RawFieldExtractor GetRawField_CPHASE_R_Measure = &GetRawFieldOfTable<16>;
inline constexpr RawFieldExtractor GetRawField_CLCURRENT_Measure = &GetRawFieldOfTable<17>;
inline constexpr RawFieldExtractor GetRawField_CAuxMeasure = &GetRawFieldOfTable<18>;
inline constexpr RawFieldExtractor GetRawField_CVDROPMeasure = &GetRawFieldOfTable<19>;
inline constexpr RawFieldExtractor GetRawField_CPQARMSMeasure = &GetRawFieldOfTable<20>;
inline constexpr RawFieldExtractor GetRawField_CPQAHARMMeasure10020 = &GetRawFieldOfTable<21>;
inline constexpr RawFieldExtractor GetRawField_CPQAHARMMeasure10021 = &GetRawFieldOfTable<22>;
inline constexpr RawFieldExtractor GetRawField_CPQAWAVEMeasure = &GetRawFieldOfTable<23>;
inline constexpr RawFieldExtractor GetRawField_CPQAVECTORSMeasure = &GetRawFieldOfTable<24>;
inline constexpr RawFieldExtractor GetRawField_CRaTrip = &GetRawFieldOfTable<25>;
inline constexpr RawFieldExtractor GetRawField_C55RaTrip = &GetRawFieldOfTable<26>;
inline constexpr RawFieldExtractor GetRawField_CAutoSqu = &GetRawFieldOfTable<27>;
inline constexpr RawFieldExtractor GetRawField_CAutoSquD4 = &GetRawFieldOfTable<28>;
inline constexpr RawFieldExtractor GetRawField_CRcdAutoRamp = &GetRawFieldOfTable<29>;
inline constexpr RawFieldExtractor GetRawField_CEVCS = &GetRawFieldOfTable<30>;
inline constexpr RawFieldExtractor GetRawField_CCont05_06Measure = &GetRawFieldOfTable<31>;
inline constexpr RawFieldExtractor GetRawField_CCont79Measure = &GetRawFieldOfTable<32>;
inline constexpr RawFieldExtractor GetRawField_CAux01Measure = &GetRawFieldOfTable<33>;
inline constexpr RawFieldExtractor GetRawField_CIRCCMeasure = &GetRawFieldOfTable<34>;

// Header layout A (table 0) and B (table 1). Texts drop every NUL byte of their field;
// integers are FieldToInt of the whole record at the entry's place and width, -1 past the table's end.
AnsiString ReadHeaderTextA(const KS6::LayoutTables& layouts, int entry, CharView record);
AnsiString ReadHeaderTextB(const KS6::LayoutTables& layouts, int entry, CharView record);
std::int32_t ReadHeaderIntA(const KS6::LayoutTables& layouts, int entry, CharView record);
std::int32_t ReadHeaderIntB(const KS6::LayoutTables& layouts, int entry, CharView record);
