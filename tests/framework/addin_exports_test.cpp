/*
 * Calls the add-in's functions the way a host does: each is looked up by class and method name,
 * cast to its signature and given the add-in as first argument. The tests cover the result text
 * shared by the string functions, the passing of numbers at full width, and Init, which runs the
 * meta modules and hands collected form classes to the host. Several results depend on whether
 * Link has run yet, so the order of calls within a test matters. LinkFixture resets the process
 * state around every test, which keeps registrations and the link of one from reaching the next.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "framework/AW_AddIn.h"
#include "framework/KW_FunctionExportMap.h"
#include "framework/user/AWU_FirstUseInfo.h"
#include "framework/user/AWU_InfoDlg.h"
#include "framework/user/AWU_ReadMe.h"
#include "instrument/KS6_DlgProgBar.h"
#include "platform/vcl/Forms.h"
#include "tests/framework/LinkFixture.h"

namespace {

// An add-in with fixed answers that records the calls reaching it. What it does not override, such
// as the group name or the help query, shows the base class's own answer.
class TestAddIn : public AW::AAddIn {
public:
    UnicodeString GetAddInName() override { return u"Test"; }
    UnicodeString GetVersionText() override { return u"1.2.3"; }
    UnicodeString GetCopyrightText() override { return u"(c)"; }
    // Wider than 32 bits, so a cut anywhere on the way through the export would change it.
    std::int64_t GetVersionNo() override { return 0x123456789ABLL; }
    // Negative, so that widening to 64 bits shows whether the sign is kept.
    int DoCommandLine(int) override { return -1; }
    void Init() override { ++inits; }
    void OnShowStartDialog(bool shown) override { startDialog.push_back(shown); }
    int inits = 0;
    std::vector<bool> startDialog;
};

// Fetches an export under the class key "AAddIn". The cast checks nothing: F must match the
// registered function's parameters and result exactly, or the call is undefined.
template <class F>
F Export(const char* name) {
    return reinterpret_cast<F>(KW::CFunctionExportMap::Lookup("AAddIn", name));
}

using AddInExportTest = LinkFixture;

TEST_F(AddInExportTest, AllThirtyKeysAreRegistered) {
    const char* names[] = {"Init",
                           "AfterInit",
                           "BeforeDelete",
                           "GetAddInName",
                           "GetGroupName",
                           "GetCaption",
                           "GetVersionNo",
                           "GetVersionText",
                           "GetCopyrightText",
                           "DoCommandLine",
                           "DoCommandLine64",
                           "DoCommandLineEx",
                           "DoJSONCommand",
                           "DoXMLCommand",
                           "HasHelp",
                           "ExecuteHelp",
                           "HasOptionsDialog",
                           "ExecuteOptionsDialog",
                           "HasTesterDetection",
                           "ExecuteTableAddInDialog",
                           "ExecuteRecordAddInDialog",
                           "OnOpenDB",
                           "OnCloseDB",
                           "OnOpenDialog",
                           "OnShowStartDialog",
                           "OnCloseDialog",
                           "OnDialogEvent",
                           "OnReceiveFrom",
                           "OnReceiveFromModule",
                           "OnReceiveFromPrintModule"};
    // Asks only whether each key is present; a further key would not fail here, and signatures are
    // not looked at.
    for (const char* name : names) EXPECT_NE(KW::CFunctionExportMap::Lookup("AAddIn", name), nullptr) << name;
}

TEST_F(AddInExportTest, StringExportsShareOneResultTextAndNeverReturnNull) {
    TestAddIn addIn;
    auto getName = Export<const char16_t* (*)(AW::AAddIn*)>("GetAddInName");
    auto getGroup = Export<const char16_t* (*)(AW::AAddIn*)>("GetGroupName");
    auto getVersion = Export<const char16_t* (*)(AW::AAddIn*)>("GetVersionText");

    const char16_t* group = getGroup(&addIn);
    ASSERT_NE(group, nullptr);
    // TestAddIn gives no group name, so this is the case of an empty text: a pointer to a
    // terminator and not null.
    EXPECT_EQ(group[0], u'\0');

    const char16_t* name = getName(&addIn);
    // Has to be compared before the next string export is called, since that call overwrites the
    // characters name points to. A caller that wants to keep a text must copy it first.
    EXPECT_EQ(UnicodeString(name), UnicodeString(u"Test"));
    const char16_t* version = getVersion(&addIn);
    EXPECT_EQ(UnicodeString(version), UnicodeString(u"1.2.3"));
    EXPECT_EQ(name, version);  // the second export replaced the first one's characters
}

TEST_F(AddInExportTest, CaptionIsTheApplicationTitle) {
    TestAddIn addIn;
    // The application object is shared by the whole process, so the title is put back at the end.
    const UnicodeString saved = Forms::Application->Title;
    Forms::Application->Title = u"Prüfprotokolle";
    EXPECT_EQ(UnicodeString(Export<const char16_t* (*)(AW::AAddIn*)>("GetCaption")(&addIn)),
              UnicodeString(u"Prüfprotokolle"));
    Forms::Application->Title = saved;
}

TEST_F(AddInExportTest, NumericExportsPassValuesThroughWhole) {
    TestAddIn addIn;
    std::int64_t stored = 0;
    // The int result -1 must arrive as a 64-bit -1 through the pointer, not as 0xFFFFFFFF. The
    // extra parentheses keep the commas in the template argument from splitting the macro's
    // arguments.
    EXPECT_EQ((Export<int (*)(AW::AAddIn*, int, std::int64_t*)>("DoCommandLine64")(&addIn, 5, &stored)), -1);
    EXPECT_EQ(stored, -1);
    EXPECT_EQ((Export<std::int64_t (*)(AW::AAddIn*)>("GetVersionNo")(&addIn)), 0x123456789ABLL);
    EXPECT_EQ((Export<int (*)(AW::AAddIn*, int, int)>("DoJSONCommand")(&addIn, 1, 2)), 0);
    EXPECT_TRUE((Export<bool (*)(AW::AAddIn*)>("HasTesterDetection")(&addIn)));
    EXPECT_FALSE((Export<bool (*)(AW::AAddIn*)>("HasHelp")(&addIn)));

    auto showStart = Export<void (*)(AW::AAddIn*, int)>("OnShowStartDialog");
    showStart(&addIn, 0x100);  // only the low byte counts
    showStart(&addIn, 0x101);
    // 0x100 has the low byte 0 and arrives as false, 0x101 has the low byte 1 and arrives as true.
    EXPECT_EQ(addIn.startDialog, (std::vector<bool>{false, true}));
}

// Counts its factory runs as the instrument module's meta module would.
struct CountedModule {
    static void* AW_STDCALL Factory(AW::TLinkHandle) {
        ++runs;
        return nullptr;
    }
    static bool FactoryHasRun() { return runs > 0; }
    // Static, so it keeps its count beyond one test; the test sets it to 0 before it starts.
    static inline int runs = 0;
};

TEST_F(AddInExportTest, InitRunsMetaModulesOnceAndHandsFormClassesOverInOrder) {
    CountedModule::runs = 0;
    static AW::GMetaModule<CountedModule> meta;
    meta.Install("Test::CountedModule");
    TestAddIn addIn;
    // Made-up addresses that serve as identities: the test only compares them, and nothing may
    // read through them.
    auto* formA = reinterpret_cast<System::TMetaClass*>(0x1000);
    auto* formB = reinterpret_cast<System::TMetaClass*>(0x2000);
    auto* formC = reinterpret_cast<System::TMetaClass*>(0x3000);
    AW::AAddIn::RegisterFormClass(&addIn, formA);  // before the link: collected
    AW::AAddIn::RegisterFormClass(&addIn, formB);
    Link();
    // The link alone hands nothing over; the collected classes wait for Init.
    EXPECT_TRUE(host.formClasses.empty());

    auto init = Export<void (*)(AW::AAddIn*)>("Init");
    init(&addIn);
    EXPECT_EQ(CountedModule::runs, 1);
    EXPECT_EQ(addIn.inits, 1);
    // The framework's dialogs and the download progress form were collected at load, before
    // these two. The progress form's global creator never fills its variable.
    const void* firstUse = AWU::TDLG_FirstUseInfo::StaticClass();
    const void* readMe = AWU::TDLG_ReadMe::StaticClass();
    const void* about = TINFO_DLG::StaticClass();
    const void* progress = KS6::TDLG_PROGBAR::StaticClass();
    EXPECT_EQ(host.formClasses, (std::vector<const void*>{firstUse, readMe, about, progress, formA, formB}));
    EXPECT_EQ(KS6::DLG_PROGBAR, nullptr);

    AW::AAddIn::RegisterFormClass(&addIn, formC);  // after Init: straight to the host
    // A second Init reaches the add-in's own Init again, but neither runs the factory anew nor
    // registers the classes a second time.
    init(&addIn);
    EXPECT_EQ(CountedModule::runs, 1);
    EXPECT_EQ(addIn.inits, 2);
    EXPECT_EQ(host.formClasses, (std::vector<const void*>{firstUse, readMe, about, progress, formA, formB, formC}));
    // Seven classes took two lookups: one for the six that the first Init handed over together,
    // one for formC.
    EXPECT_EQ(host.LookupCount("CAddIn", "RegisterFormClass"), 2);  // asked anew each time
    host.ReleaseModules();
}

TEST_F(AddInExportTest, FormClassesAreDroppedWhenTheHostCannotRegisterThem) {
    TestAddIn addIn;
    AW::AAddIn::RegisterFormClass(&addIn, reinterpret_cast<System::TMetaClass*>(0x1000));
    // Kept so that the same function can be offered again after the first Init has run without it.
    void* registerFormClass = host.Function("CAddIn", "RegisterFormClass");
    host.Withdraw("CAddIn", "RegisterFormClass");
    Link();
    // The host has no function to take the class now; the list is emptied all the same and not
    // saved for a later try.
    AW::AAddIn::RunInit(&addIn);
    host.Offer("CAddIn", "RegisterFormClass", registerFormClass);
    AW::AAddIn::RunInit(&addIn);  // nothing left to hand over
    EXPECT_TRUE(host.formClasses.empty());
    host.ReleaseModules();
}

TEST_F(AddInExportTest, AddInPathBeforeTheLinkIsTheFolderOfOurOwnModule) {
    TestAddIn addIn;
    UnicodeString path = addIn.GetAddInPath();
    // Makes sure there is a character beyond the three of the drive prefix, so the final backslash
    // tested below is not the one in "Z:\". Positions in UnicodeString count from 1, so
    // path[path.Length()] is the last character.
    ASSERT_GE(path.Length(), 4);
    EXPECT_EQ(path.SubString(1, 3), UnicodeString(u"Z:\\"));
    EXPECT_EQ(path[path.Length()], u'\\');
}

TEST_F(AddInExportTest, LogFileNameIsComputedOnce) {
    Link();
    AW::AAddIn& addIn = *AW::GetAddIn();
    EXPECT_EQ(addIn.GetLogFileName(), UnicodeString(u"C:\\Log\\ks6addin.log"));
    // Moves the host's log folder after the first call; the unchanged second answer shows that the
    // name was stored and not built again.
    host.logPath = u"D:\\Other\\";
    EXPECT_EQ(addIn.GetLogFileName(), UnicodeString(u"C:\\Log\\ks6addin.log"));
}

}  // namespace
