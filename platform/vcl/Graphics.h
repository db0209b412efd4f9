// Colours, fonts, brushes and a canvas that records what is drawn on it.
// Text metrics are fixed so layouts are the same on every machine:
//   character width = (Size * 3 + 3) / 4 pixels, one more when bold (Size 8: 6, bold 7);
//   line height     = Size * 3 / 2 + 1 pixels (Size 8: 13);
// a text's width is its number of UTF-16 code units times the character width.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <vector>

#include "platform/rtl/Strings.h"

namespace Types {

struct TPoint {
    int x = 0;
    int y = 0;
    friend bool operator==(const TPoint&, const TPoint&) = default;
};

// a + b held to the range of int: bounds read from a settings file may lie anywhere.
inline int ClampedSum(int a, int b) {
    const std::int64_t sum = std::int64_t(a) + b;
    return sum > INT32_MAX ? INT32_MAX : sum < INT32_MIN ? INT32_MIN : int(sum);
}

struct TRect {
    int Left = 0;
    int Top = 0;
    int Right = 0;
    int Bottom = 0;
    TRect() = default;
    TRect(int left, int top, int right, int bottom) : Left(left), Top(top), Right(right), Bottom(bottom) {}
    int Width() const { return Right - Left; }
    int Height() const { return Bottom - Top; }
    friend bool operator==(const TRect&, const TRect&) = default;
};

}  // namespace Types

namespace Graphics {

using Types::TPoint;
using Types::TRect;

// red + 256 * green + 65536 * blue; negative values with the high bit set are system colours.
using TColor = std::int32_t;
constexpr TColor clBlack = 0x000000;
constexpr TColor clMaroon = 0x000080;
constexpr TColor clGreen = 0x008000;
constexpr TColor clOlive = 0x008080;
constexpr TColor clNavy = 0x800000;
constexpr TColor clPurple = 0x800080;
constexpr TColor clTeal = 0x808000;
constexpr TColor clGray = 0x808080;
constexpr TColor clSilver = 0xC0C0C0;
constexpr TColor clRed = 0x0000FF;
constexpr TColor clLime = 0x00FF00;
constexpr TColor clYellow = 0x00FFFF;
constexpr TColor clBlue = 0xFF0000;
constexpr TColor clFuchsia = 0xFF00FF;
constexpr TColor clAqua = 0xFFFF00;
constexpr TColor clWhite = 0xFFFFFF;
constexpr TColor clBtnFace = TColor(0x8000000F);
constexpr TColor clWindow = TColor(0x80000005);
constexpr TColor clWindowText = TColor(0x80000008);
constexpr TColor clNone = 0x1FFFFFFF;

enum TFontStyle { fsBold, fsItalic, fsUnderline, fsStrikeOut };

// Set of font styles.
class TFontStyles {
public:
    TFontStyles() = default;
    TFontStyles(std::initializer_list<TFontStyle> styles) {
        for (TFontStyle s : styles) *this << s;
    }
    bool Contains(TFontStyle s) const { return (bits_ & Bit(s)) != 0; }
    bool Empty() const { return bits_ == 0; }
    TFontStyles& operator<<(TFontStyle s) {
        bits_ |= Bit(s);
        return *this;
    }
    TFontStyles& operator>>(TFontStyle s) {
        bits_ &= ~Bit(s);
        return *this;
    }
    friend TFontStyles operator+(TFontStyles a, TFontStyles b) {
        a.bits_ |= b.bits_;
        return a;
    }
    friend bool operator==(const TFontStyles&, const TFontStyles&) = default;

private:
    static unsigned Bit(TFontStyle s) { return 1u << unsigned(s); }
    unsigned bits_ = 0;
};

struct TFont {
    UnicodeString Name = u"Tahoma";
    int Size = 8;
    TColor Color = clWindowText;
    TFontStyles Style;
    friend bool operator==(const TFont&, const TFont&) = default;
};

enum TBrushStyle { bsSolid, bsClear };

struct TBrush {
    TColor Color = clBtnFace;
    TBrushStyle Style = bsSolid;
    friend bool operator==(const TBrush&, const TBrush&) = default;
};

// One drawing call as the canvas recorded it, with the font and brush in force at the time.
struct TCanvasOp {
    enum Kind { TextOut, TextRect, FillRect };
    Kind kind = TextOut;
    int x = 0;
    int y = 0;
    TRect rect;
    UnicodeString text;
    TFont font;
    TBrush brush;
};

class TCanvas {
public:
    TFont Font;
    TBrush Brush;

    void TextOut(int x, int y, const UnicodeString& text);
    // Draws text at (x, y) clipped to rect.
    void TextRect(const TRect& rect, int x, int y, const UnicodeString& text);
    void FillRect(const TRect& rect);
    int TextWidth(const UnicodeString& text) const;
    int TextHeight(const UnicodeString& text) const;

    const std::vector<TCanvasOp>& Ops() const { return ops_; }
    void ClearOps() { ops_.clear(); }
    // Room for this many calls, so that a long run of them is recorded without moving the record.
    void ReserveOps(std::size_t count) { ops_.reserve(count); }

private:
    std::vector<TCanvasOp> ops_;
};

// The fixed metrics above, for a font.
int CharWidth(const TFont& font);
int LineHeight(const TFont& font);

// A bitmap loaded from a module's resources. Modules carry no resources here: the bitmap keeps
// the name it was loaded by, and nothing is drawn.
class TBitmap {
public:
    void LoadFromResourceName(void* instance, const UnicodeString& name) {
        (void)instance;
        ResourceName = name;
    }
    bool Empty() const { return ResourceName.IsEmpty(); }

    UnicodeString ResourceName;
};

}  // namespace Graphics

using namespace Types;
using namespace Graphics;
