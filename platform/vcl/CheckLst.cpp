/*
 * Keeps a tick and a disabled flag for each list item in two arrays that run parallel to Items by
 * position. Each accessor checks the index first, then has Sync bring the arrays to the item
 * count, and only then touches a flag. Emptying the list drops the flags through its change event.
 */
#include "platform/vcl/CheckLst.h"

#include <stdexcept>
#include <string>

namespace Checklst {

TCheckListBox::TCheckListBox(TComponent* owner) : TListBox(owner) {
    // A cleared list forgets its ticks.
    Items.OnChange = [this](TObject*) {
        if (Items.Count() == 0) {
            checked_.clear();
            disabled_.clear();
        }
    };
}

void TCheckListBox::Sync() const {
    // The flags follow the items by position; the list itself may have changed meanwhile.
    checked_.resize(std::size_t(Items.Count()), false);
    // Stored as disabled rather than enabled, so that the false given to new entries leaves them
    // enabled.
    disabled_.resize(std::size_t(Items.Count()), false);
}

bool TCheckListBox::Checked(int index) const {
    Items[index];  // index check
    Sync();
    return checked_[std::size_t(index)];
}

void TCheckListBox::SetChecked(int index, bool checked) {
    Items[index];
    Sync();
    checked_[std::size_t(index)] = checked;
}

bool TCheckListBox::ItemEnabled(int index) const {
    Items[index];
    Sync();
    return !disabled_[std::size_t(index)];
}

void TCheckListBox::SetItemEnabled(int index, bool enabled) {
    Items[index];
    Sync();
    disabled_[std::size_t(index)] = !enabled;
}

void TCheckListBox::ToggleCheck(int index) {
    if (!ItemEnabled(index)) throw std::logic_error("item " + std::to_string(index) + " is disabled");
    SetChecked(index, !Checked(index));
    if (OnClickCheck) OnClickCheck(this);
}

}  // namespace Checklst
