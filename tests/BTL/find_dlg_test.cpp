/*
 * Runs the find dialog with a scripted user, checks the object that creates it on request, and
 * checks the walk over a tree of owned components. A dialog answer is queued before ShowModal and
 * runs while the dialog is open; the controls are read again after it has closed. The help handler
 * and the form variable are global, so the handler is removed within its test, and the creator
 * test needs the variable to be still null.
 */
#include <gtest/gtest.h>

#include <vector>

#include "BTL/BTL_Components.h"
#include "BTL/BTL_FindDLG.h"
#include "platform/vcl/ScriptedFrontEnd.h"

namespace {

using Vcl::ScriptedFrontEnd;

TEST(FindDLG, SearchIsOfferedOnlyWhileThereIsSomethingToFind) {
    ScriptedFrontEnd user;
    Vcl::FrontEndScope scope(user);
    user.Answer<TFindDLG>([](TFindDLG& f) {
        // Clicking a disabled button raises logic_error, which shows that the dialog opens with
        // nothing to search for.
        EXPECT_THROW(ScriptedFrontEnd::Click(*f.fBtn_Ok), std::logic_error);
        f.fEdit->SetText(u"Marker 3");
        EXPECT_TRUE(f.fBtn_Ok->Enabled());
        f.fEdit->SetText(u"");
        EXPECT_FALSE(f.fBtn_Ok->Enabled());
        f.fEdit->SetText(u"Marker");
        ScriptedFrontEnd::Toggle(*f.fCB_MatchCase);
        ScriptedFrontEnd::Click(*f.fBtn_Ok);
    });
    TFindDLG dlg(nullptr);
    EXPECT_EQ(dlg.Caption(), u"Suchen");
    EXPECT_EQ(dlg.fRG_UpDown->ItemIndex(), 1);  // downwards
    EXPECT_EQ(dlg.ShowModal(), mrOk);
    EXPECT_EQ(dlg.fEdit->Text(), u"Marker");
    EXPECT_TRUE(dlg.fCB_MatchCase->Checked());
    EXPECT_FALSE(dlg.fCB_EntireWord->Checked());
}

TEST(FindDLG, HelpButtonShowsTheHelpIdAndTheContents) {
    ScriptedFrontEnd user;
    Vcl::FrontEndScope scope(user);
    std::vector<int> helpData;
    Application->OnHelp = [&](WORD, int data, bool&) {
        helpData.push_back(data);
        return true;
    };
    user.Answer<TFindDLG>([](TFindDLG& f) {
        ScriptedFrontEnd::Click(*f.fBtn_Help);
        ScriptedFrontEnd::Click(*f.fBtn_Cancel);
    });
    TFindDLG dlg(nullptr);
    EXPECT_EQ(dlg.ShowModal(), mrCancel);
    // The handler refers to the local vector, and the application object outlives it.
    Application->OnHelp = nullptr;
    ASSERT_EQ(user.MessageBoxes().size(), 1u);
    // Only the first 11 characters are compared, up to and including the line feed, because the
    // rest depends on the help file set for the application.
    EXPECT_EQ(user.MessageBoxes()[0].text.SubString(1, 11), u"Help-ID: 0\n");
    EXPECT_EQ(helpData, std::vector<int>{0});
}

TEST(FindDLG, ProcessWideCreatorFillsTheVariableOnce) {
    BTL::LoadFindDLGUnit();
    EXPECT_EQ(FindDLG, nullptr);  // nothing is created at load
    BTL::FindDLGCreator().Create();
    TFindDLG* first = FindDLG;
    ASSERT_NE(first, nullptr);
    // The second call must find the variable filled and leave it alone; the same pointer proves
    // that no second form replaced the first.
    BTL::FindDLGCreator().Create();
    EXPECT_EQ(FindDLG, first);
}

// A non-visual component owning components of its own.
class TOwningComponent : public TComponent {
    VCL_CLASS(TOwningComponent, TComponent)
public:
    using TComponent::TComponent;
};

TEST(Components, WalksOwnersBeforeTheirComponentsOnlyBelowTheDescendClass) {
    TForm form(nullptr);
    auto named = [](TComponent* c, const char16_t* name) {
        c->SetName(name);
        return c;
    };
    auto* panel = named(new TPanel(&form), u"panel");
    named(new TButton(panel), u"inPanel");
    auto* group = named(new TGroupBox(panel), u"group");
    named(new TEdit(group), u"inGroup");
    auto* plain = named(new TOwningComponent(&form), u"plain");
    named(new TButton(plain), u"inPlain");
    named(new TLabel(&form), u"label");

    // Only components of the given class are descended into. Panel and group are windowed
    // controls, so their contents follow them directly; the plain component is listed, but its
    // button inPlain is not, which leaves six names.
    BTL::CComponents walk(&form, TWinControl::StaticClass());
    std::vector<UnicodeString> names;
    for (std::uint32_t i = 0; i < walk.Size(); ++i) names.push_back(walk[i]->Name());
    EXPECT_EQ(names, (std::vector<UnicodeString>{u"panel", u"inPanel", u"group", u"inGroup", u"plain", u"label"}));
    EXPECT_EQ(walk.Root(), &form);

    // Each component is a TComponent, so the walk now enters the plain one too and finds inPlain
    // as the seventh.
    BTL::CComponents all(&form, TComponent::StaticClass());
    EXPECT_EQ(all.Size(), 7u);
}

}  // namespace
