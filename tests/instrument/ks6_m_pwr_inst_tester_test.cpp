/*
 * Exercises the installation tester module from the host's side, through exported functions looked
 * up by class and name and through the calls and objects the test host records. The Module fixture
 * links the add-in; the tests then construct a module or let Init create one, run an import, a
 * deletion or a dialog, and check the host, the scripted user and the driver that KS6::GetDriver()
 * returns. That driver is state shared by the whole process: constructing a CDriver is enough to
 * set it, and a failed import or the deletion of the module drops it. The fixture's destructor
 * therefore clears what a test leaves behind.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "BTL/UTL_CVariant.h"
#include "framework/AW_PwrInstResult.h"
#include "framework/AW_AddIn.h"
#include "instrument/KS6_CAddIn.h"
#include "import_dialog/U_ks6_mfilter.h"
#include "instrument/KS6_DlgProgBar.h"
#include "instrument/KS6_DownloadCache.h"
#include "instrument/KS6_Driver.h"
#include "instrument/KS6_M_PwrInstTester.h"
#include "measurements/KS6_Texts.h"
#include "measurements/FieldTexts.h"
#include "platform/win32/FilePaths.h"
#include "tests/common/HostDatabase.h"
#include "tests/framework/AddInFixture.h"
#include "tests/instrument/import/ImportFixtures.h"

namespace {

namespace fs = std::filesystem;

class Module : public AddInFixture {
protected:
    Module() {
        KS6::TDLG_PROGBAR::OverridePauses(0);
        Link();
        Settings("[COMMUNICATION]\r\nLogging active=0\r\n");
    }
    // The driver, the add-in texts and the pause override outlive the fixture object, so they are
    // put back here or the next test would start with them. Deleting the driver also suits tests
    // that end without one, since delete accepts a null pointer.
    ~Module() override {
        host.ReleaseModules();
        host.DetachMenus();
        delete KS6::GetDriver();
        KS6::Testing::ResetAddInTexts();
        KS6::TDLG_PROGBAR::OverridePauses(-1);
    }

    void Settings(const std::string& text) { WriteSettings(*KS6::GetAddIn(), text); }
    template <class F>
    F Export(const char* exportClass, const char* name) {
        // The lookup result is cast unchecked, so F must match the exported function's signature
        // exactly; the compiler cannot notice a wrong one.
        return reinterpret_cast<F>(host.Link().exports->Lookup(exportClass, name));
    }
    // The module the host holds after Init.
    KS6::CM_PwrInstTester* HeldModule() {
        // Gives the first object recorded under the module's host class, or null when there is
        // none, so callers check the pointer before using it.
        for (const auto& [handle, object] : host.Objects())
            if (object.hostClass == "CM_PwrInstTester") return static_cast<KS6::CM_PwrInstTester*>(object.addInObject);
        return nullptr;
    }
    bool Import3(KS6::CM_PwrInstTester* module, int kind) {
        return Export<bool (*)(AW::AObject*, int)>("AM_InstallationTester", "Import3")(module, kind);
    }
};

TEST_F(Module, InitCreatesOneModuleOnce) {
    auto init = Export<void (*)(AW::AAddIn*)>("AAddIn", "Init");
    init(KS6::GetAddIn());
    // The second Init must find the module and the menu of the first: one NewLink and six InsertIn
    // calls are the totals over both runs.
    init(KS6::GetAddIn());
    EXPECT_EQ(host.CallCount("CM_PwrInstTester", "NewLink"), 1);
    EXPECT_EQ(host.CallCount("CMenuItem", "InsertIn"), 6) << "the menu is built once";
    ASSERT_NE(HeldModule(), nullptr);
    EXPECT_NE(HeldModule()->GetLinkHandle(), 0);
}

TEST_F(Module, InitCreatesNoneWhenTheHostUsedTheFactory) {
    // Stands for the host creating the module itself: Factory gets the host's handle, 77, and the
    // module takes it over instead of asking for a link.
    std::unique_ptr<KS6::CM_PwrInstTester> own(static_cast<KS6::CM_PwrInstTester*>(KS6::CM_PwrInstTester::Factory(77)));
    EXPECT_EQ(own->GetLinkHandle(), 77);
    // Unlinking comes before Init while the object is still alive, so the count of 0 below holds
    // even though the module no longer has its link.
    own->Unlink();
    Export<void (*)(AW::AAddIn*)>("AAddIn", "Init")(KS6::GetAddIn());
    EXPECT_EQ(host.CallCount("CM_PwrInstTester", "NewLink"), 0);
}

TEST_F(Module, Import3RefusesOtherKindsAndKeepsTheDriver) {
    KS6::CM_PwrInstTester module(0);
    // The constructor registers the object as the current driver, which the comparison below
    // relies on. The test does not delete it; the fixture's destructor does.
    auto* driver = new KS6::CDriver;
    // These lie on either side of 0, 1 and 2, the kinds the other tests import with. A refusal
    // must come before any dialog opens and before the driver is touched.
    for (int kind : {3, -1}) EXPECT_FALSE(Import3(&module, kind)) << kind;
    EXPECT_EQ(KS6::GetDriver(), driver);
    EXPECT_TRUE(user.ModalRuns().empty());
    // The plain imports answer false whatever the module.
    EXPECT_FALSE(Export<bool (*)(AW::AObject*)>("AM_InstallationTester", "Import")(&module));
    EXPECT_FALSE(Export<bool (*)(AW::AObject*, bool)>("AM_InstallationTester", "Import2")(&module, true));
}

TEST_F(Module, FailedLiveImportDropsTheDriverAndKeepsTheIdentity) {
    Settings("[IMPORT]\r\nData file mode=none\r\n[COMMUNICATION]\r\nLogging active=0\r\n");
    KS6::CM_PwrInstTester module(0);
    AWU::CTestDevInfo identity;
    identity.Maker = u"Brannoc Instruments";
    identity.Type = u"KESTA640";
    identity.SerialNo = u"0042";
    identity.Firmware = u"V1";
    // The identity is stored in the module, not in the driver, which is why it can still be read
    // after the failed import has dropped the driver.
    module.SetTesterInfo(identity);
    new KS6::CDriver;
    EXPECT_FALSE(Import3(&module, 2));  // the download asks for the hint first; it is closed
    ASSERT_FALSE(user.ModalRuns().empty());
    EXPECT_EQ(user.ModalRuns()[0], u"TDLG_Hint");
    EXPECT_EQ(KS6::GetDriver(), nullptr);

    AW::CTesterInfo info;
    // A stale value placed here on purpose: GetTesterInfo must overwrite the fields it has no data
    // for, so Text4 comes back empty rather than as "old".
    info.Text4 = u"old";
    EXPECT_TRUE(
        Export<bool (*)(AW::AObject*, AW::CTesterInfo*)>("AM_InstallationTester", "GetTesterInfo")(&module, &info));
    EXPECT_EQ(info.Maker, u"Brannoc Instruments");
    EXPECT_EQ(info.Type, u"KESTA640");
    EXPECT_EQ(info.SerialNo, u"0042");
    EXPECT_EQ(info.Text4, u"");
    EXPECT_EQ(info.Number1, 0);
}

// In data-file mode "from" the module's import replays the cache: the module holds the stored identity
// before the results form opens, and the form gets the kind and the one list of stored tests.
TEST_F(Module, Import3FromTheCacheHandsTheStoredIdentityThenTheTests) {
    ks6test::HostDatabase database;  // the results import makes sure of its definitions there
    Settings("[IMPORT]\r\nData file mode=from\r\n[COMMUNICATION]\r\nLogging active=0\r\n");
    fs::create_directories(Win32::NativePath(KS6::GetCacheFolder()));
    AWU::CTestDevInfo identity;
    identity.Maker = u"Brannoc Instruments";
    identity.Type = u"KESTA640";
    identity.SerialNo = u"0042";
    identity.Firmware = u"V1";
    // One header and one pattern record make one stored test, hence one list with one entry below,
    // recognised by its first text, K1.
    KS6::WriteDownloadCache(KS6::GetCacheFolder(), identity, {FieldToRawText(import_test::HeaderRecordA(0, "K1"))},
                            {FieldToRawText(import_test::PatternRecord(100))});
    KS6::CM_PwrInstTester module(0);
    AW::CTesterInfo shown;
    // -1 is no kind used for an import here, so it remains only if the form never opens.
    int kind = -1;
    std::vector<CMeasureList> lists;
    // The answer runs while the form is open. Reading the tester info at that moment, not after
    // Import3 returns, is what proves that the identity arrived before the form.
    user.Answer<TDLG_MFilter>([&](TDLG_MFilter& f) {
        module.GetTesterInfo(&shown);
        kind = int(f.ImportKind());
        lists = f.Lists();
        Vcl::ScriptedFrontEnd::Click(*f.fB_OK);
    });

    EXPECT_TRUE(Import3(&module, 1));
    EXPECT_EQ(shown.Maker, u"Brannoc Instruments");
    EXPECT_EQ(shown.Type, u"KESTA640");
    EXPECT_EQ(shown.SerialNo, u"0042");
    EXPECT_EQ(kind, 1);
    ASSERT_EQ(lists.size(), 1u);
    ASSERT_EQ(lists[0].size(), 1u);
    EXPECT_EQ(lists[0][0].Header.FirstText, u"K1");
    ASSERT_NE(KS6::GetDriver(), nullptr) << "a replay keeps the driver";
    EXPECT_EQ(KS6::GetDriver()->Ident.Firmware, u"V1");

    // Without cache files there is nothing to replay: no form opens, the import fails and drops
    // the driver.
    fs::remove_all(Win32::NativePath(KS6::GetCacheFolder()));
    // Set back because the first import left 1 here; otherwise the check below could not tell
    // whether a form opened again.
    kind = -1;
    EXPECT_FALSE(Import3(&module, 0));
    EXPECT_EQ(kind, -1);
    EXPECT_EQ(KS6::GetDriver(), nullptr);
}

TEST_F(Module, DestroyingTheModuleDeletesTheDriver) {
    auto* module = new KS6::CM_PwrInstTester(0);
    new KS6::CDriver;
    // The order matters: once the host has deleted its object the link is gone, so the module's
    // destructor must not ask for it to be deleted again. The DelLink count of 0 checks this.
    host.DeleteObject(module->GetLinkHandle());  // the host drops its half, then ours
    Export<void (*)(AW::AObject*)>("AModule", "DelObject")(module);
    EXPECT_EQ(KS6::GetDriver(), nullptr);
    EXPECT_EQ(host.CallCount("AObject", "DelLink"), 0);
}

TEST_F(Module, HelpOptionsAndCaption) {
    KS6::CM_PwrInstTester module(0);
    EXPECT_TRUE(module.HasHelp());
    module.ExecuteHelp(0);
    EXPECT_TRUE(Win32::ShellRequests().empty()) << "no help file: nothing opens";
    const UnicodeString help = KS6::GetAddIn()->GetHelpFilePath();
    // Write takes a path relative to the fixture's root folder, so the root and the separator
    // after it are cut off the full help path.
    Write(Win32::NativePath(help).substr(root_.size() + 1), "help");
    module.ExecuteHelp(0);
    // The requests add up over the test, so exactly one means that only the second ExecuteHelp,
    // with the file present, opened something.
    ASSERT_EQ(Win32::ShellRequests().size(), 1u);
    EXPECT_EQ(Win32::ShellRequests()[0].file, help);

    EXPECT_TRUE(module.HasOptionsDialog());
    module.ExecuteOptionsDialog();
    ASSERT_EQ(user.ModalRuns().size(), 1u);
    EXPECT_EQ(user.ModalRuns()[0], u"TDLG_COM");
    EXPECT_EQ(module.GetCaption(), KS6::GetAddIn()->GetCaption());
}

TEST_F(Module, ResultsGoToTheHostsModule) {
    KS6::CM_PwrInstTester module(0);
    // Calls recorded while the module was constructed would otherwise end up in the list below and
    // shift its indexes.
    host.ClearCalls();
    EXPECT_EQ(KS6::CM_PwrInstTester::AddResult(&module, AW::CPwrInstResult(50000, u"<0.18", u"Ohm")), 1);
    ASSERT_EQ(host.moduleRecord.size(), 1u);
    EXPECT_EQ(host.moduleRecord[0].number, 50000);
    EXPECT_EQ(host.moduleRecord[0].text, u"<0.18");
    EXPECT_EQ(host.moduleRecord[0].unit, u"Ohm");
    EXPECT_EQ(KS6::CM_PwrInstTester::DefExtraValueField(&module, 5, u"Name", u""), 1);
    const UTL::CVariant group(UnicodeString(u"UV1"));
    EXPECT_EQ(KS6::CM_PwrInstTester::NewValueGroupFor(&module, 2, &group), 1);
    // Each of the three calls adds one record, in call order: the result, the extra field, then
    // the value group.
    ASSERT_EQ(host.moduleRecord.size(), 3u);
    EXPECT_EQ(host.moduleRecord[2].text, u"UV1");
    const std::string handle = std::to_string(module.GetLinkHandle());
    std::vector<std::vector<std::string>> calls;
    for (const QMHost::CHostCall& call : host.Calls())
        if (call.hostClass == "CM_PwrInstTester") calls.push_back(call.args);
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[1], (std::vector<std::string>{handle, "5", "Name", ""}));
    // The recorded argument is just the word "group"; the group's own text, UV1, is checked
    // through the module record above.
    EXPECT_EQ(calls[2], (std::vector<std::string>{handle, "2", "group"}));
}

}  // namespace
