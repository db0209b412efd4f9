/*
 * Checks the lookups from numeric codes to test names and to value type names. Most expected names
 * are fetched from the KS6 texts by id, so those cases fix which id belongs to a code and leave
 * the wording open. The remaining names are compared as literals.
 */
#include <gtest/gtest.h>

#include "measurements/KS6_Texts.h"
#include "measurements/TestNames.h"

namespace {

AnsiString Text(int n) { return AnsiString(KS6::GetIDSString(n)); }

TEST(TestNames, NumberedAndFixedNames) {
    struct Case {
        int code;
        int text;
    };
    // Neighbouring codes need not share a text: 100 and 103 both use 47, but 102 uses 49, so
    // ranges cannot replace single codes.
    const Case numbered[] = {
        {0, 16},     {1, 17},     {21, 18},    {29, 19},    {32, 111},   {40, 20},    {46, 26},
        {60, 27},    {76, 43},    {82, 46},    {83, 107},   {84, 107},   {85, 101},   {86, 101},
        {100, 47},   {102, 49},   {103, 47},   {111, 51},   {112, 64},   {202, 108},  {205, 108},
        {210, 114},  {211, 108},  {213, 108},  {262, 63},   {263, 63},   {302, 56},   {303, 56},
        {400, 112},  {10001, 65}, {10002, 66}, {10003, 72}, {10004, 67}, {10008, 71}, {10026, 75},
        {10028, 80}, {10042, 83}, {10043, 86}, {10047, 86}, {10045, 85}, {10068, 95},
    };
    for (const auto& c : numbered) EXPECT_EQ(GetTestName(c.code), Text(c.text)) << c.code;
    EXPECT_EQ(GetTestName(281), AnsiString("Einschaltstrom - Leackage"));
    EXPECT_EQ(GetTestName(161), AnsiString("Beleuchtungsst\xE4rke"));
    // The literal is split because a hex escape takes every hex digit that follows, so the "f"
    // would join \xFC.
    EXPECT_EQ(GetTestName(5), AnsiString("Durchgangspr\xFC"
                                         "fung 200mA 2Leiter - STD Modus"));
    EXPECT_EQ(GetTestName(33), AnsiString("Isoaltionsmessung L-N N-PE PE-N"));
    for (int code : {2, 4, 20, 22, 34, 77, 104, 206, 209, 401, 9999, 10009, 10069, -1})
        EXPECT_EQ(GetTestName(code), AnsiString()) << code;
}

TEST(TestNames, ValueTypeNames) {
    EXPECT_EQ(GetValueTypeTextId(50001, u"whatever"), KS6::GetIDSString(126) + u" L-PE");
    EXPECT_EQ(GetValueTypeTextId(60001, u""), KS6::GetIDSString(124) + u" L-N");
    EXPECT_EQ(GetValueTypeTextId(70105, u"x"), KS6::GetIDSString(267));
    EXPECT_EQ(GetValueTypeTextId(120006, u"x"), KS6::GetIDSString(118));
    // The second argument is the fallback for an unknown code. 50002 needs it although 50001 is
    // known.
    EXPECT_EQ(GetValueTypeTextId(1000003, u"provisional"), UnicodeString(u"provisional"));
    EXPECT_EQ(GetValueTypeTextId(50002, u"provisional"), UnicodeString(u"provisional"));
}

}  // namespace
