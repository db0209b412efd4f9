#include "platform/vcl/CheckLst.h"

namespace Checklst {

TCheckListBox::TCheckListBox(TComponent* owner) : TListBox(owner) {
    // A cleared list forgets its ticks.
    Items.OnChange = [this](TObject*) { if (Items.Count() == 0) checked_.clear(); };
}

void TCheckListBox::Sync() const {
    // The flags follow the items by position; the list itself may have changed meanwhile.
    checked_.resize(std::size_t(Items.Count()), false);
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

void TCheckListBox::ToggleCheck(int index) {
    SetChecked(index, !Checked(index));
    if (OnClickCheck) OnClickCheck(this);
}

}  // namespace Checklst
