/*
 * Maintains the tree of controls, their bounds and visibility, and lays out aligned children.
 * Setters ignore unchanged values; a change to an aligned child asks its parent to realign, and a
 * parent that is resized realigns its own children, so layout spreads down through nested
 * controls. The aligning_ flag keeps a running layout from starting itself again. Focus requests
 * travel the other way, up the parents.
 */
#include "platform/vcl/Controls.h"

#include <algorithm>

namespace Controls {

// ---- TControl

TControl::~TControl() {
    // Only unlinks the control; the remaining siblings are not laid out again here.
    if (parent_) {
        auto& list = parent_->controls_;
        list.erase(std::remove(list.begin(), list.end(), this), list.end());
    }
}

void TControl::SetParent(TWinControl* parent) {
    if (parent == parent_) return;
    if (parent_) {
        auto& list = parent_->controls_;
        list.erase(std::remove(list.begin(), list.end(), this), list.end());
        // parent_ still names the old parent here, and the control has left its list, so the old
        // siblings close the gap.
        NotifyParent();
    }
    parent_ = parent;
    if (parent_) {
        parent_->controls_.push_back(this);
        NotifyParent();
    }
}

void TControl::SetVisible(bool visible) {
    if (visible == visible_) return;
    visible_ = visible;
    // Realign passes over hidden controls, so an aligned one gives up its space when hidden and
    // takes it back when shown.
    NotifyParent();
}

void TControl::SetText(const UnicodeString& text) {
    if (text == text_) return;
    text_ = text;
    TextChanged();
}

void TControl::SetBounds(int left, int top, int width, int height) {
    if (left == left_ && top == top_ && width == width_ && height == height_) return;
    left_ = left;
    top_ = top;
    width_ = width;
    height_ = height;
    // Comes after the new values are stored, because the parent's layout reads them.
    NotifyParent();
}

void TControl::SetAlign(TAlign align) {
    if (align == align_) return;
    align_ = align;
    NotifyParent();
}

bool TControl::Showing() const {
    for (const TControl* c = this; c; c = c->parent_)
        if (!c->visible_) return false;
    return true;
}

void TControl::Click() {
    if (OnClick) OnClick(this);
}

// Realign moves the children through SetBounds, which ends up here; the parent's aligning_ flag
// stops that from starting another layout.
void TControl::NotifyParent() {
    if (parent_ && align_ != alNone && !parent_->aligning_) parent_->Realign();
}

// ---- TWinControl

TWinControl::~TWinControl() {
    // The children are detached, not deleted. A child destroyed later then does not touch this
    // control's list.
    for (TControl* c : controls_) c->parent_ = nullptr;
}

TControl* TWinControl::Controls(int index) const {
    if (index < 0 || index >= ControlCount())
        throw EInvalidOperation(u"Control index out of bounds (" + IntToStr(index) + u")");
    return controls_[std::size_t(index)];
}

void TWinControl::SetBounds(int left, int top, int width, int height) {
    // Compared before the base call overwrites the old size. A mere move leaves the children's
    // layout alone.
    const bool resized = width != Width() || height != Height();
    TControl::SetBounds(left, top, width, height);
    if (resized) Realign();
}

// Each group takes a strip off r, in the order top, bottom, left, right, and client gets the rest.
// In a 300 x 200 area, a top of 20, a bottom of 30 and a left of 50 leave the client 250 x 150.
void TWinControl::Realign() {
    if (aligning_) return;
    aligning_ = true;
    auto aligned = [this](TAlign align) {
        std::vector<TControl*> out;
        for (TControl* c : controls_)
            if (c->Visible() && c->Align() == align) out.push_back(c);
        return out;
    };
    auto byTop = [](const TControl* a, const TControl* b) { return a->Top() < b->Top(); };
    auto byLeft = [](const TControl* a, const TControl* b) { return a->Left() < b->Left(); };
    TRect r = ClientRect();

    auto tops = aligned(alTop);
    // Orders by present position; the stable sort keeps controls with equal Top in the order they
    // joined the parent.
    std::stable_sort(tops.begin(), tops.end(), byTop);
    for (TControl* c : tops) {
        c->SetBounds(r.Left, r.Top, r.Width(), c->Height());
        r.Top += c->Height();
    }
    auto bottoms = aligned(alBottom);
    std::stable_sort(bottoms.begin(), bottoms.end(), byTop);
    // Placed from the lowest up, so the lowest control lands on the bottom edge and the stack
    // keeps its order.
    for (auto it = bottoms.rbegin(); it != bottoms.rend(); ++it) {
        TControl* c = *it;
        c->SetBounds(r.Left, r.Bottom - c->Height(), r.Width(), c->Height());
        r.Bottom -= c->Height();
    }
    auto lefts = aligned(alLeft);
    std::stable_sort(lefts.begin(), lefts.end(), byLeft);
    for (TControl* c : lefts) {
        c->SetBounds(r.Left, r.Top, c->Width(), r.Height());
        r.Left += c->Width();
    }
    auto rights = aligned(alRight);
    std::stable_sort(rights.begin(), rights.end(), byLeft);
    // Likewise from the rightmost inwards.
    for (auto it = rights.rbegin(); it != rights.rend(); ++it) {
        TControl* c = *it;
        c->SetBounds(r.Right - c->Width(), r.Top, c->Width(), r.Height());
        r.Right -= c->Width();
    }
    // Several client controls get the same rectangle and overlap.
    for (TControl* c : aligned(alClient)) c->SetBounds(r.Left, r.Top, r.Width(), r.Height());
    aligning_ = false;
}

bool TWinControl::CanFocus() const { return Showing() && Enabled(); }

void TWinControl::SetFocus() {
    if (!CanFocus()) throw EInvalidOperation(u"Cannot focus a disabled or invisible window");
    ActivateChild(this);
}

// Passed from parent to parent; a control without one drops the request.
void TWinControl::ActivateChild(TWinControl* control) {
    if (Parent()) Parent()->ActivateChild(control);
}

// ---- TGraphicControl

void TGraphicControl::Invalidate() {
    // Paints at once, checking the control's own visibility but not that of its parents.
    if (Visible() && Parent()) Paint();
}

}  // namespace Controls
