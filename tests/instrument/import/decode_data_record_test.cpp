/*
 * Checks which decoder and builder DecodeDataRecord picks for a test code, and what it leaves in
 * the measure when a code has none. The expected text comes from calling a family's reader
 * directly with the same layouts, code and record, so the tests check the routing and not the
 * single field values. One table pairs the readers with their codes; further tests cover the codes
 * between the ranges, an empty record, and repeated calls on one measure, which add to it.
 */
#include "instrument/import/DecodeDataRecord.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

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
#include "tests/instrument/import/ImportFixtures.h"

using namespace import_test;

namespace {

// A family's decoder and builder, and the codes at the ends of its ranges.
struct Family {
    // The reader is compared with != below, so it also serves as the identity of the row.
    RecordReader read;
    // A range is tested by its ends, as in {60, 76}. The lists {20, 21, 29} and {10000, 10008,
    // 10011} add a code that stands apart from its range: 22, 28, 10009 and 10010 reach no family.
    std::vector<std::int32_t> codes;
};

// clang-format off
const Family Families[] = {
    {ReadRecord<DecodeContinuityMeasure,   MakeContinuityMeasureValues>,   {0, 1}},
    {ReadRecord<DecodeCont05_06Measure,    MakeCont05_06MeasureValues>,    {5, 6}},
    {ReadRecord<DecodeCont79Measure,       MakeCont79MeasureValues>,       {121}},
    {ReadRecord<DecodeInsulationMeasure,   MakeInsulationMeasureValues>,   {20, 21, 29}},
    {ReadRecord<Decode1EInsulationMeasure, Make1EInsulationMeasureValues>, {30}},
    {ReadRecord<Decode1FInsulationMeasure, Make1FInsulationMeasureValues>, {31, 33}},
    {ReadRecord<DecodeRcdMeasure,          MakeRcdMeasureValues>,          {40, 45}},
    {ReadRecord<DecodeRcdAutoMeasure,      MakeRcdAutoMeasureValues>,      {46}},
    {ReadRecord<DecodeRcdAutoRamp,         MakeRcdAutoRampValues>,         {47}},
    {ReadRecord<DecodeLoopMeasure,         MakeLoopMeasureValues>,         {60, 76}},
    {ReadRecord<DecodeRAMeasure,           MakeRAMeasureValues>,           {80, 82}},
    {ReadRecord<DecodeRaTrip,              MakeRaTripValues>,              {83, 84}},
    {ReadRecord<Decode55RaTrip,            Make55RaTripValues>,            {85, 86}},
    {ReadRecord<DecodeE0Measure,           MakeE0MeasureValues>,           {100, 102}},
    {ReadRecord<DecodeE0Measure103,        MakeE0MeasureValues>,           {103}},
    {ReadRecord<DecodeE1Measure,           MakeE1MeasureValues>,           {110}},
    {ReadRecord<DecodeE2Measure111,        MakeE2MeasureValues>,           {111}},
    {ReadRecord<DecodeE2Measure112,        MakeE2MeasureValues>,           {112}},
    {ReadRecord<DecodeLCURRENT_Measure,    MakeLCURRENT_MeasureValues>,    {142}},
    {ReadRecord<DecodeAuxMeasure,          MakeAuxMeasureValues>,          {160}},
    {ReadRecord<DecodeAux01Measure,        MakeAux01MeasureValues>,        {161}},
    {ReadRecord<DecodeAutoSqu,             MakeAutoSquValues>,             {202, 205}},
    {ReadRecord<DecodeAutoSquD4,           MakeAutoSquD4Values>,           {210, 213}},
    {ReadRecord<DecodePHASE_R_Measure,     MakePHASE_R_MeasureValues>,     {262, 263}},
    {ReadRecord<DecodeIRCCMeasure,         MakeIRCCMeasureValues>,         {281}},
    {ReadRecord<DecodeVDROPMeasure,        MakeVDROPMeasureValues>,        {302, 303}},
    {ReadRecord<DecodePQARMSMeasure,       MakePQARMSMeasureValues>,       {10000, 10008, 10011}},
    {ReadRecord<DecodePQAHARMMeasure,      MakePQAHARMMeasureValues>,      {10020, 10031}},
    {ReadRecord<DecodePQAHARMMeasureLists, MakePQAHARMMeasureValues>,      {10021, 10028}},
    {ReadRecord<DecodePQAWAVEMeasure,      MakePQAWAVEMeasureValues>,      {10040, 10048}},
    {ReadRecord<DecodePQAVECTORSMeasure,   MakePQAVECTORSMeasureValues>,   {10060, 10068}},
};
// clang-format on

CMeasure Decode(const CHeaderSaftyTest& header, const CharList& record) {
    // Starts from a fresh measure, so whatever the caller finds in it was put there by the
    // dispatch.
    CMeasure measure;
    DecodeDataRecord(Layouts(), header, record, measure);
    return measure;
}

// The dispatch hands the record and the unchanged code to the family's decoder and builder. The
// record is one that every other family reads differently, so a code sent to the wrong family shows.
TEST(DecodeDataRecord, EveryCodeReachesItsFamily) {
    CharList record = PatternRecord(130);
    record[0] = 3;  // a measuring method that table 11 finds and the empty table 12 does not
    for (const Family& family : Families) {
        for (std::int32_t code : family.codes) {
            SCOPED_TRACE("code " + std::to_string(code));
            // Calling the reader directly bypasses the dispatch and gives the text that the right
            // family must produce for this code.
            const std::vector<std::string> expected = Lines(family.read(Layouts(), code, record));
            // An empty expectation would match a dispatch that built an empty list, so the
            // comparison further down would prove nothing.
            ASSERT_FALSE(expected.empty());
            for (const Family& other : Families) {
                // Proves that the record can tell this family from the others before the dispatch
                // is judged by it. Codes 100 and 103, for example, share a builder but not a
                // decoder, and their texts must still differ. A new row has to pass this against
                // the existing ones; if it fails, the record needs changing, not the dispatch.
                if (other.read != family.read) {
                    ASSERT_NE(Lines(other.read(Layouts(), code, record)), expected);
                }
            }

            const CMeasure measure = Decode(Header(code), record);
            // Stops here on any other count, because the next check indexes the first list.
            ASSERT_EQ(measure.Values.size(), 1u);
            EXPECT_EQ(Lines(measure.Values[0]), expected);
            EXPECT_EQ(measure.HeaderText.ToUtf8(), "Zählerschrank EG");
        }
    }
}

TEST(DecodeDataRecord, Code29ReachesTheBuilderAs29) {
    const CharList record = PatternRecord(130);
    // Codes 20 and 29 are read by the same decoder and builder, so on one record a difference can
    // come only from the code handed on. A dispatch that passed 20 for both would make the two
    // texts equal.
    EXPECT_NE(Lines(Decode(Header(29), record).Values[0]), Lines(Decode(Header(20), record).Values[0]));
}

// Codes next to every range and far outside them: the test keeps what it had.
TEST(DecodeDataRecord, CodeOfNoRowLeavesTheTestAsItIs) {
    constexpr std::int32_t Lowest = std::numeric_limits<std::int32_t>::min();
    constexpr std::int32_t Highest = std::numeric_limits<std::int32_t>::max();
    // The values hug the ranges from both sides: 59 and 77 enclose 60 to 76, and 399 and 401
    // enclose the composite code 400. Code 32 is absent because it does leave header text in the
    // measure. A new dispatch row must take its codes out of this list.
    const std::int32_t codes[] = {
        Lowest, -1,    2,     4,     7,     19,    22,    28,    34,    39,    48,      59,   77,
        79,     87,    99,    104,   109,   113,   120,   122,   141,   143,   159,     162,  201,
        206,    209,   214,   261,   264,   280,   282,   301,   304,   399,   401,     9999, 10009,
        10010,  10012, 10019, 10029, 10030, 10032, 10039, 10049, 10059, 10069, Highest,
    };
    const CharList record = PatternRecord(130);
    for (std::int32_t code : codes) {
        SCOPED_TRACE("code " + std::to_string(code));
        CMeasure measure;
        // Set beforehand so that a dispatch which cleared or replaced the measure would be
        // noticed.
        measure.Name = u"Messung";
        DecodeDataRecord(Layouts(), Header(code), record, measure);
        EXPECT_TRUE(measure.Values.empty());
        EXPECT_TRUE(measure.HeaderText.IsEmpty());
        EXPECT_EQ(measure.Name.ToUtf8(), "Messung");
    }
}

TEST(DecodeDataRecord, WhatEachKindOfCodeLeavesInTheTest) {
    // clang-format off
    struct Case {
        std::int32_t code;
        // Number of value lists added, which is not the number of values: an empty record still
        // gives one list for codes 0 and 203.
        std::size_t lists;
        bool headerText;
    } cases[] = {
        {0,     1, true},   // decoding row on an empty record: one list all the same
        {32,    0, true},   // header text only
        {203,   1, true},   // a decoding row's family on an empty record: no values, one list
        {400,   0, true},   // composite test listing no sub-test
        {201,   0, false},  // no row
        {10010, 0, false},  // no row between the power-quality ranges
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE("code " + std::to_string(c.code));
        // The empty record leaves only the code to decide the outcome. Header(400) carries no
        // sub-test list, so the composite row has nothing to add.
        const CMeasure measure = Decode(Header(c.code), {});
        EXPECT_EQ(measure.Values.size(), c.lists);
        EXPECT_EQ(measure.HeaderText.IsEmpty(), !c.headerText);
        // The dispatch does not name the test, even for a code it decodes; DecodeStoredTest
        // returns the measure with its name.
        EXPECT_TRUE(measure.Name.IsEmpty());
    }
}

TEST(DecodeDataRecord, AppendsToWhatTheTestAlreadyHolds) {
    CMeasure measure;
    measure.Name = u"Durchgang";
    DecodeDataRecord(Layouts(), Header(0), PatternRecord(100, 1), measure);
    DecodeDataRecord(Layouts(), Header(0), PatternRecord(100, 2), measure);
    // Two calls must leave two lists; a dispatch that replaced the earlier result would leave one.
    ASSERT_EQ(measure.Values.size(), 2u);
    // The second record has to be found at index 1, which shows that new lists go to the end.
    EXPECT_EQ(Lines(measure.Values[1]), Lines(ReadRecord<DecodeContinuityMeasure, MakeContinuityMeasureValues>(
                                            Layouts(), 0, PatternRecord(100, 2))));
    EXPECT_EQ(measure.Name.ToUtf8(), "Durchgang");
}

}  // namespace
