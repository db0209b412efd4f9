// Controls: visible components with a parent, bounds, caption, font and colour.
// Headless: a window has no frame, so its client area is its whole size, and a graphic
// control paints at once when invalidated (its canvas records the drawing).
#pragma once

#include <functional>
#include <vector>

#include "platform/vcl/Classes.h"
#include "platform/vcl/Graphics.h"
#include "platform/win32/windef.h"

namespace Controls {

// Modifier keys held with a key press.
enum : unsigned { ssShift = 1, ssAlt = 2, ssCtrl = 4 };
using TShiftState = unsigned;
// A handler may change the key (0 swallows it).
using TKeyEvent = std::function<void(TObject* sender, WORD& key, TShiftState shift)>;

using TCursor = short;
constexpr TCursor crDefault = 0;
constexpr TCursor crArrow = -2;
constexpr TCursor crHourGlass = -11;
constexpr TCursor crAppStart = -19;

enum TAlign { alNone, alTop, alBottom, alLeft, alRight, alClient };
enum TModalResult : int {
    mrNone = 0,
    mrOk = 1,
    mrCancel = 2,
    mrAbort = 3,
    mrRetry = 4,
    mrIgnore = 5,
    mrYes = 6,
    mrNo = 7
};

// Mouse buttons held during a mouse event, in the same flags.
constexpr TShiftState ssLeft = 0x08, ssRight = 0x10, ssMiddle = 0x20, ssDouble = 0x40;
enum TMouseButton { mbLeft, mbRight, mbMiddle };

using TMouseEvent = std::function<void(TObject* sender, TMouseButton button, TShiftState shift, int x, int y)>;
using TKeyPressEvent = std::function<void(TObject* sender, char16_t& key)>;

class TWinControl;

class TControl : public TComponent {
    VCL_CLASS(TControl, TComponent)
public:
    explicit TControl(TComponent* owner) : TComponent(owner) {}
    ~TControl() override;

    TWinControl* Parent() const { return parent_; }
    virtual void SetParent(TWinControl* parent);

    bool Visible() const { return visible_; }
    virtual void SetVisible(bool visible);
    void Show() { SetVisible(true); }
    void Hide() { SetVisible(false); }
    bool Enabled() const { return enabled_; }
    virtual void SetEnabled(bool enabled) { enabled_ = enabled; }

    // Caption and Text are the same text, as on the platform.
    const UnicodeString& Caption() const { return text_; }
    const UnicodeString& Text() const { return text_; }
    void SetCaption(const UnicodeString& text) { SetText(text); }
    void SetText(const UnicodeString& text);

    int Left() const { return left_; }
    int Top() const { return top_; }
    int Width() const { return width_; }
    int Height() const { return height_; }
    void SetLeft(int v) { SetBounds(v, top_, width_, height_); }
    void SetTop(int v) { SetBounds(left_, v, width_, height_); }
    void SetWidth(int v) { SetBounds(left_, top_, v, height_); }
    void SetHeight(int v) { SetBounds(left_, top_, width_, v); }
    virtual void SetBounds(int left, int top, int width, int height);
    TRect BoundsRect() const {
        return TRect(left_, top_, Types::ClampedSum(left_, width_), Types::ClampedSum(top_, height_));
    }
    int ClientWidth() const { return width_; }
    int ClientHeight() const { return height_; }
    void SetClientWidth(int v) { SetWidth(v); }
    void SetClientHeight(int v) { SetHeight(v); }
    TRect ClientRect() const { return TRect(0, 0, width_, height_); }

    TAlign Align() const { return align_; }
    void SetAlign(TAlign align);

    // True when this control and all its parents are visible.
    bool Showing() const;

    virtual void Click();
    virtual void Invalidate() {}
    void Repaint() { Invalidate(); }

    TFont Font;
    TColor Color = clBtnFace;
    UnicodeString Hint;
    int HelpContext = 0;
    TNotifyEvent OnClick;
    TMouseEvent OnMouseDown;
    TMouseEvent OnMouseUp;

protected:
    virtual void TextChanged() {}

private:
    friend class TWinControl;
    void NotifyParent();

    TWinControl* parent_ = nullptr;
    bool visible_ = true;
    bool enabled_ = true;
    UnicodeString text_;
    int left_ = 0, top_ = 0, width_ = 0, height_ = 0;
    TAlign align_ = alNone;
};

class TWinControl : public TControl {
    VCL_CLASS(TWinControl, TControl)
public:
    explicit TWinControl(TComponent* owner) : TControl(owner) {}
    ~TWinControl() override;

    int ControlCount() const { return int(controls_.size()); }
    TControl* Controls(int index) const;
    void SetBounds(int left, int top, int width, int height) override;
    // Lays out the aligned children: top and bottom ones by their Top, left and right ones
    // by their Left, then the client one in what remains.
    void Realign();

    bool CanFocus() const;
    // Makes this control the active control of its form.
    void SetFocus();

    bool TabStop = true;
    int TabOrder = 0;
    TBrush Brush;
    // Runs when the focus moves from this control to another one of its form.
    TNotifyEvent OnExit;

protected:
    // A form takes the request; other containers hand it up.
    virtual void ActivateChild(TWinControl* control);

private:
    friend class TControl;
    std::vector<TControl*> controls_;
    bool aligning_ = false;
};

// A control without a window of its own that draws on a canvas.
class TGraphicControl : public TControl {
    VCL_CLASS(TGraphicControl, TControl)
public:
    explicit TGraphicControl(TComponent* owner) : TControl(owner) {}
    // Paints at once when the control is visible and has a parent.
    void Invalidate() override;

    TCanvas Canvas;

protected:
    virtual void Paint() {}
};

// Builds a control the way a form's design would: owned, named and placed on its parent.
template <class T>
T* MakeControl(TComponent* owner, TWinControl* parent, const char16_t* name) {
    auto* control = new T(owner);
    control->SetName(name);
    control->SetParent(parent);
    return control;
}

}  // namespace Controls

using namespace Controls;
