// List box with a check box per item.
#pragma once

#include <vector>

#include "platform/vcl/StdCtrls.h"

namespace Checklst {

class TCheckListBox : public TListBox {
    VCL_CLASS(TCheckListBox, TListBox)
public:
    explicit TCheckListBox(TComponent* owner);
    // Index checked against Items; an item added later starts unchecked.
    bool Checked(int index) const;
    void SetChecked(int index, bool checked);
    // A disabled item keeps its tick against the user; code can still set it.
    bool ItemEnabled(int index) const;
    void SetItemEnabled(int index, bool enabled);
    // What the user does: toggles the item's box and runs OnClickCheck; std::logic_error for a
    // disabled item, which the user cannot toggle.
    void ToggleCheck(int index);

    TNotifyEvent OnClickCheck;

private:
    void Sync() const;
    mutable std::vector<bool> checked_;
    mutable std::vector<bool> disabled_;
};

}  // namespace Checklst

using namespace Checklst;
