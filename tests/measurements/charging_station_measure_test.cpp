/*
 * Checks how a charging-station record becomes a list of up to forty values: five blocks, each
 * with a state and seven measured groups. One helper makes the full record, and the tests then
 * overwrite single bytes or shorten it to see which values drop out. State and groups are listed
 * independently of each other, so a value's index depends on what was left out before it.
 */
#include "measurements/ChargingStationMeasure.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "measurements/KS6_Texts.h"
#include "tests/common/SeparatorGuard.h"
#include "tests/measurements/MeasureRecord.h"

using namespace measure_test;
using KS6::GetIDSString;

namespace {

CValueList Evcs(const CharList& record, int code = 401) { return MakeEVCSValues(code, DecodeEVCS(Layouts(), record)); }

// Block starts and the byte of each block's first group.
constexpr std::size_t StateAt[] = {16, 75, 129, 183, 237};
// The groups start five bytes after the state: four for the single and one for its flags. Seven
// groups of seven bytes end block 1 at 21 + 49 = 70, where the five bytes of the check result push
// block 2 on to 75; the later blocks follow one another directly.
constexpr std::size_t GroupsAt[] = {21, 80, 134, 188, 242};

// Every block with state `state` + block and valid groups holding block * 10 + group.
CharList EvcsRecord(float state = 1.0f, std::size_t size = 301) {
    CharList record(size, 0);
    const auto put = [&](const Bytes& run) {
        for (std::size_t i = 0; i < run.bytes.size() && run.offset + i < size; ++i)
            record[run.offset + i] = char(run.bytes[i]);
    };
    for (std::size_t b = 0; b < 5; ++b) {
        std::vector<std::uint8_t> pair = Single(state + float(b));
        pair.push_back(0x24);
        put({StateAt[b], pair});
        for (std::size_t g = 0; g < 7; ++g) put(Slot(GroupsAt[b] + 7 * g, 12, Single(float(b * 10 + g + 1)), 0x30));
    }
    put({70, {0x00, 0x00, 0x80, 0x3F, 0x24}});  // check result: not listed
    return record;
}

TEST(EvcsMeasure, FortyValuesInBlockOrder) {
    const char16_t* states[] = {u"A", u"B", u"C", u"D", u"Fehler PE Status C"};
    const int stateTypes[] = {1000000, 1000006, 1000011, 1000016, 1000019};
    const char16_t* stateUnits[] = {u"", u"", u"-", u"", u"-"};
    // Types repeat within and across blocks, for example 1000020 on the first two groups of block
    // 5, so a type alone does not identify a value.
    const int groupTypes[5][4] = {{1000001, 1000002, 1000003, 1000004},
                                  {1000007, 1000008, 1000009, 1000010},
                                  {1000012, 1000013, 1000014, 1000015},
                                  {1000013, 1000017, 1000018, 1000016},
                                  {1000020, 1000020, 1000021, 1000022}};
    const UnicodeString lastNames[5][3] = {
        {GetIDSString(140), GetIDSString(141), GetIDSString(117)},
        {GetIDSString(140), GetIDSString(141), u"V max N-PE"},
        {u"V max L1-N", u"V max L1-PE", u"V max N-PE"},
        {GetIDSString(140), GetIDSString(141), GetIDSString(117)},
        {GetIDSString(140), u"V max L1-PE", u"V max N-PE"},
    };
    const int lastTypes[] = {100109, 100106, 100102};
    std::vector<Expected> expected;
    std::vector<std::u16string> texts;
    for (int b = 0; b < 5; ++b) {
        expected.push_back({u"EVCS Status", stateTypes[b], states[b], stateUnits[b], u"", 0});
        for (int g = 0; g < 7; ++g) {
            const UnicodeString name = g < 4 ? GetIDSString(242 + g) : lastNames[b][g - 4];
            const int type = g < 4 ? groupTypes[b][g] : lastTypes[g - 4];
            expected.push_back({name, type, IntToStr(b * 10 + g + 1).str(), u"V", u">", 1});
        }
    }
    for (int code : {401, 0, 400}) {
        SCOPED_TRACE(code);
        ExpectValues(Evcs(EvcsRecord(), code), expected);
    }
}

TEST(EvcsMeasure, ChargingStates) {
    // The stored single, rounded to 2 decimals, then cut to a whole number.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        float state;
        const char16_t* text;
    };
    // 2.996 rounds to 3.00 and gives C, while 2.994 rounds to 2.99 and is cut to 2, which is B.
    // Numbers without a text, among them NaN, the infinities and 3e9, which is too large for a
    // 32-bit int, still give a value, with an empty text.
    const Case cases[] = {
        {2.996f, u"C"},
        {2.994f, u"B"},
        {8.0f, u"Fehler E Status D"},
        {6.5f, u"Fehler E Status C"},
        {0.5f, u""},
        {9.0f, u""},
        {-1.0f, u""},
        {nan, u""},
        {inf, u""},
        {-inf, u""},
        {3e9f, u""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        std::vector<std::uint8_t> pair = Single(c.state);
        pair.push_back(0x24);
        ExpectValues(Evcs(MakeRecord(301, {{16, pair}})), {{u"EVCS Status", 1000000, c.text, u"", u"", 0}});
    }
}

TEST(EvcsMeasure, StatesAndGroupsStandUnderTheirOwnFlags) {
    CharList record = EvcsRecord();
    for (std::size_t i = 0; i < 4; ++i) record[StateAt[1] + i] = 0;  // block 2 state of four zero bytes
    record[StateAt[2] + 4] = 0;                                      // block 3 state flags
    record[GroupsAt[0] + 5] = 0x0C;                                  // block 1 group 1 flags
    record[GroupsAt[3] + 7] = 0;                                     // block 4 group 2 unit
    record[GroupsAt[4] + 14] = char(150);                            // block 5 group 3 unit
    const CValueList values = Evcs(record);
    // Five of the forty values are gone, one for each change above. Block 1 fills indexes 0 to 6,
    // block 2 without its state fills 7 to 13, and block 3 begins at 14 with its first group.
    ASSERT_EQ(values.size(), 35u);
    EXPECT_EQ(values[0].Name, u"EVCS Status");
    EXPECT_EQ(values[1].Name, GetIDSString(243));
    EXPECT_EQ(values[7].Name, GetIDSString(242));   // block 2 starts without its state
    EXPECT_EQ(values[14].Name, GetIDSString(242));  // so does block 3
    EXPECT_EQ(values[14].ValueType, 1000012);
}

TEST(EvcsMeasure, ShortAndEmptyRecords) {
    EXPECT_TRUE(Evcs(CharList(301, 0)).empty());
    EXPECT_TRUE(Evcs({}).empty());
    // Block 1: state 16-19 and its flags 20, first group 21-26; the last flags byte read is 289.
    struct Case {
        std::size_t size;
        std::size_t count;
    };
    // A state or group whose flags byte is missing is left out: 20 bytes hold the whole state but
    // list nothing, and 26 bytes end just before the flags of the first group.
    const Case cases[] = {{20, 0}, {21, 1}, {26, 1}, {27, 2}, {289, 39}, {290, 40}, {299, 40}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        EXPECT_EQ(Evcs(EvcsRecord(1.0f, c.size)).size(), c.count);
    }
}

TEST(EvcsMeasure, CommaSeparator) {
    SeparatorGuard comma(u',');
    CharList record = EvcsRecord();
    const std::vector<std::uint8_t> value = Single(12.345f);
    // Byte 22 begins the value of block 1's first group, behind its unit byte at 21. The single
    // nearest to 12.345 lies slightly above it, so two decimals give 12,35.
    std::copy(value.begin(), value.end(), record.begin() + 22);
    const CValueList values = Evcs(record);
    ASSERT_EQ(values.size(), 40u);
    EXPECT_EQ(values[1].Value, u"12,35");
}

}  // namespace
