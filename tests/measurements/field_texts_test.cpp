/*
 * Checks the conversions between byte fields and texts, the cutting of a range out of a record,
 * and the checksum of a response frame. The text and range tests compare the bytes that come out;
 * the checksum tests fill in a frame's type, count and data and compare one number. Ranges or
 * counts that reach past the data must throw.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "measurements/CTesterResponse.h"
#include "tests/measurements/ByteFields.h"
#include "measurements/FieldTexts.h"
#include "measurements/ResponseChecksum.h"

namespace {

TEST(FieldTexts, NulBytesAreDroppedOrKept) {
    const CharList field = Bytes({0x41, 0x00, 0x42});
    EXPECT_EQ(FieldToText(field), AnsiString("AB"));
    EXPECT_EQ(FieldToText(Bytes({0x00, 0x41})), AnsiString("A"));
    EXPECT_EQ(FieldToText(Bytes({0x00, 0x00})), AnsiString(""));
    EXPECT_EQ(FieldToText({}), AnsiString(""));
    const AnsiString raw = FieldToRawText(field);
    ASSERT_EQ(raw.Length(), 3);
    // AnsiString counts from 1, so index 2 is the middle byte, the NUL that FieldToText would
    // drop.
    EXPECT_EQ(raw[2], '\0');
    EXPECT_EQ(TextToField(raw), field);
    // High bytes survive the round trip untouched.
    EXPECT_EQ(TextToField(FieldToText(Bytes({0xE4, 0xFF}))), Bytes({0xE4, 0xFF}));
}

TEST(FieldTexts, CopyFieldRange) {
    const CharList ten = Bytes({0, 1, 2, 3, 4, 5, 6, 7, 8, 9});
    // The end is exclusive: 2 to 5 yields three bytes.
    EXPECT_EQ(Owned(CopyFieldRange(2, 5, ten)), Bytes({2, 3, 4}));
    EXPECT_TRUE(CopyFieldRange(5, 5, ten).empty());
    // A start behind the end gives an empty range and does not throw.
    EXPECT_TRUE(CopyFieldRange(6, 2, ten).empty());
    // An end equal to the size is still allowed; one beyond it throws.
    EXPECT_EQ(Owned(CopyFieldRange(8, 10, ten)), Bytes({8, 9}));
    EXPECT_THROW(CopyFieldRange(8, 12, ten), std::out_of_range);
    EXPECT_THROW(CopyFieldRange(0, 1, {}), std::out_of_range);
}

TEST(ResponseChecksum, MakesFrameSumAMultipleOf256) {
    struct Case {
        int type;
        int count;
        CharList data;
        int checksum;
    };
    // The checksum is what S lacks to the next multiple of 256: for S = 65 it is 256 - 65 = 191,
    // for S = 271 it is 512 - 271 = 241. When S is already a multiple the result is 0, not 256.
    const Case cases[] = {
        {1, 2, Bytes({0x10, 0x20}), 191},  // S = 65
        {2, 300, CharList(300, 0), 194},   // S = 62: low byte 44 and one more length byte
        {1, 0, {}, 241},                   // S = 15
        {1, 1, Bytes({0xF0}), 0},          // S = 256: already a multiple
        {1, 1, Bytes({0xFF}), 241},        // data bytes count unsigned: S = 271
        {7, -3, {}, 242},                  // other type: no length bytes, count's low byte 253
    };
    for (const auto& c : cases) {
        CTesterResponse frame;
        frame.Type = std::uint8_t(c.type);
        frame.Count = c.count;
        frame.Data = c.data;
        EXPECT_EQ(CalcResponseChecksum(frame), c.checksum) << "type " << c.type << " count " << c.count;
    }
}

TEST(ResponseChecksum, CountBeyondDataIsRejected) {
    CTesterResponse frame;
    frame.Type = 1;
    // Count claims one byte more than Data holds, which must throw and not read past the end.
    frame.Count = 3;
    frame.Data = Bytes({1, 2});
    EXPECT_THROW(CalcResponseChecksum(frame), std::out_of_range);
}

}  // namespace
