// Popup menus with their items. Headless, a popup records where it was opened; the user's
// pick is a click on one of its items.
#pragma once

#include <vector>

#include "platform/vcl/Classes.h"
#include "platform/vcl/Graphics.h"

namespace Menus {

class TMenuItem : public TComponent {
    VCL_CLASS(TMenuItem, TComponent)
public:
    explicit TMenuItem(TComponent* owner) : TComponent(owner) {}

    // Runs OnClick unless the item is disabled.
    void Click();

    UnicodeString Caption;
    bool Checked = false;
    bool Enabled = true;
    Graphics::TBitmap Bitmap;
    TNotifyEvent OnClick;
};

class TPopupMenu : public TComponent {
    VCL_CLASS(TPopupMenu, TComponent)
public:
    explicit TPopupMenu(TComponent* owner) : TComponent(owner) {}

    // The items stay owned by their owner component.
    void Add(TMenuItem* item) { items_.push_back(item); }
    const std::vector<TMenuItem*>& Items() const { return items_; }

    // Opens the menu at a screen point: OnPopup runs first, as before the menu shows.
    void Popup(int x, int y);
    int PopupCount() const { return popups_; }
    int PopupX() const { return x_; }
    int PopupY() const { return y_; }

    TNotifyEvent OnPopup;

private:
    std::vector<TMenuItem*> items_;
    int popups_ = 0;
    int x_ = 0, y_ = 0;
};

}  // namespace Menus

using namespace Menus;
