// The import dialog on the stand-in host with a scripted user, the add-in's own texts, and a
// seeded host database of the test's own.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "framework/AW_M_Tester.h"
#include "import_dialog/U_ks6_mfilter.h"
#include "platform/vcl/ScriptedFrontEnd.h"
#include "tests/common/HostDatabase.h"
#include "tests/framework/LinkFixture.h"

// The unit tests' access to a run's state: for the cases that set a run up without its entry
// point, or look into what it collected.
struct TDLG_MFilterTestSeam {
    static void SetMode(TDLG_MFilter& f, EImportKind kind, bool resultsMode) {
        f.fImportKind = kind;
        f.fResultsMode = resultsMode;
    }
    static TTreeNode* CurrentNode(const TDLG_MFilter& f) { return f.fCurrentNode; }
    static bool Toggled(const TDLG_MFilter& f) { return f.fToggled; }
    static const std::vector<UnicodeString>& Texts(const TDLG_MFilter& f) { return f.fRun.Texts; }
    static const CTestEquipmentList& TestEquipment(const TDLG_MFilter& f) { return f.fRun.TestEquipment; }
    static void HandOverResults(TDLG_MFilter& f, AW::AM_PwrInstTester& module, EImportKind kind, CNodeList& nodes) {
        f.fModule = &module;
        f.fImportKind = kind;
        f.HandOverResults(nodes);
    }
};

namespace import_dialog_test {

// A test with up to three structure texts, each value list given as (name, type, value, unit).
struct ValueSpec {
    const char16_t* name;
    std::int32_t type;
    const char16_t* value;
    const char16_t* unit;
    const char16_t* sign = u"";
};
inline CMeasure Stored(const char16_t* name, std::initializer_list<const char16_t*> structure,
                       std::vector<std::vector<ValueSpec>> lists = {}, std::int32_t code = 20, TDateTime when = 0) {
    CMeasure test;
    test.Name = name;
    test.Header.TestCode = code;
    test.Header.TestDateTime = when;
    int level = 0;
    for (const char16_t* text : structure) test.Header.StructureText[std::size_t(level++)] = text;
    for (const auto& list : lists) {
        CValueList values;
        for (const ValueSpec& entry : list) {
            CValue value;
            value.Name = entry.name;
            value.ValueType = entry.type;
            value.Value = entry.value;
            value.Unit = entry.unit;
            value.LimitSign = entry.sign;
            values.push_back(value);
        }
        test.Values.push_back(values);
    }
    return test;
}

// An installation-tester module linked to the stand-in host's module.
class TestModule : public AW::AM_PwrInstTester {
public:
    TestModule() : AW::AM_PwrInstTester(0, true) {}
    UnicodeString GetCaption() override { return u"module"; }
    UnicodeString GetVersionText() override { return u"1"; }
};

class ImportDialogTest : public LinkFixture {
protected:
    void SetUp() override {
        LinkFixture::SetUp();
        Link();
        user.Answer<TDLG_MFilter>([this](TDLG_MFilter& f) {
            if (script) script(f);
        });
    }

    // The first tree item with the text.
    static TTreeNode* Item(TDLG_MFilter& f, const UnicodeString& text) {
        for (int i = 0; i < f.fTreeView->Items.Count(); ++i)
            if (f.fTreeView->Items.Item(i)->Text == text) return f.fTreeView->Items.Item(i);
        ADD_FAILURE() << "no tree item " << text.ToUtf8();
        return nullptr;
    }
    // Every item as indent (two blanks a level), image and text: "  [1] A".
    static std::vector<std::string> Tree(TDLG_MFilter& f) {
        std::vector<std::string> lines;
        for (int i = 0; i < f.fTreeView->Items.Count(); ++i) {
            const TTreeNode* node = f.fTreeView->Items.Item(i);
            std::string line(std::size_t(node->Level()) * 2, ' ');
            if (node->ImageIndex >= 0) line += "[" + std::to_string(node->ImageIndex) + "] ";
            lines.push_back(line + node->Text.ToUtf8());
        }
        return lines;
    }
    static void Click(TDLG_MFilter& f, const UnicodeString& text, TMouseButton button = mbLeft) {
        Vcl::ScriptedFrontEnd::ClickNode(*f.fTreeView, *Item(f, text), button);
    }

    // What the user does in the next runs of the dialog.
    std::function<void(TDLG_MFilter&)> script;
    ks6test::HostDatabase database;
    Vcl::ScriptedFrontEnd user;
    Vcl::FrontEndScope scope{user};
    TDLG_MFilter form{nullptr};
};

}  // namespace import_dialog_test
