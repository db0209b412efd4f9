/*
 * Checks the unit table and the functions that turn option, status and fuse codes into text. Units
 * are read by direct subscript, while options pass a table and a code to a lookup that handles
 * codes outside it. What comes back for such a code depends on the function: GetOptionText gives
 * "-", the others give an empty string.
 */
#include <gtest/gtest.h>

#include "measurements/UnitTexts.h"

namespace {

TEST(UnitTexts, TableEntries) {
    struct Case {
        int code;
        const char16_t* text;
    };
    // The code is the position in the table, so inserting an entry shifts each later unit. The
    // trailing blank in "TOhm " is part of the expected text.
    const Case cases[] = {
        {0, u"-"},         {10, u"uV"},         {77, u"Ohm"},   {81, u"TOhm "},  {69, u"\u00B0"},
        {71, u"\""},       {101, u"s"},         {102, u"m"},    {111, u"m"},     {112, u"mm\u00B2"},
        {113, u"m\u00B2"}, {137, u"%/\u00B0C"}, {149, u"uWin"}, {150, u"nVARi"}, {183, u"c"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(UnicodeString(UnitTexts[std::size_t(c.code)]), UnicodeString(c.text)) << c.code;
    // An array with fewer initialisers than elements is padded with null pointers, which this loop
    // would catch.
    for (const char* text : UnitTexts) ASSERT_NE(text, nullptr);
}

TEST(UnitTexts, OptionTextsAndOutOfRange) {
    struct Case {
        TextTable table;
        int code;
        const char16_t* text;
    };
    // An empty text can be a real entry: RCD kind 5 returns it unchanged, while 9 and -1 miss the
    // table and give "-".
    const Case cases[] = {
        {RcdKindTexts, 5, u""},
        {RcdKindTexts, 8, u"RCDX10"},
        {RcdKindTexts, 9, u"-"},
        {RcdKindTexts, -1, u"-"},
        {MethodTexts, 4, u"4 Punkte"},
        {MethodTexts, 5, u"Leackage"},
        {MethodTexts, 6, u"Einschaltstrom"},
        {MethodTexts, 7, u"-"},
        {LightColourTexts, 0, u"Standard"},
        {LightColourTexts, 1, u"Wei\u00DF gef\u00E4rbt"},
        {ElectrodeEarthingSystemTexts, 6, u"IT NORWAY"},
        {EarthingSystemTexts, 7, u"TN"},
        {IscModeTexts, 9, u"Ipsc Min Phase-PE"},
        {ConnectionTexts, 2, u"Durch QLX84"},
        {PhaseAngleTexts, 2, u"180"},
        {RecordingModeTexts, 3, u"-"},
    };
    for (const auto& c : cases) EXPECT_EQ(GetOptionText(c.table, c.code), UnicodeString(c.text)) << c.code;
}

TEST(UnitTexts, OptionTextsOrEmptyOutsideTheTable) {
    struct Case {
        TextTable table;
        int code;
        const char16_t* text;
    };
    // Code 0 of the earthing systems returns "-" because that is its stored text. The table ends
    // at 7, so 8 is the first code to give an empty string.
    const Case cases[] = {
        {EarthingSystemTexts, 0, u"-"}, {EarthingSystemTexts, 7, u"TN"}, {EarthingSystemTexts, 8, u""},
        {EarthingSystemTexts, -1, u""}, {LightColourTexts, 2, u"Blau"},  {LightColourTexts, 3, u""},
    };
    for (const auto& c : cases) EXPECT_EQ(GetOptionTextOrEmpty(c.table, c.code), UnicodeString(c.text)) << c.code;
}

TEST(UnitTexts, StatusOkAndFuseTexts) {
    EXPECT_EQ(GetChargingStatusText(7), UnicodeString(u"Fehler PE Status D"));
    EXPECT_EQ(GetChargingStatusText(1), UnicodeString(u"A"));
    EXPECT_EQ(GetChargingStatusText(0), UnicodeString(u""));
    EXPECT_EQ(GetChargingStatusText(9), UnicodeString(u""));
    EXPECT_EQ(GetOkText(2), UnicodeString(u"Entf\u00E4llt"));
    EXPECT_EQ(GetOkText(0), UnicodeString(u"Nicht Ok"));
    EXPECT_EQ(GetOkText(3), UnicodeString(u""));
    EXPECT_EQ(GetOkText(-1), UnicodeString(u""));
    EXPECT_EQ(GetFuseTypeText(224), UnicodeString(u"RCD"));
    EXPECT_EQ(GetFuseTypeText(23), UnicodeString(u"BS 1362"));
    // Fuse codes have gaps: 23 and 224 have texts, but 24, directly after 23, has none.
    for (int code : {0, 4, 15, 24}) EXPECT_EQ(GetFuseTypeText(code), UnicodeString(u"")) << code;
}

}  // namespace
