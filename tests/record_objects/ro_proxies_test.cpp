#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <cstring>
#include <string>
#include <vector>

#include "BTL/BTL_Streams.h"
#include "framework/AW_XHostLink.h"
#include "framework/KW_FunctionExportMap.h"
#include "record_objects/AW_RO_ObjectDef.h"
#include "record_objects/AW_RO_Record.h"
#include "tests/BTL/AssertAnswer.h"
#include "tests/common/HostDatabase.h"
#include "tests/common/StreamText.h"
#include "tests/framework/LinkFixture.h"

// Declared by hand with C linkage, so the linker matches it by name alone and a changed parameter
// list would go unnoticed.
extern "C" void SORVA_RO(void* record);

namespace {

using AW::TLinkHandle;

// Looks an exported entry up by class and method and casts it to F. Nothing checks F against the
// entry, so its parameters and calling convention have to be right.
template <class F>
F Export(const char* className, const char* method) {
    return reinterpret_cast<F>(KW::CFunctionExportMap::Lookup(className, method));
}

class RoProxies : public LinkFixture {
protected:
    void SetUp() override {
        LinkFixture::SetUp();
        Link();
    }
};

TEST_F(RoProxies, RecordsAndContainersLinkUnderTheirClassAndReleaseAsRecordObjects) {
    { AW::CRoRecord record(0, true); }
    { AW::CRoContainer container(0, true); }
    { AW::CRoRecord wrapped(55, false); }
    // The record and the container each log a NewLink and a DelLink. The record on handle 55 was
    // given its handle, so it logs only the last DelLink.
    EXPECT_EQ(HostMethods(),
              (std::vector<std::string>{"_CRoRecord.NewLink", "_ARoObject.DelLink", "_CRoContainer.NewLink",
                                        "_ARoObject.DelLink", "_ARoObject.DelLink"}));
    { AW::CRoRecord unlinked(0, false); }
    // Handle 0 without linking has nothing to release, so the log stays at five calls.
    EXPECT_EQ(HostMethods().size(), 5u);
}

TEST_F(RoProxies, EachHostFunctionIsLookedUpOnceAlsoWhenTheHostHasNone) {
    { AW::CRoRecord a(0, true), b(0, true); }
    // Two records were linked, but the function was looked up only for the first.
    EXPECT_EQ(host.LookupCount("_CRoRecord", "NewLink"), 1);
    // Withdrawn before the first Close, because the answer to the look-up is kept. That it was
    // missing is kept too: both calls throw after a single look-up.
    host.Withdraw("_CRoCursor", "Close");
    AW::CRoCursor cursor(77, false);
    EXPECT_THROW(cursor.Close(), AW::XHostLink);
    EXPECT_THROW(cursor.Close(), AW::XHostLink);
    EXPECT_EQ(host.LookupCount("_CRoCursor", "Close"), 1);
    cursor.Unlink();
}

// The failure log takes a plain function, which cannot carry state, so the lines are collected
// here.
std::vector<UnicodeString> gLogged;
void Logged(const UnicodeString& line) { gLogged.push_back(line); }

TEST_F(RoProxies, MissingLinkFunctionsAreAssertedLoggedAndNeverCalled) {
    gLogged.clear();
    AW::SetFailureLog(&Logged);
    host.Withdraw("_CRoRecord", "NewLink");
    host.Withdraw("_ARoObject", "DelLink");
    {
        // Answers the assertion box with No and keeps its text. The record below is then still
        // constructed, with handle 0.
        AssertAnswer no(IDNO);
        AW::CRoRecord record(0, true);
        EXPECT_EQ(record.GetHandle(), 0);
        ASSERT_EQ(no.boxes.size(), 1u);
        // Pos counts from 1 and gives 0 when the text is not found.
        EXPECT_NE(no.boxes[0].text.Pos(u"_AW_LinkSupport"), 0);
        EXPECT_NE(no.boxes[0].text.Pos(u"52"), 0);
    }
    {
        AssertAnswer yes(IDYES);
        // Made with new so that its destructor runs at a chosen point, while the answer Yes is in
        // force.
        auto* record = new AW::CRoRecord(66, false);
        delete record;  // the assertion stays inside the destructor
        ASSERT_EQ(yes.boxes.size(), 1u);
        EXPECT_NE(yes.boxes[0].text.Pos(u"67"), 0);
    }
    // Taken out again so that later tests do not write into gLogged.
    AW::SetFailureLog(nullptr);
    EXPECT_TRUE(HostMethods().empty());
    ASSERT_GE(gLogged.size(), 2u);
    EXPECT_EQ(gLogged[0], u"The host offers no _CRoRecord.NewLink");
    EXPECT_EQ(gLogged[1], u"The host offers no _ARoObject.DelLink");
}

TEST_F(RoProxies, NewObjectAndDelObjectEntries) {
    using TNew = void*(AW_STDCALL*)(TLinkHandle);
    using TDel = void(AW_STDCALL*)(void*);
    for (const char* cls : {"CRoDbToDbDataCopier", "CRoCursor", "CRoDatabase", "CRoContainer", "CRoRecord"}) {
        SCOPED_TRACE(cls);
        auto newObject = Export<TNew>(cls, "NewObject");
        ASSERT_NE(newObject, nullptr);
        void* proxy = newObject(91);
        EXPECT_EQ(static_cast<AW::CLinkedProxy*>(proxy) != nullptr, true);
        // Containers and records are deleted through the entry of their common base, the other
        // classes through their own.
        const char* delClass =
            std::strcmp(cls, "CRoContainer") == 0 || std::strcmp(cls, "CRoRecord") == 0 ? "ARoObject" : cls;
        auto delObject = Export<TDel>(delClass, "DelObject");
        ASSERT_NE(delObject, nullptr);
        // Unlike a plain delete, which sends DelLink even for a handle that was handed in, as
        // record 55 above shows, this entry leaves the handle with the host.
        delObject(proxy);
        delObject(nullptr);
    }
    EXPECT_TRUE(HostMethods().empty());  // wrapped host objects are dropped without DelLink

    AssertAnswer no(IDNO);
    // With handle 0 the entry asserts, and after the answer No it still gives an object, one
    // without a link.
    auto* record = static_cast<AW::CRoRecord*>(Export<TNew>("CRoRecord", "NewObject")(0));
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->GetHandle(), 0);
    ASSERT_EQ(no.boxes.size(), 1u);
    EXPECT_NE(no.boxes[0].text.Pos(u"98"), 0);
    Export<TDel>("ARoObject", "DelObject")(record);
}

TEST_F(RoProxies, DatabaseEntriesAnswerWhateverObjectTheyAreGiven) {
    using TNumber = std::int32_t(AW_STDCALL*)(void*);
    using TNewRo = TLinkHandle(AW_STDCALL*)(void*, std::int32_t);
    // The answer does not depend on the object, so null will do.
    EXPECT_EQ(Export<TNumber>("CRoDatabase", "GetVersion")(nullptr), 110);
    EXPECT_EQ(Export<TNumber>("CRoDatabase", "GetAddInDBDefNo")(nullptr), 11000);
    AW::CRoDatabase plain(12, false);
    // The plain database class makes no typed objects, so a class number gives handle 0, and so
    // does a null database.
    EXPECT_EQ(Export<TNewRo>("CRoDatabase", "NewRoObject")(&plain, 273), 0);
    EXPECT_EQ(Export<TNewRo>("CRoDatabase", "NewRoObject")(nullptr, 273), 0);
    plain.Unlink();
}

TEST_F(RoProxies, SorvaRoWritesOnlyTheDefinitionNumber) {
    unsigned char record[64];
    // The pattern shows up stray writes: all bytes except 40 to 43 must still hold it after the
    // call.
    std::memset(record, 0xAB, sizeof record);
    SORVA_RO(record);
    for (int i = 0; i < 64; ++i)
        if (i < 40 || i > 43) {
            EXPECT_EQ(record[i], 0xAB) << i;
        }
    std::int32_t number = 0;
    // Copied out because the bytes of a char array need not be aligned for a 32-bit number.
    std::memcpy(&number, record + 40, 4);
    EXPECT_EQ(number, 11000);
    SORVA_RO(nullptr);  // nothing to do
}

TEST_F(RoProxies, RegistersItsClassesAfterTheOtherProxiesInLoadOrder) {
    std::vector<std::string> names;
    for (const auto& cls : host.RegisteredClasses()) names.push_back(cls.typeName);
    const std::vector<std::string> ours = {"AW::CRoDbToDbDataCopier", "AW::CRoCursor",    "AW::CRoDatabase",
                                           "AW::CRoObjectDef",        "AW::CRoContainer", "AW::CRoRecord"};
    auto first = std::find(names.begin(), names.end(), ours[0]);
    ASSERT_NE(first, names.end());
    // Compares an unbroken run of six names from the first one on, so a class registered in
    // between or out of order fails.
    EXPECT_EQ(std::vector<std::string>(first, first + long(ours.size())), ours);
    EXPECT_EQ(std::count(names.begin(), names.end(), "AW::CRoDbToDbDataCopier"), 1);
}

TEST_F(RoProxies, LookUpsWithUnequalCountsAskNothing) {
    AW::CRoDatabase database(12, false);
    AW::CRoKey key;
    key.AddInt(1).AddInt(2);
    AW::CRoFieldNos fields;
    fields.Add(0);
    host.ClearCalls();
    // Two key values against one field number: the call gives null before anything is sent to the
    // host.
    EXPECT_EQ(database.LoadRecord(157, key, fields), nullptr);
    EXPECT_TRUE(host.Calls().empty());
    database.Unlink();
}

TEST_F(RoProxies, ClearCachesIsSkippedWhenTheHostHasNone) {
    host.Withdraw("_CRoDatabase", "ClearCaches");
    AW::CRoDatabase database(12, false);
    // A missing ClearCaches is passed over in silence, while a missing Close on a cursor throws.
    database.ClearCaches();
    EXPECT_TRUE(HostMethods().empty());
    database.Unlink();
}

// The copier's hooks pass the host the records' handles and hand its answer back.
std::vector<TLinkHandle> gHookArgs;
// Notes all four arguments in one list, the number beside the handles, and answers 17 so that the
// test can recognise the value coming back through the hook.
std::int32_t AW_STDCALL HostCopyReference(TLinkHandle copier, TLinkHandle a, TLinkHandle b, std::int32_t n) {
    gHookArgs = {copier, a, b, n};
    return 17;
}

TEST_F(RoProxies, CopierHooksReachTheHostWithHandles) {
    host.Offer("_CRoDbToDbDataCopier", "DoCopyReference", reinterpret_cast<void*>(&HostCopyReference));
    using THook = std::int32_t(AW_STDCALL*)(void*, void*, void*, int);
    auto* copier = new AW::CRoDbToDbDataCopier(300, false);
    AW::CRoRecord a(301, false), b(302, false);
    // The entry is given pointers to proxies; the host has to receive their handles 300, 301 and
    // 302, with the 4 unchanged.
    EXPECT_EQ(Export<THook>("CRoDbToDbDataCopier", "DoCopyReference")(copier, &a, &b, 4), 17);
    EXPECT_EQ(gHookArgs, (std::vector<TLinkHandle>{300, 301, 302, 4}));
    a.Unlink();
    b.Unlink();
    copier->Unlink();
    delete copier;
}

// --- through the host's SQLite service ---

const char* const kDumpClasses = R"(
class 900 DUMPED record
field K_ID int64 pk auto
field F_NOTE memo
field F_NAME text sk
field F_TAG text sk
ref 0 items 901
class 901 PARTS list of 902 by K_OWNER
class 902 PART record
field K_ID int64 pk auto
field K_OWNER int64
)";

class RoService : public RoProxies {
protected:
    // Stands before the database because members are built in the order of declaration and the
    // database is built from the schema.
    QMHost::CSchema schema = QMHost::CSchema::Parse(kDumpClasses);
    ks6test::HostDatabase database{schema, false};
    std::unique_ptr<AW::CRoDatabase> linked;

    void SetUp() override {
        RoProxies::SetUp();
        linked = std::make_unique<AW::CRoDatabase>(0, true);
    }
    // The proxy goes first, while the add-in is still linked and its release can reach the host.
    void TearDown() override {
        linked.reset();
        RoProxies::TearDown();
    }
    AW::CRoDatabase& Db() { return *linked; }

    // Takes the dump as a pointer to member, so the same helper serves DumpKey and DumpFields, on
    // records as well as containers.
    static std::string Dump(void (AW::ARoObject::*dump)(BTL::COutStream&), AW::ARoObject& object) {
        return ks6test::StreamText([&](BTL::COutStream& out) { (object.*dump)(out); });
    }
};

TEST_F(RoService, DumpsOfKeysFieldsAndTypeName) {
    auto* record = static_cast<AW::CRoRecord*>(Db().CreateRecord(900));
    ASSERT_NE(record, nullptr);
    // Empty texts in a key are no value.
    EXPECT_EQ(Dump(&AW::ARoObject::DumpKey, *record), "DUMPED : {PK : [\"1\"], SK : [NULL,NULL]}");
    // Fields are numbered from 0 in the order of the schema text: 2 is F_NAME and 3 is F_TAG, the
    // two parts of the secondary key.
    record->SetWString(2, u"x");
    record->SetWString(3, u"y");
    EXPECT_EQ(Dump(&AW::ARoObject::DumpKey, *record), "DUMPED : {PK : [\"1\"], SK : [\"x\",\"y\"]}");
    // The memo field's comma stays; its value is left out.
    EXPECT_EQ(Dump(&AW::ARoObject::DumpFields, *record), "DUMPED : {K_ID:1,,F_NAME:\"x\",F_TAG:\"y\"}\r\n");
    // Here the memo field does appear, as NULL, unlike in the dump of the fields.
    EXPECT_EQ(record->GetTypeName(), u"TypeDUMPED, K_ID=1, F_NOTE= NULL, F_NAME=x, F_TAG=y");
    record->Save(true);

    auto* part = static_cast<AW::CRoRecord*>(Db().CreateRecord(902));
    // Class 902 counts its own keys from 1 and has no secondary key, so the SK part is missing
    // altogether.
    EXPECT_EQ(Dump(&AW::ARoObject::DumpKey, *part), "PART : {PK : [\"1\"]}");
    // Reference 0 of class 900 leads to class 901, the list of 902 records that belong to this one
    // by K_OWNER.
    auto* parts = static_cast<AW::CRoContainer*>(record->_GetObject(0));
    ASSERT_NE(parts, nullptr);
    parts->AddItem(part);
    parts->AddItem(Db().CreateRecord(902));
    // Key is that of the owning record, 1, and Items holds the primary key of each part, 1 and 2.
    EXPECT_EQ(Dump(&AW::ARoObject::DumpFields, *parts), "PARTS.L : {Key : [\"1\"],Items : [[\"1\"],[\"2\"]]}\r\n");
    EXPECT_EQ(Dump(&AW::ARoObject::DumpKey, *parts), "PARTS.L : {Key : [\"1\"]}");
}

TEST_F(RoService, DatesOfZeroClearTheField) {
    QMHost::CSchema dated = QMHost::CSchema::Parse("class 1 T record\nfield K_ID int64 pk auto\nfield F_AT datetime\n");
    ks6test::HostDatabase other(dated, false);
    // Linked after the second database was set up, so that record class 1 comes from the dated
    // schema and not from the fixture's.
    AW::CRoDatabase otherDb(0, true);
    AW::ARoObject* record = otherDb.CreateRecord(1);
    for (auto set : {&AW::ARoObject::SetDate, &AW::ARoObject::SetTime, &AW::ARoObject::SetDateTime}) {
        // Puts a value in first, so that IsNull below proves the clearing. The log is emptied
        // afterwards to leave this call out.
        record->SetDateTime(1, 3.0);
        host.ClearCalls();
        (record->*set)(1, 0.0);
        EXPECT_EQ(HostMethods(), std::vector<std::string>{"_ARoObject.Clear"});
        EXPECT_TRUE(record->IsNull(1));
        host.ClearCalls();
        (record->*set)(1, 0.5);
        // Half a day is not zero, so all three setters send it on as SetDateTime, and SetDate does
        // not cut off the fraction.
        EXPECT_EQ(HostMethods(), std::vector<std::string>{"_ARoObject.SetDateTime"});
        EXPECT_EQ(host.Calls().back().args.back(), "0.5");
    }
}

TEST_F(RoService, NoRecordPassesHandleZero) {
    QMHost::CSchema refs =
        QMHost::CSchema::Parse("class 1 A record\nfield K_ID int64 pk auto\nfield K_B int64\nref 0 K_B 1\n");
    ks6test::HostDatabase other(refs, false);
    AW::CRoDatabase otherDb(0, true);
    auto* a = static_cast<AW::CRoRecord*>(otherDb.CreateRecord(1));
    // The record refers to itself: reference 0 goes through K_B, field 1, to class 1, so setting
    // it copies the record's own key into that field.
    a->_SetObject(0, a);
    EXPECT_EQ(a->GetInt64(1), a->GetInt64(0));
    // Following the reference gives the very same proxy, not a second one for the same row.
    EXPECT_EQ(a->_GetObject(0), a);
    host.ClearCalls();
    a->_SetObject(0, nullptr);
    // The host receives null as handle 0 and empties the field behind the reference, so reading it
    // back gives null.
    EXPECT_EQ(host.Calls().back().args.back(), "0");
    EXPECT_TRUE(a->IsNull(1));
    EXPECT_EQ(a->_GetObject(0), nullptr);
}

}  // namespace
