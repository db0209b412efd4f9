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
    // What the user does: toggles the item's box and runs OnClickCheck.
    void ToggleCheck(int index);

    TNotifyEvent OnClickCheck;

private:
    void Sync() const;
    mutable std::vector<bool> checked_;
};

}  // namespace Checklst

using namespace Checklst;
