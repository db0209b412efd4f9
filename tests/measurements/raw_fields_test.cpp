#include <gtest/gtest.h>

#include <numeric>

#include "measurements/RawFields.h"
#include "tests/measurements/ByteFields.h"

namespace {

CharList Counting(std::size_t size) {
    CharList record(size);
    std::iota(record.begin(), record.end(), char(0));
    return record;
}

TEST(RawFields, ExtractFieldOnlyWhole) {
    struct Case {
        std::uint32_t offset, length;
        std::size_t recordSize;
        std::size_t fieldSize;
    };
    const Case cases[] = {
        {62, 38, 100, 38},                                                          // ends at the last byte: cut whole
        {62, 38, 99, 0},                                                            // one byte short: never cut partly
        {99, 1, 100, 1},   {5, 0, 100, 0}, {0, 1, 0, 0}, {0xFFFFFFFFu, 2, 100, 0},  // offset + length wraps in 32 bits
    };
    for (const auto& c : cases) {
        const CharList record = Counting(c.recordSize);
        const CharView field = ExtractField(c.offset, c.length, record);
        ASSERT_EQ(field.size(), c.fieldSize) << c.offset << "," << c.length << " of " << c.recordSize;
        if (!field.empty()) {
            EXPECT_EQ(field.front(), char(c.offset));
        }
    }
}

TEST(RawFields, FieldToIntWidths) {
    const CharList record = Bytes({0xFF, 0xFF, 0x34, 0x12});
    EXPECT_EQ(FieldToInt(record, 0, 1), -1);
    EXPECT_EQ(FieldToInt(record, 0, 2), 65535);
    EXPECT_EQ(FieldToInt(record, 2, 2), 4660);
    EXPECT_EQ(FieldToInt(record, 2, 1), 0x34);
    EXPECT_EQ(FieldToInt(record, 0, 3), -1);
    EXPECT_EQ(FieldToInt(record, 0, 4), -1);
    // Past the record nothing is read.
    EXPECT_EQ(FieldToInt(record, 3, 2), 0);
    EXPECT_EQ(FieldToInt(record, 4, 1), 0);
    EXPECT_EQ(FieldToInt(record, -1, 1), 0);
    EXPECT_EQ(FieldToInt({}, 0, 2), 0);
    EXPECT_EQ(FieldToInt({}, 0, 3), -1);
}

TEST(RawFields, HeaderReadersOnTheirTables) {
    KS6::LayoutTables layouts;
    layouts[0] = {CData(0, 3), CData(3, 2), CData(1, 1)};
    layouts[1] = {CData(0, 2)};
    const CharList record = Bytes({0x41, 0x00, 0x42, 0x34, 0x12});
    EXPECT_EQ(ReadHeaderTextA(layouts, 0, record), AnsiString("AB"));
    EXPECT_EQ(ReadHeaderTextA(layouts, 2, record), AnsiString(""));  // NUL only
    EXPECT_EQ(ReadHeaderTextB(layouts, 0, record), AnsiString("A"));
    EXPECT_EQ(ReadHeaderIntA(layouts, 1, record), 4660);
    EXPECT_EQ(ReadHeaderIntA(layouts, 0, record), -1);    // width 3
    EXPECT_EQ(ReadHeaderIntB(layouts, 0, record), 0x41);  // 0x41 + 256 * 0
    // Past a table's end: empty text, -1; an empty record gives empty texts.
    EXPECT_EQ(ReadHeaderTextA(layouts, 3, record), AnsiString(""));
    EXPECT_EQ(ReadHeaderIntB(layouts, 1, record), -1);
    EXPECT_EQ(ReadHeaderTextA(layouts, -1, record), AnsiString(""));
    EXPECT_EQ(ReadHeaderTextA(layouts, 0, {}), AnsiString(""));
}

TEST(RawFields, ExtractorsUseTheirOwnTable) {
    KS6::LayoutTables layouts;
    KS6::FillLayoutTables(layouts);
    const CharList record = Counting(400);
    const CharList copy = record;
    // Table 2 (continuity) and table 9 (loop) place their field 3 differently.
    const CharView continuity = GetRawField_CContinuityMeasure(layouts, 3, record);
    EXPECT_EQ(Owned(continuity), Owned(GetLayoutField(layouts[2], 3, record)));
    EXPECT_EQ(Owned(GetRawField_CLoopMeasure(layouts, 3, record)), Owned(GetLayoutField(layouts[9], 3, record)));
    EXPECT_EQ(Owned(GetRawField_CIRCCMeasure(layouts, 47, record)), Owned(GetLayoutField(layouts[34], 47, record)));
    EXPECT_FALSE(continuity.empty());
    EXPECT_EQ(Owned(GetRawField_CContinuityMeasure(layouts, 3, record)), Owned(continuity));  // same call, same field
    EXPECT_EQ(record, copy);                                                                  // the record is untouched
    // Table 12 is never filled: every field of it is empty; so is any entry past a table's count.
    EXPECT_TRUE(GetRawField_CE0Measure103(layouts, 0, record).empty());
    EXPECT_TRUE(GetRawField_CContinuityMeasure(layouts, 42, record).empty());
    EXPECT_TRUE(GetRawField_CContinuityMeasure(layouts, -1, record).empty());
}

// Every table's every entry over records from empty to one byte short of its end.
TEST(RawFields, TruncatedRecordsGiveWholeOrEmptyFields) {
    KS6::LayoutTables layouts;
    KS6::FillLayoutTables(layouts);
    for (const auto& table : layouts) {
        for (std::size_t size : {std::size_t(0), std::size_t(7), std::size_t(150)}) {
            const CharList record = Counting(size);
            for (std::size_t i = 0; i < table.size(); ++i) {
                const CharView field = GetLayoutField(table, int(i), record);
                const bool inside = std::size_t(table[i].offset + table[i].length) <= size;
                EXPECT_EQ(field.size(), inside ? std::size_t(table[i].length) : 0u);
            }
        }
    }
}

}  // namespace
