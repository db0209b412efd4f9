// Type tags in structure node texts: which type a text has, a node's name for a record of one
// type, and the tag a type choice leaves.
#include <gtest/gtest.h>

#include "import_dialog/NodeTypes.h"
#include "tests/import_dialog/ImportDialogFixture.h"

namespace {

using NodeTypesTest = import_dialog_test::ImportDialogTest;

TEST_F(NodeTypesTest, TypeBareNameAndRetagFollowTheSearchOrder) {
    // clang-format off
    const struct {
        const char16_t* text;
        ENodeType type;             // TypeOf
        const char16_t* retagged;   // by "Betriebsmittel"
    } cases[] = {
        {u"X",                       ENodeType::None,        u"X [Betriebsmittel]"},
        {u"X [Foo]",                 ENodeType::None,        u"X [Foo] [Betriebsmittel]"},
        {u"X [Stromkreis] [RCD/FI]", ENodeType::Rcd,         u"X [Stromkreis] [Betriebsmittel]"},
        {u"[Verteiler] X",           ENodeType::Distributor, u"[Betriebsmittel] X"},
        {u"X [Betriebsmittel]",      ENodeType::Equipment,   u"X [Betriebsmittel]"},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(UnicodeString(c.text).ToUtf8());
        EXPECT_EQ(NodeTypes::TypeOf(c.text), c.type);
        EXPECT_EQ(NodeTypes::Retagged(c.text, u"Betriebsmittel"), c.retagged);
    }

    // A node with two tags has a name for each of its records; without a type the text stays whole.
    EXPECT_EQ(NodeTypes::BareName(u"X [Stromkreis] [Betriebsmittel]", ENodeType::Equipment), u"X [Stromkreis]");
    EXPECT_EQ(NodeTypes::BareName(u"X [Stromkreis] [Betriebsmittel]", ENodeType::Circuit), u"X  [Betriebsmittel]");
    EXPECT_EQ(NodeTypes::BareName(u" X ", ENodeType::None), u" X ");

    TTreeNode* node = form.fTreeView->Items.AddChild(nullptr, u"X [RCD/FI] Y");
    EXPECT_TRUE(NodeTypes::HasType(node, ENodeType::Rcd));
    EXPECT_FALSE(NodeTypes::HasType(node, ENodeType::Circuit));
    EXPECT_FALSE(NodeTypes::HasType(nullptr, ENodeType::Rcd));
}

}  // namespace
