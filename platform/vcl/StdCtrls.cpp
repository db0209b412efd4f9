/*
 * Implements the behaviour of the standard controls: state changes, the handlers they run and, for
 * labels, drawing. Calls that stand for the user (Click, Select, Pick) run handlers, while setting
 * an item index runs no OnChange. The order within each method matters, since handlers see the
 * state set before them.
 */
#include "platform/vcl/StdCtrls.h"

#include "platform/vcl/Forms.h"
#include "platform/vcl/FrontEnd.h"

namespace Stdctrls {

namespace {
[[noreturn]] void IndexError(int index) {
    throw EStringListError(u"List index out of bounds (" + IntToStr(index) + u")");
}
}  // namespace

TButton* FindDialogButton(TWinControl& root, bool TButton::*flag) {
    for (int i = 0; i < root.ControlCount(); ++i) {
        TControl* c = root.Controls(i);
        // A hidden or disabled container is passed over with everything in it.
        if (!c->Visible() || !c->Enabled()) continue;
        if (auto* b = dynamic_cast<TButton*>(c); b && b->*flag) return b;
        if (auto* w = dynamic_cast<TWinControl*>(c))
            if (TButton* b = FindDialogButton(*w, flag)) return b;
    }
    return nullptr;
}

void TButton::Click() {
    // The result is set before OnClick runs, so the handler can still change it, for instance to
    // keep the form open.
    if (TForm* form = GetParentForm(this)) form->SetModalResult(ModalResult);
    TWinControl::Click();
}

void TLabel::TextChanged() {
    Invalidate();
    if (Showing()) Vcl::CurrentFrontEnd().LabelChanged(*this);
}

void TLabel::Paint() {
    const UnicodeString text = Vcl::StripAccelerators(Caption());
    Canvas.Font = Font;
    if (!Transparent) {
        Canvas.Brush.Color = Color;
        Canvas.Brush.Style = bsSolid;
        Canvas.FillRect(ClientRect());
    }
    // With a width of 65 and text 40 wide, right alignment starts at 25 and centring at 12. Text
    // wider than the label gives a negative start.
    const int width = Canvas.TextWidth(text);
    int x = 0;
    if (Alignment == taRightJustify)
        x = Width() - width;
    else if (Alignment == taCenter)
        x = (Width() - width) / 2;
    Canvas.TextOut(x, 0, text);
}

void TCheckBox::SetChecked(bool checked) {
    if (checked == checked_) return;
    checked_ = checked;
    // Calls the base Click on purpose: the box's own Click would toggle the state again.
    TWinControl::Click();
}

void TComboBox::SetItemIndex(int index) {
    // Checked before anything changes, so a bad index leaves the selection and text as they were.
    if (index < -1 || index >= Items.Count()) IndexError(index);
    itemIndex_ = index;
    SetText(index < 0 ? UnicodeString() : Items[index]);
}

void TComboBox::Select(int index) {
    SetItemIndex(index);
    if (OnChange) OnChange(this);
}

void TComboBox::Pick(int index) {
    // Runs before the index is checked, so the handler may still fill Items.
    if (OnDropDown) OnDropDown(this);
    Select(index);
    if (OnCloseUp) OnCloseUp(this);
}

LRESULT TComboBox::Perform(UINT message, WPARAM wParam, LPARAM) {
    if (message == CB_SETDROPPEDWIDTH) droppedWidth_ = int(wParam);
    // Both messages answer with the effective width, which is at least the control's own: setting
    // 100 on a box 145 wide gives 145.
    if (message == CB_SETDROPPEDWIDTH || message == CB_GETDROPPEDWIDTH) return DroppedWidth();
    return 0;
}

void TListBox::SetItemIndex(int index) {
    // -1 is allowed and means no selection.
    if (index < -1 || index >= Items.Count()) IndexError(index);
    itemIndex_ = index;
}

}  // namespace Stdctrls
