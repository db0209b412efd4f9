/*
 * Backs the progress bar, the rich edit's document loading, the image list, the tree view and the
 * page control with its sheets. Tree nodes are owned by their parent node, under a hidden root.
 * Two caches of raw node pointers, depth-first order and shown rows, are marked stale by changes
 * to the tree and refilled by the next look-up; painting, hit testing and node rectangles all read
 * the rows. A page control and its sheets point at one another, so joining, leaving and
 * destruction update both ends.
 */
#include "platform/vcl/ComCtrls.h"

#include <algorithm>

#include "platform/vcl/FrontEnd.h"
#include "platform/vcl/RichText.h"

namespace Comctrls {

// ---- TRichEdit

void TRichEdit::LoadDocument(const AnsiString& bytes) {
    // PlainText is tested first, so when it is set even Rich Text goes into Lines as its raw
    // markup.
    if (!PlainText && Vcl::IsRichText(bytes.str()))
        Lines.SetText(Vcl::RichTextToText(bytes.str()));
    else
        Lines.SetText(UnicodeString(bytes));
}

// ---- TProgressBar

void TProgressBar::SetPosition(int position) {
    // std::clamp needs ordered bounds, and Min may be set above Max. With Min 50 and Max 20 the
    // range becomes 50 .. 50, so the position is 50.
    position = std::clamp(position, min_, std::max(min_, max_));
    // Compared after clamping: at 100 of 0 .. 100, a request for 250 changes nothing and the front
    // end is not told.
    if (position == position_) return;
    position_ = position;
    Changed();
}

// Pulls the position back into the new range: at 80, a Max of 50 moves it to 50. Unlike
// SetPosition, this notifies even when nothing moved, because the bar's proportion depends on the
// range too.
void TProgressBar::SetMax(int max) {
    max_ = max;
    position_ = std::clamp(position_, min_, std::max(min_, max_));
    Changed();
}

// Raising Min can push the position up: at 10, a Min of 30 moves it to 30.
void TProgressBar::SetMin(int min) {
    min_ = min;
    position_ = std::clamp(position_, min_, std::max(min_, max_));
    Changed();
}

// While the bar or a parent is hidden the change is stored but not reported.
void TProgressBar::Changed() {
    if (Showing()) Vcl::CurrentFrontEnd().ProgressChanged(*this);
}

// ---- TImageList

int TImageList::Add(const TBitmap& image) {
    images_.push_back(image);
    return int(images_.size()) - 1;
}

// The pointer leads into the vector's storage, so a later Add may invalidate it.
const TBitmap* TImageList::Image(int index) const {
    return index < 0 || index >= Count() ? nullptr : &images_[std::size_t(index)];
}

// ---- TTreeNode

namespace {
[[noreturn]] void NodeIndexError(int index) {
    throw EInvalidOperation(u"Tree node index out of bounds (" + IntToStr(index) + u")");
}

// Lists a node before its children and leaves out the starting node, which keeps the hidden root
// out of the order. A with children A1 and A2, followed by B, gives A, A1, A2, B.
void AppendDepthFirst(const TTreeNode& node, std::vector<TTreeNode*>& order) {
    for (int i = 0; i < node.Count(); ++i) {
        order.push_back(node.Item(i));
        AppendDepthFirst(*node.Item(i), order);
    }
}

// A node counts as its own ancestor, and a null node gives false.
bool Contains(const TTreeNode* ancestor, const TTreeNode* node) {
    for (const TTreeNode* n = node; n; n = n->Parent())
        if (n == ancestor) return true;
    return false;
}
}  // namespace

TTreeNode* TTreeNode::Item(int index) const {
    if (index < 0 || index >= Count()) NodeIndexError(index);
    return children_[std::size_t(index)].get();
}

// The hidden root alone has no parent_, so top nodes still report their position.
int TTreeNode::Index() const { return parent_ ? index_ : -1; }

// The flag and the stale mark are set before the event, so a handler sees the new state. Recursion
// goes on below a node that was already expanded, since its descendants may still be collapsed.
void TTreeNode::Expand(bool recursive) {
    if (!expanded_ && HasChildren()) {
        expanded_ = true;
        owner_->rowsStale_ = true;
        TTreeView* view = owner_->view_;
        if (view->OnExpanded) view->OnExpanded(view, this);
    }
    if (recursive)
        for (auto& child : children_) child->Expand(true);
}

// Without recursion the descendants keep their own flags, so expanding this node again brings back
// the rows as they were.
void TTreeNode::Collapse(bool recursive) {
    if (expanded_ && HasChildren()) {
        expanded_ = false;
        owner_->rowsStale_ = true;
        TTreeView* view = owner_->view_;
        if (view->OnCollapsed) view->OnCollapsed(view, this);
    }
    if (recursive)
        for (auto& child : children_) child->Collapse(true);
}

bool TTreeNode::IsVisible() const {
    for (const TTreeNode* n = Parent(); n; n = n->Parent())
        if (!n->expanded_) return false;
    return true;
}

// The row look-up may recount the rows first. With Indent 19 and images 16 wide, a node at level 1
// has its text rectangle start at 19 * 2 + 16 + 3 = 57; the 4 added to the text width is the 2
// pixels on either side.
TRect TTreeNode::DisplayRect(bool textOnly) const {
    const TTreeView& view = *owner_->view_;
    const int row = owner_->Row(this);
    if (row < 0) return TRect();
    const int top = row * view.ItemHeight(), bottom = top + view.ItemHeight();
    if (!textOnly) return TRect(0, top, view.Width(), bottom);
    int left = view.Indent * (Level() + 1);
    if (view.Images) left += view.Images->Width + 3;
    return TRect(left, top, left + Text.Length() * CharWidth(view.Font) + 4, bottom);
}

int TTreeNode::Level() const {
    int level = -1;  // the hidden root above the top nodes does not count
    for (const TTreeNode* n = parent_; n; n = n->parent_) ++level;
    return level;
}

TTreeNode* TTreeNode::GetNextSibling() const {
    const int i = Index();
    // The index test comes first because the hidden root gives -1 and has no parent_ to ask.
    return (i < 0 || i + 1 >= parent_->Count()) ? nullptr : parent_->Item(i + 1);
}

// ---- TTreeNodes

TTreeNode* TTreeNodes::AddObject(TTreeNode* sibling, const UnicodeString& text, void* data) {
    // The sibling serves only to find the parent. A top sibling's Parent() is null, which
    // AddChildObject takes as the root.
    return AddChildObject(sibling ? sibling->Parent() : &root_, text, data);
}

TTreeNode* TTreeNodes::AddChildObject(TTreeNode* parent, const UnicodeString& text, void* data) {
    TTreeNode* p = parent ? parent : &root_;
    // Nodes are allocated one by one, so their addresses hold while children_ grows; the caches
    // and the selection rely on that.
    p->children_.push_back(std::make_unique<TTreeNode>(this, p, text, data));
    TTreeNode* node = p->children_.back().get();
    node->index_ = int(p->children_.size()) - 1;
    Changed();
    return node;
}

void TTreeNodes::Delete(TTreeNode* node) {
    if (!node || node == &root_) return;
    // Must run while the node still exists. Losing a selection inside the deleted subtree does not
    // run OnChange.
    if (Contains(node, view_->selected_)) view_->selected_ = nullptr;
    auto& siblings = node->parent_->children_;
    const int at = node->Index();
    siblings.erase(siblings.begin() + at);
    // Later siblings move down one place: deleting index 1 of four turns 2 and 3 into 1 and 2.
    for (std::size_t i = std::size_t(at); i < siblings.size(); ++i) siblings[i]->index_ = int(i);
    // The caches still hold pointers into the freed subtree, so they must be refilled before their
    // next use.
    Changed();
}

void TTreeNodes::Clear() {
    view_->selected_ = nullptr;
    root_.children_.clear();
    Changed();
}

// The reference is to the cache itself, whose contents change when a look-up follows an added or
// deleted node.
const std::vector<TTreeNode*>& TTreeNodes::Order() const {
    if (orderStale_) {
        order_.clear();
        AppendDepthFirst(root_, order_);
        orderStale_ = false;
    }
    return order_;
}

namespace {
// A collapsed node hides its whole subtree, even descendants whose own flag is expanded.
void AppendRows(const TTreeNode& node, std::vector<TTreeNode*>& rows) {
    for (int i = 0; i < node.Count(); ++i) {
        TTreeNode* child = node.Item(i);
        rows.push_back(child);
        if (child->Expanded()) AppendRows(*child, rows);
    }
}
}  // namespace

const std::vector<TTreeNode*>& TTreeNodes::Rows() const {
    if (rowsStale_) {
        rows_.clear();
        AppendRows(root_, rows_);
        // A new stamp outdates the row numbers of all nodes at once, so those no longer reached
        // need no reset. The first count makes it 1, which a fresh node's 0 does not match.
        ++rowStamp_;
        for (std::size_t i = 0; i < rows_.size(); ++i) {
            rows_[i]->row_ = int(i);
            rows_[i]->rowStamp_ = rowStamp_;
        }
        rowsStale_ = false;
    }
    return rows_;
}

int TTreeNodes::Row(const TTreeNode* node) const {
    if (!node || node->owner_ != this) return -1;
    // Brings the stamps up to date before they are compared.
    Rows();
    return node->rowStamp_ == rowStamp_ ? node->row_ : -1;
}

int TTreeNodes::Count() const { return int(Order().size()); }

TTreeNode* TTreeNodes::Item(int index) const {
    if (index < 0 || index >= Count()) NodeIndexError(index);
    return Order()[std::size_t(index)];
}

// ---- TTreeView

void TTreeView::SetSelected(TTreeNode* node) {
    if (node == selected_) return;
    // Stored before the event, so a handler that asks for Selected gets the new node. Null clears
    // the selection.
    selected_ = node;
    if (OnChange) OnChange(this, node);
}

void TTreeView::FullExpand() {
    for (int i = 0; i < Items.TopCount(); ++i) Items.Top(i)->Expand(true);
}

// Computed from the current font at each call; the cache holds row numbers, not pixels, so a font
// change needs no recount.
int TTreeView::ItemHeight() const { return LineHeight(Font) + 3; }

TTreeNode* TTreeView::GetNodeAt(int x, int y) const {
    const std::vector<TTreeNode*>& rows = Items.Rows();
    // Negative y is refused first because division truncates towards zero: with rows 16 high, -5 /
    // 16 is 0 and would hit the top row.
    if (y < 0 || std::size_t(y / ItemHeight()) >= rows.size()) return nullptr;
    TTreeNode* node = rows[std::size_t(y / ItemHeight())];
    const TRect text = node->DisplayRect(true);
    // Takes back the image offset that DisplayRect added.
    const int imageLeft = Images ? text.Left - Images->Width - 3 : text.Left;
    return x >= imageLeft && x < text.Right ? node : nullptr;
}

void TTreeView::DrawItem(TTreeNode* node) {
    // Set again for each item, so one item's custom colours do not carry over to the next.
    Canvas.Font = Font;
    Canvas.Brush = TBrush{clWindow, bsSolid};
    bool defaultDraw = true;
    if (OnCustomDrawItem)
        OnCustomDrawItem(this, node, node == selected_ ? TCustomDrawState(cdsSelected) : TCustomDrawState(0),
                         defaultDraw);
    if (!defaultDraw) return;
    const TRect text = node->DisplayRect(true);
    Canvas.TextOut(text.Left + 2, text.Top + 1, node->Text);
}

void TTreeView::Invalidate() {
    // A hidden view returns before clearing, so the canvas keeps its last recording.
    if (!Showing()) return;
    Canvas.ClearOps();
    // A text per row, and a fill when the add-in's own drawing marks it.
    Canvas.ReserveOps(Items.Rows().size() * (OnCustomDrawItem ? 2 : 1));
    // Counted afresh for each item: a drawing handler may change the tree.
    for (std::size_t row = 0; row < Items.Rows().size(); ++row) DrawItem(Items.Rows()[row]);
}

// Runs in the order down, select, up, so OnMouseDown still sees the old selection and OnMouseUp
// the new one.
void TTreeView::ClickNode(TTreeNode* node, TMouseButton button) {
    const TRect text = node->DisplayRect(true);
    const int x = (text.Left + text.Right) / 2, y = (text.Top + text.Bottom) / 2;
    const TShiftState held = button == mbLeft ? ssLeft : button == mbRight ? ssRight : ssMiddle;
    if (OnMouseDown) OnMouseDown(this, button, held, x, y);
    if (button == mbLeft) SetSelected(node);
    if (OnMouseUp) OnMouseUp(this, button, 0, x, y);
}

// ---- TTabSheet, TPageControl

TTabSheet::~TTabSheet() { SetPageControl(nullptr); }

// Leaves the old control before joining the new one; null just detaches, as the sheet's destructor
// does.
void TTabSheet::SetPageControl(TPageControl* control) {
    if (control == pageControl_) return;
    if (pageControl_) {
        auto& pages = pageControl_->pages_;
        pages.erase(std::remove(pages.begin(), pages.end(), this), pages.end());
        // Removing the active page falls back to the first one left: of A, B, C with B active, A
        // takes over. OnChange does not run.
        if (pageControl_->active_ == this) pageControl_->active_ = pages.empty() ? nullptr : pages.front();
    }
    pageControl_ = control;
    if (control) {
        control->pages_.push_back(this);
        if (!control->active_) control->active_ = this;
    }
    SetParent(control);
}

int TTabSheet::PageIndex() const {
    if (!pageControl_) return -1;
    const auto& pages = pageControl_->pages_;
    return int(std::find(pages.begin(), pages.end(), this) - pages.begin());
}

TPageControl::~TPageControl() {
    // Sheets may outlive the control; without this their destructors would reach into a page list
    // that is gone.
    for (TTabSheet* page : pages_) page->pageControl_ = nullptr;
}

TTabSheet* TPageControl::Pages(int index) const {
    if (index < 0 || index >= PageCount())
        throw EInvalidOperation(u"Page index out of bounds (" + IntToStr(index) + u")");
    return pages_[std::size_t(index)];
}

void TPageControl::SetActivePage(TTabSheet* page) {
    // Null is accepted and leaves no page active.
    if (page && page->pageControl_ != this) throw EInvalidOperation(u"The sheet is not a page of this control");
    active_ = page;
}

void TPageControl::SelectPage(TTabSheet* page) {
    if (page == active_) return;
    // Throws for a sheet of another control, before OnChange can run.
    SetActivePage(page);
    if (OnChange) OnChange(this);
}

}  // namespace Comctrls
