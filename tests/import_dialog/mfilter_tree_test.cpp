// The import dialog's structure tree as the user meets it: building, numbering, including and
// excluding, type choice, and the check of untyped nodes on OK.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "measurements/KS6_Texts.h"
#include "platform/win32/FilePaths.h"
#include "tests/common/AddInWords.h"
#include "tests/common/Files.h"
#include "tests/common/TempFolder.h"
#include "tests/import_dialog/ImportDialogFixture.h"

namespace {

using import_dialog_test::Stored;
using Lines = std::vector<std::string>;
using Vcl::ScriptedFrontEnd;

class MFilterTree : public import_dialog_test::ImportDialogTest {
protected:
    // Builds the tree of the lists and runs the dialog with the script; the node list is kept.
    bool Run(std::vector<CMeasureList> lists, std::function<void(TDLG_MFilter&)> run) {
        script = std::move(run);
        return form.BuildStructureTree(nodes, std::move(lists));
    }
    CNodeList nodes;
};

// Repeated structure texts at several places: each path keeps nodes of its own, every structure
// node below "Data" is numbered apart, and a test attaches to the node of its own path.
TEST_F(MFilterTree, RepeatedTextsGetNodesOfTheirOwnNumberedInCreationOrder) {
    Lines tree;
    ASSERT_TRUE(Run({{Stored(u"t1", {u"A", u"B"}), Stored(u"t2", {u"A", u"B"}), Stored(u"t3", {u"X", u"A", u"B"})},
                     {Stored(u"t4", {u"C", u"B"}), Stored(u"t5", {u"", u"B"}), Stored(u"t6", {})}},
                    [&](TDLG_MFilter& f) {
                        tree = Tree(f);
                        ScriptedFrontEnd::Click(*f.fB_OK);
                    }));
    EXPECT_EQ(tree, (Lines{"Data", "  [1] A", "    [1] B", "      t1", "      t2", "  [1] X", "    [1] A [1]",
                           "      [1] B [1]", "        t3", "  [1] C", "    [1] B [2]", "      t4", "[1] B [3]", "  t5",
                           "t6"}));
    // Entries in creation order; t3 (X/A/B) never joins A/B, and t5 (only a second text) has the
    // top-level node B as its own entry.
    std::vector<std::pair<std::string, std::vector<std::string>>> entries;
    for (const CNode& entry : nodes) {
        std::vector<std::string> tests;
        for (const CMeasure& test : entry.Tests) tests.push_back(test.Name.ToUtf8());
        entries.emplace_back(entry.Node->Text.ToUtf8(), tests);
    }
    using Entry = std::pair<std::string, std::vector<std::string>>;
    EXPECT_EQ(entries, (std::vector<Entry>{{"A", {}},
                                           {"B", {"t1", "t2"}},
                                           {"X", {}},
                                           {"A [1]", {}},
                                           {"B [1]", {"t3"}},
                                           {"C", {}},
                                           {"B [2]", {"t4"}},
                                           {"B [3]", {"t5"}}}));
}

// A number appended to one text can make it equal to another node's text; that node's own turn
// then numbers it again, and a text met earlier in the list is numbered by a later node's turn.
TEST_F(MFilterTree, ANumberedTextThatMeetsAnotherIsNumberedAgain) {
    struct Case {
        std::vector<const char16_t*> lastTexts;  // each below a first level of its own
        Lines numbered;
    };
    const Case cases[] = {
        {{u"A", u"A", u"A [1]"}, {"A", "A [1]", "A [1] [1]"}},
        {{u"A", u"A [1]", u"A"}, {"A", "A [1]", "A [1] [1]"}},
        {{u"A [1]", u"A", u"A", u"A"}, {"A [1] [1]", "A", "A [1]", "A [2]"}},
    };
    for (const Case& c : cases) {
        CMeasureList tests;
        int k = 0;
        for (const char16_t* text : c.lastTexts) {
            const UnicodeString first = UnicodeString(u"P") + IntToStr(++k);
            tests.push_back(Stored(u"t", {first.c_str(), text}));
        }
        ASSERT_TRUE(Run({tests}, [](TDLG_MFilter& f) { ScriptedFrontEnd::Click(*f.fB_OK); }));
        Lines numbered;
        for (const CNode& entry : nodes)
            if (entry.Node->Level() == 2) numbered.push_back(entry.Node->Text.ToUtf8());
        EXPECT_EQ(numbered, c.numbered);
    }
}

// The form's second run builds from its own tests alone: nothing of the first run's nodes is met.
TEST_F(MFilterTree, ASecondRunOfTheFormStartsAfresh) {
    const auto run = [&] {
        Lines tree;
        EXPECT_TRUE(Run({{Stored(u"t1", {u"A", u"B"}), Stored(u"t2", {u"C", u"B"})}}, [&](TDLG_MFilter& f) {
            tree = Tree(f);
            ScriptedFrontEnd::Click(*f.fB_OK);
        }));
        return tree;
    };
    const Lines first = run();
    EXPECT_EQ(run(), first);
    EXPECT_EQ(first, (Lines{"Data", "  [1] A", "    [1] B", "      t1", "  [1] C", "    [1] B [1]", "      t2"}));
    ASSERT_EQ(nodes.size(), 4u);
    EXPECT_EQ(nodes[3].Tests.size(), 1u);
}

TEST_F(MFilterTree, NoListsTellsTheUserAndShowsNoDialog) {
    EXPECT_FALSE(Run({}, [](TDLG_MFilter&) { FAIL() << "no dialog without tests"; }));
    ASSERT_EQ(user.MessageBoxes().size(), 1u);
    EXPECT_EQ(user.MessageBoxes()[0].text, ks6test::words::kNothingToImport);
    EXPECT_TRUE(user.ModalRuns().empty());

    // Empty inner lists: a tree of "Data" alone.
    Lines tree;
    EXPECT_FALSE(Run({{}, {}}, [&](TDLG_MFilter& f) { tree = Tree(f); }));  // closed: not OK
    EXPECT_EQ(tree, Lines{"Data"});
}

// A left click flips a structure node and everything below it; root and leaves stay as they are.
// Include flags follow the nodes themselves, also where two nodes share a text.
TEST_F(MFilterTree, LeftClicksIncludeAndExcludeWholeBranches) {
    Lines afterExclude, afterReinclude;
    ASSERT_TRUE(Run({{Stored(u"t1", {u"A", u"B", u"C"}), Stored(u"t2", {u"A", u"D"}), Stored(u"t3", {u"E", u"A"})}},
                    [&](TDLG_MFilter& f) {
                        Click(f, u"Data");
                        Click(f, u"t1");
                        Click(f, u"A");
                        afterExclude = Tree(f);
                        EXPECT_TRUE(TDLG_MFilterTestSeam::Toggled(f));
                        Click(f, u"B");
                        afterReinclude = Tree(f);
                        ScriptedFrontEnd::Click(*f.fB_OK);
                    }));
    EXPECT_EQ(afterExclude, (Lines{"Data", "  [0] A", "    [0] B", "      [0] C", "        t1", "    [0] D", "      t2",
                                   "  [1] E", "    [1] A [1]", "      t3"}));
    EXPECT_EQ(afterReinclude[2], "    [1] B");
    EXPECT_EQ(afterReinclude[3], "      [1] C");
    form.CollectIncludeFlags(nodes);
    std::vector<bool> included;
    for (const CNode& entry : nodes) included.push_back(entry.Included);
    EXPECT_EQ(included, (std::vector<bool>{false, true, true, false, true, true}));  // A B C D E A[1]
}

TEST_F(MFilterTree, AToggleFollowedByAnExpandOrCollapseFlipsThatNodeBack) {
    ASSERT_TRUE(Run({{Stored(u"t1", {u"A", u"B"})}}, [&](TDLG_MFilter& f) {
        Click(f, u"A");
        Item(f, u"B")->Collapse(false);
        EXPECT_EQ(Item(f, u"B")->ImageIndex, 1);
        EXPECT_EQ(Item(f, u"A")->ImageIndex, 0);
        ScriptedFrontEnd::Click(*f.fB_OK);
    }));
}

// The type choice offers the words the parent allows and writes the tag into the node text.
TEST_F(MFilterTree, RightClickOffersTypesByTheParentAndTagsTheNode) {
    TDLG_MFilterTestSeam::SetMode(form, EImportKind::Typed, true);
    struct Offer {
        const char16_t* node;
        const char16_t* parentTag;  // given to the parent first (empty: none)
        Lines items;
    };
    const std::vector<Offer> offers = {
        {u"A", u"", {"A (Typ wählen)", "-", "Verteiler"}},
        {u"T", u"", {"T (Typ wählen)", "-", "Verteiler"}},
        {u"B", u"Verteiler", {"B (Typ wählen)", "-", "RCD/FI", "Stromkreis"}},
        {u"B", u"RCD/FI", {"B (Typ wählen)", "-", "RCD/FI", "Stromkreis"}},
        {u"B", u"Stromkreis", {"B (Typ wählen)", "-", "Verteiler", "Stromkreis", "Betriebsmittel"}},
        {u"B", u"Betriebsmittel", {"B (Typ wählen)", "-", "Verteiler"}},
    };
    for (const Offer& offer : offers) {
        Lines items;
        TDLG_MFilter f(nullptr);
        TDLG_MFilterTestSeam::SetMode(f, EImportKind::Typed, true);
        script = [&](TDLG_MFilter& form) {
            if (*offer.parentTag) Item(form, u"A")->Text = UnicodeString(u"A [") + offer.parentTag + u"]";
            Click(form, offer.node, mbRight);
            EXPECT_TRUE(form.fComboBox->Visible());
            for (int i = 0; i < form.fComboBox->Items.Count(); ++i) items.push_back(form.fComboBox->Items[i].ToUtf8());
            EXPECT_EQ(form.fComboBox->ItemIndex(), 0);
            EXPECT_EQ(TDLG_MFilterTestSeam::CurrentNode(form), Item(form, offer.node));
        };
        CNodeList list;
        f.BuildStructureTree(list, {{Stored(u"t1", {u"A", u"B"}), Stored(u"t2", {u"", u"", u"T"})}});
        EXPECT_EQ(items, offer.items) << UnicodeString(offer.node).ToUtf8() << " below "
                                      << UnicodeString(offer.parentTag).ToUtf8();
    }

    // Choosing: a word tags the node, another word replaces the tag, the first item changes
    // nothing, "-" removes the tag.
    Lines texts;
    ASSERT_TRUE(Run({{Stored(u"t1", {u"A", u"B"})}}, [&](TDLG_MFilter& f) {
        Item(f, u"A")->Text = u"A [Stromkreis]";
        TTreeNode* b = Item(f, u"B");
        auto choose = [&](int index) {
            ScriptedFrontEnd::ClickNode(*f.fTreeView, *b, mbRight);
            ScriptedFrontEnd::Pick(*f.fComboBox, index);
            EXPECT_FALSE(f.fComboBox->Visible());
            texts.push_back(b->Text.ToUtf8());
        };
        choose(2);
        EXPECT_EQ(f.fComboBox->DroppedWidth(), 200);
        choose(3);
        choose(0);
        choose(1);
        ScriptedFrontEnd::Click(*f.fB_OK);
    }));
    EXPECT_EQ(texts, (Lines{"B [Verteiler]", "B [Stromkreis]", "B [Stromkreis]", "B"}));
}

TEST_F(MFilterTree, RightClickDoesNothingForImportKindsZeroAndTwo) {
    for (int kind : {0, 2}) {
        TDLG_MFilter f(nullptr);
        TDLG_MFilterTestSeam::SetMode(f, static_cast<EImportKind>(kind), true);
        script = [&](TDLG_MFilter& form) {
            Click(form, u"A", mbRight);
            EXPECT_FALSE(form.fComboBox->Visible()) << kind;
            ScriptedFrontEnd::Click(*form.fB_OK);
        };
        CNodeList list;
        EXPECT_TRUE(f.BuildStructureTree(list, {{Stored(u"t1", {u"A"})}}));
    }
}

// A text that goes on from a count or a name, which the texts file does not give: the line that says so
// stands alone, in the type choice's first entry and in the question on untyped nodes. Before, the count
// was glued to it ("2Der Text mit der Nummer 330000006 fehlt …").
TEST_F(MFilterTree, ATextTheFileLacksIsShownAloneWithNothingGluedToIt) {
    ks6test::TempFolder folder("mfilter-texts-");
    std::string texts = ks6test::FileBytes(std::string(KS6_BINARY_DIR) + "/Data/AddIn_KESTA_6XX_VELTRONA_German.ids");
    for (const char* key : {"\n330000002=", "\n330000006="}) {
        const std::size_t at = texts.find(key);
        ASSERT_NE(at, std::string::npos) << key;
        texts.erase(at + 1, texts.find('\n', at + 1) - at);
    }
    std::filesystem::create_directories(folder.Path() / "Data");
    std::ofstream(folder.Path() / "Data/AddIn_KESTA_6XX_VELTRONA_German.ids", std::ios::binary) << texts;
    KS6::SetIDSFolder(Win32::WindowsPath(folder.Native()) + u"\\", false);
    const UnicodeString choose = KS6::GetIDSString(278), untyped = KS6::GetIDSString(282);
    EXPECT_NE(choose.Pos(u"330000002"), 0) << choose.ToUtf8();
    EXPECT_NE(untyped.Pos(u"330000006"), 0) << untyped.ToUtf8();
    TDLG_MFilterTestSeam::SetMode(form, EImportKind::Typed, false);
    user.QueueMessageBoxAnswer(IDYES);
    ASSERT_TRUE(Run({{Stored(u"t1", {u"A", u"B"})}}, [&](TDLG_MFilter& f) {
        Click(f, u"A", mbRight);
        ASSERT_TRUE(f.fComboBox->Visible());
        EXPECT_EQ(f.fComboBox->Items[0], choose);
        ScriptedFrontEnd::Click(*f.fB_OK);
    }));
    ASSERT_EQ(user.MessageBoxes().size(), 1u);
    EXPECT_EQ(user.MessageBoxes()[0].text, untyped);
    KS6::Testing::ResetAddInTexts();
}

// Database mode: OK counts the untyped structure nodes (excluded ones too) and asks; No keeps the
// dialog with those nodes drawn red on rose; once all are typed OK closes without a question.
TEST_F(MFilterTree, OkInDatabaseModeAsksAboutUntypedNodesAndMarksThem) {
    TDLG_MFilterTestSeam::SetMode(form, EImportKind::Typed, false);
    user.QueueMessageBoxAnswer(IDNO);
    ASSERT_TRUE(Run({{Stored(u"t1", {u"A", u"B"})}}, [&](TDLG_MFilter& f) {
        Click(f, u"B");  // excluded, still counted
        ScriptedFrontEnd::Click(*f.fB_OK);
        EXPECT_EQ(f.ModalResult(), mrNone) << "No keeps the dialog open";
        ASSERT_EQ(user.MessageBoxes().size(), 1u);
        EXPECT_EQ(user.MessageBoxes()[0].text, u"2" + UnicodeString(ks6test::words::kUntypedNodes));
        for (const char16_t* text : {u"A", u"B"}) {
            f.fTreeView->DrawItem(Item(f, text));
            EXPECT_EQ(f.fTreeView->Canvas.Font.Color, clRed);
            EXPECT_EQ(f.fTreeView->Canvas.Brush.Color, 255 + 228 * 256 + 225 * 65536);
        }
        Item(f, u"A")->Text = u"A [Verteiler]";
        Item(f, u"B")->Text = u"B [Stromkreis]";
        f.fTreeView->DrawItem(Item(f, u"A [Verteiler]"));
        EXPECT_EQ(f.fTreeView->Canvas.Font.Color, clWindowText);
        ScriptedFrontEnd::Click(*f.fB_OK);
        EXPECT_EQ(f.ModalResult(), mrOk);
    }));
    EXPECT_EQ(user.MessageBoxes().size(), 1u) << "typed nodes need no question";
}

TEST_F(MFilterTree, TypeTagsNamesTextsAndEquipmentHelpers) {
    // clang-format off
    const struct {
        const char16_t* text;
        const char16_t* stripped;
    } strips[] = {
        {u"X [Verteiler]", u"X"},         {u"X [Stromkreis] [RCD/FI]", u"X [Stromkreis]"},
        {u"X", u"X"},                     {u" X [Betriebsmittel]\t", u"X"},
        {u"X [Verteiler] [Verteiler]", u"X  [Verteiler]"},
    };
    for (const auto& strip : strips) EXPECT_EQ(TDLG_MFilter::StripTypeTag(strip.text), strip.stripped);
    // clang-format on

    ASSERT_TRUE(Run({{Stored(u"t1", {u"A", u"B"})}}, [&](TDLG_MFilter& f) {
        Item(f, u"B")->Text = u"B [Stromkreis]";
        ScriptedFrontEnd::Click(*f.fB_OK);
    }));
    EXPECT_EQ(form.FindNodeByName(u"B [Verteiler]", nodes).Node, nodes[1].Node);
    EXPECT_EQ(form.FindNodeByName(u"", nodes).Node, nullptr);
    EXPECT_EQ(form.FindNodeByName(u"C", nodes).Tests.size(), 0u);

    form.AddUniqueText(u"");
    form.AddUniqueText(u"a");
    form.AddUniqueText(u"a");
    form.AddUniqueText(u"b");
    EXPECT_EQ(TDLG_MFilterTestSeam::Texts(form), (std::vector<UnicodeString>{u"a", u"b"}));
    form.AddTestEquipment({u"", u"1", u"M", u"", 0});
    form.AddTestEquipment({u"K640", u"1", u"M", u"first", 0});
    form.AddTestEquipment({u"K640", u"1", u"M", u"second", 0});
    form.AddTestEquipment({u"K640", u"2", u"M", u"", 0});
    const CTestEquipmentList& equipment = TDLG_MFilterTestSeam::TestEquipment(form);
    ASSERT_EQ(equipment.size(), 2u);
    EXPECT_EQ(equipment[0].UserText, u"first");
}

}  // namespace
