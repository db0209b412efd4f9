/*
 * Checks the keys and field-number lists used for look-ups, and the copy an object definition
 * takes of the record the host fills. The key and list tests need no host. The definition tests
 * run on the linked add-in: constructing a CRoObjectDef calls the host's Init, here mostly
 * FakeInit, which hands over gInit, and the getters then answer from the copy. The host entries
 * are plain functions, so they share their data with the tests through globals that SetUp refills
 * each time. A change to gInit therefore has to come before the definition is constructed.
 */
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "BTL/BTL_Streams.h"
#include "framework/AW_XHostLink.h"
#include "framework/KW_FunctionExportMap.h"
#include "platform/rtl/SysUtils.h"
#include "record_objects/AW_RO_ObjectDef.h"
#include "tests/common/StreamText.h"
#include "tests/framework/LinkFixture.h"

namespace {

using AW::CRoFieldNos;
using AW::CRoKey;

// Collects what Write puts on a stream, so one string comparison covers the values, their order
// and their count.
std::string Written(const CRoKey& key) {
    return ks6test::StreamText([&](BTL::COutStream& out) { key.Write(out); });
}

TEST(RoKey, TextForms) {
    struct Case {
        const char* what;
        CRoKey key;
        std::string written;
    };
    // Each adder returns the key, which allows the chains. 1 << 33 is 8589934592, too large for 32
    // bits, and shows that AddInt64 keeps the whole value.
    const Case cases[] = {
        {"a new key writes nothing", CRoKey(), ""},
        {"texts", CRoKey().AddString(u"A1").AddString(u"7"), "[\"A1\",\"7\"]"},
        {"numbers and flags", CRoKey().AddInt(-3).AddInt64(std::int64_t(1) << 33).AddBool(true).AddBool(false),
         "[-3,8589934592,1,0]"},
        {"an empty text is no value", CRoKey().AddString(u"").AddString(u"x").AddString(UnicodeString()),
         "[NULL,\"x\",NULL]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Written(c.key), c.written);
    }
    // A flag is stored as an int, hence the 1 and 0 in the text above.
    EXPECT_EQ(CRoKey().AddBool(true).Value(0).TypeIndex(), UTL::vtInt);
    // An empty text still takes up a place in the key, so the values after it keep their positions
    // against the field numbers.
    const CRoKey empty = CRoKey().AddString(u"");
    EXPECT_EQ(empty.Count(), 1);
    EXPECT_TRUE(empty.Value(0).IsNull());
}

TEST(RoKey, HoldsSixteenValuesAndIgnoresMore) {
    CRoKey key;
    for (int i = 0; i < 16; ++i) key.AddInt(i);
    // Values beyond the sixteenth are dropped without an error, and the chain goes on with the
    // same key.
    CRoKey& same = key.AddInt(99).AddString(u"x");
    EXPECT_EQ(&same, &key);
    EXPECT_EQ(key.Count(), 16);
    EXPECT_EQ(Written(key), "[0,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15]");

    CRoKey copy = key;
    EXPECT_EQ(Written(copy), Written(key));
}

TEST(RoFieldNos, ListAndBounds) {
    const int numbers[] = {4, 1, 9};
    const CRoFieldNos list(numbers, 3);
    EXPECT_EQ(list.Count(), 3);
    EXPECT_EQ(list.At(0), 4);
    EXPECT_EQ(list.At(2), 9);
    // An index outside the list answers -1 at both ends instead of reading past the numbers.
    EXPECT_EQ(list.At(-1), -1);
    EXPECT_EQ(list.At(3), -1);
    // Without an array the count of 5 is disregarded and the list is empty.
    EXPECT_EQ(CRoFieldNos(nullptr, 5).Count(), 0);

    CRoFieldNos chained;
    chained.Add(1).Add(5);
    for (int i = 0; i < 20; ++i) chained.Add(i);  // past the growth step
    // Two numbers from the chain and twenty from the loop. Loop value i lands at index i + 2, so
    // the last one, 19, is at 21.
    EXPECT_EQ(chained.Count(), 22);
    // A number added before the list grew has to survive the move to larger storage.
    EXPECT_EQ(chained.At(1), 5);
    EXPECT_EQ(chained.Data()[21], 19);
}

// --- definitions copied from the host's record ---

KW::CRoObjectDefInit gInit;
// Owns the characters that the pointers in gInit refer to. Assigning to one of these strings can
// move its characters, so c_str() has to be taken again afterwards, as SetUp does.
std::u16string gTexts[6];
int gFieldDefCalls = 0;

// Stands in for the host's Init. The version and the text6 pointer come from the caller, so they
// are saved before the whole record is overwritten and put back after it. The sixth text is
// written into the caller's string, while the others are handed over as pointers.
void AW_STDCALL FakeInit(AW::TLinkHandle, KW::CRoObjectDefInit* init) {
    const std::int32_t version = init->version;
    UnicodeString* text6 = init->text6;
    *init = gInit;
    init->version = version;
    init->text6 = text6;
    if (text6) *text6 = u"sixth";
}

// Names repeat every three fields, which lets even the last field of a huge definition have one.
// The literals outlive the call, so the pointer stays valid. A negative field number must be
// turned away before it gets here, as it would index in front of the array.
void AW_STDCALL FakeFieldDef(AW::TLinkHandle, std::int32_t field, AW::CRoFieldDef* def) {
    ++gFieldDefCalls;
    static const char16_t* names[] = {u"F0", u"F1", u"F2"};
    def->name = names[field % 3];
    def->typeCode = 15;
}

class RoObjectDef : public LinkFixture {
protected:
    void SetUp() override {
        LinkFixture::SetUp();
        Link();
        // Clears whatever counts, flags and keys the previous test left in the shared record.
        gInit = KW::CRoObjectDefInit{};
        gFieldDefCalls = 0;
        gTexts[0] = u"one";
        gTexts[1] = u"NAME";
        gTexts[2] = u"P";
        gTexts[3] = u"Q";
        gTexts[4] = u"five";
        gInit.text1 = gTexts[0].c_str();
        gInit.name = gTexts[1].c_str();
        // P and Q differ so that mixing up these two neighbouring members shows: text 4 has to
        // read P and text 3 has to read Q.
        gInit.text4 = gTexts[2].c_str();  // offset 36
        gInit.text3 = gTexts[3].c_str();  // offset 40
        gInit.text5 = gTexts[4].c_str();
        gInit.fieldCount = 3;
        host.Offer("_CRoObjectDef", "Init", reinterpret_cast<void*>(&FakeInit));
        host.Offer("_CRoObjectDef", "GetFieldDef", reinterpret_cast<void*>(&FakeFieldDef));
    }
};

TEST_F(RoObjectDef, CopiesTheRecordTheHostFills) {
    gInit.kind = 3;
    gInit.primaryKeyCount = 2;
    gInit.primaryKey[0] = 0;
    // Field 9 does not exist in a definition of three fields, yet it comes through: key numbers
    // are copied without a check against the field count.
    gInit.primaryKey[1] = 9;
    gInit.secondaryKeyCount = 1;
    gInit.secondaryKey[0] = 4;
    gInit.referenceCount = 2;
    gInit.references1[1] = 240;
    gInit.references2[1] = 7;
    gInit.flag1 = 0;
    gInit.lookupCount = 5;  // not taken without the flag
    gInit.thirdCount = 1;
    gInit.third[0] = 33;
    AW::CRoObjectDef def(77, false);
    EXPECT_EQ(def.GetHandle(), 77);
    EXPECT_EQ(def.GetName(), u"NAME");
    EXPECT_EQ(def.GetText(1), u"one");
    EXPECT_EQ(def.GetText(3), u"Q");
    EXPECT_EQ(def.GetText(4), u"P");
    EXPECT_EQ(def.GetText(5), u"five");
    EXPECT_EQ(def.GetText(6), u"sixth");
    // Only texts 1 to 6 exist; another number gives an empty text.
    EXPECT_EQ(def.GetText(7), u"");
    EXPECT_EQ(def.GetFieldCount(), 3);
    EXPECT_EQ(def.GetPrimaryKeyFields().Count(), 2);
    EXPECT_EQ(def.GetPrimaryKeyFields().At(1), 9);
    EXPECT_EQ(def.GetSecondaryKeyFields().At(0), 4);
    EXPECT_EQ(def.GetReferenceCount(), 2);
    EXPECT_EQ(def.GetReference1(0), 0);  // as the host wrote it
    EXPECT_EQ(def.GetReference1(1), 240);
    EXPECT_EQ(def.GetReference2(1), 7);
    EXPECT_EQ(def.GetReference1(2), -1);  // past the count: no reference
    EXPECT_EQ(def.GetLookupCount(), 0);
    EXPECT_EQ(def.GetThirdCount(), 1);
    EXPECT_EQ(def.GetThird(0), 33);
}

TEST_F(RoObjectDef, NameCarriesTheKind) {
    for (const auto& [kind, heading] : {std::pair{0, "NAME"}, std::pair{2, "NAME.S"}, std::pair{3, "NAME.L"}}) {
        // Made anew for each kind, because the kind is taken over during construction. Kind 0
        // leaves the name bare, 2 adds .S and 3 adds .L.
        gInit.kind = kind;
        AW::CRoObjectDef def(5, false);
        EXPECT_EQ(ks6test::StreamText([&](BTL::COutStream& out) { def.WriteName(out); }), heading);
    }
}

// Counts beyond the arrays are cut to their sizes; the lookups count only with the flag.
TEST_F(RoObjectDef, CountsFromTheHostAreCutToTheArrays) {
    gInit.primaryKeyCount = 40;
    // A negative count is taken as 0, not as a large unsigned number.
    gInit.secondaryKeyCount = -3;
    gInit.referenceCount = 500;
    gInit.flag1 = 1;
    // One more than the 128 places, as 33 below is one more than 32, to catch a limit that is off
    // by one.
    gInit.lookupCount = 129;
    gInit.thirdCount = 33;
    gInit.fieldCount = -1;
    AW::CRoObjectDef def(5, false);
    EXPECT_EQ(def.GetPrimaryKeyFields().Count(), 16);
    EXPECT_EQ(def.GetSecondaryKeyFields().Count(), 0);
    EXPECT_EQ(def.GetReferenceCount(), 128);
    EXPECT_EQ(def.GetLookupCount(), 128);
    EXPECT_EQ(def.GetThirdCount(), 32);
    EXPECT_EQ(def.GetFieldCount(), 0);

    // A broken host's field count does not make the add-in allocate gigabytes.
    gInit.fieldCount = std::numeric_limits<std::int32_t>::max();
    AW::CRoObjectDef huge(6, false);
    EXPECT_EQ(huge.GetFieldCount(), KW::CRoObjectDefInit::kMaxFields);
    // The last field inside the limit can still be fetched; the next number is already outside.
    EXPECT_NE(huge.GetFieldDef(KW::CRoObjectDefInit::kMaxFields - 1), nullptr);
    EXPECT_EQ(huge.GetFieldDef(KW::CRoObjectDefInit::kMaxFields), nullptr);
}

TEST_F(RoObjectDef, FieldDefinitionsAreFetchedOnceAndOnlyInsideTheDefinition) {
    AW::CRoObjectDef def(5, false);
    const AW::CRoFieldDef* first = def.GetFieldDef(1);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(std::u16string(first->name), u"F1");
    EXPECT_EQ(first->typeCode, 15);
    // The same pointer comes back and the call counter stays at 1, so the definition keeps what it
    // fetched.
    EXPECT_EQ(def.GetFieldDef(1), first);
    EXPECT_EQ(gFieldDefCalls, 1);
    // With three fields the valid numbers are 0 to 2. The counter below shows that the host is not
    // asked about others.
    EXPECT_EQ(def.GetFieldDef(3), nullptr);
    EXPECT_EQ(def.GetFieldDef(-1), nullptr);
    EXPECT_EQ(gFieldDefCalls, 1);

    // A field definition that nobody has filled does not start as all zeros.
    const AW::CRoFieldDef preset;
    EXPECT_EQ(preset.int0, 2);
    EXPECT_EQ(preset.int1, -1);
    EXPECT_EQ(preset.int11, -1);
    EXPECT_EQ(preset.name, nullptr);
}

// Throws out of the host's entry, so the constructor is left after it has been given its handle.
void AW_STDCALL FailingInit(AW::TLinkHandle, KW::CRoObjectDefInit*) {
    throw Sysutils::Exception(u"host: no definition");
}

TEST_F(RoObjectDef, AHostWithoutInitLeavesNoLinkedHalfBehind) {
    host.Withdraw("_CRoObjectDef", "Init");
    host.ClearCalls();
    // NewLink has already succeeded when Init turns out to be missing. A constructor that throws
    // gets no destructor call, so it has to release the new handle itself, which the single
    // DelLink confirms.
    EXPECT_THROW(AW::CRoObjectDef(0, true), AW::XHostLink);
    EXPECT_EQ(host.CallCount("_CRoObjectDef", "NewLink"), 1);
    EXPECT_EQ(host.CallCount("_CRoObjectDef", "DelLink"), 1);
}

// A definition the host hands over stays the host's when its Init fails or is missing: nothing
// is released for it, and the entry gives no object.
TEST_F(RoObjectDef, AWrappedDefinitionWhoseInitFailsSendsNoDelLink) {
    using TNew = AW::CRoObjectDef*(AW_STDCALL*)(AW::TLinkHandle);
    auto newObject = reinterpret_cast<TNew>(KW::CFunctionExportMap::Lookup("CRoObjectDef", "NewObject"));
    ASSERT_NE(newObject, nullptr);
    for (const bool missing : {false, true}) {
        SCOPED_TRACE(missing ? "missing" : "failing");
        if (missing)
            host.Withdraw("_CRoObjectDef", "Init");
        else
            host.Offer("_CRoObjectDef", "Init", reinterpret_cast<void*>(&FailingInit));
        host.ClearCalls();
        // The entry turns the exception into a null answer, whereas constructing the object
        // directly lets it through.
        EXPECT_EQ(newObject(77), nullptr);
        // Even with true as second argument a handle other than 0 is taken as given, so no NewLink
        // is sent.
        EXPECT_THROW(AW::CRoObjectDef(78, true), std::exception);
        EXPECT_EQ(host.CallCount("_CRoObjectDef", "NewLink"), 0);
        EXPECT_EQ(host.CallCount("_CRoObjectDef", "DelLink"), 0);
    }
}

}  // namespace
