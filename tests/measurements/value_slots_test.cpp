/*
 * Checks how raw unit, value and flag bytes become entries in a value list. ValueSlots fills a
 * working value, appends it to the list and clears it for the next one, so a caller sets only the
 * fields it needs. Number texts depend on the global decimal separator, which a guard sets for a
 * test and puts back afterwards.
 */
#include <gtest/gtest.h>

#include "measurements/ValueSlots.h"
#include "platform/rtl/SysUtils.h"
#include "tests/measurements/ByteFields.h"

namespace {

struct SeparatorGuard {
    // The member initialiser runs before the constructor body, so this holds the old separator and
    // not the new one.
    char16_t saved = FormatSettings.DecimalSeparator;
    explicit SeparatorGuard(char16_t sep) { FormatSettings.DecimalSeparator = sep; }
    ~SeparatorGuard() { FormatSettings.DecimalSeparator = saved; }
};

// The bytes are a little-endian IEEE single, 0x3E800000. Its exponent field is 125, which gives
// 2^-2.
const CharList Quarter = Bytes({0x00, 0x00, 0x80, 0x3E});  // 0.25

TEST(ValueSlots, MeasuredSlotTakesUnitValueSignAndEvaluation) {
    SeparatorGuard guard(u',');
    struct Case {
        int flags;
        const char16_t* sign;
        int evaluation;
    };
    // Bit 0x08 gives "<" and 0x10 gives ">", but both together, as in 0x18, give no sign. 0x50
    // adds 0x40 to 0x10, which raises the evaluation to 2.
    const Case cases[] = {{0x08, u"<", 1}, {0x50, u">", 2}, {0x18, u"", 1}, {0x80, u"", 0}};
    for (const auto& c : cases) {
        CValueList list;
        ValueSlots slots(list);
        EXPECT_TRUE(slots.AddMeasured(u"R", 1000000, Bytes({77}), Quarter, Bytes({c.flags})));
        ASSERT_EQ(list.size(), 1u);
        const CValue& v = list[0];
        EXPECT_EQ(v.Name, UnicodeString(u"R"));
        EXPECT_EQ(v.ValueType, 1000000);
        EXPECT_EQ(v.Unit, UnicodeString(u"Ohm"));
        EXPECT_EQ(v.Value, UnicodeString(u"0,25"));
        EXPECT_EQ(v.LimitSign, UnicodeString(c.sign)) << c.flags;
        EXPECT_EQ(v.Evaluation, c.evaluation) << c.flags;
    }
}

TEST(ValueSlots, ValueTextIsRoundedWithLocaleSeparator) {
    struct Case {
        int decimals;
        CharList value;
        char16_t sep;
        const char16_t* text;
    };
    // Halves round away from zero: 0.125 becomes 0.13, and 2.5 becomes 3, where rounding to even
    // would give 2. The third value is a single just below 1.005, so it rounds to 1.00 and loses
    // its trailing zeros. Missing value bytes count as 0.
    const Case cases[] = {
        {2, Bytes({0x00, 0x00, 0x00, 0x3E}), u',', u"0,13"},
        {2, Bytes({0x00, 0x00, 0x00, 0xBE}), u',', u"-0,13"},
        {2, Bytes({0xD7, 0xA3, 0x80, 0x3F}), u'.', u"1"},
        {0, Bytes({0x00, 0x00, 0x20, 0x40}), u'.', u"3"},
        {0, Bytes({0x00, 0x00, 0x20, 0xC0}), u'.', u"-3"},
        {2, Quarter, u'.', u"0.25"},
        {2, {}, u'.', u"0"},
    };
    for (const auto& c : cases) {
        SeparatorGuard guard(c.sep);
        CValueList list;
        ValueSlots slots(list);
        slots.AddMeasured(u"V", 1, Bytes({12}), c.value, Bytes({0x08}), c.decimals);
        ASSERT_EQ(slots.List().size(), 1u);
        EXPECT_EQ(slots.List()[0].Value, UnicodeString(c.text));
    }
}

TEST(ValueSlots, NoUnitDropsTheSlotAndKeepsTheWorkingValue) {
    // Unit 150 has a text in UnitTexts, yet it is refused here just like 0, 255 and a missing unit
    // byte.
    for (const CharList& unit : {Bytes({0}), Bytes({150}), Bytes({255}), CharList{}}) {
        CValueList list;
        ValueSlots slots(list);
        slots.Work.Name = u"kept";
        EXPECT_FALSE(slots.AddMeasured(u"R", 1, unit, Quarter, Bytes({0x08})));
        EXPECT_TRUE(slots.List().empty());
        // A refused slot must leave Work alone, so a name set beforehand is still there for the
        // next attempt.
        EXPECT_EQ(slots.Work.Name, UnicodeString(u"kept"));
    }
}

TEST(ValueSlots, NothingCarriesOverIntoTheNextValue) {
    CValueList list;
    ValueSlots slots(list);
    slots.Work.Name = u"trip time";
    slots.Work.Unit = u"ms";
    slots.Work.LimitSign = u">";
    slots.Work.Evaluation = 2;
    slots.Work.Parameter = {u"0,5*Idn - Phase", 82000, u"180\u00B0", u"", u""};
    // The flag is separate from Parameter, so filling the parameter does not set it.
    slots.Work.HasParameter = true;
    slots.Append();
    // Only name and unit are set for the second value. Any sign, evaluation or parameter found in
    // it later must have leaked from the first.
    slots.Work.Name = u"kind";
    slots.Work.Unit = u"";
    slots.Append();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_TRUE(list[0].HasParameter);
    EXPECT_EQ(list[0].Parameter.ValueType, 82000);
    EXPECT_FALSE(list[1].HasParameter);
    EXPECT_EQ(list[1].Parameter.Name, UnicodeString(u""));
    EXPECT_EQ(list[1].Parameter.ValueType, 0);
    EXPECT_EQ(list[1].LimitSign, UnicodeString(u""));
    EXPECT_EQ(list[1].Evaluation, 0);
}

TEST(ValueSlots, AppendUnlessNoUnitAndSubValueEntries) {
    CValueList list;
    ValueSlots slots(list);
    slots.Work.Unit = u"-";
    EXPECT_FALSE(slots.AppendUnlessNoUnit());
    // Unlike a refused AddMeasured, this call clears the working value even when it appends
    // nothing.
    EXPECT_TRUE(slots.Work.Unit.IsEmpty());  // reset either way
    EXPECT_TRUE(slots.AddMeasured(CValueBase{u"H3", Bytes({12}), Quarter, Bytes({0x20})}, 1000010, 1));
    // A count of one also proves that the "-" value above was not appended.
    ASSERT_EQ(slots.List().size(), 1u);
    EXPECT_EQ(slots.List()[0].Name, UnicodeString(u"H3"));
    EXPECT_EQ(slots.List()[0].Value, UnicodeString(u"0.3"));  // 0.25 to one decimal
}

TEST(CValue, CopyAndReset) {
    CValue v;
    v.Name = u"n";
    v.ValueType = 5;
    v.Value = u"1";
    v.Parameter.Value = u"0\u00B0";
    v.HasParameter = true;
    v.ExtraText = u"x";
    const CValue copy = v;
    EXPECT_EQ(copy.Parameter.Value, UnicodeString(u"0\u00B0"));
    EXPECT_TRUE(copy.HasParameter);
    EXPECT_EQ(copy.ExtraText, UnicodeString(u"x"));
    // Reset has to reach the nested parameter and its flag too, or a reused value would show the
    // previous one's parameter.
    v.Reset();
    EXPECT_TRUE(v.Name.IsEmpty() && v.Value.IsEmpty() && v.ExtraText.IsEmpty() && v.Parameter.Value.IsEmpty());
    EXPECT_EQ(v.ValueType, 0);
    EXPECT_FALSE(v.HasParameter);
    CParameter p{u"a", 3, u"b", u"c", u"d"};
    ResetParameter(p);
    EXPECT_TRUE(p.Name.IsEmpty() && p.Value.IsEmpty() && p.Unit.IsEmpty() && p.LimitSign.IsEmpty());
    EXPECT_EQ(p.ValueType, 0);
}

}  // namespace
