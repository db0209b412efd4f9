#include <gtest/gtest.h>

#include "BTL/BTL_DrawText.h"
#include "BTL/BTL_Label.h"
#include "platform/vcl/Forms.h"

namespace {

// One drawn run: what TextOut got, with the font in force.
struct Run {
    std::u16string text;
    std::u16string font;
    TColor color;
    TFontStyles style;
    int x;
};

std::vector<Run> Draw(const UnicodeString& text, TAlignment align = taLeftJustify, TRect rect = TRect(0, 0, 200, 20)) {
    TCanvas canvas;
    canvas.Font.Color = clBlack;
    DrawMarkupText(&canvas, rect, text, true, align);
    std::vector<Run> runs;
    for (const TCanvasOp& op : canvas.Ops())
        if (op.kind == TCanvasOp::TextOut)
            runs.push_back({op.text.str(), op.font.Name.str(), op.font.Color, op.font.Style, op.x});
    return runs;
}

std::u16string Texts(const std::vector<Run>& runs) {
    std::u16string all;
    for (const Run& r : runs) all += r.text + u"|";
    return all;
}

TEST(MarkupText, EscapesAndLimitsDrawTheRightCharacters) {
    struct Case {
        const char16_t* text;
        const char16_t* drawn;
    };
    // clang-format off
    const Case cases[] = {
        {u"", u""},
        {u"plain", u"plain|"},
        {u"a##b", u"a|#|b|"},
        {u"ab##", u"ab|"},          // "##" at the very end draws nothing
        {u"ab#r", u"ab|r|"},        // "#" needs two characters: alone it is dropped
        {u"ab\\", u"ab|"},          // a trailing "\" is dropped
        {u"#y2abc", u"ab|c|"},      // five characters taken, a and b in Symbol
        {u"#y9ab", u"ab|"},         // the count runs past the end: what is there
        {u"#y0x", u"x|"},
        {u"#yzx", u"x|"},            // not a digit counts 0
        {u"#qxy", u"y|"},            // unknown escape takes three characters
        {u"\\W=1", u"W|=1|"},
    };
    // clang-format on
    for (const Case& c : cases) EXPECT_EQ(Texts(Draw(c.text)), std::u16string(c.drawn)) << UnicodeString(c.text);
}

TEST(MarkupText, SymbolColourStyleAndReset) {
    const auto runs = Draw(u"R=5\\W #cr#sb#sibad#r ok#sxplain#cZz");
    ASSERT_EQ(runs.size(), 7u);
    EXPECT_EQ(runs[1].text, u"W");
    EXPECT_EQ(runs[1].font, u"Symbol");
    EXPECT_EQ(runs[2].font, u"Tahoma");  // back to the canvas font after the symbol
    EXPECT_EQ(runs[3].text, u"bad");
    EXPECT_EQ(runs[3].color, clRed);
    EXPECT_EQ(runs[3].style, (TFontStyles{fsBold, fsItalic}));
    EXPECT_EQ(runs[4].text, u" ok");
    EXPECT_EQ(runs[4].color, clBlack);
    EXPECT_TRUE(runs[4].style.Empty());
    EXPECT_EQ(runs[5].text, u"plain");
    EXPECT_EQ(runs[6].text, u"z");  // unknown colour letter: the default colour
    EXPECT_EQ(runs[6].color, clBlack);
    // Each run starts where the one before ended, measured in its own font.
    EXPECT_EQ(runs[1].x, 3 * 6);
    EXPECT_EQ(runs[4].x, runs[3].x + 3 * 7);
}

TEST(MarkupText, AlignmentAndVerticalCentre) {
    EXPECT_EQ(Draw(u"abcd", taRightJustify)[0].x, 200 - 24);
    EXPECT_EQ(Draw(u"abc", taCenter, TRect(10, 0, 31, 20))[0].x, 10 + (21 - 18) / 2);
    EXPECT_EQ(Draw(u"much too wide for it", taRightJustify, TRect(0, 0, 30, 20))[0].x, 30 - 20 * 6);
    TCanvas canvas;
    DrawMarkupText(&canvas, TRect(0, 10, 50, 40), u"x", false, taLeftJustify);
    ASSERT_EQ(canvas.Ops().size(), 2u);
    EXPECT_EQ(canvas.Ops()[0].kind, TCanvasOp::FillRect);
    EXPECT_EQ(canvas.Ops()[1].y, 10 + (30 - 13) / 2);
    canvas.ClearOps();
    DrawMarkupText(&canvas, TRect(0, 0, 5, 5), u"", false, taLeftJustify);
    ASSERT_EQ(canvas.Ops().size(), 1u);  // an empty text only fills
}

TEST(AttributedLabel, PaintsMarkupOnlyWhenSwitchedOn) {
    TForm form(nullptr);
    auto* label = new TCTL_Label(&form);
    label->SetParent(&form);
    label->Transparent = true;
    label->SetCaption(u"\\W");
    ASSERT_FALSE(label->Canvas.Ops().empty());
    EXPECT_EQ(label->Canvas.Ops().back().text, UnicodeString(u"\\W"));
    label->Canvas.ClearOps();
    label->SetTextHasAttributes(true);
    ASSERT_EQ(label->Canvas.Ops().size(), 1u);
    EXPECT_EQ(label->Canvas.Ops()[0].text, UnicodeString(u"W"));
    EXPECT_EQ(label->Canvas.Ops()[0].font.Name, UnicodeString(u"Symbol"));
}

}  // namespace
