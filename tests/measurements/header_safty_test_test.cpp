/*
 * Checks how a header record is decoded under the two layouts, A through DecodeHeader and B
 * through DecodeHeaderWithSubTests. The fixture fills the layout tables, and Record uses them to
 * place test bytes by field number, so the tests name fields and not offsets. The decoded members
 * are then compared one by one. Further tests cover impossible dates, the year base and records
 * cut short.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "measurements/HeaderSaftyTest.h"
#include "platform/rtl/DateUtils.h"

namespace {

// Bytes to write from the start of one field; the field number is an index into the layout table.
struct Put {
    int field;
    std::vector<int> bytes;
};

// A header record as long as the layout, with the given bytes at the start of the given fields.
CharList Record(const KS6::LayoutTable& table, const std::vector<Put>& puts) {
    std::size_t size = 0;
    // The record must reach the end of the furthest field, whatever the order of the table
    // entries.
    for (const CData& e : table) size = std::max(size, std::size_t(e.offset + e.length));
    // Fields without a Put stay zero, and several tests rely on that.
    CharList record(size, 0);
    // Both at() calls throw on a wrong field number or a write past the record. A Put longer than
    // its field is not stopped and runs on into the bytes that follow.
    for (const auto& put : puts)
        for (std::size_t i = 0; i < put.bytes.size(); ++i)
            record.at(std::size_t(table.at(std::size_t(put.field)).offset) + i) = static_cast<char>(put.bytes[i]);
    return record;
}

std::vector<int> Text(const std::string& text) { return {text.begin(), text.end()}; }

class HeaderSaftyTestDecoding : public ::testing::Test {
protected:
    // Runs before each test on a new fixture object, so no test sees tables changed by another.
    void SetUp() override { KS6::FillLayoutTables(layouts); }
    const KS6::LayoutTable& A() const { return layouts[0]; }
    const KS6::LayoutTable& B() const { return layouts[1]; }
    KS6::LayoutTables layouts;
};

TEST_F(HeaderSaftyTestDecoding, LayoutAFillsEveryMember) {
    // clang-format off
    const CharList record = Record(A(), {
        {1, {0x2C, 0x01}}, {3, {0x00, 0x41}}, {4, Text("Maker")}, {5, Text("Type")}, {6, Text("123")},
        {7, Text("user")}, {8, {23}}, {9, {5}}, {10, {17}}, {12, Text(" sixty ")},
        {13, {23}}, {14, {5}}, {15, {17}}, {16, {14}}, {17, {30}},
        {18, {0xFF}}, {19, Text("  board 1 ")}, {20, {2}}, {21, Text("    ")}, {22, {3}}, {23, Text("\tc\x01")},
        {25, Text(" Tester ")},
    });
    // clang-format on
    CHeaderSaftyTest header;
    // Layout A has to empty this list; without that, a header object used twice would keep old
    // sub-tests.
    header.SubTests.push_back({1, 2});  // left over from an earlier layout-B decoding
    DecodeHeader(layouts, header, record);
    // Low byte first: 0x2C + 0x01 * 256 = 300.
    EXPECT_EQ(header.TestCode, 300);
    // The field starts with a NUL byte, which is dropped and does not end the text.
    EXPECT_EQ(header.FirstText, UnicodeString(u"A"));
    EXPECT_EQ(header.ManufacturerText, UnicodeString(u"Maker"));
    EXPECT_EQ(header.TypeText, UnicodeString(u"Type"));
    EXPECT_EQ(header.SerialNumberText, UnicodeString(u"123"));
    EXPECT_EQ(header.UserText, UnicodeString(u"user"));
    EXPECT_DOUBLE_EQ(header.CalibrationDate, EncodeDate(2023, 5, 17));  // 2023, not the year 23
    EXPECT_EQ(header.Text60, UnicodeString(u" sixty "));                // keeps its blanks
    // A TDateTime is days plus a fraction of a day, so date and time simply add up.
    EXPECT_DOUBLE_EQ(header.TestDateTime, EncodeDate(2023, 5, 17) + EncodeTime(14, 30, 0, 0));
    EXPECT_EQ(header.StructureCode[0], -1);  // one byte, signed
    // Blanks around the board texts are trimmed, unlike those of Text60 above.
    EXPECT_EQ(header.StructureText[0], UnicodeString(u"board 1"));
    EXPECT_EQ(header.StructureCode[1], 2);
    EXPECT_EQ(header.StructureText[1], UnicodeString(u""));
    EXPECT_EQ(header.StructureCode[2], 3);
    // Trimming also takes the tab in front and the control character 0x01 behind.
    EXPECT_EQ(header.StructureText[2], UnicodeString(u"c"));
    EXPECT_EQ(header.TesterName, UnicodeString(u"Tester"));
    EXPECT_TRUE(header.SubTests.empty());
}

TEST_F(HeaderSaftyTestDecoding, LayoutBFillsIntegersAndEightSubTests) {
    std::vector<Put> puts = {{1, {0x90, 0x01}}, {2, Text("K")}, {24, Text("Name")}, {25, {0xFF}}};
    // Code and offset alternate from field 26 on: pair j sits in fields 26 + 2j and 27 + 2j. Only
    // three of the eight pairs are filled.
    for (int j = 0; j < 3; ++j) {
        puts.push_back({26 + 2 * j, {j + 1, 0}});
        puts.push_back({27 + 2 * j, {0x10 * j, 0x01}});
    }
    CHeaderSaftyTest header;
    DecodeHeaderWithSubTests(layouts, header, Record(B(), puts));
    EXPECT_EQ(header.TestCode, 400);
    EXPECT_EQ(header.FirstText, UnicodeString(u"K"));
    EXPECT_EQ(header.TesterName, UnicodeString(u"Name"));
    EXPECT_EQ(header.HeaderInt[0], -1);  // sub-test count byte 0xFF
    EXPECT_EQ(header.HeaderInt[1], 1);
    EXPECT_EQ(header.HeaderInt[2], 0x100);
    // The only 0xFF byte put into the record is in field 25, so this -1 does not come from the
    // data: it is the result for a width that is not read as an integer.
    EXPECT_EQ(header.HeaderInt[17], -1);  // three bytes wide
    // ASSERT stops the test here, since the lines below index into the list.
    ASSERT_EQ(header.SubTests.size(), 8u);
    EXPECT_EQ(header.SubTests[1].SubTestCode, 2);
    // From pair j = 1: bytes 0x10, 0x01 give 0x10 + 0x100 = 0x110.
    EXPECT_EQ(header.SubTests[1].DataOffset, 0x110);
    EXPECT_EQ(header.SubTests[7].SubTestCode, 0);  // pairs of zeros count too
    EXPECT_EQ(header.SubTests[7].DataOffset, 0);
}

TEST_F(HeaderSaftyTestDecoding, DatesZeroWhenMissingOrImpossible) {
    struct Case {
        std::vector<int> calibration;
        std::vector<int> test;
        bool calibrationSet;
        bool testSet;
    };
    // The calibration date is year, month, day; the test date adds hour and minute. One wrong part
    // sets the whole value to 0, and the two dates are judged separately.
    const Case cases[] = {
        {{23, 5, 17}, {23, 5, 17, 14, 30}, true, true},
        {{0, 5, 17}, {23, 0, 17, 14, 30}, false, false},
        {{23, 0, 17}, {23, 5, 17, 14, 30}, false, true},
        {{23, 13, 1}, {23, 5, 17, 24, 0}, false, false},        // month 13, hour 24
        {{23, 2, 30}, {23, 5, 17, 14, 60}, false, false},       // 30 February, minute 60
        {{23, 0xFB, 17}, {23, 5, 0xF0, 14, 30}, false, false},  // negative bytes
        {{23, 5, 17}, {23, 5, 17, 0xFF, 30}, true, false},
        {{23, 5, 17}, {0xFF, 1, 1, 0, 0}, true, true},  // test year byte -1 is 1999
        {{24, 2, 29}, {23, 2, 29, 0, 0}, true, false},  // 2024 is a leap year, 2023 is not
    };
    for (const auto& c : cases) {
        std::vector<Put> puts;
        // The calibration bytes go into fields 8 to 10, the test bytes into fields 13 to 17.
        for (int i = 0; i < 3; ++i) puts.push_back({8 + i, {c.calibration[std::size_t(i)]}});
        for (int i = 0; i < 5; ++i) puts.push_back({13 + i, {c.test[std::size_t(i)]}});
        CHeaderSaftyTest header;
        // An impossible date must end as 0 and not as an exception from the date encoding.
        ASSERT_NO_THROW(DecodeHeader(layouts, header, Record(A(), puts)));
        EXPECT_EQ(header.CalibrationDate != 0, c.calibrationSet) << c.calibration[1];
        EXPECT_EQ(header.TestDateTime != 0, c.testSet) << c.test[3];
    }
}

// Both years count from 2000 (a signed byte, as the test's); only a calibration year byte of 0
// means that no date is stored.
TEST_F(HeaderSaftyTestDecoding, CalibrationYearCountsFromTwoThousand) {
    // The byte is signed: 127 gives 2127, while 0xFF is -1 and gives 1999. Month and day are
    // fixed, so the year byte alone decides.
    const struct {
        int yearByte;
        TDateTime date;
    } cases[] = {{23, EncodeDate(2023, 5, 17)},
                 {1, EncodeDate(2001, 5, 17)},
                 {127, EncodeDate(2127, 5, 17)},
                 {0xFF, EncodeDate(1999, 5, 17)},
                 {0, 0}};
    for (const auto& c : cases)
        for (const bool layoutB : {false, true}) {
            // The three date fields begin one field earlier in layout B than in layout A.
            const int first = layoutB ? 7 : 8;
            const CharList record =
                Record(layoutB ? B() : A(), {{first, {c.yearByte}}, {first + 1, {5}}, {first + 2, {17}}});
            CHeaderSaftyTest header;
            if (layoutB)
                DecodeHeaderWithSubTests(layouts, header, record);
            else
                DecodeHeader(layouts, header, record);
            EXPECT_DOUBLE_EQ(header.CalibrationDate, c.date) << c.yearByte << (layoutB ? " B" : " A");
        }
}

TEST_F(HeaderSaftyTestDecoding, ShortOrEmptyRecords) {
    const CharList full = Record(A(), {{1, {20, 0}}, {3, Text("AB")}, {4, Text("M")}, {25, Text("T")}});
    // Steps of 5 cut the record inside fields as well as between them. Size 5 is the last that
    // misses the end of field 3.
    for (std::size_t size = 0; size <= full.size(); size += 5) {
        const CharList record(full.begin(), full.begin() + std::ptrdiff_t(size));
        CHeaderSaftyTest a;
        DecodeHeader(layouts, a, record);
        const bool hasFirst = size >= 6;  // field 3 ends at byte 5
        EXPECT_EQ(a.FirstText.IsEmpty(), !hasFirst) << size;
        // The same cut bytes are read with layout B too, which must yield eight sub-tests even
        // from an empty record.
        CHeaderSaftyTest b;
        DecodeHeaderWithSubTests(layouts, b, record);
        EXPECT_EQ(b.SubTests.size(), 8u);
    }
    CHeaderSaftyTest empty;
    DecodeHeader(layouts, empty, {});
    EXPECT_EQ(empty.TestCode, 0);
    EXPECT_TRUE(empty.FirstText.IsEmpty() && empty.TesterName.IsEmpty());
    EXPECT_EQ(empty.CalibrationDate, 0);
    EXPECT_EQ(empty.TestDateTime, 0);
}

}  // namespace
