// The framework's text file as it ships, installed in the host's IDS folder.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/user/AWU_Texts.h"
#include "tests/BTL/BtlFixture.h"

namespace {

class FrameworkTexts : public BtlFixture {
protected:
    FrameworkTexts() {
        Write("P/Host/ProgramData/IDS/AWU_German.ids",
              ks6test::FileBytes(std::string(KS6_BINARY_DIR) + "/IDS/AWU_German.ids"));
    }
};

TEST_F(FrameworkTexts, ShippedFileHoldsEveryNumberWithItsPlaceholders) {
    for (AWU::EIDS number : AWU::kTextNumbers) EXPECT_FALSE(AWU::Ci18n().GetText(number).IsEmpty()) << int(number);

    // What the code fills in must be there to be filled.
    const struct {
        AWU::EIDS number;
        std::vector<const char16_t*> placeholders;
    } cases[] = {
        {AWU::IDS_ReadMeMissing, {u"%s"}},
        {AWU::IDS_IniFileSaveError, {u"%1", u"%2"}},
        {AWU::IDS_IniFileReadError, {u"%1", u"%2"}},
        {AWU::IDS_IniFileLinesUnread, {u"%1", u"%2"}},
        {AWU::IDS_IniFileLineUnread, {u"%1", u"%2"}},
        {AWU::IDS_IniFileUnreadable, {u"%1", u"%2"}},
        {AWU::IDS_Display1, {u"%d"}},
        {AWU::IDS_Display2, {u"%d"}},
        {AWU::IDS_About11, {u"%FILENAME%"}},
        {AWU::IDS_About12, {u"%FILENAME%"}},
        {AWU::IDS_About16, {u"%FOLDER%", u"%SECONDS%"}},
        {AWU::IDS_About17, {u"%FOLDER%", u"%SECONDS%"}},
        {AWU::IDS_About19, {u"%FOLDER%", u"%REASON%"}},
    };
    for (const auto& c : cases)
        for (const char16_t* placeholder : c.placeholders)
            EXPECT_GT(AWU::Ci18n().GetText(c.number).Pos(placeholder), 0)
                << int(c.number) << " " << UnicodeString(placeholder).ToUtf8();
    // The box on lines that cannot be read speaks of one line, or of several, throughout.
    const UnicodeString one = AWU::Ci18n().GetText(AWU::IDS_IniFileLineUnread);
    const UnicodeString several = AWU::Ci18n().GetText(AWU::IDS_IniFileLinesUnread);
    for (const char16_t* plural : {u"Zeilen", u"Einträge", u"Werte", u"lassen", u"sind"})
        EXPECT_EQ(one.Pos(plural), 0) << UnicodeString(plural).ToUtf8();
    for (const char16_t* singular : {u"die Zeile ", u"die Zeile.", u"den Wert", u"den Eintrag", u"lässt sich", u" ist"})
        EXPECT_EQ(several.Pos(singular), 0) << UnicodeString(singular).ToUtf8();
    // Letters of code page 1252 and escaped line breaks come through.
    EXPECT_EQ(AWU::Ci18n().GetText(AWU::IDS_About7), UnicodeString(u"Info \u00fcber"));
    EXPECT_GT(AWU::Ci18n().GetText(AWU::IDS_IniFileSaveError).Pos(u"\n"), 0);
}

}  // namespace
