/*
 * Checks the add-in's side of the link to its host. SORVA is given the host's link record, asks
 * the host to accept the interface, then fills in the record and hands over the classes waiting in
 * the registry, which can happen once per process state. The remaining tests cover the map that
 * finds exported functions by class and name, and the cache that looks up host functions on first
 * use. All of this is process-wide state, which some tests reset themselves to get back to the
 * time before loading.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "BTL/UTL_Assert.h"
#include "framework/AW_AddIn.h"
#include "framework/AW_HostFunction.h"
#include "framework/AW_RegisteredClasses.h"
#include "framework/KW_FunctionExportMap.h"
#include "tests/BTL/AssertAnswer.h"
#include "tests/framework/LinkFixture.h"

namespace {

using HandshakeTest = LinkFixture;

// Tells whether the names of part occur in whole in the same order, with gaps allowed. Each search
// starts behind the last match: {A, C} is found in {A, B, C}, but {C, A} is not, since nothing
// follows C.
bool IsSubsequence(const std::vector<std::string>& whole, const std::vector<std::string>& part) {
    auto it = whole.begin();
    for (const std::string& name : part) {
        it = std::find(it, whole.end(), name);
        if (it == whole.end()) return false;
        ++it;
    }
    return true;
}

TEST_F(HandshakeTest, RefusedInterfaceLeavesRecordAndRegistryUntouched) {
    host.acceptInterface = false;
    std::size_t pending = AW::CRegisteredClasses::Pending()->size();

    SORVA(&host.Link());

    const AW::CAddInLink& link = host.Link();
    EXPECT_EQ(link.interfaceTag, 0u);
    EXPECT_EQ(link.interfaceVersion, 0);
    EXPECT_TRUE(host.addInName.IsEmpty());
    EXPECT_EQ(link.addIn, nullptr);
    EXPECT_EQ(link.exports, nullptr);
    EXPECT_EQ(AW::GetLinkRecord(), nullptr);
    // This has to stop the test on failure, because the next line dereferences the pointer.
    ASSERT_NE(AW::CRegisteredClasses::Pending(), nullptr);
    EXPECT_EQ(AW::CRegisteredClasses::Pending()->size(), pending);
    // The host was asked about tag and version and nothing else, so a refusal ends the handshake
    // at its first call.
    ASSERT_EQ(host.Calls().size(), 1u);
    EXPECT_EQ(host.Calls()[0].method, "CheckInterface");
    EXPECT_EQ(host.Calls()[0].args, (std::vector<std::string>{"0x53462B41", "1100"}));
}

TEST_F(HandshakeTest, AcceptedHandshakeWritesIdentityAndHandsOverClassesInOrder) {
    // Counted before the handshake, because an accepted one leaves Pending() null.
    std::size_t pending = AW::CRegisteredClasses::Pending()->size();

    SORVA(&host.Link());

    const AW::CAddInLink& link = host.Link();
    EXPECT_EQ(link.interfaceTag, 0x53462B41u);
    EXPECT_EQ(link.interfaceVersion, 1100);
    EXPECT_EQ(host.addInName, UnicodeString(u"Brannoc_Instruments::KESTA_6XX_VELTRONA"));
    EXPECT_EQ(link.addIn, AW::GetAddIn());
    EXPECT_EQ(link.exports, AW::GetAddInExports());
    EXPECT_EQ(AW::GetLinkRecord(), &host.Link());
    EXPECT_EQ(AW::GetAddIn()->GetLinkHandle(), QMHost::CHost::kAddInLinkHandle);
    EXPECT_EQ(host.CallCount("service", "Connect"), 1);

    std::vector<std::string> names;
    for (const auto& c : host.RegisteredClasses()) names.push_back(c.typeName);
    EXPECT_EQ(names.size(), pending);
    EXPECT_EQ(names.front(), "KS6::CAddIn");
    // Other classes may be registered in between; what is fixed is the relative order of these
    // and, above, that the add-in class comes first.
    EXPECT_TRUE(IsSubsequence(names, {"KS6::CAddIn", "AW::CLST_Machine", "AW::CLST_VDE_0100", "AW::AIniData",
                                      "AW::CMenuItem", "AW::CLST_Customer", "AW::CEvalItems", "AW::CResults",
                                      "AW::CTransfers", "AW::CValues", "AW::CLST", "AW::CScript"}));
    EXPECT_EQ(AW::CRegisteredClasses::Pending(), nullptr);
}

TEST_F(HandshakeTest, SecondHandshakeFindsNoRegistry) {
    SORVA(&host.Link());
    // Created after the first handshake, so the single box counted below comes from the second;
    // answering No lets the call return instead of throwing.
    AssertAnswer no(IDNO);
    SORVA(&host.Link());
    ASSERT_EQ(no.boxes.size(), 1u);
    // The text holds the source line of the assertion, so moving code in AW_RegisteredClasses
    // means changing the number here.
    EXPECT_NE(no.boxes[0].text.ToUtf8().find("AW_RegisteredClasses\nLine 152"), std::string::npos);
}

TEST_F(HandshakeTest, WithoutAddInObjectOnlyTheRecordIsKept) {
    AW::Testing::ResetProcessState();  // no load: no add-in object
    SORVA(&host.Link());
    EXPECT_EQ(AW::GetLinkRecord(), &host.Link());
    // The record is remembered, but without an add-in object no identity is written into it: tag
    // and exports stay as they were.
    EXPECT_EQ(host.Link().interfaceTag, 0u);
    EXPECT_EQ(host.Link().exports, nullptr);
}

using ExportMapTest = LinkFixture;

TEST_F(ExportMapTest, LookupIsExactAndCaseSensitive) {
    EXPECT_NE(KW::CFunctionExportMap::Lookup("AAddIn", "Init"), nullptr);
    EXPECT_EQ(KW::CFunctionExportMap::Lookup("AAddIn", "init"), nullptr);
    EXPECT_EQ(KW::CFunctionExportMap::Lookup("aaddin", "Init"), nullptr);
    EXPECT_EQ(KW::CFunctionExportMap::Lookup("AAddIn", "Missing"), nullptr);
    EXPECT_NE(KW::CFunctionExportMap::Lookup("CMenuItem", "Click"), nullptr);
}

TEST_F(ExportMapTest, LookupBeforeAnyRegistrationYieldsNothing) {
    AW::Testing::ResetProcessState();
    EXPECT_EQ(KW::CFunctionExportMap::Lookup("AAddIn", "Init"), nullptr);
}

int First() { return 1; }
int Second() { return 2; }

TEST_F(ExportMapTest, DuplicateKeyAssertsAndTheLaterFunctionWins) {
    KW::CFunctionExportMap::Register(&First, "Test", "Twice");
    {
        // The inner scope ends the No answer before the Yes answer below takes over. After No the
        // registration goes ahead and replaces First; after Yes it throws.
        AssertAnswer no(IDNO);
        KW::CFunctionExportMap::Register(&Second, "Test", "Twice");
        ASSERT_EQ(no.boxes.size(), 1u);
        // This number is also a source line and has to follow changes in KW_FunctionExportMap.
        EXPECT_NE(no.boxes[0].text.ToUtf8().find("KW_FunctionExportMap\nLine 39"), std::string::npos);
    }
    EXPECT_EQ(KW::CFunctionExportMap::Lookup("Test", "Twice"), reinterpret_cast<void*>(&Second));

    AssertAnswer yes(IDYES);
    EXPECT_THROW(KW::CFunctionExportMap::Register(&First, "Test", "Twice"), UTL::XAssert);
}

using HostFunctionTest = LinkFixture;

TEST_F(HostFunctionTest, EachHostFunctionIsLookedUpOnceAlsoWhenAbsent) {
    Link();
    // Withdrawing after the link still takes effect, because these functions are looked up when
    // first used and not during the handshake.
    host.Withdraw("CAddIn", "GetAppTitle");
    host.Withdraw("CAddIn", "GetAddInFileName");
    AW::AAddIn& addIn = *AW::GetAddIn();

    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(addIn.GetAppVersionNo(), UnicodeString(u"11.0"));
        EXPECT_TRUE(addIn.GetAppTitle().IsEmpty());
        // With the host function gone the file name reads "0", while the name without extension is
        // still found.
        EXPECT_EQ(addIn.GetAddInFileName(), UnicodeString(u"0"));
        EXPECT_EQ(addIn.GetAddInFileNameWithoutExt(), UnicodeString(u"ks6addin"));
    }
    EXPECT_EQ(host.LookupCount("CAddIn", "GetAppVersionNo"), 1);
    // A failed lookup is remembered too: three rounds ask the host once. A function that exists is
    // also looked up once but called each time, hence the 3 below.
    EXPECT_EQ(host.LookupCount("CAddIn", "GetAppTitle"), 1);
    EXPECT_EQ(host.LookupCount("CAddIn", "GetAddInFileName"), 1);
    EXPECT_EQ(host.CallCount("CAddIn", "GetAppVersionNo"), 3);
}

TEST_F(HostFunctionTest, NothingIsAskedOrKeptBeforeTheLink) {
    AW::CHostFunction cache;
    EXPECT_EQ(AW::ResolveHostFunction(cache, "CAddIn", "GetAppTitle"), nullptr);
    Link();
    // The same cache object now resolves, so the null from before the link was not stored, unlike
    // the absence reported by a linked host.
    EXPECT_NE(AW::ResolveHostFunction(cache, "CAddIn", "GetAppTitle"), nullptr);
}

}  // namespace
