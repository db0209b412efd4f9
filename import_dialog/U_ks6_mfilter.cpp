/*
 * Runs the import dialog: it turns the tests it is handed into a tree, lets the user toggle check
 * images and set type tags, and passes on what was kept. Both Execute methods set the mode and
 * import kind, then call BuildStructureTree, which fills the tree and the node list and blocks in
 * the modal dialog. The user's choices live only in the tree nodes' images and texts until
 * CollectIncludeFlags copies the images into the node list after OK. The node list refers to the
 * tests in fLists and to the tree's nodes, so neither may be replaced while a list is in use.
 */
#include "import_dialog/U_ks6_mfilter.h"

#include <algorithm>
#include <map>
#include <set>
#include <unordered_map>
#include <utility>

#include "BTL/UTL_STR_UtilitiesW.h"
#include "framework/AW_ExportGuard.h"
#include "framework/user/AWU_AddIn.h"
#include "measurements/KS6_Texts.h"
#include "platform/ImportFacts.h"
#include "platform/rtl/SysUtils.h"
#include "platform/win32/MessageBox.h"

TDLG_MFilter* DLG_MFilter = nullptr;

namespace {

using NodeTypes::HasType;
using NodeTypes::TypeOf;
using Platform::EImportFact;
using Platform::NoteImportFact;

constexpr int kNoTestsText = 15;
constexpr int kChooseTypeText = 278;
constexpr int kUntypedQuestionText = 282;
constexpr int kHandOverFailedText = 296;

// Light rose behind an untyped node.
constexpr TColor kUntypedBackground = 255 + 228 * 256 + 225 * 65536;
constexpr TColor kComboOrange = 33023;

TBitmap Bitmap(const char16_t* name) {
    TBitmap bitmap;
    bitmap.LoadFromResourceName(nullptr, name);
    return bitmap;
}

}  // namespace

TDLG_MFilter::TDLG_MFilter(TComponent* owner) : TForm(owner) {
    SetCaption(u"Datenimport");
    BorderStyle = bsSizeable;
    Position = poScreenCenter;
    Font.Name = u"Tahoma";
    Font.Size = 8;  // height -11
    SetClientWidth(519);
    SetClientHeight(584);
    if ((BorderStyle == bsSingle || BorderStyle == bsSizeable) && AWU::GetAddIn())
        Icon = AWU::GetAddIn()->GetAddInIcon();

    fTreeView = MakeControl<TTreeView>(this, this, u"fTreeView");
    fTreeView->SetBounds(0, 97, 519, 446);
    fTreeView->AutoExpand = true;
    fTreeView->ReadOnly = true;
    fTreeView->Indent = 19;
    fTreeView->Font.Size = 10;  // height -13
    fTreeView->OnCollapsed = [this](TObject* s, TTreeNode* n) { OnCollapsed(s, n); };
    fTreeView->OnExpanded = [this](TObject* s, TTreeNode* n) { OnExpanded(s, n); };
    fTreeView->OnMouseDown = [this](TObject* s, TMouseButton b, TShiftState st, int x, int y) {
        TreeViewOnMouseDown(s, b, st, x, y);
    };
    ImageList = new TImageList(this);
    ImageList->SetName(u"ImageList");
    // The order fixes the indexes: the first bitmap becomes image 0 (kExcluded), the second image
    // 1 (kIncluded).
    ImageList->Add(Bitmap(u"UNCHECKED"));
    ImageList->Add(Bitmap(u"CHECKED"));

    fRE_Info = MakeControl<TRichEdit>(this, this, u"fRE_Info");
    fRE_Info->SetBounds(0, 0, 519, 97);
    fRE_Info->SetAlign(alTop);
    fRE_Info->Color = clWhite;
    fRE_Info->SetEnabled(false);
    fRE_Info->ReadOnly = true;
    fRE_Info->Font.Size = 10;
    fRE_Info->Font.Color = clBlack;

    Panel1 = MakeControl<TPanel>(this, this, u"Panel1");
    Panel1->SetBounds(0, 543, 519, 41);
    Panel1->SetAlign(alBottom);
    fB_Cancel = MakeControl<TButton>(this, Panel1, u"fB_Cancel");
    fB_Cancel->SetBounds(424, 5, 85, 25);
    fB_Cancel->SetCaption(u"Abbrechen");
    fB_Cancel->Cancel = true;
    // Cancel closes the form through its modal result alone. OK has none, as fB_OKClick must be
    // able to keep the dialog open.
    fB_Cancel->ModalResult = mrCancel;
    fB_OK = MakeControl<TButton>(this, Panel1, u"fB_OK");
    fB_OK->SetBounds(343, 5, 75, 25);
    fB_OK->SetCaption(u"Weiter");
    fB_OK->Default = true;
    fB_OK->OnClick = [this](TObject* s) { fB_OKClick(s); };
    fTreeView->SetAlign(alClient);

    // Stays hidden until ShowTypeChoice lays it over the text of the node that was right-clicked.
    fComboBox = MakeControl<TComboBox>(this, this, u"fComboBox");
    fComboBox->SetBounds(240, 216, 177, 22);
    fComboBox->Style = csOwnerDrawFixed;
    fComboBox->AutoCloseUp = true;
    fComboBox->Color = kComboOrange;
    fComboBox->SetVisible(false);
    fComboBox->OnChange = [this](TObject* s) { fComboBoxChange(s); };
    fComboBox->OnCloseUp = [this](TObject* s) { fComboBoxOnCloseUp(s); };
    fComboBox->OnDropDown = [this](TObject* s) { fComboBoxDropDown(s); };
}

// ---- entries

void TDLG_MFilter::TellTextMissing(const UnicodeString& line) {
    NoteImportFact(EImportFact::TextMissing);
    // The cause follows where the text's own line stands in for this one too.
    const UnicodeString text = KS6::GetIDSString(KS6::TextMissingForImport);
    // The line goes in at the %CAUSE% mark where the text has one, otherwise below the text after
    // an empty line.
    Application->MessageBox(
        text.Pos(u"%CAUSE%") > 0 ? UTL::ReplaceFirst(text, u"%CAUSE%", line) : text + u"\n\n" + line,
        Application->Title, MB_OK | MB_ICONERROR);
}

void TDLG_MFilter::ExecuteResultsImport(AW::AM_PwrInstTester* module, int importKind, std::vector<CMeasureList> tests) {
    // Must be set before the dialog runs, since fB_OKClick reads it to decide whether to ask about
    // untyped nodes.
    fResultsMode = true;
    fRE_Info->Lines.SetText(KS6::GetIDSString(280));
    fRE_Info->SetHeight(25);
    fTreeView->SetHeight(518);
    fTreeView->SetTop(24);
    CNodeList nodes;
    fModule = module;
    // The host's number as it came; a number it may add later runs as a plain import does.
    fImportKind = static_cast<EImportKind>(importKind);
    // False means no tests or no OK. BuildStructureTree has noted the fact in both cases, so
    // nothing is left to do.
    if (!BuildStructureTree(nodes, std::move(tests))) return;
    CollectIncludeFlags(nodes);
    // Only noted here: the hand-over below still runs. The database import, in contrast, stops at
    // this point.
    if (!HoldsValues(nodes)) NoteImportFact(EImportFact::NothingToImport);
    // Counts this run only; the failure text below depends on whether anything was handed over
    // before the exception.
    fResultsHanded = 0;
    try {
        HandOverResults(nodes);
    } catch (...) {
        // What was handed before the failure stays with the module; the user learns of the rest. A
        // lack of memory fails the export.
        AW::PassOnLackOfMemory();
        NoteImportFact(EImportFact::HandOverFailed);
        AW::LogCaughtFailure("Hand-over of the results to the module");
        // The results handed stay in the module, where there are any.
        Application->MessageBox(
            KS6::GetIDSString(fResultsHanded > 0 ? kHandOverFailedText : KS6::TextNothingHandedOver) +
                AW::CaughtExceptionText(),
            Application->Title, MB_OK | MB_ICONWARNING);
    }
}

void TDLG_MFilter::ExecuteDatabaseImport(std::vector<CMeasureList> tests, const CDatabaseImportSetup& setup) {
    fResultsMode = false;
    // The copy holds the log by pointer only, so the caller's log must outlive this call.
    fSetup = setup;
    fRE_Info->Lines.SetText(KS6::GetIDSString(281));
    fRE_Info->SetHeight(89);
    fTreeView->SetTop(87);
    CNodeList nodes;
    // This kind makes a right click offer the type choice and, with fResultsMode false, makes OK
    // count the untyped nodes.
    fImportKind = EImportKind::Typed;
    if (BuildStructureTree(nodes, std::move(tests))) WriteDatabaseImport(nodes);
}

// ---- the tree

// The structure nodes of one build by parent and text, and each one's entry in the node list.
// Texts stay as made until the build ends, so neither goes stale while it is used.
struct TDLG_MFilter::StructureIndex {
    // A null parent is a valid key and stands for the top level.
    std::map<std::pair<const TTreeNode*, UnicodeString>, TTreeNode*> byParentAndText;
    // Positions rather than pointers, because the node list grows during the build and may move
    // its entries.
    std::unordered_map<const TTreeNode*, std::size_t> entries;
};

// Reads Included, which is false in a new entry, so CollectIncludeFlags has to run first or the
// answer is always false.
bool TDLG_MFilter::HoldsValues(const CNodeList& nodes) {
    for (const CNode& entry : nodes)
        if (entry.Included)
            for (const CMeasure& test : entry.Tests)
                if (!test.Values.empty()) return true;
    return false;
}

bool TDLG_MFilter::BuildStructureTree(CNodeList& nodes, std::vector<CMeasureList> tests) {
    nodes.clear();
    // The entries will hold references into fLists, so it takes the tests over before any entry is
    // made and must not change afterwards.
    fLists = std::move(tests);
    if (fLists.empty()) {
        NoteImportFact(EImportFact::NothingToImport);
        Application->MessageBox(KS6::GetIDSString(kNoTestsText), Application->Title, MB_OK | MB_ICONINFORMATION);
        return false;
    }
    TTreeNodes& items = fTreeView->Items;
    items.Clear();
    fTreeView->Images = ImageList;
    fTreeView->StateImages = ImageList;
    TTreeNode* root = items.AddChild(nullptr, u"Data");
    // Image -1 marks a node without a check box. The click, count and draw code passes over such
    // nodes, here "Data" and below the test leaves.
    root->ImageIndex = root->SelectedIndex = -1;
    StructureIndex index;
    for (const CMeasureList& list : fLists) {
        for (const CMeasure& test : list) {
            // The levels in their real order under their real parents; an empty level is left
            // out, and a path without a first level starts at the top, beside "Data".
            fCurrentNode = nullptr;
            // Example: the levels "A", "", "B" give Data > A > B. The levels "", "B" give B at the
            // top, because the empty first level uses up the turn of "Data" and fCurrentNode is
            // still null.
            bool first = true;
            for (const UnicodeString& text : test.Header.StructureText) {
                if (!text.IsEmpty()) AddStructureNode(nodes, index, first ? root : fCurrentNode, text);
                first = false;
            }
            TTreeNode* leaf = items.AddChild(fCurrentNode, test.Name);
            leaf->ImageIndex = leaf->SelectedIndex = -1;
            // Without any structure level there is no entry to hold the test, and at() would throw
            // for a null node.
            if (fCurrentNode) nodes[index.entries.at(fCurrentNode)].Tests.push_back(test);
        }
    }
    // Runs once all nodes exist and before the user sees them, so that equal texts under different
    // parents can be told apart by name.
    NumberEqualNodeTexts(nodes);
    fTreeView->Repaint();
    root->Expand(true);
    // The tree keeps its nodes after the form closes, which the callers rely on when they read
    // images and texts.
    if (ShowModal() == mrOk) return true;
    NoteImportFact(EImportFact::Cancelled);
    return false;
}

void TDLG_MFilter::AddStructureNode(CNodeList& nodes, StructureIndex& index, TTreeNode* parent,
                                    const UnicodeString& text) {
    // A reference to the map's slot, which is null when the pair is new; assigning to it below
    // also records the node in the index.
    TTreeNode*& known = index.byParentAndText[{parent, text}];
    if (!known) {
        known = fTreeView->Items.AddChild(parent, text);
        known->ImageIndex = known->SelectedIndex = kIncluded;
        // Taken before the push_back, so the size is the position the new entry is about to get.
        index.entries[known] = nodes.size();
        nodes.push_back(CNode{known, {}, false});
    }
    // Set for a found node too, as it is the parent of the next level and finally of the test's
    // leaf.
    fCurrentNode = known;
}

// Entry by entry in list order, every other entry of equal text is numbered " [1]", " [2]" ... in
// list order; a numbered text takes part in the later entries' comparisons. The entries are kept
// grouped by their current text, so each entry meets only those of its own text.
void TDLG_MFilter::NumberEqualNodeTexts(CNodeList& nodes) {
    std::map<UnicodeString, std::set<std::size_t>> groups;
    for (std::size_t i = 0; i < nodes.size(); ++i) groups[nodes[i].Node->Text].insert(i);
    // Example: "A", "A", "A [1]". Entry 0 turns entry 1 into "A [1]", which now equals entry 2;
    // entry 1 then turns entry 2 into "A [1] [1]".
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        std::set<std::size_t>& group = groups[nodes[i].Node->Text];
        if (group.size() < 2) continue;
        // Leaves entry i alone in its group and moves the others out, so the loop below can insert
        // into the groups without changing the set it walks.
        std::set<std::size_t> others = std::exchange(group, {i});
        others.erase(i);
        int n = 0;
        for (std::size_t j : others) {
            // A reference to the tree node's own text, so the number shows in the tree at once.
            UnicodeString& text = nodes[j].Node->Text;
            text += u" [" + IntToStr(++n) + u"]";
            groups[text].insert(j);
        }
    }
}

void TDLG_MFilter::CollectIncludeFlags(CNodeList& nodes) {
    for (CNode& entry : nodes) entry.Included = entry.Node && entry.Node->ImageIndex == kIncluded;
}

UnicodeString TDLG_MFilter::StripTypeTag(const UnicodeString& text) { return NodeTypes::BareName(text, TypeOf(text)); }

CNodeNameIndex::CNodeNameIndex(const CNodeList& nodes) {
    // try_emplace keeps the entry already there, so of several equal bare names the first in list
    // order wins.
    for (const CNode& entry : nodes)
        if (entry.Node) fFirst.try_emplace(TDLG_MFilter::StripTypeTag(entry.Node->Text), &entry);
}

const CNode& CNodeNameIndex::Find(const UnicodeString& text) const {
    if (text.IsEmpty()) return fNone;
    const auto found = fFirst.find(TDLG_MFilter::StripTypeTag(text));
    return found == fFirst.end() ? fNone : *found->second;
}

CNode TDLG_MFilter::FindNodeByName(const UnicodeString& text, const CNodeList& nodes) {
    // Returned as a copy because the index, with its empty entry, is gone after this line. It is
    // built anew on each call; for many lookups keep one CNodeNameIndex.
    return CNodeNameIndex(nodes).Find(text);
}

void TDLG_MFilter::AddUniqueText(const UnicodeString& text) {
    std::vector<UnicodeString>& texts = fRun.Texts;
    if (text.IsEmpty() || std::find(texts.begin(), texts.end(), text) != texts.end()) return;
    texts.push_back(text);
}

void TDLG_MFilter::AddTestEquipment(CTestEquipment entry) {
    if (entry.Type.IsEmpty()) return;
    // User text and calibration date are not compared: when the same instrument comes again with
    // other values there, those of its first entry stay.
    for (const CTestEquipment& known : fRun.TestEquipment)
        if (known.Type == entry.Type && known.SerialNumber == entry.SerialNumber &&
            known.Manufacturer == entry.Manufacturer)
            return;
    fRun.TestEquipment.push_back(std::move(entry));
}

// Walks the tree, not the node list, and counts excluded nodes as well, since their image 0 passes
// the test.
int TDLG_MFilter::CountUntypedNodes() {
    int n = 0;
    for (int i = 0; i < fTreeView->Items.Count(); ++i) {
        const TTreeNode* node = fTreeView->Items.Item(i);
        if (node->ImageIndex >= 0 && TypeOf(node->Text) == ENodeType::None) ++n;
    }
    return n;
}

// ---- including, excluding and types

void TDLG_MFilter::TreeViewOnMouseDown(TObject*, TMouseButton button, TShiftState, int x, int y) {
    if (button == mbLeft) {
        // Cleared on every left press, so that opening or closing a node after a click that
        // toggled nothing flips no image.
        fToggled = false;
        TTreeNode* node = fTreeView->GetNodeAt(x, y);
        if (!node || node->ImageIndex < 0) return;
        const int image = node->ImageIndex == kExcluded ? kIncluded : node->ImageIndex == kIncluded ? kExcluded : -1;
        if (image < 0) return;
        node->ImageIndex = node->SelectedIndex = image;
        fToggled = true;
        PropagateImage(node);
        fTreeView->Repaint();
    } else if (button == mbRight) {
        if (fImportKind != EImportKind::Typed) return;
        TTreeNode* node = fTreeView->GetNodeAt(x, y);
        if (node && node->ImageIndex >= 0) ShowTypeChoice(node);
    }
}

void TDLG_MFilter::PropagateImage(TTreeNode* node) {
    // Test leaves keep their -1. They have no children, so the recursion never hands a -1 further
    // down.
    for (TTreeNode* child = node->GetFirstChild(); child; child = child->GetNextSibling()) {
        if (child->ImageIndex >= 0 && child->SelectedIndex >= 0) {
            child->ImageIndex = node->ImageIndex;
            child->SelectedIndex = node->SelectedIndex;
        }
        PropagateImage(child);
    }
}

namespace {
void FlipImage(TTreeNode* node) {
    // Leaves nodes without a check box alone; for the others 1 - image swaps 0 and 1.
    if (!node || (node->ImageIndex != 0 && node->ImageIndex != 1)) return;
    node->ImageIndex = node->SelectedIndex = 1 - node->ImageIndex;
}
}  // namespace

// A click that toggled a node and also opened or closed it must not leave the node toggled twice.
void TDLG_MFilter::OnCollapsed(TObject*, TTreeNode* node) {
    // Example: the click turned image 1 into 0 and the same click closed the node, so the flip
    // brings it back to 1.
    if (fToggled) FlipImage(node);
}

void TDLG_MFilter::OnExpanded(TObject*, TTreeNode* node) {
    if (fToggled) FlipImage(node);
}

void TDLG_MFilter::ShowTypeChoice(TTreeNode* node) {
    const TRect text = node->DisplayRect(true);
    // The text rectangle counts from the tree's own top edge, so the tree's position in the form
    // is added.
    fComboBox->SetBounds(text.Left, fTreeView->Top() + text.Top, text.Width() + (node->Text == u"Data" ? 110 : 100),
                         text.Height() + 1);
    TStringList& items = fComboBox->Items;
    items.Clear();
    // fComboBoxChange relies on these positions: 0 is the prompt, 1 removes the tag, and the types
    // start at 2.
    items.Add(KS6::TextAfter(node->Text, kChooseTypeText));
    items.Add(u"-");
    const TTreeNode* parent = node->Parent();
    if (!parent) {
        items.Add(u"Verteiler");
    } else if (HasType(parent, ENodeType::Distributor) || HasType(parent, ENodeType::Rcd)) {
        // The offers follow what the database writer can place: an RCD or a circuit is stored only
        // below a distributor, equipment only below a circuit.
        items.Add(u"RCD/FI");
        items.Add(u"Stromkreis");
    } else if (HasType(parent, ENodeType::Circuit)) {
        items.Add(u"Verteiler");
        items.Add(u"Stromkreis");
        items.Add(u"Betriebsmittel");
    } else {
        // Also reached for nodes directly under "Data" and under an untyped parent, so types are
        // given from the top down.
        items.Add(u"Verteiler");
    }
    // The build used this field for the node last made; from here it is the node that
    // fComboBoxChange will retag.
    fCurrentNode = node;
    fComboBox->SetItemIndex(0);
    fComboBox->SetVisible(true);
}

// Gives the opened list a width of its own, as the box itself is only sized to the node's text.
void TDLG_MFilter::fComboBoxDropDown(TObject*) { fComboBox->Perform(CB_SETDROPPEDWIDTH, 200, 0); }

void TDLG_MFilter::fComboBoxChange(TObject*) {
    const int index = fComboBox->ItemIndex();
    // Covers the prompt at 0 and the -1 of no selection; neither changes the node.
    if (index <= 0 || !fCurrentNode) return;
    UnicodeString& text = fCurrentNode->Text;
    text = index == 1 ? StripTypeTag(text) : NodeTypes::Retagged(text, fComboBox->Items[index]);
    fComboBox->SetVisible(false);
}

void TDLG_MFilter::fComboBoxOnCloseUp(TObject*) {
    fTreeView->Repaint();
    // Hides the box also when the list closes without a choice, where fComboBoxChange has not done
    // so.
    fComboBox->SetVisible(false);
}

void TDLG_MFilter::fB_OKClick(TObject*) {
    if (fImportKind == EImportKind::Typed && !fResultsMode) {
        // From the first OK on, untyped nodes stand out.
        fTreeView->OnCustomDrawItem = [this](TObject* s, TTreeNode* n, TCustomDrawState st, bool& d) {
            OnCustomDrawItem(s, n, st, d);
        };
        fTreeView->Repaint();
        const int untyped = CountUntypedNodes();
        // Any answer but Yes returns without a modal result, so the dialog stays open for the user
        // to set the missing types.
        if (untyped > 0 && Application->MessageBox(KS6::TextAfter(IntToStr(untyped), kUntypedQuestionText),
                                                   Application->Title, MB_YESNO | MB_ICONQUESTION) != IDYES)
            return;
    }
    SetModalResult(mrOk);
}

void TDLG_MFilter::OnCustomDrawItem(TObject*, TTreeNode* node, TCustomDrawState, bool&) {
    if (!node || node->ImageIndex < 0) return;
    TCanvas& canvas = fTreeView->Canvas;
    if (TypeOf(node->Text) == ENodeType::None) {
        canvas.Font.Color = clRed;
        canvas.Brush.Color = kUntypedBackground;
    } else {
        // The colours are set back explicitly, so that those of an untyped node do not carry over
        // to this one.
        canvas.Font.Color = clWindowText;
        canvas.Font.Name = u"Tahoma";
        canvas.Font.Size = 8;
        canvas.Brush.Color = clWindow;
    }
    // Only the background is painted here. The default-draw flag stays as it came, which leaves
    // the text to the control.
    canvas.FillRect(node->DisplayRect(true));
}

// ---- unit entries

namespace U_ks6_mfilter {
namespace {
int gUnitCounter = 0;
}
void Initialize() { ++gUnitCounter; }
void Finalize() {
    // A call without a matching Initialize leaves the counter at 0 instead of taking it below.
    if (gUnitCounter > 0) --gUnitCounter;
}
int Counter() { return gUnitCounter; }
}  // namespace U_ks6_mfilter
