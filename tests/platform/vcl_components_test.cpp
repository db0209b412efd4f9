/*
 * Checks VCL-style components by building small component trees, driving them in code and
 * comparing their state, geometry and events with exact values. Clicks, picks, key presses,
 * repaints and timer ticks are plain method calls, so a handler has run by the time the call
 * returns and its effect can be checked on the next line. Handlers note what they saw in local
 * counters, strings or vectors. The tests share no objects. A component made with new under an
 * owner is deleted by that owner, so explicit deletes appear just for a root and where early
 * removal is being tested.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include <vector>

#include "platform/vcl/CheckLst.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/StdCtrls.h"

namespace {

// Adds one to the caller's counter when destroyed, which makes deletions by an owner countable.
// The counter must outlive the probe.
struct Probe : TComponent {
    int* deaths;
    Probe(TComponent* owner, int* d) : TComponent(owner), deaths(d) {}
    ~Probe() override { ++*deaths; }
};

// Ownership is a tree: root owns a and b, and a owns an unnamed third probe. Deleting b by hand
// raises the count to 1 and takes it off root's list, so deleting root adds just a and its child,
// giving 3 with no double delete.
TEST(VclComponent, OwnerDeletesWhatItOwnsAndLosesWhatIsDeleted) {
    int deaths = 0;
    auto* root = new TComponent(nullptr);
    auto* a = new Probe(root, &deaths);
    new Probe(a, &deaths);
    auto* b = new Probe(root, &deaths);
    b->SetName(u"fBtn_Ok");
    EXPECT_EQ(root->FindComponent(u"FBTN_OK"), b);
    // Names are compared without regard to case among components of one owner, so this clashes
    // with b's fBtn_Ok.
    EXPECT_THROW(a->SetName(u"fbtn_ok"), EComponentError);
    delete b;
    EXPECT_EQ(root->ComponentCount(), 1);
    EXPECT_EQ(root->FindComponent(u"fBtn_Ok"), nullptr);
    delete root;
    EXPECT_EQ(deaths, 3);
}

TEST(VclComponent, ClassRecordsFollowTheHierarchy) {
    TForm form(nullptr);
    EXPECT_EQ(form.ClassName(), UnicodeString(u"TForm"));
    EXPECT_TRUE(form.InheritsFrom(TWinControl::StaticClass()));
    EXPECT_FALSE(TWinControl::StaticClass()->InheritsFrom(TForm::StaticClass()));
}

// The text holds each kind of line end once: CR LF counts as one break, not two, so there are four
// lines. Reading the text back ends each line with CR LF, the last one too.
TEST(VclStrings, TextSplitsAnyLineEndAndJoinsWithCrLf) {
    TStringList list;
    int changes = 0;
    list.OnChange = [&](TObject*) { ++changes; };
    list.SetText(u"a\r\nb\nc\rd");
    EXPECT_EQ(list.Count(), 4);
    EXPECT_EQ(changes, 1);  // one notice for the whole update
    EXPECT_EQ(list.Text(), UnicodeString(u"a\r\nb\r\nc\r\nd\r\n"));
    // The search ignores case: C finds the line c at index 2.
    EXPECT_EQ(list.IndexOf(u"C"), 2);
    EXPECT_THROW(list.Strings(4), EStringListError);
    EXPECT_THROW(list.Delete(-1), EStringListError);
}

TEST(VclStrings, SortedListInsertsInPlaceIgnoringCase) {
    TStringList list;
    list.Add(u"b");
    list.Add(u"C");
    // From here Add chooses the position itself and returns it: a goes to 0, then B2 falls between
    // b and C at 2.
    list.SetSorted(true);
    EXPECT_EQ(list.Add(u"a"), 0);
    EXPECT_EQ(list.Add(u"B2"), 2);
    EXPECT_EQ(list.Text(), UnicodeString(u"a\r\nb\r\nB2\r\nC\r\n"));
}

// Top-aligned panels stack downwards by height and take the form's full width in place of the 10
// they were given. Heights 28 and 18 put p3 at 46; with p2 hidden it moves up to 28. The bottom
// panel is placed from the form's height, first at 162 - 43 = 119, then at 140 - 43 = 97.
TEST(VclLayout, AlignedPanelsStackAndFollowVisibilityAndWidth) {
    TForm form(nullptr);
    form.SetBounds(0, 0, 394, 162);
    auto makePanel = [&](TAlign align, int top, int height) {
        auto* p = new TPanel(&form);
        p->SetBounds(0, top, 10, height);
        p->SetAlign(align);
        p->SetParent(&form);
        return p;
    };
    TPanel* p1 = makePanel(alTop, 0, 28);
    TPanel* p2 = makePanel(alTop, 28, 18);
    TPanel* p3 = makePanel(alTop, 46, 18);
    TPanel* bottom = makePanel(alBottom, 100, 43);
    EXPECT_EQ(p3->Top(), 46);
    EXPECT_EQ(p3->Width(), 394);
    EXPECT_EQ(bottom->Top(), 162 - 43);
    p2->Hide();
    EXPECT_EQ(p3->Top(), 28);
    form.SetBounds(0, 0, 500, 140);
    EXPECT_EQ(p1->Width(), 500);
    EXPECT_EQ(bottom->Top(), 140 - 43);
}

TEST(VclCanvas, FixedMetricsAndRecordedCalls) {
    TCanvas canvas;
    // Widths are a fixed amount per character: 3 * 6 = 18 here, and 3 * 7 = 21 once bold is set.
    EXPECT_EQ(canvas.TextWidth(u"abc"), 18);
    EXPECT_EQ(canvas.TextHeight(u"abc"), 13);
    canvas.Font.Style << fsBold;
    EXPECT_EQ(canvas.TextWidth(u"abc"), 21);
    canvas.Font.Color = clRed;
    canvas.TextOut(3, 4, u"x");
    ASSERT_EQ(canvas.Ops().size(), 1u);
    EXPECT_EQ(canvas.Ops()[0].font.Color, clRed);
    EXPECT_EQ(canvas.Ops()[0].x, 3);
}

TEST(VclControls, ProgressBarClampsAndSelectionsCheckTheirIndex) {
    TForm form(nullptr);
    // Local components are declared after the form that owns them, so they are destroyed first and
    // leave its list. The other way round the form would delete objects that are not on the heap.
    TProgressBar bar(&form);
    bar.SetMax(10);
    bar.SetPosition(12);
    EXPECT_EQ(bar.Position(), 10);
    bar.SetPosition(-3);
    EXPECT_EQ(bar.Position(), 0);

    TRadioGroup group(&form);
    int clicks = 0;
    group.OnClick = [&](TObject*) { ++clicks; };
    group.Items.Add(u"up");
    group.Items.Add(u"down");
    group.SetItemIndex(1);
    // Setting the index it already has is no click, so the count stays at 1.
    group.SetItemIndex(1);
    EXPECT_EQ(clicks, 1);
    EXPECT_THROW(group.SetItemIndex(2), EStringListError);

    TComboBox combo(&form);
    combo.Items.Add(u"COM1");
    combo.SetItemIndex(0);
    EXPECT_EQ(combo.Text(), UnicodeString(u"COM1"));

    TCheckListBox list(&form);
    list.Items.Add(u"A");
    list.Items.Add(u"B");
    list.SetChecked(1, true);
    EXPECT_TRUE(list.Checked(1));
    // Checks go with their items: after the clear, the new item at index 1 starts unchecked
    // although the old one there was checked.
    list.Items.Clear();
    list.Items.Add(u"C");
    list.Items.Add(u"D");
    EXPECT_FALSE(list.Checked(1));
}

TEST(VclTreeView, NodesKeepTreeOrderAndSelectionSurvivesOnlyWhileItsNodeDoes) {
    TTreeView tree(nullptr);
    TTreeNode* a = tree.Items.Add(nullptr, u"A");
    TTreeNode* a1 = tree.Items.AddChild(a, u"A1");
    // Add takes a sibling, AddChild a parent, so B lands at the top level beside A. A1x is added
    // after B yet comes before it, since items are indexed in tree order, children right after
    // their parent.
    tree.Items.Add(a, u"B");
    tree.Items.AddChild(a1, u"A1x");
    ASSERT_EQ(tree.Items.Count(), 4);
    const char16_t* order[] = {u"A", u"A1", u"A1x", u"B"};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(tree.Items.Item(i)->Text, UnicodeString(order[i]));
    EXPECT_EQ(tree.Items.Item(2)->Level(), 2);
    EXPECT_EQ(a->GetNextSibling()->Text, UnicodeString(u"B"));
    TTreeNode* changed = nullptr;
    tree.OnChange = [&](TObject*, TTreeNode* n) { changed = n; };
    tree.SetSelected(tree.Items.Item(2));
    EXPECT_EQ(changed, tree.Items.Item(2));
    // Deleting a node takes its subtree along: A1 and the selected A1x go, which leaves two nodes
    // and no selection.
    tree.Items.Delete(a1);
    EXPECT_EQ(tree.Selected(), nullptr);
    EXPECT_EQ(tree.Items.Count(), 2);
}

// Rows of one item height; a point hits a node on its image or text only; only visible rows count.
TEST(VclTreeView, GeometryHitsExpandEventsAndCustomDrawing) {
    TForm form(nullptr);
    auto* tree = new TTreeView(&form);
    tree->SetParent(&form);
    TImageList images(nullptr);
    images.Add(TBitmap());
    tree->Images = &images;
    TTreeNode* a = tree->Items.Add(nullptr, u"A");
    TTreeNode* a1 = tree->Items.AddChild(a, u"A1");
    TTreeNode* b = tree->Items.Add(nullptr, u"B");
    EXPECT_EQ(a->Parent(), nullptr);
    EXPECT_EQ(a1->Parent(), a);
    const int h = tree->ItemHeight();
    EXPECT_EQ(b->DisplayRect(true), TRect(19 + 19, h, 19 + 19 + 6 + 4, 2 * h)) << "A1 is hidden: B is row 1";
    // A node hidden under a collapsed parent has an empty rectangle.
    EXPECT_EQ(a1->DisplayRect(true), TRect());
    std::vector<std::string> events;
    tree->OnExpanded = [&](TObject*, TTreeNode* n) { events.push_back("+" + n->Text.ToUtf8()); };
    tree->OnCollapsed = [&](TObject*, TTreeNode* n) { events.push_back("-" + n->Text.ToUtf8()); };
    tree->FullExpand();
    a->Collapse(false);
    EXPECT_EQ(events, (std::vector<std::string>{"+A", "-A"})) << "nodes without a change are not reported";
    // Expanded again so that A1 is shown as row 1, which the hit checks below rely on.
    a->Expand(false);
    const TRect text = a1->DisplayRect(true);
    EXPECT_EQ(text.Top, h);
    EXPECT_EQ(tree->GetNodeAt(text.Left + 1, text.Top + 1), a1);
    EXPECT_EQ(tree->GetNodeAt(text.Left - 10, text.Top + 1), a1) << "on the image";
    EXPECT_EQ(tree->GetNodeAt(text.Right + 1, text.Top + 1), nullptr) << "beside the text";
    EXPECT_EQ(tree->GetNodeAt(1, 5 * h), nullptr);

    std::vector<std::string> clicks;
    tree->OnMouseDown = [&](TObject*, TMouseButton button, TShiftState, int x, int y) {
        // The handler uses the node found at the point without a null check, so ClickNode must
        // pass a point that hits the node it was given.
        clicks.push_back((button == mbRight ? "right " : "left ") + tree->GetNodeAt(x, y)->Text.ToUtf8());
    };
    tree->ClickNode(b, mbRight);
    tree->ClickNode(a1, mbLeft);
    EXPECT_EQ(clicks, (std::vector<std::string>{"right B", "left A1"}));
    EXPECT_EQ(tree->Selected(), a1);

    tree->OnCustomDrawItem = [&](TObject*, TTreeNode* n, TCustomDrawState, bool& defaultDraw) {
        tree->Canvas.Font.Color = n == b ? clRed : clBlack;
        // Turning default drawing off for A keeps its text out of the recorded calls, so just A1
        // and B are expected. The colour set in the handler is the one each item's text is drawn
        // with.
        defaultDraw = n != a;
    };
    form.Show();
    tree->Repaint();
    std::vector<std::pair<std::string, TColor>> drawn;
    for (const TCanvasOp& op : tree->Canvas.Ops()) drawn.emplace_back(op.text.ToUtf8(), op.font.Color);
    EXPECT_EQ(drawn, (std::vector<std::pair<std::string, TColor>>{{"A1", clBlack}, {"B", clRed}}));
}

// Rows and sibling places are kept between changes: after every kind of change each node's row,
// hit and place among its siblings still agree with a walk of the tree.
TEST(VclTreeView, RowsAndSiblingPlacesFollowEveryChange) {
    TTreeView tree(nullptr);
    TImageList images(nullptr);
    images.Add(TBitmap());
    tree.Images = &images;
    const int h = tree.ItemHeight();
    // Walks the nodes in tree order and counts the visible ones itself, so the expected row does
    // not depend on the tree's own bookkeeping. Hidden nodes must have an empty rectangle and take
    // no row.
    const auto expectAgrees = [&](const std::string& after) {
        SCOPED_TRACE(after);
        int row = 0;
        for (int i = 0; i < tree.Items.Count(); ++i) {
            TTreeNode* node = tree.Items.Item(i);
            const TTreeNode* parent = node->Parent();
            EXPECT_EQ(parent ? parent->Item(node->Index()) : tree.Items.Top(node->Index()), node);
            const TRect text = node->DisplayRect(true);
            if (!node->IsVisible()) {
                EXPECT_EQ(text, TRect()) << node->Text.ToUtf8();
                continue;
            }
            EXPECT_EQ(text.Top, row * h) << node->Text.ToUtf8();
            // Probing just inside the right edge also tests the text's width, so a stale width
            // after a change of text would show.
            EXPECT_EQ(tree.GetNodeAt(text.Right - 1, row * h + 1), node) << node->Text.ToUtf8();
            ++row;
        }
        // The row below the last is empty. Top-level text starts at 19 + 19 = 38, so x = 40 would
        // hit a node if one were there.
        EXPECT_EQ(tree.GetNodeAt(40, row * h + 1), nullptr);
    };
    TTreeNode* a = tree.Items.Add(nullptr, u"A");
    TTreeNode* a1 = tree.Items.AddChild(a, u"A1");
    TTreeNode* a2 = tree.Items.AddChild(a, u"A2");
    TTreeNode* a3 = tree.Items.AddChild(a, u"A3");
    tree.Items.AddChild(a1, u"A1x");
    TTreeNode* b = tree.Items.Add(nullptr, u"B");
    expectAgrees("built, collapsed");
    tree.FullExpand();
    expectAgrees("expanded");
    // A3 moves from place 2 to 1 among its siblings, and A1 must now link straight to it.
    tree.Items.Delete(a2);
    EXPECT_EQ(a3->Index(), 1);
    EXPECT_EQ(a1->GetNextSibling(), a3);
    expectAgrees("a middle sibling deleted");
    tree.Items.AddChild(a1, u"A1y");
    tree.Items.Add(a, u"C");
    expectAgrees("nodes added between shown rows");
    a1->Collapse(false);
    expectAgrees("collapsed");
    a1->Text = u"A1 with a longer text";
    expectAgrees("re-texted");
    // A handler already sees the rows of the change it reports.
    int rowSeen = -1;
    tree.OnExpanded = [&](TObject*, TTreeNode* n) {
        // The second child of A1 is A1y. With A, A1 and A1x above it, its row is 3, and a row read
        // before the update would differ.
        rowSeen = n->GetFirstChild()->GetNextSibling()->DisplayRect(false).Top / h;
    };
    a1->SetExpanded(true);
    EXPECT_EQ(rowSeen, 3);
    expectAgrees("expanded in the handler's view");
    tree.Items.Delete(a);
    EXPECT_EQ(b->Index(), 0);
    expectAgrees("a top node deleted");
    tree.Items.Clear();
    EXPECT_EQ(tree.GetNodeAt(40, 1), nullptr);
}

TEST(VclComboBox, APickDropsTheListDownSelectsAndClosesUp) {
    TComboBox combo(nullptr);
    combo.Items.Add(u"a");
    combo.Items.Add(u"b");
    std::string events;
    combo.OnDropDown = [&](TObject*) { events += "down "; };
    combo.OnChange = [&](TObject*) { events += "change " + combo.Text().ToUtf8() + " "; };
    combo.OnCloseUp = [&](TObject*) { events += "up"; };
    combo.Pick(1);
    // The change handler runs between the other two and already reads the picked text.
    EXPECT_EQ(events, "down change b up");
    // Until a dropped width is set, the list is as wide as the control.
    EXPECT_EQ(combo.Perform(CB_GETDROPPEDWIDTH, 0, 0), combo.Width());
    EXPECT_EQ(combo.Perform(CB_SETDROPPEDWIDTH, 200, 0), 200);
    EXPECT_EQ(combo.DroppedWidth(), 200);
}

TEST(VclPageControl, FirstSheetIsActiveAndUserChangesAreReported) {
    TForm form(nullptr);
    auto* pages = new TPageControl(&form);
    auto* s1 = new TTabSheet(&form);
    auto* s2 = new TTabSheet(&form);
    s1->SetPageControl(pages);
    s2->SetPageControl(pages);
    EXPECT_EQ(pages->ActivePage(), s1);
    int changes = 0;
    pages->OnChange = [&](TObject*) { ++changes; };
    // A change made in code is silent; SelectPage stands for the user's choice and is reported.
    pages->SetActivePageIndex(1);
    EXPECT_EQ(changes, 0);
    pages->SelectPage(s1);
    EXPECT_EQ(changes, 1);
    // Deleting the active sheet makes the remaining one active and moves it from index 1 to 0.
    delete s1;
    EXPECT_EQ(pages->ActivePage(), s2);
    EXPECT_EQ(s2->PageIndex(), 0);
}

TEST(VclTimer, TicksOnlyWhenEnabledAndDue) {
    TTimer timer(nullptr);
    int ticks = 0;
    timer.OnTimer = [&](TObject*) { ++ticks; };
    timer.SetInterval(50);
    timer.SetEnabled(false);
    timer.Tick();
    EXPECT_EQ(ticks, 0);
    // Times taken around the enabling, so a slow machine cannot move the timer's start.
    const TTimer::Clock::time_point before = TTimer::Clock::now();
    timer.SetEnabled(true);
    const TTimer::Clock::time_point after = TTimer::Clock::now();
    // The time is passed in, so nothing has to sleep. The timer starts between before and after:
    // before + 10 is at most 10 ms into the 50 ms interval, and after + 60 is at least 60 ms in.
    TTimer::TickDue(before + std::chrono::milliseconds(10));
    EXPECT_EQ(ticks, 0);
    TTimer::TickDue(after + std::chrono::milliseconds(60));
    EXPECT_EQ(ticks, 1);
}

}  // namespace

TEST(VclFocus, LeavingAControlRunsItsOnExitAndPreviewedKeysReachTheForm) {
    TForm form(nullptr);
    auto* first = new TEdit(&form);
    first->SetParent(&form);
    auto* second = new TEdit(&form);
    second->SetParent(&form);
    form.Show();
    int exits = 0;
    // Adding 100 for a wrong sender makes it stand out from a wrong number of exits.
    first->OnExit = [&](TObject* sender) { exits += sender == first ? 1 : 100; };
    first->SetFocus();
    first->SetFocus();
    EXPECT_EQ(exits, 0) << "focusing the focused control is no exit";
    second->SetFocus();
    EXPECT_EQ(exits, 1);

    std::vector<WORD> keys;
    form.OnKeyDown = [&](TObject*, WORD& key, TShiftState) { keys.push_back(key); };
    form.KeyDown(121, 0);
    EXPECT_TRUE(keys.empty()) << "without key preview the form does not see the key";
    form.KeyPreview = true;
    form.KeyDown(121, ssShift);
    EXPECT_EQ(keys, std::vector<WORD>{121});

    // Escape and Enter go to the cancel and default buttons, unless the preview handler took the key.
    auto* panel = new TPanel(&form);
    panel->SetParent(&form);
    auto* ok = new TButton(&form);
    // The buttons sit in a panel, so the form has to look below its direct children to find them.
    ok->SetParent(panel);
    ok->Default = true;
    auto* cancel = new TButton(&form);
    cancel->SetParent(panel);
    cancel->Cancel = true;
    std::vector<TButton*> pressed;
    ok->OnClick = [&](TObject*) { pressed.push_back(ok); };
    cancel->OnClick = [&](TObject*) { pressed.push_back(cancel); };
    form.KeyDown(27, 0);
    form.KeyDown(13, 0);
    // A disabled cancel button is not pressed, so the second Escape adds nothing.
    cancel->SetEnabled(false);
    form.KeyDown(27, 0);
    // Setting the key to 0 marks it as taken, so this Enter does not reach the default button. Of
    // four keys, just the first two press a button.
    form.OnKeyDown = [](TObject*, WORD& key, TShiftState) { key = 0; };
    form.KeyDown(13, 0);
    EXPECT_EQ(pressed, (std::vector<TButton*>{cancel, ok}));
}
