/*
 * Pins down the behaviour of a value type that holds nothing, a boolean, a number, a date-time,
 * text or an array. Values are built from platform variants or by assignment, read back through
 * getters that report success, and written as text to a stream. The tables fix which kind a source
 * turns into, which conversions fail and what is written. Other tests cover deep copies, values
 * assigned from their own elements and access outside an array. Type indexes appear as plain
 * numbers, so renumbering the kinds breaks the tables.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "BTL/BTL_Streams.h"
#include "BTL/UTL_CVariant.h"
#include "BTL/UTL_STR_UtilitiesW.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Variants.h"
#include "tests/BTL/AssertAnswer.h"
#include "tests/common/SeparatorGuard.h"
#include "tests/common/StreamText.h"

namespace {

using System::Variant;
using UTL::CVariant;

// The written form is for data, not display: doubles keep a point whatever the process separator
// is, text is put in quotes and no value becomes NULL.
std::string Written(const CVariant& value) {
    return ks6test::StreamText([&](BTL::COutStream& out) { value.Write(out); });
}

CVariant Of(const Variant& v) { return CVariant(v); }
// Goes through the int assignment, which gives kind 2; the 64-bit overload below gives kind 3 even
// for small numbers.
CVariant OfInt(int i) {
    CVariant v;
    v = i;
    return v;
}
CVariant OfInt64(std::int64_t i) {
    CVariant v;
    v = i;
    return v;
}
// The UnicodeString constructor gives kind 7, so 8-bit text of kind 6 has to be set with
// SetAnsiText and an explicit length.
CVariant OfAnsi(const char* text) {
    CVariant v;
    v.SetAnsiText(text, int(std::string(text).size()));
    return v;
}
CVariant OfArray(std::vector<Variant> items) { return CVariant(Variant::OfArray(std::move(items))); }

// Every getter of every kind, and the text each writes, under a "," process separator.
TEST(UtlCVariant, ConversionTableAndTextForms) {
    SeparatorGuard comma(u',');
    // 2^32 + 5 = 4294967301 does not fit in 32 bits; GetInt still succeeds and returns the low 32
    // bits, which are 5.
    const std::int64_t big = (std::int64_t(1) << 32) + 5;
    // An empty optional means that the getter must return false; otherwise it holds the value the
    // getter must deliver.
    struct Case {
        const char* what;
        CVariant value;
        int type;
        std::optional<bool> asBool;
        std::optional<int> asInt;
        std::optional<std::int64_t> asInt64;
        std::optional<double> asDouble;
        std::optional<double> asDateTime;
        std::optional<std::u16string> asText;
        std::string written;
    };
    // Some rows are easy to misjudge. Doubles are cut towards zero, so -2.9 gives -2, and 0.5 is
    // true although its integer is 0. Text is a boolean only as "0" or "1", so "01" fails there
    // yet reads as the number 1. Text that is no date still succeeds as date-time 0. A quote
    // inside text is written without an escape. An array of one element answers as that element,
    // except for the date-time; longer and empty arrays fail in every getter.
    const Case cases[] = {
        {"no value", CVariant(), 0, false, 0, 0, 0.0, 0.0, u"", "NULL"},
        {"boolean", Of(Variant(true)), 1, true, 1, 1, 1.0, std::nullopt, u"1", "1"},
        {"integer", OfInt(-7), 2, true, -7, -7, -7.0, -7.0, u"-7", "-7"},
        {"integer 0", OfInt(0), 2, false, 0, 0, 0.0, 0.0, u"0", "0"},
        {"64-bit", OfInt64(big), 3, true, 5, big, double(big), double(big), u"4294967301", "4294967301"},
        {"double", Of(Variant(2.9)), 4, true, 2, 2, 2.9, 2.9, u"2,9", "2.9"},
        {"negative double", Of(Variant(-2.9)), 4, true, -2, -2, -2.9, -2.9, u"-2,9", "-2.9"},
        {"half", Of(Variant(0.5)), 4, true, 0, 0, 0.5, 0.5, u"0,5", "0.5"},
        {"date-time", Of(Variant::OfDate(2.5)), 5, true, 2, 2, 2.5, 2.5, DateTimeToStr(2.5).str(),
         DateTimeToStr(2.5).ToUtf8()},
        {"text 1", CVariant(UnicodeString(u"1")), 7, true, 1, 1, 1.0, 1.0, u"1", "\"1\""},
        {"text 01", CVariant(UnicodeString(u"01")), 7, std::nullopt, 1, 1, 1.0, 1.0, u"01", "\"01\""},
        {"text true", CVariant(UnicodeString(u"true")), 7, std::nullopt, std::nullopt, std::nullopt, std::nullopt, 0.0,
         u"true", "\"true\""},
        {"text 2,5", CVariant(UnicodeString(u"2,5")), 7, std::nullopt, 2, 2, 2.5, 2.5, u"2,5", "\"2,5\""},
        {"empty text", CVariant(UnicodeString()), 7, std::nullopt, std::nullopt, std::nullopt, std::nullopt, 0.0, u"",
         "\"\""},
        {"quote inside", CVariant(UnicodeString(u"a\"b")), 7, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
         0.0, u"a\"b", "\"a\"b\""},
        {"8-bit text", OfAnsi("0"), 6, false, 0, 0, 0.0, 0.0, u"0", "\"0\""},
        {"array of one", OfArray({Variant(7)}), 8, true, 7, 7, 7.0, std::nullopt, u"7", "[[7]]"},
        {"array of two", OfArray({Variant(1), Variant(2)}), 8, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
         std::nullopt, std::nullopt, "[[1,2]]"},
        {"empty array", OfArray({}), 8, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
         std::nullopt, "[[]]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.value.TypeIndex(), c.type);
        // A failing getter leaves its argument as it was.
        bool b = true;
        // The start values differ from the table's results, so a getter that fails but still
        // writes to its argument is noticed.
        int i = 99;
        std::int64_t l = 99;
        double d = 99, t = 99;
        UnicodeString s = u"untouched";
        EXPECT_EQ(c.value.GetBool(b), c.asBool.has_value());
        EXPECT_EQ(b, c.asBool.value_or(true));
        EXPECT_EQ(c.value.GetInt(i), c.asInt.has_value());
        EXPECT_EQ(i, c.asInt.value_or(99));
        EXPECT_EQ(c.value.GetInt64(l), c.asInt64.has_value());
        EXPECT_EQ(l, c.asInt64.value_or(99));
        EXPECT_EQ(c.value.GetDouble(d), c.asDouble.has_value());
        EXPECT_DOUBLE_EQ(d, c.asDouble.value_or(99));
        EXPECT_EQ(c.value.GetDateTime(t), c.asDateTime.has_value());
        EXPECT_DOUBLE_EQ(t, c.asDateTime.value_or(99));
        EXPECT_EQ(c.value.GetUnicodeString(s), c.asText.has_value());
        EXPECT_EQ(s.str(), c.asText.value_or(u"untouched"));
        AnsiString a = "untouched";
        EXPECT_EQ(c.value.GetAnsiString(a), c.asText.has_value());
        // The 8-bit getter must succeed exactly when the Unicode one does and give the same text
        // converted to the system code page.
        EXPECT_EQ(a, AnsiString(UnicodeString(c.asText.value_or(u"untouched"))));
        EXPECT_EQ(Written(c.value), c.written);
    }
}

TEST(UtlCVariant, CharBufferIsReplacedAndFreedForNoValue) {
    // The buffer must start as null or as one from an earlier call, because each call releases
    // what it finds there. The last call, on no value, leaves null, so nothing remains to be freed
    // here.
    char* buffer = nullptr;
    EXPECT_TRUE(OfInt(42).GetCharBuffer(buffer));
    ASSERT_NE(buffer, nullptr);
    EXPECT_STREQ(buffer, "42");
    EXPECT_TRUE(CVariant(UnicodeString(u"\u00E4")).GetCharBuffer(buffer));
    EXPECT_STREQ(buffer, "\xE4");  // the system code page
    EXPECT_TRUE(CVariant().GetCharBuffer(buffer));
    EXPECT_EQ(buffer, nullptr);
}

TEST(UtlCVariant, AssignsPlatformVariantsByTypeCode) {
    // Read as a decimal this is -123.45: 12345 with two decimal places and the sign bit set. The
    // conversion ignores scale and sign and yields 12345.
    System::TDecimal decimal;
    decimal.lo64 = 12345;
    decimal.scale = 2;
    decimal.sign = 0x80;
    struct Case {
        const char* what;
        Variant value;
        int type;
        std::string written;
    };
    // The platform type decides the kind, not the value. A single is rounded to an integer, 2.75
    // to 3, while a double stays a double. Both 8-bit and OLE text end up as kind 7, and null
    // elements in an array are written as NULL without quotes.
    const Case cases[] = {
        {"empty", Variant(), 0, "NULL"},
        {"null", Variant::Null(), 0, "NULL"},
        {"16-bit", Variant::OfInteger(System::varSmallint, -3), 2, "-3"},
        {"32-bit", Variant(123), 2, "123"},
        {"single becomes an integer", Variant::OfSingle(2.75f), 2, "3"},
        {"double", Variant(1.25), 4, "1.25"},
        {"currency", Variant::OfCurrency(3.5), 4, "3.5"},
        {"date", Variant::OfDate(0), 5, DateTimeToStr(0).ToUtf8()},
        {"OLE text", Variant::OfText(System::varOleStr, u"o"), 7, "\"o\""},
        {"8-bit text", Variant::OfText(System::varString, u"s"), 7, "\"s\""},
        {"empty text", Variant(u""), 7, "\"\""},
        {"boolean", Variant(false), 1, "0"},
        {"decimal: the low 64 bits as they stand", Variant::OfDecimal(decimal), 3, "12345"},
        {"64-bit", Variant(std::int64_t(-9000000000)), 3, "-9000000000"},
        {"array of mixed", Variant::OfArray({Variant(1), Variant(u"x"), Variant::Null()}, 5), 8, "[[1,\"x\",NULL]]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CVariant value(c.value);
        EXPECT_EQ(value.TypeIndex(), c.type);
        EXPECT_EQ(Written(value), c.written);
    }
    // These integer types are refused even for the value 1, which would fit in any kind of
    // integer.
    for (System::TVarType unsupported :
         {System::varShortInt, System::varByte, System::varWord, System::varLongWord, System::varUInt64}) {
        SCOPED_TRACE(unsupported);
        try {
            CVariant value(Variant::OfInteger(unsupported, 1));
            ADD_FAILURE() << "no exception";
        } catch (const Sysutils::EVariantError& error) {
            EXPECT_EQ(error.Message, u"Unsupported Variant Type.");
        }
    }
}

TEST(UtlCVariant, VariantToInt64ByTypeCode) {
    System::TDecimal decimal;
    decimal.lo64 = 77;
    decimal.scale = 1;
    struct Case {
        Variant value;
        std::optional<std::int64_t> result;
    };
    // The accepted types differ from those of the CVariant constructor: a byte is taken here, but
    // a word and a date are not. True gives -1, the platform's own form, where CVariant's getter
    // gives 1. The decimal again loses its scale, so 7.7 becomes 77.
    const Case cases[] = {
        {Variant(), 0},
        {Variant::Null(), 0},
        {Variant(-5), -5},
        {Variant::OfInteger(System::varByte, 200), 200},
        {Variant(true), -1},
        {Variant(u"123456789012"), 123456789012},
        {Variant(u"x"), std::nullopt},
        {Variant::OfDecimal(decimal), 77},
        {Variant(std::int64_t(1) << 40), std::int64_t(1) << 40},
        {Variant::OfDate(3), std::nullopt},
        {Variant::OfInteger(System::varWord, 3), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value.VarType());
        std::int64_t out = 42;
        EXPECT_EQ(UTL::TryVariantToInt64(c.value, out), c.result.has_value());
        EXPECT_EQ(out, c.result.value_or(42));
        // The throwing form must fail for the same inputs as the Try form.
        if (!c.result) {
            try {
                UTL::VariantToInt64(c.value);
                ADD_FAILURE() << "no exception";
            } catch (const Sysutils::EConvertError& error) {
                EXPECT_EQ(error.Message, u"Variant-To-Int64-Convert-Error, invalid type.");
            }
        }
    }
}

// Doubles and date-times convert to integers only inside the 64-bit range; the other getters
// of such a value still work.
TEST(UtlCVariant, IntegerGettersOfDoublesOutsideTheRangeFail) {
    const double inf = std::numeric_limits<double>::infinity();
    // 2^63 is one more than the greatest 64-bit integer and is exact as a double, so it is the
    // first value that must fail; -2^63 is the least integer and still passes.
    const double two63 = 9223372036854775808.0;
    struct Case {
        double number;
        std::optional<int> asInt;
        std::optional<std::int64_t> asInt64;
    };
    // GetInt cuts to 64 bits first and then keeps the low 32. So 4294967301.7 becomes 4294967301
    // and then 5, -2^63 becomes 0, and 2^63 - 1024 becomes -1024.
    const Case cases[] = {
        {4294967301.7, 5, 4294967301},  // the low 32 bits of the truncation
        {-4294967301.7, -5, -4294967301},
        {-two63, 0, std::numeric_limits<std::int64_t>::min()},
        {9223372036854774784.0, -1024, 9223372036854774784},  // the greatest double below 2^63
        {two63, std::nullopt, std::nullopt},
        {-two63 * 2, std::nullopt, std::nullopt},
        {1e300, std::nullopt, std::nullopt},
        {inf, std::nullopt, std::nullopt},
        {-inf, std::nullopt, std::nullopt},
        {std::nan(""), std::nullopt, std::nullopt},
    };
    // Each number is tried as a double and as a date-time, since both kinds must apply the same
    // range check.
    for (const Case& c : cases)
        for (const CVariant& value : {Of(Variant(c.number)), Of(Variant::OfDate(c.number))}) {
            SCOPED_TRACE(std::to_string(c.number) + " of kind " + std::to_string(value.TypeIndex()));
            int i = 99;
            std::int64_t l = 99;
            EXPECT_EQ(value.GetInt(i), c.asInt.has_value());
            EXPECT_EQ(i, c.asInt.value_or(99));
            EXPECT_EQ(value.GetInt64(l), c.asInt64.has_value());
            EXPECT_EQ(l, c.asInt64.value_or(99));
            double d = 0;
            // Only the integer getters check the range; infinity and NaN still come back as
            // doubles.
            EXPECT_TRUE(value.GetDouble(d));
        }
    // An array of one such double answers as its element does.
    int i = 99;
    EXPECT_FALSE(OfArray({Variant(inf)}).GetInt(i));
    EXPECT_EQ(i, 99);
}

TEST(UtlCVariant, CopiesAreDeepAndAssignmentsClearTheOldKind) {
    CVariant array = OfArray({Variant(1), Variant(u"two")});
    CVariant copy = array;
    // Changing the copy must not show in the source; a shared array would change both.
    copy.SetItem(1, CVariant(UnicodeString(u"changed")));
    EXPECT_EQ(Written(array), "[[1,\"two\"]]");
    EXPECT_EQ(Written(copy), "[[1,\"changed\"]]");

    CVariant text(UnicodeString(u"kept"));
    const CVariant& self = text;
    // Self-assignment must not release the text before it has been copied.
    text = self;
    EXPECT_EQ(Written(text), "\"kept\"");
    text = 5;
    EXPECT_EQ(text.TypeIndex(), 2);
    text = UnicodeString(u"again");
    EXPECT_EQ(Written(text), "\"again\"");
    // A null pointer gives no value, whatever length comes with it.
    text.SetText(nullptr, 3);
    EXPECT_EQ(text.TypeIndex(), 0);
}

// A value that takes one of its own elements copies the element before the array goes.
TEST(UtlCVariant, AValueTakesAnElementOfItsOwnArray) {
    CVariant value = OfArray({Variant(1), Variant(u"two"), Variant::OfArray({Variant(3), Variant(4)})});
    CVariant nested = value;
    value = value.GetItem(1);
    EXPECT_EQ(value.TypeIndex(), UTL::vtWString);
    EXPECT_EQ(Written(value), "\"two\"");
    // Each step replaces the array by a part of itself: first the inner array [3,4], then its
    // first element 3.
    nested = nested.GetItem(2);
    EXPECT_EQ(Written(nested), "[[3,4]]");
    nested = nested.GetItem(0);
    EXPECT_EQ(Written(nested), "3");

    // An array put into one of its own slots holds its earlier self there.
    CVariant array = OfArray({Variant(1), Variant(2)});
    array.SetItem(0, array);
    // Each array is written in double brackets, so the inner [[1,2]] stands as first element
    // before the 2. The slot holds a copy, not a reference to the outer array, so writing it ends.
    EXPECT_EQ(Written(array), "[[[[1,2]],2]]");
}

TEST(UtlCVariant, ItemAccessOutsideArraysAndPastTheEnd) {
    // On a value that is no array, item access throws at once; no question is asked, unlike the
    // bad index further down.
    CVariant scalar = OfInt(1);
    try {
        scalar.GetItem(0);
        ADD_FAILURE() << "no exception";
    } catch (const Sysutils::EVariantError& error) {
        EXPECT_EQ(error.Message, u"Invalid AVariantImp::GetItem call");
    }
    try {
        scalar.SetItem(0, CVariant());
        ADD_FAILURE() << "no exception";
    } catch (const Sysutils::EVariantError& error) {
        EXPECT_EQ(error.Message, u"Invalid AVariantImp::SetItem call");
    }

    CVariant array = OfArray({Variant(1)});
    AssertAnswer no(IDNO);
    // After the answer No, reading past the end gives no value and writing past the end changes
    // nothing; the array does not grow.
    EXPECT_EQ(array.GetItem(1).TypeIndex(), 0);
    array.SetItem(5, OfInt(9));
    EXPECT_EQ(Written(array), "[[1]]");
    ASSERT_EQ(no.boxes.size(), 2u);
    EXPECT_NE(no.boxes[0].text.Pos(u"UTL_CVariant"), 0);
    // 722 comes from the read and 729 from the write. They are part of the expected text, so a
    // change to either number in the assertions must be made here too.
    EXPECT_NE(no.boxes[0].text.Pos(u"722"), 0);
    EXPECT_NE(no.boxes[1].text.Pos(u"729"), 0);
}

}  // namespace
