/*
 * Checks the assertion helper, which shows a Yes/No box and throws XAssert only when the answer is
 * Yes. AssertAnswer supplies the answer and records each box, so the tests can compare the box
 * text with the exception text.
 */
#include <gtest/gtest.h>

#include "BTL/UTL_Assert.h"
#include "BTL/UTL_Messages.h"
#include "tests/BTL/AssertAnswer.h"

namespace {

const UnicodeString kIntro = u"Ein interner Fehler ist aufgetreten.\nBitte wenden Sie sich an den Hersteller.\n";

TEST(UtlAssert, YesThrowsXAssertWithFullText) {
    AssertAnswer yes(IDYES);
    try {
        UTL::ThrowAssertion("Wert \xE4 falsch", "..\\BTL\\UTL_CVariant", 42);
        FAIL() << "no exception";
    } catch (UTL::XAssert& e) {
        // The byte E4 of the 8-bit message must arrive as the Unicode letter U+00E4, so the text
        // is converted and not copied byte by byte.
        const UnicodeString full = kIntro + u"Wert \u00e4 falsch\n..\\BTL\\UTL_CVariant\nLine 42";
        EXPECT_EQ(e.Message, full);
        EXPECT_EQ(UnicodeString(e.GetText()), full);
        EXPECT_EQ(e.Line(), 42);
        EXPECT_EQ(e.File(), AnsiString("..\\BTL\\UTL_CVariant"));
    }
    ASSERT_EQ(yes.boxes.size(), 1u);
    EXPECT_EQ(yes.boxes[0].caption, UnicodeString(u"Internal error"));
    // The low four bits of the flags hold the button set; the mask drops icon and other bits.
    EXPECT_EQ(yes.boxes[0].type & 0xF, MB_YESNO);
    EXPECT_EQ(yes.boxes[0].text, kIntro + u"Wert \u00e4 falsch\n..\\BTL\\UTL_CVariant\nLine 42\n\n Throw Assertion ?");
}

TEST(UtlAssert, NoReturnsToCaller) {
    AssertAnswer no(IDNO);
    EXPECT_NO_THROW(UTL::ThrowAssertion("", "f", 1));
    EXPECT_EQ(no.boxes.size(), 1u);
}

TEST(UtlAssert, XAssertCopiesAndIsAPlatformException) {
    const UTL::XAssert original("m", "file", 7);
    UTL::XAssert copy = original;
    EXPECT_EQ(copy.Message, original.Message);
    EXPECT_EQ(copy.Line(), 7);
    const Sysutils::Exception& base = copy;
    EXPECT_EQ(base.Message, kIntro + u"m\nfile\nLine 7");
}

TEST(UtlXMsg, TextsByCodeAndNullForUnknown) {
    EXPECT_STREQ(UTL::XMsg::Get(UTL::xsInternalError), AnsiString(kIntro).c_str());
    // Pos counts from 1 and gives 0 when nothing is found.
    EXPECT_GT(UnicodeString(UTL::XMsg::Get(UTL::xsIniReadOnly)).Pos(u"\nist schreibgesch\u00fctzt."), 0);
    EXPECT_EQ(UTL::XMsg::Get(static_cast<UTL::EXStrings>(99)), nullptr);
}

}  // namespace
