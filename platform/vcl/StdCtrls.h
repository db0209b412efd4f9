// Standard controls: button, label, check box, edit, memo, group box, combo box, list box.
#pragma once

#include "platform/vcl/Controls.h"

namespace Stdctrls {

class TButton : public TWinControl {
    VCL_CLASS(TButton, TWinControl)
public:
    explicit TButton(TComponent* owner) : TWinControl(owner) { SetBounds(0, 0, 75, 25); }
    // Hands the button's modal result to its form (even mrNone), then runs OnClick.
    void Click() override;

    int ModalResult = mrNone;
    bool Default = false;  // pressed by Enter
    bool Cancel = false;   // pressed by Escape
};

// The first visible, enabled button below root (at any depth) with the flag (Default or Cancel)
// set, or null: the button that Enter or Escape presses.
TButton* FindDialogButton(TWinControl& root, bool TButton::*flag);

class TLabel : public TGraphicControl {
    VCL_CLASS(TLabel, TGraphicControl)
public:
    explicit TLabel(TComponent* owner) : TGraphicControl(owner) { SetBounds(0, 0, 65, 13); }

    TAlignment Alignment = taLeftJustify;
    bool Transparent = false;
    bool WordWrap = false;
    TWinControl* FocusControl = nullptr;

protected:
    // The plain label: its caption without accelerators on one line, aligned in the client area.
    void Paint() override;
    // Repaints, and lets the front end show the new text of a label on screen.
    void TextChanged() override;
};

class TCheckBox : public TWinControl {
    VCL_CLASS(TCheckBox, TWinControl)
public:
    explicit TCheckBox(TComponent* owner) : TWinControl(owner) { SetBounds(0, 0, 97, 17); }
    bool Checked() const { return checked_; }
    // A change runs OnClick, as a click by the user does.
    void SetChecked(bool checked);
    // A user's click toggles the box.
    void Click() override { SetChecked(!checked_); }

private:
    bool checked_ = false;
};

class TEdit : public TWinControl {
    VCL_CLASS(TEdit, TWinControl)
public:
    explicit TEdit(TComponent* owner) : TWinControl(owner) { SetBounds(0, 0, 121, 21); }
    bool ReadOnly = false;
    int MaxLength = 0;
    TNotifyEvent OnChange;

protected:
    void TextChanged() override {
        if (OnChange) OnChange(this);
    }
};

class TMemo : public TWinControl {
    VCL_CLASS(TMemo, TWinControl)
public:
    explicit TMemo(TComponent* owner) : TWinControl(owner) { SetBounds(0, 0, 185, 89); }
    TStringList Lines;
    bool ReadOnly = false;
    bool WordWrap = true;
};

class TGroupBox : public TWinControl {
    VCL_CLASS(TGroupBox, TWinControl)
public:
    explicit TGroupBox(TComponent* owner) : TWinControl(owner) { SetBounds(0, 0, 185, 105); }
};

enum TComboBoxStyle { csDropDown, csSimple, csDropDownList, csOwnerDrawFixed, csOwnerDrawVariable };

class TComboBox : public TWinControl {
    VCL_CLASS(TComboBox, TWinControl)
public:
    explicit TComboBox(TComponent* owner) : TWinControl(owner) { SetBounds(0, 0, 145, 21); }
    int ItemIndex() const { return itemIndex_; }
    // Selects an item (-1 for none) and shows its text; no OnChange, as on the platform.
    void SetItemIndex(int index);
    // What the user does: selects the item and runs OnChange.
    void Select(int index);
    // What the user does with the list: drops it down (OnDropDown), selects the item (OnChange),
    // and the list closes up (OnCloseUp).
    void Pick(int index);
    // CB_SETDROPPEDWIDTH and CB_GETDROPPEDWIDTH; any other message gives 0.
    LRESULT Perform(UINT message, WPARAM wParam, LPARAM lParam);
    int DroppedWidth() const { return droppedWidth_ > Width() ? droppedWidth_ : Width(); }

    TStringList Items;
    TComboBoxStyle Style = csDropDown;
    bool AutoCloseUp = false;
    TNotifyEvent OnChange;
    TNotifyEvent OnDropDown;
    TNotifyEvent OnCloseUp;

private:
    int itemIndex_ = -1;
    int droppedWidth_ = 0;
};

class TListBox : public TWinControl {
    VCL_CLASS(TListBox, TWinControl)
public:
    explicit TListBox(TComponent* owner) : TWinControl(owner) { SetBounds(0, 0, 121, 97); }
    int ItemIndex() const { return itemIndex_; }
    void SetItemIndex(int index);

    TStringList Items;
    bool MultiSelect = false;

private:
    int itemIndex_ = -1;
};

}  // namespace Stdctrls

using namespace Stdctrls;
