/*
 * Checks how a loop record becomes a list of displayed values. DecodeLoopMeasure cuts the record
 * into fields by the layout tables, and MakeLoopMeasureValues then runs the slots that belong to a
 * measurement code over those fields. LoopRecord supplies one record with data for each slot and
 * SlotValue the value expected from it; the later tests shorten that record or change single bytes
 * and look at what drops out or changes.
 */
#include "measurements/LoopMeasure.h"

#include <map>

#include <gtest/gtest.h>

#include "measurements/KS6_Texts.h"
#include "tests/common/SeparatorGuard.h"
#include "tests/measurements/MeasureRecord.h"

using namespace measure_test;
using KS6::GetIDSString;

namespace {

// Unit codes as they stand in the first byte of a measured slot.
constexpr std::uint8_t Ohm = 77, Volt = 12, MicroA = 16, MilliA = 17, Amp = 18, KiloA = 19, SquareMm = 112;
// The value type expected of the slots that have no type of their own.
constexpr int Line = 1000003;

// Every field a slot reads, at the instrument's offsets (record offset = field's layout entry).
CharList LoopRecord(std::size_t size = 141) {
    // A measured slot takes six bytes: unit, four value bytes, flags. Slot 12 at 102 thus has its
    // value in 103-106 and its flags in 107. In the measured slots' flags, 0x08 goes with the sign
    // "<" and 0x10 with ">", 0x40 with evaluation 2 and 0x80 with 0; with neither of the last two,
    // evaluation is 1. Tests pass a smaller size to end the record inside a slot.
    return MakeRecord(size, {
                                {0, {1}},                                // field 1: connection "Direkt"
                                Slot(2, Ohm, Single(0.125f), 0x08),      // fields 3-5: slot 13
                                Slot(8, MilliA, Single(30), 0x50),       // fields 6-8: slot 14
                                {14, {16, 0x20}},                        // fields 9-10: fuse type "MCB B"
                                {22, {1}},                               // field 14: copper
                                Slot(24, SquareMm, Single(1.5f), 0x20),  // fields 16-18: slot 16
                                {30, {3, 0x20, 5, 0x24}},  // fields 19-22: EPR/XLPE, its flags, slot 20 and flags
                                Slot(34, Amp, Single(250), 0x48),      // fields 23-25: slot 18
                                {42, {2, 0x20, 3, 0x20}},              // fields 28-31: TN-S, Ipsc mode 3, flags
                                Slot(46, Ohm, Single(0.35f), 0x08),    // fields 32-34: slot 4
                                Slot(53, Ohm, Single(0.42f), 0x50),    // fields 36-38: slot 5
                                Slot(60, Ohm, Single(0.21f), 0x20),    // fields 40-42: slot 6
                                Slot(67, KiloA, Single(1.5f), 0x28),   // fields 44-46: slot 7
                                Slot(74, Ohm, Single(1.23f), 0x20),    // fields 48-50: slot 19
                                Slot(81, Volt, Single(229.6f), 0x20),  // fields 52-54: slot 8
                                Slot(88, Volt, Single(231.2f), 0x40),  // fields 56-58: slot 9
                                Slot(95, Volt, Single(400.1f), 0x30),  // fields 60-62: slot 11
                                Slot(102, Volt, Single(0.4f), 0xA8),   // fields 64-66: slot 12
                                {112, {0xFF, 0x20}},                   // fields 69-70: slot 17
                            });
}

// These are the codes that run slot 11 where the others run slot 8 or 9. The group also decides
// the value type of slot 4 and the name of slot 7.
bool InGroup3(int code) { return (code >= 68 && code <= 73) || code == 76; }

// The value each slot makes of LoopRecord for the code.
Expected SlotValue(int slot, int code) {
    // Texts and numbers here follow from the bytes in LoopRecord, so a change there needs the
    // matching change here. Slots that show a text or a plain number have evaluation 0 whatever
    // their flags.
    switch (slot) {
        case 1:
            return {GetIDSString(182), Line, u"Direkt", u"", u"", 0};
        case 2:
            return {GetIDSString(150), Line, u"TN-S", u"", u"", 0};
        case 3:
            return {u"Art der ISC Berechnung", Line, u"Ipsc Max Phase-Phase", u"", u"", 0};
        case 4:
            return {GetIDSString(123), InGroup3(code) ? 50000 : 60000, u"0.35", u"Ohm", u"<", 1};
        case 5:
            return {GetIDSString(198), 40003, u"0.42", u"Ohm", u">", 2};
        case 6:
            return {GetIDSString(199), 40004, u"0.21", u"Ohm", u"", 1};
        case 7:
            return {GetIDSString(InGroup3(code) ? 126 : 124), Line, u"1500", u"A", u"<", 1};
        // The record holds 1.5 kA, and the value is shown in A: 1.5 * 1000 = 1500.
        case 8:
            return {GetIDSString(172), Line, u"229.6", u"V", u"", 1};
        case 9:
            return {GetIDSString(115), 100100, u"231.2", u"V", u"", 2};
        case 10:
            return {GetIDSString(201), 40000, u"MCB B", u"", u"", 0};
        case 11:
            return {GetIDSString(116), 100101, u"400.1", u"V", u">", 1};
        case 12:
            return {GetIDSString(196), 120006, u"0.4", u"V", u"<", 0};
        case 13:
            // 0.125 is exact in binary, so this is a true tie at two decimals, and it must round
            // up to 0.13.
            return {GetIDSString(152), Line, u"0.13", u"Ohm", u"<", 1};
        case 14:
            // 30 mA is shown in A, as 0.03.
            return {GetIDSString(173), 40001, u"0.03", u"A", u">", 2};
        case 15:
            // Joins two fields: the conductor from byte 22 and the insulation from byte 30.
            return {GetIDSString(202), 20000, u"Cu - EPR/XLPE", u"", u"", 0};
        case 16:
            return {GetIDSString(203), 20002, u"1.5", u"mm\u00B2", u"", 1};
        case 17:
            // Byte 0xFF is read as a signed number, hence -1 and not 255.
            return {GetIDSString(177), 20001, u"-1", u"-", u"", 0};
        case 18:
            return {GetIDSString(154), Line, u"250", u"A", u"<", 2};
        case 19:
            return {GetIDSString(155), Line, u"1.23", u"Ohm", u"", 1};
        // Only slot 20 gets here, since the code lists below use slots 1 to 20. Its 5 is byte 32
        // of the record.
        default:
            return {GetIDSString(156), Line, u"5", u"", u"", 0};
    }
}

CLoopMeasure Decode(const CharList& record) { return DecodeLoopMeasure(Layouts(), record); }

TEST(LoopMeasure, EachCodeRunsItsSlotsInOrder) {
    const std::map<int, std::vector<int>> slotsOfCode = {
        {60, {1, 2, 3, 4, 5, 6, 7, 8, 12}},
        {61, {1, 2, 3, 4, 5, 6, 7, 8, 12, 13}},
        {62, {1, 2, 3, 4, 5, 6, 7, 8, 10, 12, 14, 15, 16, 17}},
        {63, {1, 2, 3, 4, 5, 6, 7, 8, 10, 12, 14, 18}},
        {64, {1, 2, 3, 4, 5, 6, 7, 9, 12}},
        {65, {1, 2, 3, 4, 5, 6, 7, 9, 12, 13}},
        {66, {1, 2, 3, 4, 5, 6, 7, 9, 10, 12, 14, 15, 16, 17}},
        {67, {1, 2, 3, 4, 5, 6, 7, 9, 10, 12, 14, 18}},
        {68, {1, 2, 3, 4, 5, 6, 7, 11, 12}},
        {69, {1, 2, 3, 4, 5, 6, 7, 11, 12, 13}},
        {70, {1, 2, 3, 4, 5, 6, 7, 10, 11, 12, 14, 15, 16, 17}},
        {71, {1, 2, 3, 4, 5, 6, 7, 10, 11, 12, 14, 18}},
        {72, {1, 2, 3, 4, 5, 6, 7, 10, 11, 12, 14, 18}},
        {73, {1, 2, 3, 7, 11, 12, 19}},
        {74, {1, 2, 3, 4, 5, 6, 7, 8, 10, 12, 14, 18, 20}},
        {75, {1, 2, 3, 4, 5, 6, 7, 9, 10, 12, 14, 18, 20}},
        {76, {1, 2, 3, 4, 5, 6, 7, 10, 11, 12, 14, 18, 20}},
    };
    // One decoded record serves all codes, because the code matters only when the values are made.
    // It is a named variable so that it outlives the field views in measure.
    const CharList record = LoopRecord();
    const CLoopMeasure measure = Decode(record);
    for (const auto& [code, slots] : slotsOfCode) {
        SCOPED_TRACE("code " + std::to_string(code));
        std::vector<Expected> expected;
        // The order of the list is part of the expectation: values come out in ascending slot
        // number.
        for (int slot : slots) expected.push_back(SlotValue(slot, code));
        ExpectValues(MakeLoopMeasureValues(code, measure), expected);
    }
}

TEST(LoopMeasure, CodesOutsideTheFamilyYieldNothing) {
    // 59 and 77 border the family 60 to 76; -60 would pass if the sign were lost.
    for (int code : {59, 77, 0, -60}) EXPECT_TRUE(MakeLoopMeasureValues(code, Decode(LoopRecord())).empty()) << code;
}

// Layout entry i is field i + 1: field 0 stays empty, and the last field ends at byte 139.
TEST(LoopMeasure, DecoderShiftsEveryEntryByOneField) {
    // Bytes 0 to 2 are three one-byte fields. Field 71 starts at 114 and takes 26 bytes, so 140 is
    // the shortest record that holds it whole.
    const CharList record = MakeRecord(140, {{0, {0x11, 0x22, 0x33}}, {114, {0x44}}});
    const CLoopMeasure m = Decode(record);
    EXPECT_TRUE(m.Fields[0].empty());
    EXPECT_EQ(Owned(m.Fields[1]), (CharList{0x11}));
    EXPECT_EQ(Owned(m.Fields[2]), (CharList{0x22}));
    EXPECT_EQ(Owned(m.Fields[3]), (CharList{0x33}));
    EXPECT_EQ(m.Fields[4].size(), 4u);
    ASSERT_EQ(m.Fields[71].size(), 26u);
    EXPECT_EQ(m.Fields[71][0], char(0x44));
    // One byte short, the field comes out empty, not shortened to 25 bytes.
    EXPECT_TRUE(Decode(MakeRecord(139, {})).Fields[71].empty());
    for (CharView field : Decode({}).Fields) EXPECT_TRUE(field.empty());
}

TEST(LoopMeasure, RecordEndsCutSlotsAtTheirFields) {
    // Code 62 ends with slot 17 (fields 69-70, bytes 112-113); slot 12 sits at bytes 102-107.
    struct Case {
        std::size_t size;
        std::size_t count;
        const char16_t* slot12Value;
        const char16_t* slot12Sign;
        int slot12Evaluation;
    };
    // Code 62 has 14 slots, and a cut before byte 102 loses slots 12 and 17. A measured slot needs
    // only its unit byte to be listed: without a whole value it shows 0, without flags it has no
    // sign and evaluation 1. Slot 17 is stricter and is left out until its flags byte 113 is
    // there, at size 114.
    const Case cases[] = {
        {102, 12, nullptr, nullptr, 0},                              // slot 12 unit byte missing
        {103, 13, u"0", u"", 1},                                     // unit only: value field empty, no flags
        {107, 13, u"0.4", u"", 1},                                   // flags byte missing
        {108, 13, u"0.4", u"<", 0},     {113, 13, u"0.4", u"<", 0},  // slot 17 number without its flags
        {114, 14, u"0.4", u"<", 0},     {140, 14, u"0.4", u"<", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        const CValueList values = MakeLoopMeasureValues(62, Decode(LoopRecord(c.size)));
        ASSERT_EQ(values.size(), c.count);
        const CValue* slot12 = nullptr;
        for (const CValue& v : values)
            if (v.ValueType == 120006) slot12 = &v;
        // A null value in the row means that slot 12 must be missing altogether.
        if (!c.slot12Value) {
            EXPECT_EQ(slot12, nullptr);
            continue;
        }
        ASSERT_NE(slot12, nullptr);
        EXPECT_EQ(slot12->Value, c.slot12Value);
        EXPECT_EQ(slot12->LimitSign, c.slot12Sign);
        EXPECT_EQ(slot12->Evaluation, c.slot12Evaluation);
    }
}

// Bytes of the full record changed, and what code 70 then shows under the value's name.
TEST(LoopMeasure, OptionsGuardsAndConversions) {
    // This name is compared as a literal, whereas the other names come from the text table.
    const UnicodeString isc = u"Art der ISC Berechnung";
    struct Case {
        const char* what;
        std::vector<Bytes> changes;
        UnicodeString name;
        const char16_t* value;
        const char16_t* unit;
    };
    // A null value means the slot must vanish, while an empty text means it stays listed with
    // nothing to show: fuse type 224 is dropped, 5 is kept. The bytes 00 80 BB 44 are the float
    // 1500, low byte first, so with unit A the result equals that of 1.5 kA.
    const Case cases[] = {
        {"connection 0", {{0, {0}}}, GetIDSString(182), u"-", u""},
        {"connection outside its table", {{0, {3}}}, GetIDSString(182), u"-", u""},
        {"earthing system flags 0", {{43, {0}}}, GetIDSString(150), nullptr, nullptr},
        {"ISC mode flags 0", {{45, {0}}}, isc, nullptr, nullptr},
        {"ISC mode 0", {{44, {0}}}, isc, u"-", u""},
        {"fuse type RCD", {{14, {224}}}, GetIDSString(201), nullptr, nullptr},
        {"fuse type without text", {{14, {5}}}, GetIDSString(201), u"", u""},
        {"fuse flags not valid", {{15, {0x0C}}}, GetIDSString(201), nullptr, nullptr},
        {"current in A", {{67, {Amp, 0x00, 0x80, 0xBB, 0x44}}}, GetIDSString(126), u"1500", u"A"},
        {"current unit 0", {{67, {0}}}, GetIDSString(126), nullptr, nullptr},
        {"trip current in uA", {{8, {MicroA}}}, GetIDSString(173), u"30", u"uA"},
        {"aluminium without insulation", {{22, {2}}, {30, {0}}}, GetIDSString(202), u"Al", u""},
        {"copper and PVC", {{30, {1}}}, GetIDSString(202), u"Cu - PVC", u""},
        {"conductor flags 0", {{31, {0}}}, GetIDSString(202), nullptr, nullptr},
        {"number 127", {{112, {0x7F}}}, GetIDSString(177), u"127", u"-"},
        {"number flags 0", {{113, {0}}}, GetIDSString(177), nullptr, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from a fresh record, so changes do not add up.
        CharList record = LoopRecord();
        for (const Bytes& change : c.changes)
            for (std::size_t i = 0; i < change.bytes.size(); ++i) record[change.offset + i] = char(change.bytes[i]);
        const CValueList values = MakeLoopMeasureValues(70, Decode(record));
        // Code 70 runs 14 slots. The count shows that a change removes its own value and no other.
        EXPECT_EQ(values.size(), c.value ? 14u : 13u);
        ExpectTextOrNone(FindValue(values, c.name), c.value, c.unit);
    }
}

TEST(LoopMeasure, ValueTextsFollowTheDecimalSeparator) {
    // The separator must be set before the values are made, because their texts are formatted at
    // that point.
    SeparatorGuard comma(u',');
    const CValueList values = MakeLoopMeasureValues(61, Decode(LoopRecord()));
    // Code 61 puts slots 4, 7, 8 and 13 at indexes 3, 6, 7 and 9. 1500 has no decimals and gets no
    // grouping mark.
    ASSERT_EQ(values.size(), 10u);
    EXPECT_EQ(values[3].Value, u"0,35");
    EXPECT_EQ(values[7].Value, u"229,6");
    EXPECT_EQ(values[9].Value, u"0,13");
    EXPECT_EQ(values[6].Value, u"1500");
}

}  // namespace
