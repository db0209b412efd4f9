// A rich edit shows a Rich Text document as its text, never as its markup.
#include <gtest/gtest.h>

#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/RichText.h"

namespace {

TEST(RichText, DocumentsShowAsTheirText) {
    const struct {
        const char* rtf;
        const char16_t* text;
    } cases[] = {
        // Tables of fonts and colours, and groups marked \* are no text; a word's blank belongs to it.
        {R"({\rtf1\ansi\deff0{\fonttbl{\f0\fswiss Tahoma;}}{\colortbl;\red0\green0\blue0;}{\*\generator x;}\f0\fs20 Hallo\par Welt})",
         u"Hallo\nWelt"},
        // Escaped bytes are code page 1252: \'fc is u-umlaut, \'80 the euro sign, \'9f Y-diaeresis.
        {R"({\rtf1 Pr\'fcfung f\'FCr 5 \'80 \'9f})", u"Pr\u00fcfung f\u00fcr 5 \u20ac \u0178"},
        // \u with its fallback character skipped, also after \uc2; negative numbers above U+7FFF.
        {R"({\rtf1 a\u8364?b{\uc2\u8211\'96-c}\u-3999?})", u"a\u20acb\u2013c\uf061"},
        // Literal braces and backslashes, tabs, line breaks, non-breaking space; source line ends ignored.
        {"{\\rtf1 \\{x\\}\\\\\\tab T\\line L\\~M\r\nN\\-O}", u"{x}\\\tT\nL\u00a0MNO"},
        // Bold and other formatting leave the text as it is; nested groups keep their text.
        {R"({\rtf1 {\b fett} und {\i kursiv {\ul unter}}\par})", u"fett und kursiv unter\n"},
        // A field shows its result, not its instruction; a picture shows nothing.
        {R"({\rtf1 {\field{\*\fldinst HYPERLINK "x"}{\fldrslt Link}} {\pict\pngblip 89504e47}Ende})", u"Link Ende"},
    };
    for (const auto& c : cases) EXPECT_EQ(Vcl::RichTextToText(c.rtf), UnicodeString(c.text)) << c.rtf;
}

TEST(RichText, RichEditLoadsRichTextAsTextAndOtherBytesAsLines) {
    TRichEdit edit(nullptr);
    edit.LoadDocument(AnsiString("{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}Zeile 1\\par Zeile \\'e4\\par}"));
    ASSERT_EQ(edit.Lines.Count(), 2);
    EXPECT_EQ(edit.Lines[0], UnicodeString(u"Zeile 1"));
    EXPECT_EQ(edit.Lines[1], UnicodeString(u"Zeile \u00e4"));

    edit.LoadDocument(AnsiString("plain\r\n\xe4"));
    ASSERT_EQ(edit.Lines.Count(), 2);
    EXPECT_EQ(edit.Lines[1], UnicodeString(u"\u00e4"));

    // In plain-text mode even a Rich Text file shows as it is.
    edit.PlainText = true;
    edit.LoadDocument(AnsiString("{\\rtf1 x}"));
    EXPECT_EQ(edit.Lines[0], UnicodeString(u"{\\rtf1 x}"));
}

}  // namespace
