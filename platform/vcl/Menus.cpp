/*
 * Runs a clicked item's handler, and records a popup's point and count before handing the menu to
 * the front end.
 */
#include "platform/vcl/Menus.h"

#include "platform/vcl/FrontEnd.h"

namespace Menus {

void TMenuItem::Click() {
    if (Enabled && OnClick) OnClick(this);
}

void TPopupMenu::Popup(int x, int y) {
    // The handler still sees the point and count of the previous popup.
    if (OnPopup) OnPopup(this);
    x_ = x;
    y_ = y;
    ++popups_;
    Vcl::CurrentFrontEnd().MenuPopup(*this);
}

}  // namespace Menus
