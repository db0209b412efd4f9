/*
 * Checks the step from a stored test's two raw records, header and data, to a finished measure.
 * DecodeStoredTest works out the header layout, then names the test by its code and decodes the
 * data record. Each test builds a header by hand and compares the outcome with a direct call of
 * the reader.
 */
#include "instrument/import/DecodeStoredTest.h"

#include <gtest/gtest.h>

#include "measurements/ContinuityMeasure.h"
#include "measurements/RecordReader.h"
#include "measurements/TestNames.h"
#include "tests/instrument/import/ImportFixtures.h"

using namespace import_test;

namespace {

TEST(DecodeStoredTest, LayoutAHeaderNamesTheTestAndDecodesItsRecord) {
    const CharList data = PatternRecord(100);
    const CDecodedTest test = DecodeStoredTest(Layouts(), HeaderRecordA(1, "xK"), data);
    EXPECT_FALSE(test.Failure);
    EXPECT_EQ(test.Measure.Name, UnicodeString(GetTestName(1)));
    // Without this, the comparison above would also hold if both names were empty.
    EXPECT_FALSE(test.Measure.Name.IsEmpty());
    EXPECT_EQ(test.Measure.Header.TestCode, 1);
    EXPECT_EQ(test.Measure.Header.FirstText.ToUtf8(), "xK");
    EXPECT_EQ(test.Measure.HeaderText.ToUtf8(), "Verteiler");
    ASSERT_EQ(test.Measure.Values.size(), 1u);
    EXPECT_EQ(Lines(test.Measure.Values[0]),
              Lines(ReadRecord<DecodeContinuityMeasure, MakeContinuityMeasureValues>(Layouts(), 1, data)));
}

// A first text empty under layout A sends the record to layout B, whose result counts whole.
TEST(DecodeStoredTest, LayoutBHeaderCarriesTheCompositeList) {
    // Field 1 holds the code with the low byte first: 0x90, 0x01 is 0x0190, or 400. Field 25 gives
    // one sub-test, field 26 its code 0 and field 27 its offset 5.
    const CharList header =
        HeaderRecord(1, {{1, {char(0x90), 0x01}}, {2, "K"}, {11, "Halle"}, {25, {1}}, {26, {0, 0}}, {27, {5, 0}}});
    const CharList data = PatternRecord(80);
    const CDecodedTest test = DecodeStoredTest(Layouts(), header, data);
    EXPECT_FALSE(test.Failure);
    EXPECT_EQ(test.Measure.Header.TestCode, 400);
    EXPECT_EQ(test.Measure.Header.FirstText.ToUtf8(), "K");
    EXPECT_EQ(test.Measure.HeaderText.ToUtf8(), "Halle");
    EXPECT_EQ(test.Measure.Name, UnicodeString(GetTestName(400)));
    ASSERT_EQ(test.Measure.Values.size(), 1u);
    // Sub-test 0 takes 70 bytes from offset 5, so bytes 5 to 74 of the 80.
    EXPECT_EQ(Lines(test.Measure.Values[0]), Lines(ReadRecord<DecodeContinuityMeasure, MakeContinuityMeasureValues>(
                                                 Layouts(), 0, Bytes(data, 5, 75))));
}

// The replay decodes a header that gives no first text under either layout like any other.
TEST(DecodeStoredTest, AHeaderWithoutFirstTextIsStillDecoded) {
    const CDecodedTest test = DecodeStoredTest(Layouts(), CharList(10, 0), PatternRecord(100));
    EXPECT_FALSE(test.Failure);
    EXPECT_TRUE(test.Measure.Header.FirstText.IsEmpty());
    EXPECT_EQ(test.Measure.Values.size(), 1u);  // code 0 from the zero bytes
}

}  // namespace
