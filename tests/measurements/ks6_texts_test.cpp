#include <gtest/gtest.h>

#include "measurements/KS6_Texts.h"
#include "platform/win32/FilePaths.h"
#include "tests/BTL/BtlFixture.h"

namespace {

class AddInTexts : public BtlFixture {
protected:
    AddInTexts() { KS6::Testing::ResetAddInTexts(); }
    ~AddInTexts() override { KS6::Testing::ResetAddInTexts(); }
};

TEST_F(AddInTexts, TextNumbersMapOntoTheIdRuns) {
    Write("AddIn/Data/AddIn_KESTA_6XX_VELTRONA_German.ids",
          "[IDS]\r\n100000001=About\r\n100000004=Options\r\n210000024=Shared\r\n310000112=After gap\r\n"
          "310000114=Second gap\r\n320000000=First of 32\r\n330000018=Last\\nline\r\n");
    KS6::SetIDSFolder(Win("AddIn") + u"\\", false);
    const struct {
        int n;
        const char16_t* text;
    } cases[] = {{0, u"About"},       {3, u"Options"},      {10, u"Shared"},       {11, u"Shared"},
                 {127, u"After gap"}, {128, u"Second gap"}, {143, u"First of 32"}, {294, u"Last\nline"}};
    for (const auto& c : cases) EXPECT_EQ(KS6::GetIDSString(c.n), UnicodeString(c.text)) << c.n;
    // A text the file lacks is named with the file, and where that is on this machine.
    EXPECT_EQ(KS6::GetIDSString(1),
              u"IDS-Key '100000002' is missing in File \n'AddIn_KESTA_6XX_VELTRONA_German.ids' (" +
                  UnicodeString::FromUtf8(Native("AddIn/Data/AddIn_KESTA_6XX_VELTRONA_German.ids")) + u").");
}

TEST_F(AddInTexts, LookupBeforeStartIsDroppedByTheFolderChange) {
    Write("A/Data/AddIn_KESTA_6XX_VELTRONA_German.ids", "[IDS]\r\n100000001=from A\r\n");
    // No folder yet: the bare relative name finds no file here.
    EXPECT_NE(KS6::GetIDSString(0), UnicodeString(u"from A"));
    KS6::SetIDSFolder(Win("A") + u"\\", false);
    EXPECT_EQ(KS6::GetIDSString(0), UnicodeString(u"from A"));
    Write("A/Data/AddIn_KESTA_6XX_VELTRONA_German.ids", "[IDS]\r\n100000001=changed\r\n");
    EXPECT_EQ(KS6::GetIDSString(0), UnicodeString(u"from A"));  // one read for the whole table
}

// The text file that ships with the add-in, as the build puts it beside the library.
TEST_F(AddInTexts, ShippedFileHoldsEveryText) {
    KS6::SetIDSFolder(Win32::WindowsPath(KS6_BINARY_DIR) + u"\\", true);
    for (int n = 0; n < KS6::TextCount; ++n) {
        const UnicodeString text = KS6::GetIDSString(n);
        EXPECT_FALSE(text.IsEmpty()) << n;
        EXPECT_EQ(text.Pos(u"is missing in File"), 0) << n << ": " << text.ToUtf8();
    }
    // The structure type words are compared with literals elsewhere; blanks at either end survive
    // the ini reader's trimming; code page 1252 letters and escaped line breaks come through.
    const struct {
        int n;
        const char16_t* text;
    } cases[] = {{209, u"Verteiler"},
                 {210, u"Stromkreis"},
                 {211, u"RCD/FI"},
                 {212, u"Betriebsmittel"},
                 {287, u": "},
                 {6, u"Baudrate: "},
                 {294,
                  u"1. Schalten Sie das Messger\u00e4t mit der ON/OFF Taste ein.\n"
                  u"2. Verbinden Sie das Ger\u00e4t mit dem PC mit Hilfe des optischen/USB Kabels.\n"
                  u"3. Ber\u00fchren Sie das Symbol im Hauptmen\u00fc des Ger\u00e4tes."}};
    for (const auto& c : cases) EXPECT_EQ(KS6::GetIDSString(c.n), UnicodeString(c.text)) << c.n;
    EXPECT_EQ(KS6::GetIDSString(278)[1], u' ');
    // The database import's hint says what a click and a right click on a structure node do.
    const UnicodeString hint = KS6::GetIDSString(281);
    EXPECT_NE(hint.Pos(u"Ein Klick auf einen Strukturknoten schlie\u00dft ihn und alles darunter ein oder aus."), 0);
    EXPECT_NE(hint.Pos(u"Ein Rechtsklick ordnet ihm einen Typ zu"), 0);
    // The warnings of a failed import end in two line breaks, before the reason.
    for (int n : {295, 296}) EXPECT_TRUE(KS6::GetIDSString(n).str().ends_with(u".\n\n")) << n;
    EXPECT_EQ(KS6::GetIDSString(10), KS6::GetIDSString(11));
    // The texts that name a file have its place.
    for (int n : {KS6::TextLogNotWritten, KS6::TextLogNotCreated, KS6::TextCacheInUse, KS6::TextCacheNameTaken})
        EXPECT_NE(KS6::GetIDSString(n).Pos(u"\n%FILE%\n"), 0) << n;
    // And the traffic log's texts the system's reason below it.
    for (int n : {KS6::TextLogNotWritten, KS6::TextLogNotCreated})
        EXPECT_NE(KS6::GetIDSString(n).Pos(u"\n%FILE%\n%CAUSE%\n"), 0) << n;
}

}  // namespace
