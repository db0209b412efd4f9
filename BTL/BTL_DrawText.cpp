/*
 * Turns a marked-up text into a list of outlets and paints that list on a canvas. The constructor
 * looks for escapes and hands each stretch to the parser, which appends text runs or font changes.
 * Drawing then goes through the list from left to right, and each font change acts on the runs
 * after it. The canvas font copied at construction is the base to which resets and symbol runs
 * return, so the list has to be built before anything is drawn.
 */
#include "BTL/BTL_DrawText.h"

#include <algorithm>

#include "BTL/UTL_Assert.h"
#include "BTL/UTL_STR_UtilitiesW.h"

namespace BTL {

namespace {

const char16_t kSymbolFont[] = u"Symbol";

struct ColorLetter {
    char16_t letter;
    TColor color;
};

constexpr ColorLetter kColors[] = {
    {u'1', clSilver}, {u'2', clGray}, {u'3', clGray},   {u'b', clBlue},   {u'c', clAqua},  {u'g', clGreen},
    {u'k', clBlack},  {u'l', clLime}, {u'm', clPurple}, {u'n', clNavy},   {u'o', clOlive}, {u'p', clFuchsia},
    {u'r', clRed},    {u't', clTeal}, {u'w', clWhite},  {u'y', clYellow},
};

int FindEscape(const UnicodeString& text, int start) { return UTL::FindEither(u'\\', u'#', text.c_str(), start); }

}  // namespace

// The letters are compared exactly, so a capital B is not found and yields the default colour.
TColor MarkupColor(char16_t letter, TColor defaultColor) {
    for (const ColorLetter& c : kColors)
        if (c.letter == letter) return c.color;
    return defaultColor;
}

void CTextOutlet::DrawClipped(TCanvas& canvas, int x, int y) {
    TRect clip = *fRect;
    // The clip starts at x when x lies inside the rectangle, and at the rectangle's own left edge
    // when x lies before it.
    clip.Left = std::max(clip.Left, x);
    canvas.TextRect(clip, x, y, fText);
}

// The text outlets keep a pointer to the list's own fRect, so they must not outlive the list.
COutletList::COutletList(const UnicodeString& text, TCanvas* canvas, const TRect& rect)
    : fCanvas(canvas), fRect(rect), fText(text), fCanvasFont(canvas->Font) {
    int a = FindEscape(fText, 0);
    int done = 0;
    while (a != -1) {
        const int k = ParseSegment(done, a);
        const int next = FindEscape(fText, done + k);
        // This is the number of plain characters before the next escape: 0 when an escape follows
        // at once, -1 when none is left. The text ab#crX is used up as 2 characters of text, then
        // 3 of escape, and the X is added after the loop.
        a = next == -1 ? -1 : next - done - k;
        done += k;
    }
    if (done < fText.Length())
        fOutlets.push_back(std::make_unique<CTextOutlet>(fText.SubString(done + 1, fText.Length() - done), &fRect));
}

int COutletList::ParseSegment(int pos, int count) {
    if (pos + count > fText.Length()) {
        UTL::ThrowAssertion("", "..\\BTL\\BTL_DrawText", 227);
        return fText.Length() - pos;  // went on behind the check: take what is there
    }
    // Positions here count from 0 but the string indexes from 1, hence the added 1.
    const char16_t c = fText[pos + 1];
    if (c != u'\\' && c != u'#') {
        fOutlets.push_back(std::make_unique<CTextOutlet>(fText.SubString(pos + 1, count), &fRect));
        return count;
    }
    return ParseEscape(pos);
}

void COutletList::AddSymbols(const UnicodeString& symbols) {
    if (symbols.IsEmpty()) return;
    fOutlets.push_back(std::make_unique<CFontOutlet>(kSymbolFont));
    fOutlets.push_back(std::make_unique<CTextOutlet>(symbols, &fRect));
    // The font name alone is put back, so a colour or style set earlier in the text stays in
    // force.
    fOutlets.push_back(std::make_unique<CFontOutlet>(fCanvasFont.Name));
}

int COutletList::ParseEscape(int pos) {
    const int left = fText.Length() - pos - 1;  // characters after the escape character
    auto at = [this](int p) { return fText[p + 1]; };
    if (at(pos) == u'\\') {
        // A backslash at the very end draws nothing but still counts as one character, because the
        // constructor's loop moves on by the returned number.
        if (left < 1) return 1;
        AddSymbols(UnicodeString(at(pos + 1)));
        return 2;
    }
    // Past this test the second character after the escape sign lies within the text and can be
    // read for every case below.
    if (left < 2) return 1;
    const char16_t x = at(pos + 2);
    switch (at(pos + 1)) {
        case u'Y':
            AddSymbols(UnicodeString(x));
            return 3;
        case u'y': {
            const int d = (x >= u'0' && x <= u'9') ? x - u'0' : 0;
            // The digit says how many characters become symbols, cut to what is left. In #y3abcd
            // that is abc, six characters are used, and d stays plain text.
            const int n = std::min(d, left - 2);
            AddSymbols(fText.SubString(pos + 4, n));
            return 3 + n;
        }
        case u's': {
            switch (x) {
                case u'b':
                    fOutlets.push_back(std::make_unique<CStyleOutlet>(false, TFontStyles{fsBold}));
                    break;
                case u'i':
                    fOutlets.push_back(std::make_unique<CStyleOutlet>(false, TFontStyles{fsItalic}));
                    break;
                case u'u':
                    fOutlets.push_back(std::make_unique<CStyleOutlet>(false, TFontStyles{fsUnderline}));
                    break;
                case u's':
                    fOutlets.push_back(std::make_unique<CStyleOutlet>(false, TFontStyles{fsStrikeOut}));
                    break;
                default:
                    // A letter other than b, i, u or s clears the style, while those four add to
                    // the style already set.
                    fOutlets.push_back(std::make_unique<CStyleOutlet>(true, TFontStyles{}));
                    break;
            }
            return 3;
        }
        case u'c':
            fOutlets.push_back(std::make_unique<CColorOutlet>(MarkupColor(x, fCanvasFont.Color)));
            return 3;
        case u'#':
            // Two characters are used, not three: the one already read as x belongs to the text
            // that follows.
            fOutlets.push_back(std::make_unique<CTextOutlet>(u"#", &fRect));
            return 2;
        case u'r':
            fOutlets.push_back(std::make_unique<CFontOutlet>(fCanvasFont.Name));
            fOutlets.push_back(std::make_unique<CColorOutlet>(fCanvasFont.Color));
            // Name, colour and style are what outlets can change, so these three bring back the
            // starting font.
            fOutlets.push_back(std::make_unique<CStyleOutlet>(true, fCanvasFont.Style));
            return 2;
        default:
            // An unknown escape is skipped with its parameter and draws nothing.
            return 3;
    }
}

int COutletList::TotalWidth() {
    int width = 0;
    for (auto& o : fOutlets) width += o->Width(*fCanvas);
    return width;
}

int COutletList::MaxHeight() {
    int height = 0;
    for (auto& o : fOutlets) height = std::max(height, o->Height(*fCanvas));
    return height;
}

int COutletList::HorizontalStart(const TRect& rect, TAlignment alignment) {
    const int width = TotalWidth();
    switch (alignment) {
        case taLeftJustify:
            return rect.Left;
        case taRightJustify:
            return rect.Right - width;
        default:
            // In a rectangle from 0 to 100 a width of 40 starts at 30; a width of 120 starts at
            // -10, so text that is too wide hangs over on both sides.
            return rect.Left + (rect.Right - rect.Left - width) / 2;
    }
}

int COutletList::VerticalStart(const TRect& rect) { return rect.Top + (rect.Bottom - rect.Top - MaxHeight()) / 2; }

void COutletList::Draw(int x, int y) {
    int advance = 0;
    for (auto& o : fOutlets) {
        o->Apply(*fCanvas, x + advance, y);
        // The width is taken after earlier font changes have been applied, so the next run starts
        // where this one really ends.
        advance += o->Width(*fCanvas);
    }
}

}  // namespace BTL

void DrawMarkupText(TCanvas* canvas, const TRect& rect, const UnicodeString& text, bool transparent,
                    TAlignment alignment) {
    BTL::COutletList list(text, canvas, rect);
    const int x = list.HorizontalStart(rect, alignment);
    const int y = list.VerticalStart(rect);
    // The background has to be filled before the text is drawn, or it would cover it.
    if (!transparent) canvas->FillRect(rect);
    list.Draw(x, y);
}
