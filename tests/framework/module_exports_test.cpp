/*
 * Calls the functions that the add-in exports for its objects and modules the way the host does:
 * looked up by class and method name in KW::CFunctionExportMap, then called with a plain object
 * pointer. Small test classes stand behind the pointers; they record the virtual calls that reach
 * them or write short marks into a stream. The fixture's host logs what comes back to it, which
 * shows when a module asks for a link, releases it or stays silent.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "BTL/BTL_Streams.h"
#include "framework/AW_M_Tester.h"
#include "framework/KW_FunctionExportMap.h"
#include "tests/BTL/AssertAnswer.h"
#include "tests/framework/LinkFixture.h"

namespace {

// A module that records which import operations ran.
class TraceModule : public AW::AM_PwrInstTester {
public:
    using AM_PwrInstTester::AM_PwrInstTester;
    UnicodeString GetCaption() override { return u"Trace"; }
    UnicodeString GetVersionText() override { return u"9"; }
    void Init() override { trace.push_back("Init"); }
    void ReAddFunctions() override { trace.push_back("ReAddFunctions"); }
    // Answers false so that the test can see this result come back through Import2 and Import3.
    bool Import() override {
        trace.push_back("Import");
        return false;
    }
    // Notes the flag, then goes on to the base class, whose Import2 is what calls Import. Without
    // the base call the trace would end here.
    bool Import2(bool flag) override {
        trace.push_back(flag ? "Import2(true)" : "Import2(false)");
        return AM_PwrInstTester::Import2(flag);
    }
    std::vector<std::string> trace;
};

// The cast checks nothing. F has to match the signature of the exported function, or the call is
// undefined behaviour.
template <class F>
F Export(const char* cls, const char* name) {
    return reinterpret_cast<F>(KW::CFunctionExportMap::Lookup(cls, name));
}

class ModuleTest : public LinkFixture {
protected:
    void SetUp() override {
        LinkFixture::SetUp();
        Link();
    }
};

TEST_F(ModuleTest, Import3ReachesImportThroughImport2WithTheKindAsFlag) {
    auto import3 = Export<bool (*)(AW::AObject*, int)>("AM_InstallationTester", "Import3");
    struct Case {
        int kind;
        const char* import2;
    };
    // Kind 2 is the telling case: the flag is true for kind 1, not for every non-zero kind.
    for (Case c : {Case{1, "Import2(true)"}, Case{0, "Import2(false)"}, Case{2, "Import2(false)"}}) {
        TraceModule module(0, false);
        EXPECT_FALSE(import3(&module, c.kind));
        EXPECT_EQ(module.trace, (std::vector<std::string>{c.import2, "Import"}));
    }
    TraceModule module(0, false);
    // The flag is declared as int here so that a value wider than a bool can be passed. 0x100 is
    // not zero, but its low byte is.
    Export<bool (*)(AW::AObject*, int)>("AM_InstallationTester", "Import2")(&module, 0x100);
    EXPECT_EQ(module.trace.front(), "Import2(false)");  // only the low byte counts
}

TEST_F(ModuleTest, ModuleExportsForwardOrAnswerThemselves) {
    TraceModule module(0, false);
    Export<void (*)(AW::AObject*)>("AModule", "Init")(&module);
    // One call of the exported Init runs two virtual methods, and in this order.
    EXPECT_EQ(module.trace, (std::vector<std::string>{"Init", "ReAddFunctions"}));
    EXPECT_TRUE((Export<bool (*)(AW::AObject*)>("AModule", "Open")(&module)));
    EXPECT_TRUE((Export<bool (*)(AW::AObject*)>("AModule", "IsActive")(&module)));

    // The caller supplies a constructed string, and the export must replace its text and return
    // the same pointer. The old text shows that it is really overwritten.
    UnicodeString hostText = u"old";
    auto getCaption = Export<UnicodeString* (*)(UnicodeString*, AW::AObject*)>("AModule", "GetCaption");
    EXPECT_EQ(getCaption(&hostText, &module), &hostText);
    EXPECT_EQ(hostText, UnicodeString(u"Trace"));
}

TEST_F(ModuleTest, TesterKindExportsRefuseModulesOfOtherKinds) {
    // TraceModule derives from AM_PwrInstTester, which these exports do not accept as their kind,
    // so each answers 0.
    TraceModule module(0, false);
    EXPECT_EQ((Export<int (*)(AW::AObject*, int)>("AM_Tester", "HasWorkStepDialog")(&module, 1)), 0);
    EXPECT_EQ((Export<int (*)(AW::AObject*, int)>("AM_FunctionTester", "IsResultDrawable")(&module, 1)), 0);
    EXPECT_EQ(
        (Export<int (*)(AW::AObject*, const AW::CDetectionCallbacks*)>("AM_Tester", "DetectTester")(&module, nullptr)),
        0);
}

// A persistable object and a tester module that write a mark and read the stream's first byte.
class StreamObject : public AW::AObject {
public:
    void Write(BTL::COutStream& out) override { out << "W"; }
    void Read(BTL::CInStream& in) override { in.Stream()->ReadBuffer(&first, 1); }
    // Starts at 0 so that an 'x' found later can only come from the stream.
    char first = 0;
};
class MemoTester : public AW::AM_Tester {
public:
    MemoTester() : AM_Tester(0, false) {}
    UnicodeString GetCaption() override { return u""; }
    UnicodeString GetVersionText() override { return u""; }
    void GetMemo(int value, BTL::COutStream& out) override { out << "M" << value; }
    void GetImage(int value, BTL::COutStream& out) override { out << "I" << value; }
};

TEST_F(ModuleTest, StreamExportsWrapTheHostStreamForTheCall) {
    Classes::TMemoryStream stream;
    // Leaves the stream at position 100. Read is called after Write has moved it to 101, so it
    // finds an 'x' only by going back to the start.
    stream.WriteBuffer(std::string(100, 'x').data(), 100);

    StreamObject object;
    Export<void (*)(AW::AObject*, Classes::TStream*)>("AObject", "Write")(&object, &stream);
    EXPECT_EQ(stream.Size(), 101);  // appended where the stream stood
    Export<void (*)(AW::AObject*, Classes::TStream*)>("AObject", "Read")(&object, &stream);
    EXPECT_EQ(object.first, 'x');  // read from position 0

    MemoTester tester;
    stream.Clear();
    Export<void (*)(AW::AObject*, int, Classes::TStream*)>("AM_Tester", "GetMemo")(&tester, 7, &stream);
    Export<void (*)(AW::AObject*, int, Classes::TStream*)>("AM_Tester", "GetImage")(&tester, 8, &stream);
    // The second export continues where the first stopped, so each must have passed its whole text
    // to the stream by the time it returns.
    EXPECT_EQ(std::string(stream.Bytes().begin(), stream.Bytes().end()), "M7I8");

    // Other kinds and a missing stream are refused without touching anything.
    TraceModule module(0, false);
    Export<void (*)(AW::AObject*, int, Classes::TStream*)>("AM_Tester", "GetMemo")(&module, 7, &stream);
    Export<void (*)(AW::AObject*, Classes::TStream*)>("AObject", "Write")(&object, nullptr);
    // Still the 4 bytes of "M7I8".
    EXPECT_EQ(stream.Size(), 4);
}

TEST_F(ModuleTest, LinkAndReleaseOfAModule) {
    {
        // Handle 0 with the create flag set asks the host for a link. The request goes out under
        // the module's own class, the release under AObject.
        TraceModule created(0, true);
        EXPECT_NE(created.GetLinkHandle(), 0);
        EXPECT_EQ(created.AddResult(nullptr), 1);
    }
    EXPECT_EQ(host.CallCount("CM_PwrInstTester", "NewLink"), 1);
    EXPECT_EQ(host.CallCount("AObject", "DelLink"), 1);
    EXPECT_EQ(host.CallCount("CM_PwrInstTester", "AddResult"), 1);

    {
        // A handle that is already there wins over the create flag, so no NewLink is sent.
        TraceModule wrapped(77, true);
        EXPECT_EQ(wrapped.GetLinkHandle(), 77);
        // Drops the handle without a DelLink, so the count at the end of the test is still the one
        // sent for created.
        wrapped.Unlink();
    }
    {
        TraceModule unlinked(0, false);
        EXPECT_EQ(unlinked.GetLinkHandle(), 0);
    }
    EXPECT_EQ(host.CallCount("CM_PwrInstTester", "NewLink"), 1);

    // Made with new because the exported DelObject deletes it. It sends a second NewLink, which is
    // why that count is checked before this line.
    auto* module = new TraceModule(0, true);
    Export<void (*)(AW::AObject*)>("AModule", "DelObject")(module);
    EXPECT_EQ(host.CallCount("AObject", "DelLink"), 1);  // the host's delete sends nothing back
}

TEST_F(ModuleTest, ClassIdIsAskedForTheMostDerivedRegisteredName) {
    AW::RegisterTypeName(typeid(TraceModule), "Test::TraceModule");
    host.RegisterClass("Test::TraceModule", nullptr);
    TraceModule module(0, false);
    auto cid = Export<std::int32_t (*)(AW::AObject*)>("AObject", "GetAddInCID");
    // The class was registered last, so its id is expected to equal the number of registered
    // classes.
    EXPECT_EQ(cid(&module), std::int32_t(host.RegisteredClasses().size()));
    EXPECT_EQ(host.Calls().back().args, std::vector<std::string>{"Test::TraceModule"});
}

}  // namespace
