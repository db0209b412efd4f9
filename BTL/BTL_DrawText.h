// Markup text: "\" and "#" escapes in a label text switch to the Symbol font, set colour and
// style or reset them. The text becomes a list of outlets (text runs and font changes) that
// is measured, aligned in a rectangle and drawn on a canvas.
#pragma once

#include <memory>
#include <vector>

#include "platform/vcl/Graphics.h"
#include "platform/vcl/Classes.h"

namespace BTL {

class AOutlet {
public:
    virtual ~AOutlet() = default;
    virtual int Width(TCanvas&) { return 0; }
    virtual int Height(TCanvas&) { return 0; }
    virtual void Apply(TCanvas&, int, int) {}
    virtual void DrawClipped(TCanvas& canvas, int x, int y) { Apply(canvas, x, y); }
    virtual void AppendText(UnicodeString&) {}
};

class CTextOutlet : public AOutlet {
public:
    CTextOutlet(const UnicodeString& text, const TRect* rect) : fText(text), fRect(rect) {}
    int Width(TCanvas& canvas) override { return canvas.TextWidth(fText); }
    int Height(TCanvas& canvas) override { return canvas.TextHeight(fText); }
    void Apply(TCanvas& canvas, int x, int y) override { canvas.TextOut(x, y, fText); }
    void DrawClipped(TCanvas& canvas, int x, int y) override;
    void AppendText(UnicodeString& text) override { text += fText; }

private:
    UnicodeString fText;
    const TRect* fRect;
};

class CFontOutlet : public AOutlet {
public:
    explicit CFontOutlet(const UnicodeString& name) : fName(name) {}
    void Apply(TCanvas& canvas, int, int) override { canvas.Font.Name = fName; }

private:
    UnicodeString fName;
};

class CColorOutlet : public AOutlet {
public:
    explicit CColorOutlet(TColor color) : fColor(color) {}
    void Apply(TCanvas& canvas, int, int) override { canvas.Font.Color = fColor; }

private:
    TColor fColor;
};

class CStyleOutlet : public AOutlet {
public:
    CStyleOutlet(bool absolute, TFontStyles styles) : fAbsolute(absolute), fStyles(styles) {}
    void Apply(TCanvas& canvas, int, int) override {
        canvas.Font.Style = fAbsolute ? fStyles : canvas.Font.Style + fStyles;
    }

private:
    bool fAbsolute;
    TFontStyles fStyles;
};

class COutletList {
public:
    COutletList(const UnicodeString& text, TCanvas* canvas, const TRect& rect);
    COutletList(const COutletList&) = delete;
    COutletList& operator=(const COutletList&) = delete;

    // Measured with the canvas font as it is now: font changes are not applied while measuring.
    int TotalWidth();
    int MaxHeight();
    int HorizontalStart(const TRect& rect, TAlignment alignment);
    int VerticalStart(const TRect& rect);
    void Draw(int x, int y);
    const std::vector<std::unique_ptr<AOutlet>>& Outlets() const { return fOutlets; }

private:
    // Turns count characters at pos into outlets (a text run, or the escape at pos) and
    // returns the number of characters used.
    int ParseSegment(int pos, int count);
    int ParseEscape(int pos);
    void AddSymbols(const UnicodeString& symbols);

    std::vector<std::unique_ptr<AOutlet>> fOutlets;
    TCanvas* fCanvas;
    TRect fRect;
    UnicodeString fText;
    TFont fCanvasFont;  // the canvas font before anything of the text is drawn
};

// The colour of a "#c" letter; the default colour for a letter outside the table.
TColor MarkupColor(char16_t letter, TColor defaultColor);

}  // namespace BTL

void DrawMarkupText(TCanvas* canvas, const TRect& rect, const UnicodeString& text, bool transparent,
                    TAlignment alignment);
