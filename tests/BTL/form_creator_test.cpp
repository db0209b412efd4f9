/*
 * Checks who owns a form made by a form creator, and which classes are registered for a module.
 * Without a main form the creator keeps the form and deletes it; with one the application becomes
 * the owner and the form outlives the creator. The class registry is shared by the process, so its
 * test empties it first.
 */
#include <gtest/gtest.h>

#include "BTL/BTL_AFC_AAuto_FormCreator.h"

namespace {

class TBaseDLG : public TForm {
    VCL_CLASS(TBaseDLG, TForm) public : using TForm::TForm;
};
class TMidDLG : public TBaseDLG {
    VCL_CLASS(TMidDLG, TBaseDLG) public : using TBaseDLG::TBaseDLG;
};
class TLeafDLG : public TMidDLG {
    VCL_CLASS(TLeafDLG, TMidDLG)
public:
    explicit TLeafDLG(TComponent* owner) : TMidDLG(owner) { ++created; }
    static inline int created = 0;
};

TEST(FormCreator, OwnsTheFormUnlessTheApplicationHasAMainForm) {
    TLeafDLG* variable = nullptr;
    {
        BTL::GAuto_FormCreator<TLeafDLG> creator(&variable, false, false);
        // The counter runs for the whole process, so only the difference counts: two Create calls
        // add one form.
        const int before = TLeafDLG::created;
        creator.Create();
        creator.Create();
        EXPECT_EQ(TLeafDLG::created, before + 1);
        EXPECT_TRUE(creator.Owned());
        EXPECT_EQ(variable->Owner(), nullptr);
    }
    // The creator has deleted its form and also cleared the caller's variable, so no dangling
    // pointer is left.
    EXPECT_EQ(variable, nullptr);

    TForm mainForm(nullptr);
    Application->SetMainForm(&mainForm);
    {
        BTL::GAuto_FormCreator<TLeafDLG> creator(&variable, false, false);
        creator.Create();
        EXPECT_FALSE(creator.Owned());
    }
    Application->SetMainForm(nullptr);
    ASSERT_NE(variable, nullptr);
    EXPECT_EQ(variable->Owner(), Application);
    // The application owns this form and would keep it until its own end, so the test deletes it
    // here.
    delete variable;
}

TEST(FormClassRegistry, RegistersAFormClassWithItsParentsUnderOneModule) {
    BTL::CClassModules* modules = BTL::GetClassModules();
    modules->clear();  // form creators of other tests register too
    BTL::RegisterFormClassModule(TForm::StaticClass());
    // TForm itself is where the walk up the parents stops, so registering it adds nothing. The
    // leaf class below yields three entries: itself, TMidDLG and TBaseDLG.
    EXPECT_TRUE(modules->empty());
    BTL::RegisterFormClassModule(TLeafDLG::StaticClass());
    ASSERT_EQ(modules->size(), 1u);
    const auto& classes = modules->begin()->second->Classes().Items();
    ASSERT_EQ(classes.size(), 3u);
    EXPECT_EQ(classes.count(u"TBaseDLG"), 1u);
    EXPECT_EQ(classes.count(u"TForm"), 0u);
}

}  // namespace
