/*
 * Checks how a small text number becomes a key in the .ids file and when that file is read. Each
 * test writes its own file, points SetIDSFolder at the folder and then asks GetIDSString. The
 * loaded texts live outside the fixture, so it resets them before and after each test.
 */
#include <gtest/gtest.h>

#include "instrument/KS6_Texts.h"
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
    // Numbers run on across gaps in the keys: 127 gives 310000112 and 128 gives 310000114, while
    // 10 and 11 share 210000024.
    const struct {
        int n;
        const char16_t* text;
    } cases[] = {{0, u"About"},       {3, u"Options"},       {10, u"Shared"}, {11, u"Shared"},
                 {127, u"After gap"}, {128, u"Second gap"}, {143, u"First of 32"}, {294, u"Last\nline"}};
    for (const auto& c : cases) EXPECT_EQ(KS6::GetIDSString(c.n), UnicodeString(c.text)) << c.n;
    // Number 1 maps to 100000002, which the file above leaves out, so the message names key and
    // file.
    EXPECT_EQ(KS6::GetIDSString(1),
              UnicodeString(u"IDS-Key '100000002' is missing in File \n'AddIn_KESTA_6XX_VELTRONA_German.ids'."));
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

}  // namespace
