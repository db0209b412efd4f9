/*
 * Records drawing calls with copies of the current font and brush, so later changes to the canvas
 * leave earlier entries alone, and measures text by integer formulas.
 */
#include "platform/vcl/Graphics.h"

namespace Graphics {

// Adding 3 rounds up: Size 10 gives 33 / 4 = 8, not 7.
int CharWidth(const TFont& font) { return (font.Size * 3 + 3) / 4 + (font.Style.Contains(fsBold) ? 1 : 0); }

int LineHeight(const TFont& font) { return font.Size * 3 / 2 + 1; }

void TCanvas::TextOut(int x, int y, const UnicodeString& text) {
    ops_.push_back({TCanvasOp::TextOut, x, y, TRect(), text, Font, Brush});
}

void TCanvas::TextRect(const TRect& rect, int x, int y, const UnicodeString& text) {
    ops_.push_back({TCanvasOp::TextRect, x, y, rect, text, Font, Brush});
}

void TCanvas::FillRect(const TRect& rect) {
    ops_.push_back({TCanvasOp::FillRect, 0, 0, rect, UnicodeString(), Font, Brush});
}

int TCanvas::TextWidth(const UnicodeString& text) const { return text.Length() * CharWidth(Font); }

int TCanvas::TextHeight(const UnicodeString&) const { return LineHeight(Font); }

}  // namespace Graphics
