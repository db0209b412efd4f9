/*
 * Checks the table that maps test codes to record readers, and DecodeDataRecord, which fills a
 * CMeasure by it. RowCases serves both: the table test compares the row's kind and reader pointer,
 * the decoding test compares the stored values with what the same reader returns when called
 * directly. A wrong calculation inside a reader therefore does not show here. Layouts, headers and
 * patterned records come from import_test.
 */
#include "instrument/import/DecodeDataRecord.h"

#include <gtest/gtest.h>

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
#include "tests/instrument/import/ImportFixtures.h"

using namespace import_test;

namespace {

// One expected table row. The reader is null for codes 32 (HeaderTextOnly) and 400 (Composite), so
// a test that calls it must check first.
struct RowCase {
    std::int32_t code;
    DispatchKind kind;
    RecordReader reader;
};

// Both ends of every range, and the codes that share a reader with another range.
const RowCase RowCases[] = {
    {0, DispatchKind::Values, ReadContinuityMeasure},       {1, DispatchKind::Values, ReadContinuityMeasure},
    {5, DispatchKind::Values, ReadCont05_06Measure},        {6, DispatchKind::Values, ReadCont05_06Measure},
    {121, DispatchKind::Values, ReadCont79Measure},
    {20, DispatchKind::Values, ReadInsulationMeasure},      {21, DispatchKind::Values, ReadInsulationMeasure},
    {29, DispatchKind::Values, ReadInsulationMeasure},
    {30, DispatchKind::Values, Read1EInsulationMeasure},
    {31, DispatchKind::Values, Read1FInsulationMeasure},    {33, DispatchKind::Values, Read1FInsulationMeasure},
    {32, DispatchKind::HeaderTextOnly, nullptr},
    {40, DispatchKind::Values, ReadRcdMeasure},             {45, DispatchKind::Values, ReadRcdMeasure},
    {46, DispatchKind::Values, ReadRcdAutoMeasure},
    {47, DispatchKind::Values, ReadRcdAutoRamp},
    {60, DispatchKind::Values, ReadLoopMeasure},            {76, DispatchKind::Values, ReadLoopMeasure},
    {80, DispatchKind::Values, ReadRAMeasure},              {82, DispatchKind::Values, ReadRAMeasure},
    {83, DispatchKind::Values, ReadRaTrip},                 {84, DispatchKind::Values, ReadRaTrip},
    {85, DispatchKind::Values, Read55RaTrip},               {86, DispatchKind::Values, Read55RaTrip},
    {100, DispatchKind::Values, ReadE0Measure},             {102, DispatchKind::Values, ReadE0Measure},
    {103, DispatchKind::Values, ReadE0Measure103},
    {110, DispatchKind::Values, ReadE1Measure},
    {111, DispatchKind::Values, ReadE2Measure111},
    {112, DispatchKind::Values, ReadE2Measure112},
    {142, DispatchKind::Values, ReadLCURRENT_Measure},
    {160, DispatchKind::Values, ReadAuxMeasure},
    {161, DispatchKind::Values, ReadAux01Measure},
    {202, DispatchKind::Values, ReadAutoSqu},               {205, DispatchKind::Values, ReadAutoSqu},
    {210, DispatchKind::Values, ReadAutoSquD4},             {213, DispatchKind::Values, ReadAutoSquD4},
    {262, DispatchKind::Values, ReadPHASE_R_Measure},       {263, DispatchKind::Values, ReadPHASE_R_Measure},
    {281, DispatchKind::Values, ReadIRCCMeasure},
    {302, DispatchKind::Values, ReadVDROPMeasure},          {303, DispatchKind::Values, ReadVDROPMeasure},
    {400, DispatchKind::Composite, nullptr},
    {10000, DispatchKind::Values, ReadPQARMSMeasure},       {10008, DispatchKind::Values, ReadPQARMSMeasure},
    {10011, DispatchKind::Values, ReadPQARMSMeasure},
    {10020, DispatchKind::Values, ReadPQAHARMMeasure},      {10031, DispatchKind::Values, ReadPQAHARMMeasure},
    {10021, DispatchKind::Values, ReadPQAHARMMeasureLists}, {10028, DispatchKind::Values, ReadPQAHARMMeasureLists},
    {10040, DispatchKind::Values, ReadPQAWAVEMeasure},      {10048, DispatchKind::Values, ReadPQAWAVEMeasure},
    {10060, DispatchKind::Values, ReadPQAVECTORSMeasure},   {10068, DispatchKind::Values, ReadPQAVECTORSMeasure},
};

TEST(DispatchTable, EveryCodeReachesItsReader)
{
    for (const RowCase& c : RowCases) {
        SCOPED_TRACE("code " + std::to_string(c.code));
        // The result is null for a code without a row, so the ASSERT has to stop the test before
        // the row is read.
        const DispatchRow* row = FindDispatchRow(c.code);
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->Kind, c.kind);
        EXPECT_EQ(row->Reader, c.reader);
    }
}

TEST(DispatchTable, CodesOutsideEveryRowFindNone)
{
    // Codes beside the rows and in the gaps between them: 39 and 48 border 40 to 47, so a range
    // that grew past 47 is caught; 10010 lies between 10008 and 10011.
    for (std::int32_t code : {-1, 2, 7, 22, 34, 39, 48, 59, 77, 87, 104, 113, 201, 206, 214, 401, 9999, 10009,
                              10010, 10012, 10019, 10029, 10030, 10049, 10069})
        EXPECT_EQ(FindDispatchRow(code), nullptr) << "code " << code;
}

// Starts from an empty CMeasure because DecodeDataRecord appends, so whatever the result holds
// comes from this one call.
CMeasure Decode(const CHeaderSaftyTest& header, const CharList& record)
{
    CMeasure measure;
    DecodeDataRecord(Layouts(), header, record, measure);
    return measure;
}

// Every decoding row: the dispatch hands the record and the unchanged code to the family's reader.
TEST(DecodeDataRecord, EveryFamilyGetsItsReadersListWithTheTestCode)
{
    // Long enough for each reader in RowCases to return at least one value, which the ASSERT below
    // demands. The bytes run from 1 to 251, starting 12, 49, 86, so none can pass for an unset
    // zero.
    const CharList record = PatternRecord(130);
    for (const RowCase& c : RowCases) {
        if (c.reader == nullptr)
            continue;
        SCOPED_TRACE("code " + std::to_string(c.code));
        // Calls the reader with the very code the header will carry. If the dispatch passed on
        // another code of the same range, the lists would differ wherever the reader's result
        // depends on the code.
        const CValueList expected = c.reader(Layouts(), c.code, record);
        ASSERT_FALSE(expected.empty());
        const CMeasure measure = Decode(Header(c.code), record);
        ASSERT_EQ(measure.Values.size(), 1u);
        EXPECT_EQ(Lines(measure.Values[0]), Lines(expected));
        // This is the Text60 that Header fills in by default. The reader never receives the
        // header, so the text must be set by DecodeDataRecord itself.
        EXPECT_EQ(measure.HeaderText.ToUtf8(), "Zählerschrank EG");
    }
}

TEST(DecodeDataRecord, Code29ReachesTheBuilderAs29)
{
    const CharList record = PatternRecord(130);
    // Both codes use ReadInsulationMeasure and the records are equal, so the lists can differ only
    // through the code passed on.
    EXPECT_NE(Lines(Decode(Header(29), record).Values[0]), Lines(Decode(Header(20), record).Values[0]));
}

TEST(DecodeDataRecord, WhatEachKindOfCodeLeavesInTheTest)
{
    // The lists member counts entries in Values, not single values: code 0 with an empty record
    // still adds one list. HeaderText is filled only where the code has a row, as 32 does and 201
    // does not.
    struct Case {
        std::int32_t code;
        std::size_t lists;
        bool headerText;
    } cases[] = {
        {0, 1, true},       // decoding row on an empty record: one list all the same
        {32, 0, true},      // header text only
        {203, 1, true},     // a decoding row's family on an empty record: no values, one list
        {201, 0, false},    // no row
        {10010, 0, false},  // no row between the power-quality ranges
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("code " + std::to_string(c.code));
        const CMeasure measure = Decode(Header(c.code), {});
        EXPECT_EQ(measure.Values.size(), c.lists);
        EXPECT_EQ(measure.HeaderText.IsEmpty(), !c.headerText);
        EXPECT_TRUE(measure.Name.IsEmpty());
    }
}

TEST(DecodeDataRecord, AppendsToWhatTheTestAlreadyHolds)
{
    CMeasure measure;
    measure.Name = u"Durchgang";
    // Seeds 1 and 2 shift the whole pattern, giving first bytes 113 and 214, so the two records
    // can be told apart.
    DecodeDataRecord(Layouts(), Header(0), PatternRecord(100, 1), measure);
    DecodeDataRecord(Layouts(), Header(0), PatternRecord(100, 2), measure);
    ASSERT_EQ(measure.Values.size(), 2u);
    // The entry at index 1 must stem from the second record, which shows that new lists go to the
    // end.
    EXPECT_EQ(Lines(measure.Values[1]), Lines(ReadContinuityMeasure(Layouts(), 0, PatternRecord(100, 2))));
    EXPECT_EQ(measure.Name.ToUtf8(), "Durchgang");
}

}  // namespace
