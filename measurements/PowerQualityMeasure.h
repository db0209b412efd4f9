// Power-quality tests: RMS values (codes 10000-10008, 10011), harmonics (10020-10028, 10031),
// waveforms (10040-10048) and vectors (10060-10068).
#pragma once

#include <array>

#include "measurements/KS6_LayoutTables.h"
#include "measurements/CValue.h"
#include "measurements/CharList.h"

// Raw fields in the order of the layout table entries (table 20); fields 225 to 228 have no entry.
struct CPQARMSMeasure {
    std::array<CharView, 229> Fields;
};

// Raw fields of tables 21 and 22. Codes 10021-10028 carry the 50 + 50 harmonics in the lists and
// leave their fields empty; codes 10020 and 10031 carry them in the fields and leave the lists empty.
struct CPQAHARMMeasure {
    std::array<CharView, 326> Fields;
    CValueBaseList VoltageHarmonicList;
    CValueBaseList CurrentHarmonicList;
};

// Fields 0 to 30 by entries 0 to 30 of table 23 and field 31 (the closing text) by entry 287;
// the 128 + 128 samples in between sit in the lists, each in its entry's value field.
struct CPQAWAVEMeasure {
    std::array<CharView, 32> Fields;
    CValueBaseList FirstSampleList;
    CValueBaseList SecondSampleList;
};

// Raw fields of table 24.
struct CPQAVECTORSMeasure {
    std::array<CharView, 83> Fields;
};

// The decoders test no record length: a field the record does not wholly hold stays empty, and
// the list decoders create every entry, named, whatever the record's length.
CPQARMSMeasure DecodePQARMSMeasure(const KS6::LayoutTables& layouts, CharView record);
CPQAHARMMeasure DecodePQAHARMMeasure(const KS6::LayoutTables& layouts, CharView record);
CPQAHARMMeasure DecodePQAHARMMeasureLists(const KS6::LayoutTables& layouts, CharView record);
CPQAWAVEMeasure DecodePQAWAVEMeasure(const KS6::LayoutTables& layouts, CharView record);
CPQAVECTORSMeasure DecodePQAVECTORSMeasure(const KS6::LayoutTables& layouts, CharView record);

// The RMS and waveform builders read no test code; the harmonics builder walks the lists for codes
// 10021-10028; the vector builder names line-to-line voltages for codes 10061, 10063 and 10065.
CValueList MakePQARMSMeasureValues(int testCode, CPQARMSMeasure measure);
CValueList MakePQAHARMMeasureValues(int testCode, CPQAHARMMeasure measure);
CValueList MakePQAWAVEMeasureValues(int testCode, CPQAWAVEMeasure measure);
CValueList MakePQAVECTORSMeasureValues(int testCode, CPQAVECTORSMeasure measure);

// The length a record must have for every field its builder reads for the code. The harmonics and
// the samples have fixed places: a record that ends inside them lacks some.
std::size_t PQARMSNeededLength(const KS6::LayoutTables& layouts, int testCode);
std::size_t PQAHARMNeededLength(const KS6::LayoutTables& layouts, int testCode);
std::size_t PQAWAVENeededLength(const KS6::LayoutTables& layouts, int testCode);
std::size_t PQAVECTORSNeededLength(const KS6::LayoutTables& layouts, int testCode);
