/*
 * Checks how a composite test, code 400, is decoded from a single data record. The header lists
 * pairs of sub-test code and offset; the sub-test table gives a slice length and a reader for the
 * code, the slice is cut from the record, and each known entry adds one value list. The table and
 * the cutting are tested on their own first, then the whole walk through DecodeDataRecord.
 */
#include "instrument/import/MultisequenceRecord.h"

#include <gtest/gtest.h>

#include "instrument/import/DecodeDataRecord.h"
#include "measurements/ChargingStationMeasure.h"
#include "measurements/ContinuityMeasure.h"
#include "measurements/InsulationMeasure.h"
#include "measurements/RAMeasure.h"
#include "measurements/RcdMeasure.h"
#include "tests/instrument/import/ImportFixtures.h"
#include "tests/measurements/ByteFields.h"

using namespace import_test;

namespace {

using ListLines = std::vector<std::vector<std::string>>;

CMeasure Decode(const CHeaderSaftyTest& header, const CharList& record) {
    CMeasure measure;
    DecodeDataRecord(Layouts(), header, record, measure);
    return measure;
}

// This helper and the three after it build the expected lines by giving a slice straight to the
// sub-test's reader, with the sub-test's code rather than 400.
std::vector<std::string> Continuity(const CharList& slice) {
    return Lines(ReadRecord<DecodeContinuityMeasure, MakeContinuityMeasureValues>(Layouts(), 0, slice));
}
std::vector<std::string> Insulation32(const CharList& slice) {
    return Lines(ReadRecord<Decode20InsulationMeasure, Make20InsulationMeasureValues>(Layouts(), 32, slice));
}
// Codes 41 and 45 share one reader and differ in slice length, so the caller passes both the code
// and the slice that fits it.
std::vector<std::string> Rcd(std::int32_t subCode, const CharList& slice) {
    return Lines(ReadRecord<DecodeRcdMeasure, MakeRcdMeasureValues>(Layouts(), subCode, slice));
}
std::vector<std::string> ChargingStation(const CharList& slice) {
    return Lines(ReadRecord<DecodeEVCS, MakeEVCSValues>(Layouts(), 401, slice));
}

TEST(SubTestTable, CodesSliceLengthsAndReaders) {
    // clang-format off
    const SubTestRow expected[] = {
        {0, 70, ReadRecord<DecodeContinuityMeasure, MakeContinuityMeasureValues>, ContinuityNeededLength}, {32, 110, ReadRecord<Decode20InsulationMeasure, Make20InsulationMeasureValues>, Insulation20NeededLength}, {41, 77, ReadRecord<DecodeRcdMeasure, MakeRcdMeasureValues>, RcdNeededLength},
        {45, 72, ReadRecord<DecodeRcdMeasure, MakeRcdMeasureValues>, RcdNeededLength},       {85, 120, ReadRecord<Decode55RaTrip, Make55RaTripValues>, RaTrip55NeededLength},            {401, 301, ReadRecord<DecodeEVCS, MakeEVCSValues>, EVCSNeededLength},
    };
    // clang-format on
    for (const SubTestRow& e : expected) {
        const SubTestRow* row = FindSubTestRow(e.SubTestCode);
        // Ends the test on a missing row, since the lines below dereference the pointer.
        ASSERT_NE(row, nullptr) << e.SubTestCode;
        EXPECT_EQ(row->SliceLength, e.SliceLength) << e.SubTestCode;
        EXPECT_EQ(row->Reader, e.Reader) << e.SubTestCode;
        EXPECT_EQ(row->Need, e.Need) << e.SubTestCode;
    }
    // Codes 1, 20, 40 and 86 are decoded as top-level codes but have no sub-test row, so the two
    // tables must not be merged. Code 400 has none either, so a composite cannot contain another.
    for (std::int32_t code : {1, 7, 20, 40, 86, 400}) EXPECT_EQ(FindSubTestRow(code), nullptr) << code;
}

TEST(CutSubTestSlice, CutsShortAtTheRecordsEnd) {
    const CharList record = PatternRecord(381);
    struct Case {
        std::int32_t offset;
        std::uint32_t length;
        // The expected slice as a half-open range: offset 10 with length 70 covers bytes 10 to 79,
        // so end is 80.
        std::size_t first, end;
    } cases[] = {
        {10, 70, 10, 80},      // inside
        {80, 301, 80, 381},    // ends on the last byte: whole
        {81, 301, 81, 381},    // one byte past the end: cut short
        {381, 70, 381, 381},   // starts at the end: empty
        {5000, 70, 381, 381},  // far past the end
        {-1, 70, 0, 0},        // a missing offset field
    };
    for (const Case& c : cases)
        EXPECT_EQ(Owned(CutSubTestSlice(c.offset, c.length, record)), Bytes(record, c.first, c.end)) << c.offset;
}

// Sub-tests (0, 10) and (401, 80) of a 381-byte record take bytes 10-79 and 80-380, in list order.
TEST(DecodeMultisequenceRecord, DecodesEachListedSliceInOrder) {
    // The length is chosen to fit exactly: 80 + 301 = 381, so the last slice ends with the record.
    const CharList record = PatternRecord(381);
    const CMeasure measure = Decode(CompositeHeader(2, {{0, 10}, {401, 80}}), record);
    EXPECT_EQ(Lines(measure.Values),
              (ListLines{Continuity(Bytes(record, 10, 80)), ChargingStation(Bytes(record, 80, 381))}));
    // Rules out that the lists agree merely because nothing was decoded.
    ASSERT_FALSE(measure.Values[0].empty());
    EXPECT_EQ(measure.HeaderText.ToUtf8(), "Zählerschrank EG");
    EXPECT_EQ(measure.Header.TestCode, 0) << "the test's own header is the caller's";
}

// A slice past the record yields what lies inside it; the walk goes on to the next entry.
TEST(DecodeMultisequenceRecord, ASliceRunningPastTheRecordGivesEmptyFieldsAndTheWalkGoesOn) {
    // One byte short for the entry at 80, which needs 381, while the entry at 300 needs 410 and
    // gets 80 of its 110 bytes. The offsets 80, 300 and 10 are out of order on purpose: the
    // results follow the list, not the position in the record.
    const CharList record = PatternRecord(380);
    const CMeasure measure = Decode(CompositeHeader(3, {{401, 80}, {32, 300}, {0, 10}}), record);
    EXPECT_EQ(Lines(measure.Values),
              (ListLines{ChargingStation(Bytes(record, 80, 380)), Insulation32(Bytes(record, 300, 380)),
                         Continuity(Bytes(record, 10, 80))}));
    // Shows that the missing 30 bytes change the result, so the cut is visible in the text.
    EXPECT_NE(Lines(measure.Values[1]), Insulation32(Bytes(PatternRecord(410), 300, 410)));
}

TEST(DecodeMultisequenceRecord, WhichEntriesTheWalkTakes) {
    const CharList record = PatternRecord(400);
    const auto cont = [&](std::size_t at) { return Continuity(Bytes(record, at, at + 70)); };
    std::vector<CMultisequenceMeas> eight;
    ListLines eightLists;
    // Each entry starts one byte later than the one before, so every list has its own slice and
    // the result tells which entries were taken. The slices overlap, which the walk allows.
    for (std::int32_t at = 1; at <= 8; ++at) {
        eight.push_back({0, at});
        eightLists.push_back(cont(std::size_t(at)));
    }
    CHeaderSaftyTest layoutA = Header(400);  // no sub-test list
    // A nonzero number here must not make the walk look for entries in a header that has no list.
    layoutA.HeaderInt[0] = 3;
    struct Case {
        const char* what;
        CHeaderSaftyTest header;
        // One list for each entry taken. An unknown code leaves no empty placeholder, so three
        // entries with code 7 among them give two lists. A count of 9 or -1 over eight entries
        // gives all eight, and a count of 0 gives none.
        ListLines lists;
    } cases[] = {
        {"unknown code passed over",
         CompositeHeader(3, {{0, 0}, {7, 20}, {85, 30}}),
         {cont(0), Lines(ReadRecord<Decode55RaTrip, Make55RaTripValues>(Layouts(), 85, Bytes(record, 30, 150)))}},
        {"count 1 of eight", CompositeHeader(1, eight), {cont(1)}},
        {"same entry twice", CompositeHeader(2, {{0, 9}, {0, 9}}), {cont(9), cont(9)}},
        {"count 0", CompositeHeader(0, eight), {}},
        {"count past the list", CompositeHeader(9, eight), eightLists},
        {"negative count", CompositeHeader(-1, eight), eightLists},
        {"layout-A header", layoutA, {}},
        {"both RCD sub-tests",
         CompositeHeader(2, {{41, 0}, {45, 0}}),
         {Rcd(41, Bytes(record, 0, 77)), Rcd(45, Bytes(record, 0, 72))}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const CMeasure measure = Decode(c.header, record);
        EXPECT_EQ(Lines(measure.Values), c.lists);
        // The header text is set even where no sub-test is decoded, as with count 0.
        EXPECT_FALSE(measure.HeaderText.IsEmpty());
    }
}

// Top-level code 32 decodes nothing, sub-test 32 decodes the 110-byte insulation record.
TEST(DecodeMultisequenceRecord, SubTest32DecodesWhereCode32DoesNot) {
    const CharList record = PatternRecord(200);
    const CMeasure measure = Decode(CompositeHeader(1, {{32, 40}}), record);
    ASSERT_EQ(measure.Values.size(), 1u);
    EXPECT_FALSE(measure.Values[0].empty());
    // The slice runs from offset 40 for 110 bytes, up to but not including byte 150.
    EXPECT_EQ(Lines(measure.Values[0]), Insulation32(Bytes(record, 40, 150)));
    // The same 110 bytes under top-level code 32 give no list, so the difference lies in the
    // code's role and not in the data.
    EXPECT_TRUE(Decode(Header(32), Bytes(record, 40, 150)).Values.empty());
}

}  // namespace
