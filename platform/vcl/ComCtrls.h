// Common controls: progress bar, rich edit, image list, tree view, page control with tab sheets.
#pragma once

#include <memory>
#include <vector>

#include "platform/vcl/Controls.h"

namespace Comctrls {

class TProgressBar : public TWinControl {
    VCL_CLASS(TProgressBar, TWinControl)
public:
    explicit TProgressBar(TComponent* owner) : TWinControl(owner) { SetBounds(0, 0, 150, 16); }
    int Min() const { return min_; }
    int Max() const { return max_; }
    int Position() const { return position_; }
    // The position stays within Min .. Max; a change is shown by the front end.
    void SetPosition(int position);
    void SetMax(int max);
    void SetMin(int min);

private:
    void Changed();
    int min_ = 0, max_ = 100, position_ = 0;
};

class TRichEdit : public TWinControl {
    VCL_CLASS(TRichEdit, TWinControl)
public:
    explicit TRichEdit(TComponent* owner) : TWinControl(owner) { SetBounds(0, 0, 185, 89); }
    TStringList Lines;
    bool ReadOnly = false;
    bool PlainText = false;
    bool WordWrap = true;
    // A document's bytes into Lines, as loading a file into the control does: Rich Text shows as
    // its text unless PlainText is set; anything else as lines of code page 1252.
    void LoadDocument(const AnsiString& bytes);
};

// Images of equal size for the items of a control. Headless, an image is the bitmap's
// resource name; a text front end shows that name.
class TImageList : public TComponent {
    VCL_CLASS(TImageList, TComponent)
public:
    explicit TImageList(TComponent* owner) : TComponent(owner) {}
    int Add(const TBitmap& image);
    int Count() const { return int(images_.size()); }
    // The image at the index, null outside the list.
    const TBitmap* Image(int index) const;

    int Width = 16;
    int Height = 16;

private:
    std::vector<TBitmap> images_;
};

class TTreeNodes;

class TTreeNode {
public:
    TTreeNode(TTreeNodes* owner, TTreeNode* parent, const UnicodeString& text, void* data)
        : Text(text), Data(data), owner_(owner), parent_(parent) {}
    TTreeNode(const TTreeNode&) = delete;
    TTreeNode& operator=(const TTreeNode&) = delete;

    // Null for a top node.
    TTreeNode* Parent() const { return parent_ && parent_->parent_ ? parent_ : nullptr; }
    int Count() const { return int(children_.size()); }
    TTreeNode* Item(int index) const;
    int Index() const;  // position among its siblings
    int Level() const;  // 0 for a top node
    bool HasChildren() const { return !children_.empty(); }
    TTreeNode* GetFirstChild() const { return children_.empty() ? nullptr : children_.front().get(); }
    TTreeNode* GetNextSibling() const;
    TTreeNodes* Owner() const { return owner_; }
    // Expanding and collapsing run the view's OnExpanded and OnCollapsed for every node that changes;
    // a node without children neither expands nor collapses.
    void Expand(bool recursive);
    void Collapse(bool recursive);
    bool Expanded() const { return expanded_; }
    void SetExpanded(bool expanded) { expanded ? Expand(false) : Collapse(false); }
    // Shown in the view: every ancestor is expanded.
    bool IsVisible() const;
    // The node's row in the view (the text alone, or the whole row); empty when not visible.
    TRect DisplayRect(bool textOnly) const;

    UnicodeString Text;
    void* Data = nullptr;
    int ImageIndex = -1;
    int SelectedIndex = -1;
    int StateIndex = -1;

private:
    friend class TTreeNodes;
    TTreeNodes* owner_;
    TTreeNode* parent_;
    std::vector<std::unique_ptr<TTreeNode>> children_;
    bool expanded_ = false;
    int index_ = -1;  // among the siblings, kept as they come and go
    // The row while rowStamp_ equals the owner's: a node the last count of rows did not reach
    // (collapsed away) keeps an old stamp.
    mutable int row_ = -1;
    mutable unsigned rowStamp_ = 0;
};

class TTreeView;

// The nodes of a tree view; Item and Count see all nodes depth first, in an order kept until the
// next change. The shown nodes (every ancestor expanded) are kept as rows the same way: any node
// added, deleted, expanded or collapsed counts them again on the next look-up.
class TTreeNodes {
public:
    explicit TTreeNodes(TTreeView* view) : view_(view), root_(this, nullptr, UnicodeString(), nullptr) {}
    // A new last sibling of the node (a new top node when it is null).
    TTreeNode* Add(TTreeNode* sibling, const UnicodeString& text) { return AddObject(sibling, text, nullptr); }
    TTreeNode* AddObject(TTreeNode* sibling, const UnicodeString& text, void* data);
    // A new last child of the node (a new top node when it is null).
    TTreeNode* AddChild(TTreeNode* parent, const UnicodeString& text) { return AddChildObject(parent, text, nullptr); }
    TTreeNode* AddChildObject(TTreeNode* parent, const UnicodeString& text, void* data);
    void Delete(TTreeNode* node);
    void Clear();
    int Count() const;
    TTreeNode* Item(int index) const;
    TTreeNode* GetFirstNode() const { return root_.GetFirstChild(); }
    int TopCount() const { return root_.Count(); }
    TTreeNode* Top(int index) const { return root_.Item(index); }
    void BeginUpdate() { ++updateCount_; }
    void EndUpdate() {
        if (updateCount_ > 0) --updateCount_;
    }

private:
    friend class TTreeNode;
    friend class TTreeView;
    const std::vector<TTreeNode*>& Order() const;
    // The shown nodes from the top row down.
    const std::vector<TTreeNode*>& Rows() const;
    // The node's row, -1 when it is not shown.
    int Row(const TTreeNode* node) const;
    void Changed() {
        orderStale_ = true;
        rowsStale_ = true;
    }
    TTreeView* view_;
    TTreeNode root_;
    int updateCount_ = 0;
    mutable std::vector<TTreeNode*> order_;
    mutable bool orderStale_ = false;
    mutable std::vector<TTreeNode*> rows_;
    mutable bool rowsStale_ = true;
    mutable unsigned rowStamp_ = 0;
};

using TTVChangedEvent = std::function<void(TObject* sender, TTreeNode* node)>;
using TTVExpandedEvent = std::function<void(TObject* sender, TTreeNode* node)>;
enum : unsigned { cdsSelected = 1, cdsFocused = 2 };
using TCustomDrawState = unsigned;
using TTVCustomDrawItemEvent =
    std::function<void(TObject* sender, TTreeNode* node, TCustomDrawState state, bool& defaultDraw)>;

// Rows of one item height (the font's line height plus 3), no scrolling. A row starts with the
// indent per level and one for the expand button, then the image when the view has images,
// then the text with 2 pixels on either side.
class TTreeView : public TWinControl {
    VCL_CLASS(TTreeView, TWinControl)
public:
    explicit TTreeView(TComponent* owner) : TWinControl(owner), Items(this) { SetBounds(0, 0, 121, 97); }
    TTreeNode* Selected() const { return selected_; }
    // Runs OnChange when the selection moves.
    void SetSelected(TTreeNode* node);
    void FullExpand();

    int ItemHeight() const;
    // The node whose image or text lies at the point, null beside every node.
    TTreeNode* GetNodeAt(int x, int y) const;
    // Paints every visible item at once when the view is showing (the canvas records it).
    void Invalidate() override;
    // One item: the canvas takes the view's font and a window-coloured brush, OnCustomDrawItem may
    // change them, then the text is drawn unless the handler cleared default drawing.
    void DrawItem(TTreeNode* node);
    // What the user does: a click with the button on the node's text (left also selects it).
    void ClickNode(TTreeNode* node, TMouseButton button);

    TTreeNodes Items;
    bool ReadOnly = false;
    bool AutoExpand = false;
    int Indent = 19;
    TImageList* Images = nullptr;
    TImageList* StateImages = nullptr;
    TCanvas Canvas;
    TTVChangedEvent OnChange;
    TTVExpandedEvent OnExpanded;
    TTVExpandedEvent OnCollapsed;
    TTVCustomDrawItemEvent OnCustomDrawItem;

private:
    friend class TTreeNodes;
    friend class TTreeNode;
    TTreeNode* selected_ = nullptr;
};

class TPageControl;

class TTabSheet : public TWinControl {
    VCL_CLASS(TTabSheet, TWinControl)
public:
    explicit TTabSheet(TComponent* owner) : TWinControl(owner) {}
    ~TTabSheet() override;
    TPageControl* PageControl() const { return pageControl_; }
    // Puts the sheet on a page control as its last page (and makes the control its parent).
    void SetPageControl(TPageControl* control);
    int PageIndex() const;
    bool TabVisible = true;

private:
    friend class TPageControl;
    TPageControl* pageControl_ = nullptr;
};

class TPageControl : public TWinControl {
    VCL_CLASS(TPageControl, TWinControl)
public:
    explicit TPageControl(TComponent* owner) : TWinControl(owner) { SetBounds(0, 0, 289, 193); }
    ~TPageControl() override;
    int PageCount() const { return int(pages_.size()); }
    TTabSheet* Pages(int index) const;
    TTabSheet* ActivePage() const { return active_; }
    // Programmatic change: no OnChange, as on the platform.
    void SetActivePage(TTabSheet* page);
    int ActivePageIndex() const { return active_ ? active_->PageIndex() : -1; }
    void SetActivePageIndex(int index) { SetActivePage(index < 0 ? nullptr : Pages(index)); }
    // What the user does: picks the tab and runs OnChange.
    void SelectPage(TTabSheet* page);

    TNotifyEvent OnChange;

private:
    friend class TTabSheet;
    std::vector<TTabSheet*> pages_;
    TTabSheet* active_ = nullptr;
};

}  // namespace Comctrls

using namespace Comctrls;
