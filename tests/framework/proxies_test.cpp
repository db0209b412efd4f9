/*
 * Checks the add-in's proxies for host objects, such as scripts, list tables and menu items, by
 * the calls they cause on the fixture's host. A proxy either takes over a link handle or asks for
 * one with NewLink, and its destructor gives it back with DelLink, except when the host deletes it
 * through the exported DelObject. Some tests withdraw a host function to see the assertion that
 * follows; AssertAnswer then gives the reply and keeps the boxes for checking.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "framework/AW_AddIn.h"
#include "framework/AW_LinkSupport.h"
#include "framework/KW_FunctionExportMap.h"
#include "tests/BTL/AssertAnswer.h"
#include "tests/framework/LinkFixture.h"

namespace {

using AW::TLinkHandle;

class ProxyTest : public LinkFixture {
protected:
    void SetUp() override {
        LinkFixture::SetUp();
        Link();
    }
};

TEST_F(ProxyTest, LinkStepByHandleAndCreateFlag) {
    struct Case {
        TLinkHandle handle;
        bool create;
        bool sendsNewLink;
        bool linked;
    };
    // NewLink is sent only for handle 0 with the create flag. The release depends on being linked
    // alone: handle 55 gets its DelLink whether or not the flag was set.
    const Case cases[] = {
        {0, true, true, true}, {55, true, false, true}, {55, false, false, true}, {0, false, false, false}};
    for (const Case& c : cases) {
        host.ClearCalls();
        {
            AW::CScript script(c.handle, c.create);
            EXPECT_EQ(host.CallCount("CScript", "NewLink"), c.sendsNewLink ? 1 : 0);
            EXPECT_EQ(script.GetHandle() != 0, c.linked);
            if (c.handle) {
                EXPECT_EQ(script.GetHandle(), c.handle);
            }
        }
        // Counted after the inner block, because the DelLink comes from the destructor.
        EXPECT_EQ(host.CallCount("CScript", "DelLink"), c.linked ? 1 : 0);
    }
}

TEST_F(ProxyTest, ListTableLinksUnderItsOwnClassAndReleasesUnderCLST) {
    {
        AW::CLST_VDE_0100 list(0, true);
        EXPECT_NE(list.GetHandle(), 0);
    }
    // The link is requested under the derived class but released under the base class CLST.
    EXPECT_EQ(HostMethods(), (std::vector<std::string>{"CLST_VDE_0100.NewLink", "CLST.DelLink"}));

    host.ClearCalls();
    { AW::CLST table(30); }
    EXPECT_EQ(HostMethods(), (std::vector<std::string>{"CLST.NewLink", "CLST.SetTableDialog", "CLST.DelLink"}));
    // The last call is the DelLink, so the one before it is SetTableDialog, which must carry the
    // 30 given to the constructor.
    EXPECT_EQ(host.Calls()[host.Calls().size() - 2].args.back(), "30");
}

TEST_F(ProxyTest, ExportedNewObjectAndDelObjectNeverTalkBack) {
    using TNew = void* (*)(TLinkHandle);
    using TDel = void (*)(void*);
    auto newObject = reinterpret_cast<TNew>(KW::CFunctionExportMap::Lookup("CMenuItem", "NewObject"));
    auto delObject = reinterpret_cast<TDel>(KW::CFunctionExportMap::Lookup("CMenuItem", "DelObject"));
    ASSERT_NE(newObject, nullptr);
    ASSERT_NE(delObject, nullptr);

    void* item = newObject(77);
    EXPECT_EQ(static_cast<AW::CMenuItem*>(item)->GetHandle(), 77);
    delObject(item);
    delObject(nullptr);
    EXPECT_TRUE(HostMethods().empty());

    // Answering No lets the code run on after the assertion, so a zero handle still yields an
    // object, only without a link.
    AssertAnswer no(IDNO);
    void* unlinked = newObject(0);
    ASSERT_EQ(no.boxes.size(), 1u);
    EXPECT_NE(no.boxes[0].text.ToUtf8().find("_AW_LinkSupport\nLine 98"), std::string::npos);
    ASSERT_NE(unlinked, nullptr);
    EXPECT_EQ(static_cast<AW::CMenuItem*>(unlinked)->GetHandle(), 0);
    delObject(unlinked);
}

TEST_F(ProxyTest, MissingNewLinkIsAskedOnceAndAssertsEveryTime) {
    host.Withdraw("CValues", "NewLink");
    AssertAnswer no(IDNO);
    for (int i = 0; i < 2; ++i) {
        AW::CValues values(0, true);
        EXPECT_EQ(values.GetHandle(), 0);
    }
    EXPECT_EQ(no.boxes.size(), 2u);
    EXPECT_NE(no.boxes[0].text.ToUtf8().find("_AW_LinkSupport\nLine 52"), std::string::npos);
    // The failed lookup is remembered: the second object asserts again without asking the host for
    // the function again.
    EXPECT_EQ(host.LookupCount("CValues", "NewLink"), 1);
}

TEST_F(ProxyTest, MissingDelLinkAssertsAndClearsTheHandle) {
    host.Withdraw("CTransfers", "DelLink");
    AssertAnswer yes(IDYES);  // even a thrown assertion stays inside the destructor
    { AW::CTransfers transfers(9, true); }
    // The box comes from the destructor, as an object given handle 9 needs no NewLink.
    ASSERT_EQ(yes.boxes.size(), 1u);
    EXPECT_NE(yes.boxes[0].text.ToUtf8().find("_AW_LinkSupport\nLine 67"), std::string::npos);
}

struct Receiver : AW::ACommandReceiver {
    void OnCommand(int command) override { commands.push_back(command); }
    std::vector<int> commands;
};

TEST_F(ProxyTest, NewMenuItemIsInsertedOnlyWithPlaceAndClickReachesTheReceiver) {
    Receiver receiver;
    // The last two arguments give the place in a host menu, and with them NewItem ends with
    // InsertIn. The caller owns the returned item.
    std::unique_ptr<AW::CMenuItem> top(AW::CMenuItem::NewItem(&receiver, 204, u"Import", 36, 3));
    EXPECT_EQ(HostMethods(), (std::vector<std::string>{"CMenuItem.NewLink", "CMenuItem.SetCommand",
                                                       "CMenuItem.SetCaption", "CMenuItem.InsertIn"}));
    host.ClearCalls();
    // Takes no place: the new item is attached to its parent with Add, and the host then lists it
    // among the parent's children.
    std::unique_ptr<AW::CMenuItem> child(top->AddItem(&receiver, 201, u"About"));
    EXPECT_EQ(HostMethods(), (std::vector<std::string>{"CMenuItem.NewLink", "CMenuItem.SetCommand",
                                                       "CMenuItem.SetCaption", "CMenuItem.Add"}));
    EXPECT_EQ(host.Object(top->GetHandle())->children, std::vector<TLinkHandle>{child->GetHandle()});

    using TClick = void (*)(AW::CMenuItem*);
    auto click = reinterpret_cast<TClick>(KW::CFunctionExportMap::Lookup("CMenuItem", "Click"));
    // The export gets only the item, which must itself know its receiver and command 201.
    click(child.get());
    EXPECT_EQ(receiver.commands, std::vector<int>{201});

    host.ClearCalls();
    AW::CMenuItem wrapped(500, false);  // made by the host: no receiver
    click(&wrapped);
    EXPECT_TRUE(HostMethods().empty());
    // Destroying a linked proxy sends DelLink even for a handle it was merely given, so handle 500
    // is let go first.
    wrapped.Unlink();
    EXPECT_NE(host.MenuText().find("Import [204]"), std::string::npos);
}

TEST_F(ProxyTest, DeleteUnownedLeavesItemsOfHostMenus) {
    AW::CMenuItem* inserted = AW::CMenuItem::NewItem(nullptr, 1, u"a", 2, 5);
    AW::CMenuItem* loose = AW::CMenuItem::NewItem(nullptr, 1, u"b", 0, 0);
    // Kept aside because DeleteUnowned deletes loose, after which the object can no longer be
    // asked for its handle.
    TLinkHandle looseHandle = loose->GetHandle();
    AW::CMenuItem::DeleteUnowned(inserted);
    AW::CMenuItem::DeleteUnowned(loose);
    AW::CMenuItem::DeleteUnowned(nullptr);
    EXPECT_NE(host.Object(inserted->GetHandle()), nullptr);
    EXPECT_EQ(host.Object(looseHandle), nullptr);
    // DeleteUnowned left this item alone, so the test still has to delete it.
    delete inserted;
}

TEST_F(ProxyTest, HostResultsPassThroughWhole) {
    // Needs more than 32 bits: cut to an int on the way, it would arrive as 2.
    host.selectedRecord = 0x100000002LL;
    AW::CLST_VDE_0100 list(0, true);
    EXPECT_EQ(list.ExecuteSelectLST(), 0x100000002LL);
    AW::CLST_Customer customer(0, true);
    EXPECT_EQ(customer.ExecuteSelectLST(), 0x100000002LL);
    // Both list classes go through the one CLST function, which is looked up once and then reused.
    EXPECT_EQ(host.LookupCount("CLST", "ExecuteSelectLST"), 1);

    using TBuffer = TLinkHandle (*)(int, AW::CResults*);
    auto buffer = reinterpret_cast<TBuffer>(KW::CFunctionExportMap::Lookup("CResults", "GetTransferBuffer"));
    AW::CResults results(123, false);
    // The answer is the link handle of the results object itself, and 0 when there is no object.
    EXPECT_EQ(buffer(0, &results), 123);
    EXPECT_EQ(buffer(0, nullptr), 0);
    results.Unlink();
}

}  // namespace
