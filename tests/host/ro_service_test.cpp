#include <gtest/gtest.h>

#include <cstddef>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "BTL/UTL_CVariant.h"
#include "host/FaultSwitch.h"
#include "host/HostFunctions.h"
#include "host/HostSchema.h"
#include "host/RecordObjects.h"
#include "host/RoBoundary.h"
#include "host/RoService.h"
#include "platform/rtl/SysUtils.h"
#include "platform/sqlite/Sqlite.h"
#include "record_objects/AW_RO_ObjectDef.h"
#include "record_objects/AW_RO_Record.h"
#include "record_objects/tables/QXRO_Database.h"
#include "record_objects/tables/QXRO_HostClasses.h"
#include "tests/common/HostDatabase.h"
#include "tests/common/WriteProtection.h"
#include "tests/framework/LinkFixture.h"

namespace {

using AW::ARoObject;
using AW::CRoContainer;
using AW::CRoRecord;
using Rows = std::vector<std::vector<std::string>>;

// The add-in's proxies on the stand-in host, over a seeded database of the test's own.
class RoService : public LinkFixture {
protected:
    void SetUp() override {
        LinkFixture::SetUp();
        SORVA(&host.Link());
        db = std::make_unique<QXRO::AwCDatabase>(0);
    }
    void TearDown() override {
        db.reset();
        QMHost::DisarmFaults();
        LinkFixture::TearDown();
    }

    // Every table of the file, row by row, as the sqlite3 shell shows them.
    std::map<std::string, Rows> Snapshot() const {
        std::map<std::string, Rows> tables;
        for (const auto& row : database.Query("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name"))
            tables[row[0]] = database.Query("SELECT * FROM \"" + row[0] + "\" ORDER BY rowid");
        return tables;
    }

    static int Field(ARoObject* record, const char16_t* name) {
        const int field = record->GetFieldNo(name);
        EXPECT_GE(field, 0) << UnicodeString(name).ToUtf8();
        return field;
    }
    static UnicodeString Text(ARoObject* record, const char16_t* name) {
        return record->GetWString(Field(record, name));
    }
    // A new instrument type, saved; its id.
    std::int64_t NewType(const char16_t* name) {
        ARoObject* type = db->CreateRecord(21);
        type->SetWString(Field(type, u"F_TYPE"), name);
        type->Save(true);
        return type->GetInt64(0);
    }
    Rows TypeGenerator() const {
        return database.Query("SELECT F_NEXT FROM QM_ID_GENERATOR WHERE F_TABLE = 'TEST_EQUIPMENT_TYPE'");
    }

    ks6test::HostDatabase database;
    std::unique_ptr<QXRO::AwCDatabase> db;
};

TEST_F(RoService, CreateReadUpdateDelete) {
    db->StartTransaction();
    ARoObject* type = db->CreateRecord(21);
    ASSERT_NE(type, nullptr);
    type->SetWString(1, u"Brannoc");
    type->SetWString(2, u"K 610");
    type->Save(true);
    db->Commit();
    const std::int64_t id = type->GetInt64(0);
    EXPECT_EQ(database.Query("SELECT K_ID, F_MANUFACTURER, F_TYPE FROM TEST_EQUIPMENT_TYPE"),
              (Rows{{std::to_string(id), "Brannoc", "K 610"}}));

    // The same row is the same object, by primary key or by any fields.
    EXPECT_EQ(db->GetRecord(21, AW::CRoKey().AddInt64(id)), type);
    EXPECT_EQ(db->GetRecord(21, AW::CRoKey().AddString(UnicodeString(std::to_string(id).c_str()))), type);
    AW::CRoFieldNos fields;
    fields.Add(1).Add(2);
    EXPECT_EQ(db->LoadRecord(21, AW::CRoKey().AddString(u"Brannoc").AddString(u"K 610"), fields), type);
    EXPECT_EQ(db->LoadRecord(21, AW::CRoKey().AddString(u"Brannoc").AddString(u"K 640"), fields), nullptr);
    EXPECT_EQ(db->GetRecord(21, AW::CRoKey().AddInt64(id).AddInt(1)), nullptr);  // not the key's length

    db->StartTransaction();
    type->SetWString(2, u"K 640");
    type->Save(true);
    db->Commit();
    EXPECT_EQ(database.Query("SELECT F_TYPE FROM TEST_EQUIPMENT_TYPE"), (Rows{{"K 640"}}));

    db->StartTransaction();
    db->ExecSQL(u"delete from TEST_EQUIPMENT_TYPE where K_ID = " + IntToStr(id), true);
    db->Commit();
    EXPECT_EQ(db->LoadRecord(21, AW::CRoKey().AddString(u"Brannoc").AddString(u"K 640"), fields), nullptr);
    EXPECT_TRUE(database.Query("SELECT * FROM TEST_EQUIPMENT_TYPE").empty());
}

// The host deletes a stored row through its own function; the object stands for a new row then.
TEST_F(RoService, TheHostDeletesARow) {
    ARoObject* measuring = db->GetRecord(157, AW::CRoKey().AddInt(10001));
    ASSERT_NE(measuring, nullptr);
    using TDelete = void(AW_STDCALL*)(AW::TLinkHandle);
    auto remove = reinterpret_cast<TDelete>(host.Function("_ARoObject", "Delete"));
    ASSERT_NE(remove, nullptr);
    remove(measuring->GetHandle());
    EXPECT_EQ(database.Query("SELECT K_ID FROM LU_EI_STD_MEASURING"), (Rows{{"10002"}}));
    EXPECT_EQ(db->GetRecord(157, AW::CRoKey().AddInt(10001)), nullptr);
    EXPECT_TRUE(measuring->IsNull(0));
}

TEST_F(RoService, RollbackLeavesTheDatabaseRowForRowAndCommitKeepsEverything) {
    const auto before = Snapshot();
    auto change = [&] {
        db->StartTransaction();
        ARoObject* facility = db->CreateRecord(240);
        facility->SetWString(Field(facility, u"F_NO"), db->GenFacilityNo(1));
        static_cast<CRoRecord*>(facility)->_SetObject(0, db->GetRecord(1, AW::CRoKey().AddInt64(1)));
        facility->Save(true);
        ARoObject* kind = db->GetRecord(273, AW::CRoKey().AddInt64(2));
        kind->SetWString(Field(kind, u"F_DSGN"), u"renamed");
        kind->Save(true);
        db->ExecSQL(u"insert into LU_EI_STD_MEASURING (K_ID, F_DSGN) values (40001, 'x')", true);
        db->GenFacilityPartNo(facility->GetInt64(0), 0);
    };
    change();
    db->Rollback();
    EXPECT_EQ(Snapshot(), before);
    // The objects read the rows as they are again.
    EXPECT_EQ(Text(db->GetRecord(273, AW::CRoKey().AddInt64(2)), u"F_DSGN"), u"Wiederholungspr\u00FCfung");

    change();
    db->Commit();
    const auto after = Snapshot();
    EXPECT_NE(after, before);
    EXPECT_EQ(database.Query("SELECT K_CUSTOMER_ID, F_NO FROM EI_FACILITY"), (Rows{{"1", "1"}}));
    EXPECT_EQ(database.Query("SELECT F_DSGN FROM EI_TASK_KIND WHERE K_ID = 2"), (Rows{{"renamed"}}));
    EXPECT_EQ(database.Query("SELECT F_DSGN FROM LU_EI_STD_MEASURING WHERE K_ID = 40001"), (Rows{{"x"}}));
}

TEST_F(RoService, CursorWalksAClassInKeyOrder) {
    db->ExecSQL(u"insert into EI_TASK_KIND (K_ID, F_DSGN, F_CATEGORY) values (9, 'neun', 0), (6, 'f\u00FCnf', 0)",
                true);
    AW::CRoCursor cursor(*db, 273);
    cursor.Open1(0, false);
    std::vector<std::int64_t> ids;
    std::vector<UnicodeString> names;
    for (; !cursor.isEof(); cursor.Next()) {
        ARoObject* record = cursor.getCurRecord();
        ASSERT_NE(record, nullptr);
        ids.push_back(record->GetInt64(0));
        names.push_back(QXRO::As<QXRO::AwATaskKind>(record)->Get_F_DSGN());
    }
    cursor.Close();
    EXPECT_EQ(ids, (std::vector<std::int64_t>{1, 2, 3, 4, 5, 6, 9}));
    EXPECT_EQ(names[5], u"f\u00FCnf");
    EXPECT_EQ(cursor.getCurRecord(), nullptr);
    EXPECT_TRUE(cursor.isEof());
}

// The seeded chain a report is prepared from: facility type, task list, task, task kind, test plan,
// step groups, test steps and their work steps of two classes.
TEST_F(RoService, SeededTaskChainThroughReferencesAndContainers) {
    auto* type = static_cast<CRoRecord*>(db->GetRecord(241, AW::CRoKey().AddInt64(1)));
    ASSERT_NE(type, nullptr);
    auto* taskList = static_cast<CRoContainer*>(type->_GetObject(1));
    ASSERT_NE(taskList, nullptr);
    ASSERT_EQ(taskList->GetCount(), 3);
    auto* task = static_cast<CRoRecord*>(static_cast<CRoRecord*>(taskList->GetItem(0))->_GetObject(0));
    ASSERT_NE(task, nullptr);
    EXPECT_EQ(QXRO::As<QXRO::AwATaskKind>(task->_GetObject(2))->Get_F_DSGN(), u"Erstpr\u00FCfung");
    EXPECT_EQ(taskList->GetItem(3), nullptr);

    auto* specs = static_cast<CRoContainer*>(task->_GetObject(0));
    ASSERT_EQ(specs->GetCount(), 1);
    auto* specItem = static_cast<CRoRecord*>(specs->GetItem(0));
    EXPECT_TRUE(specItem->GetBoolean(Field(specItem, u"F_ENABLED")));
    auto* testSpec = static_cast<CRoRecord*>(specItem->_GetObject(1));
    auto* groups = static_cast<CRoContainer*>(testSpec->_GetObject(0));
    ASSERT_EQ(groups->GetCount(), 3);
    std::vector<UnicodeString> workSteps;
    for (int g = 0; g < groups->GetCount(); ++g) {
        auto* steps = static_cast<CRoContainer*>(static_cast<CRoRecord*>(groups->GetItem(g))->_GetObject(1));
        for (int s = 0; s < steps->GetCount(); ++s) {
            auto* step = static_cast<CRoRecord*>(steps->GetItem(s));
            ARoObject* work = step->_GetObject(0);
            ASSERT_NE(work, nullptr);
            workSteps.push_back(IntToStr(step->GetInteger(Field(step, u"K_WORK_STEP_CID"))) + u" " +
                                Text(work, u"F_VAR_NAME"));
        }
    }
    EXPECT_EQ(workSteps, (std::vector<UnicodeString>{u"511 Q_SELECTION", u"511 Q_PROTECTION", u"511 Q_FUNCTION",
                                                     u"512 M_RLO", u"512 M_RISO", u"512 M_ZS"}));
}

TEST_F(RoService, ReferencesAndItemsSetByTheAddIn) {
    db->StartTransaction();
    auto* report = static_cast<CRoRecord*>(db->CreateRecord(251));
    report->Save(true);
    auto* used = static_cast<CRoContainer*>(report->_GetObject(1));
    ASSERT_NE(used, nullptr);
    EXPECT_EQ(used->GetCount(), 0);
    auto* equipment = static_cast<CRoRecord*>(db->CreateRecord(262));
    equipment->SetWString(Field(equipment, u"F_SERIAL_NO"), u"SN1");
    used->AddItem(equipment);
    EXPECT_EQ(used->GetCount(), 1);  // counted before it is stored
    EXPECT_EQ(used->GetItem(0), equipment);
    equipment->Save(true);
    used->AddItem(nullptr);
    EXPECT_EQ(used->GetCount(), 1);
    EXPECT_EQ(equipment->_GetObject(0), report);
    db->Commit();
    EXPECT_EQ(database.Query("SELECT K_TEST_REPORT_ID, F_SERIAL_NO FROM EI_USED_TEST_EQUIPMENT"),
              (Rows{{std::to_string(report->GetInt64(0)), "SN1"}}));

    // A reference takes rows of its class only; a polymorphic one records the class too.
    auto* result = static_cast<CRoRecord*>(db->CreateRecord(259));
    EXPECT_THROW(result->_SetObject(0, equipment), Sysutils::Exception);
    ARoObject* work = db->GetRecord(512, AW::CRoKey().AddInt64(2));
    result->_SetObject(4, work);
    EXPECT_EQ(result->GetInteger(Field(result, u"K_WORK_STEP_CID")), 512);
    EXPECT_EQ(result->GetInt64(Field(result, u"K_WORK_STEP_ID")), 2);
    EXPECT_EQ(result->_GetObject(4), work);
    EXPECT_THROW(result->_GetObject(99), Sysutils::Exception);
}

// Ids come from memory inside a transaction; after a rollback they are again those the stored
// generator gives, a savepoint's rollback included, and a row that brings its own id raises them.
TEST_F(RoService, IdsAfterRollbacksAreThoseTheStoredGeneratorGives) {
    db->StartTransaction();
    EXPECT_EQ(NewType(u"a"), 1);
    EXPECT_EQ(NewType(u"b"), 2);
    db->Rollback();
    EXPECT_TRUE(TypeGenerator().empty());

    db->StartTransaction();
    EXPECT_EQ(NewType(u"c"), 1);
    db->StartTransaction();
    EXPECT_EQ(NewType(u"d"), 2);
    EXPECT_EQ(NewType(u"e"), 3);
    db->Rollback();  // the savepoint only
    EXPECT_EQ(NewType(u"f"), 2);
    db->ExecSQL(u"insert into TEST_EQUIPMENT_TYPE (K_ID, F_TYPE) values (10, 'g')", true);
    EXPECT_EQ(NewType(u"h"), 11);
    db->Commit();
    EXPECT_EQ(TypeGenerator(), (Rows{{"11"}}));
    EXPECT_EQ(database.Query("SELECT K_ID, F_TYPE FROM TEST_EQUIPMENT_TYPE ORDER BY rowid"),
              (Rows{{"1", "c"}, {"2", "f"}, {"10", "g"}, {"11", "h"}}));
    // Outside a transaction each id is taken from the stored generator at once.
    EXPECT_EQ(NewType(u"i"), 12);
    EXPECT_EQ(TypeGenerator(), (Rows{{"12"}}));
}

// The id counters are written just before the final commit; when that write fails, the whole
// transaction is rolled back, its lock goes with it, and the next one starts afresh.
TEST_F(RoService, AFailedWriteOfTheIdCountersRollsTheTransactionBack) {
    Sqlite::Database other(database.Path());
    other.Exec(
        "CREATE TRIGGER refuse BEFORE UPDATE ON QM_ID_GENERATOR WHEN NEW.F_NEXT > 1 "
        "BEGIN SELECT RAISE(ABORT, 'counter refused'); END");
    const auto before = Snapshot();
    ARoObject* kind = db->GetRecord(273, AW::CRoKey().AddInt64(2));
    ASSERT_NE(kind, nullptr);
    db->StartTransaction();
    db->ExecSQL(u"delete from EI_TASK_KIND where K_ID = 1", true);
    kind->SetWString(Field(kind, u"F_DSGN"), u"renamed");
    kind->Save(true);
    EXPECT_EQ(NewType(u"a"), 1);
    EXPECT_EQ(NewType(u"b"), 2);  // counted in memory
    try {
        db->Commit();
        ADD_FAILURE() << "no failure";
    } catch (const std::exception& error) {
        // The trigger's own words are SQLite's: the user reads its result code (a trigger's refusal).
        EXPECT_EQ(std::string(error.what()), "Access to the database \"" + database.Path() +
                                                 "\" failed: The database refused the command (SQLite result code "
                                                 "1811).");
    }
    EXPECT_EQ(Snapshot(), before);
    // The objects read the rows as they are again.
    EXPECT_EQ(db->GetRecord(21, AW::CRoKey().AddInt64(1)), nullptr);
    EXPECT_EQ(Text(kind, u"F_DSGN"), u"Wiederholungspr\u00FCfung");

    other.Exec("DROP TRIGGER refuse");  // needs the write lock: none is left open
    db->StartTransaction();
    EXPECT_EQ(NewType(u"c"), 1);
    EXPECT_EQ(NewType(u"d"), 2);
    db->Commit();
    EXPECT_EQ(database.Query("SELECT K_ID, F_TYPE FROM TEST_EQUIPMENT_TYPE ORDER BY rowid"),
              (Rows{{"1", "c"}, {"2", "d"}}));
    EXPECT_EQ(TypeGenerator(), (Rows{{"2"}}));
    EXPECT_EQ(database.Query("SELECT count(*) FROM EI_TASK_KIND"), (Rows{{"5"}}));
}

// A stored row is written again only where a field took another value, and then only that
// field: what another connection wrote into the other fields stays.
TEST_F(RoService, SaveWritesOnlyTheFieldsThatChanged) {
    ARoObject* type = db->CreateRecord(21);
    const int manufacturer = Field(type, u"F_MANUFACTURER"), model = Field(type, u"F_TYPE");
    type->SetWString(manufacturer, u"Brannoc");
    type->SetWString(model, u"K 610");
    type->Save(true);
    const std::string id = std::to_string(type->GetInt64(0));
    ks6test::SqlRows(database.Path(), "UPDATE TEST_EQUIPMENT_TYPE SET F_MANUFACTURER = 'other', F_TYPE = 'other'");

    type->SetWString(model, u"K 610");  // the value it holds: nothing to write
    type->Save(true);
    EXPECT_EQ(database.Query("SELECT F_MANUFACTURER, F_TYPE FROM TEST_EQUIPMENT_TYPE"), (Rows{{"other", "other"}}));
    type->SetWString(model, u"K 640");
    type->Save(true);
    EXPECT_EQ(database.Query("SELECT K_ID, F_MANUFACTURER, F_TYPE FROM TEST_EQUIPMENT_TYPE"),
              (Rows{{id, "other", "K 640"}}));
    // A stored row that joins a container it already belongs to is not written either.
    auto* report = static_cast<CRoRecord*>(db->CreateRecord(251));
    report->Save(true);
    auto* equipment = static_cast<CRoRecord*>(db->CreateRecord(262));
    equipment->_SetObject(0, report);
    equipment->Save(true);
    ks6test::SqlRows(database.Path(), "UPDATE EI_USED_TEST_EQUIPMENT SET F_TYPE = 'other'");
    static_cast<CRoContainer*>(report->_GetObject(1))->AddItem(equipment);
    EXPECT_EQ(database.Query("SELECT F_TYPE FROM EI_USED_TEST_EQUIPMENT"), (Rows{{"other"}}));
}

// The host lets go of the object of a new row that the add-in put into a container and stored
// once it creates the next record of that class; the row is reached through its container again.
// Objects that joined no container, that a look-up handed out again, or whose changes are not
// stored stay.
TEST_F(RoService, ObjectsOfFinishedNewRowsInContainersAreReleased) {
    db->StartTransaction();
    auto* report = static_cast<CRoRecord*>(db->CreateRecord(251));
    report->Save(true);
    auto* used = static_cast<CRoContainer*>(report->_GetObject(1));
    auto newItem = [&](const char16_t* serial, bool join) {
        ARoObject* item = db->CreateRecord(262);
        item->SetWString(Field(item, u"F_SERIAL_NO"), serial);
        item->Save(true);
        if (join) used->AddItem(item);
        return item;
    };
    const AW::TLinkHandle first = newItem(u"first", true)->GetHandle();
    ARoObject* second = newItem(u"second", true);
    EXPECT_EQ(host.Object(first), nullptr) << "the finished row's object is kept";
    EXPECT_EQ(db->GetRecord(262, AW::CRoKey().AddInt64(second->GetInt64(0))), second);
    ARoObject* loose = newItem(u"loose", false);
    ARoObject* unsaved = newItem(u"unsaved", true);
    unsaved->SetWString(Field(unsaved, u"F_TYPE"), u"K 640");
    newItem(u"last", true);
    // The objects handed out again, outside a container and with changes still work.
    EXPECT_EQ(Text(second, u"F_SERIAL_NO"), u"second");
    EXPECT_EQ(Text(loose, u"F_SERIAL_NO"), u"loose");
    unsaved->Save(true);
    db->Commit();
    ARoObject* again = used->GetItem(0);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(Text(again, u"F_SERIAL_NO"), u"first");
    EXPECT_EQ(used->GetCount(), 4);
    EXPECT_EQ(database.Query("SELECT F_SERIAL_NO, F_TYPE FROM EI_USED_TEST_EQUIPMENT ORDER BY K_ID"),
              (Rows{{"first", "NULL"}, {"second", "NULL"}, {"loose", "NULL"}, {"unsaved", "K 640"}, {"last", "NULL"}}));
}

// Without the call log (qmhost unless --trace) the host counts its calls and keeps no texts.
TEST_F(RoService, WithoutTheCallLogCallsAreCountedOnly) {
    host.keepCallLog = false;
    host.ClearCalls();
    ARoObject* type = db->CreateRecord(21);
    type->SetWString(1, u"Brannoc");
    type->SetWString(2, u"K 610");
    type->Save(true);
    EXPECT_TRUE(host.Calls().empty());
    EXPECT_EQ(host.CallCount("_CRoDatabase", "CreateRecord"), 1);
    EXPECT_EQ(host.CallCount("_ARoObject", "SetWString"), 2);
    EXPECT_EQ(host.CallCounts().at("_ARoObject.Save"), 1);

    host.keepCallLog = true;
    type->SetWString(2, u"K 640");
    ASSERT_EQ(host.Calls().size(), 1u);
    EXPECT_EQ(host.Calls()[0].args, (std::vector<std::string>{std::to_string(type->GetHandle()), "2", "K 640"}));
    EXPECT_EQ(host.CallCount("_ARoObject", "SetWString"), 3);
}

TEST_F(RoService, NumberGenerators) {
    db->ExecSQL(u"insert into EI_FACILITY (K_ID, K_CUSTOMER_ID, F_NO) values (1, 1, '2')", true);
    EXPECT_EQ(db->GenFacilityNo(1), u"1");
    EXPECT_EQ(db->GenFacilityNo(1), u"3");  // 2 is taken
    EXPECT_EQ(db->GenFacilityNo(7), u"1");
    EXPECT_EQ(db->GenFacilityPartNo(1, 0), u"1");
    EXPECT_EQ(db->GenFacilityPartNo(1, 0), u"2");
    EXPECT_EQ(db->GenFacilityPartNo(1, 2), u"1");
}

TEST_F(RoService, DefinitionsComeFromTheClassTable) {
    ARoObject* facility = db->CreateRecord(240);
    AW::CRoObjectDef* def = facility->GetObjectDef();
    ASSERT_NE(def, nullptr);
    EXPECT_EQ(def, facility->GetObjectDef());
    EXPECT_EQ(def->GetName(), u"EI_FACILITY");
    EXPECT_EQ(def->GetKind(), 0);
    EXPECT_EQ(def->GetFieldNo(u"K_CUSTOMER_ID"), 1);
    EXPECT_EQ(def->GetFieldNo(u"F_NO"), 9);
    EXPECT_EQ(def->GetFieldNo(u"NO_SUCH_FIELD"), AW::kNoField);
    EXPECT_EQ(def->GetPrimaryKeyFields().At(0), 0);
    EXPECT_EQ(def->GetSecondaryKeyFields().Count(), 2);
    EXPECT_EQ(def->GetReference1(1), 241);
    EXPECT_EQ(def->GetReference2(1), 2);
    EXPECT_EQ(std::u16string(def->GetFieldDef(9)->name), u"F_NO");
    EXPECT_EQ(def->GetFieldDef(9)->typeCode, int(QMHost::EFieldType::Text));
    EXPECT_EQ(facility->GetInt64(def->GetFieldNo(u"K_FACILITY_TYPE_ID")), 1);  // the standard type

    auto* trees = static_cast<CRoRecord*>(facility)->_GetObject(3);
    ASSERT_NE(trees, nullptr);
    EXPECT_EQ(trees->GetObjectDef()->GetName(), u"EI_FACILITY_TREES");
    EXPECT_EQ(trees->GetObjectDef()->GetKind(), 3);
}

// The host keeps the service's objects and counts. Letting the add-in's record objects go leaves
// no object of the service and no entry of the add-in behind; the counts stay.
TEST_F(RoService, ReleaseLeavesNothingBehindButTheCounts) {
    db->StartTransaction();
    ARoObject* facility = db->CreateRecord(240);
    ASSERT_NE(facility->GetObjectDef(), nullptr);
    facility->Save(true);
    db->Commit();
    db->StartTransaction();
    db->CreateRecord(240);
    db->Rollback();
    const QMHost::Ro::CObjects& objects = host.RecordObjects().objects;
    ASSERT_FALSE(objects.records.empty());
    ASSERT_FALSE(objects.definitions.empty());
    ASSERT_FALSE(objects.exports.empty());

    QMHost::ReleaseRecordObjects();
    EXPECT_TRUE(objects.records.empty());
    EXPECT_TRUE(objects.definitions.empty());
    EXPECT_TRUE(objects.definitionOfClass.empty());
    EXPECT_TRUE(objects.rows.empty());
    EXPECT_TRUE(objects.unsaved.empty());
    EXPECT_TRUE(objects.lastCreated.empty());
    EXPECT_TRUE(objects.exports.empty());
    EXPECT_EQ(QMHost::TransactionCounts(host).committed, 1);
    EXPECT_EQ(QMHost::TransactionCounts(host).rolledBack, 1);
}

TEST_F(RoService, FieldsOutsideTheClassAndFailingStatementsRaise) {
    ARoObject* kind = db->GetRecord(273, AW::CRoKey().AddInt(1));
    EXPECT_THROW(kind->GetWString(17), Sysutils::Exception);
    EXPECT_THROW(db->CreateRecord(999), Sysutils::Exception);
    const auto before = Snapshot();
    EXPECT_THROW(db->ExecSQL(u"insert into NO_SUCH_TABLE values (1)", true), Sysutils::Exception);
    EXPECT_EQ(Snapshot(), before);
}

TEST_F(RoService, FaultSwitchFailsTheChosenCall) {
    QMHost::ArmFault("_CRoDatabase", "Commit", 2);
    db->StartTransaction();
    db->Commit();
    db->StartTransaction();
    db->ExecSQL(u"delete from EI_TASK_KIND", true);
    try {
        db->Commit();
        ADD_FAILURE() << "no fault";
    } catch (const Sysutils::Exception& error) {
        EXPECT_EQ(error.Message, u"qmhost: _CRoDatabase.Commit (call 2, fault switch).");
    }
    db->Rollback();
    EXPECT_EQ(database.Query("SELECT count(*) FROM EI_TASK_KIND"), (Rows{{"5"}}));
    db->StartTransaction();
    db->Commit();  // the third call works again

    // The add-in may show the message in its own box: it follows the user's language.
    UiLanguage = TUiLanguage::German;
    QMHost::ArmFault("_CRoDatabase", "Commit", 1);
    db->StartTransaction();
    try {
        db->Commit();
        ADD_FAILURE() << "no fault";
    } catch (const Sysutils::Exception& error) {
        EXPECT_EQ(error.Message, u"qmhost: _CRoDatabase.Commit (Aufruf 1, Fehlerschalter).");
    }
    UiLanguage = TUiLanguage::English;
    db->Rollback();
}

TEST(RoFaultSwitch, ReadsItsOption) {
    struct Case {
        const char* text;
        bool ok;
    };
    // clang-format off
    const Case cases[] = {
        {"_CRoDatabase.Commit:1", true}, {"_ARoObject.Save", true}, {"_CRoDatabase.Commit:0", false},
        {"Commit:1", false},             {".Commit", false},        {"_CRoDatabase.:2", false},
        {"_CRoDatabase.Commit:x", false}, {"_CRoDatabase.Commit:99999999999", false},
    };
    // clang-format on
    for (const Case& c : cases) {
        QMHost::CFault fault;
        EXPECT_EQ(QMHost::ReadFault(c.text, fault), c.ok) << c.text;
    }
    QMHost::CFault fault;
    ASSERT_TRUE(QMHost::ReadFault("CM_PwrInstTester.AddResult:12", fault));
    EXPECT_EQ(fault.hostClass, "CM_PwrInstTester");
    EXPECT_EQ(fault.method, "AddResult");
    EXPECT_EQ(fault.nth, 12);
}

// The fault switch takes only a function that counts its calls: the record objects' and the
// module's, not a menu's nor a name the host does not offer.
TEST(RoFaultSwitch, KnowsTheFunctionsThatCountTheirCalls) {
    for (const auto& [hostClass, method] :
         std::vector<std::pair<const char*, const char*>>{{"_CRoDatabase", "Commit"},
                                                          {"_ARoObject", "Save"},
                                                          {"_CRoDbToDbDataCopier", "BeforeCommit"},
                                                          {"CM_PwrInstTester", "AddResult"},
                                                          {"CM_PwrInstTester", "DefExtraValueField"},
                                                          {"CM_PwrInstTester", "NewValueGroupFor"}})
        EXPECT_TRUE(QMHost::CountsCalls(hostClass, method)) << hostClass << "." << method;
    for (const auto& [hostClass, method] : std::vector<std::pair<const char*, const char*>>{
             {"CMenuItem", "SetCaption"}, {"CM_PwrInstTester", "NewLink"}, {"_CRoDatabase", "commit"}, {"Foo", "Bar"}})
        EXPECT_FALSE(QMHost::CountsCalls(hostClass, method)) << hostClass << "." << method;
}

TEST(RoSchema, MalformedClassTablesNameTheirLine) {
    struct Case {
        const char* text;
        const char* message;
    };
    const Case cases[] = {
        {"field F text", "line 1: a field outside a class or group"},
        {"class 1 T record\nfield F nonsense", "line 2: unknown type nonsense"},
        {"class 1 T record\nfield F text\nfield F int", "line 3: field F given twice"},
        {"class 1 T record\nclass 1 U record", "line 2: class 1 given twice"},
        {"class 1 T record\nuse Missing", "line 2: unknown group Missing"},
        {"group G\nref 0 K 1\nuse G", "line 3: group G uses itself"},
        {"class 1 T record\nfield K int64 default=one", "line 2: not a number: one"},
        {"class 1 T record\nfield K int64\nref 0 K 2", "line 3: class 2 is no record class"},
        {"class 1 T record\nref 0 items 1", "line 2: class 1 is no container"},
        {"class 1 T record\nfield K int64\nref 0 NOPE 1", "line 3: class 1 has no field NOPE"},
        {"class 2 L list of 1 by K_OWNER\nclass 1 T record", "class 2: no item field K_OWNER"},
        {"class x T record", "line 1: not a number: x"},
        {"group G\nindex F", "line 2: an index outside a class"},
        {"class 1 T record\nfield F text\nindex F NOPE", "line 3: class 1 has no field NOPE"},
        {"class 1 T record\nfield F text\nindex F\nindex F", "line 4: index given twice"},
        {"class 1 T record\nfield K int64\nclass 2 L list of 1 by K\nindex K_OWNER_ID",
         "line 4: class 2 is a container"},
    };
    for (const Case& c : cases) {
        try {
            QMHost::CSchema::Parse(c.text);
            ADD_FAILURE() << "accepted: " << c.text;
        } catch (const QMHost::SchemaError& error) {
            EXPECT_EQ(std::string(error.what()), c.message);
        }
    }
}

// The add-in looks some rows up by fixed field numbers; the class table must put them there.
TEST(RoSchema, FixedKeyFieldsStandWhereTheAddInLooks) {
    const QMHost::CSchema& schema = QMHost::CSchema::Builtin();
    struct Case {
        int cls;
        int field;
        const char* name;
    };
    // clang-format off
    const Case cases[] = {
        {240, 1, "K_CUSTOMER_ID"}, {240, 9, "F_NO"}, {218, 1, "K_FACILITY_TREE_ID"}, {218, 5, "F_NO"},
        {220, 5, "F_NO"},          {224, 1, "K_FACILITY_TREE_ID"}, {234, 5, "F_NO"}, {167, 2, "F_DSGN"},
        {173, 2, "F_DSGN"},        {21, 1, "F_MANUFACTURER"},      {21, 2, "F_TYPE"}, {23, 1, "K_TYPE_ID"},
        {23, 5, "F_SERIAL_NO"},    {157, 0, "K_ID"},
    };
    // clang-format on
    for (const Case& c : cases) {
        const QMHost::CClassDef* cls = schema.Class(c.cls);
        ASSERT_NE(cls, nullptr) << c.cls;
        EXPECT_EQ(cls->FieldNo(c.name), c.field) << c.cls << " " << c.name;
    }
}

// The host reads the add-in's records through its own description of their layout.
TEST(RoBoundary, HostAndAddInAgreeOnTheRecordLayouts) {
    EXPECT_EQ(sizeof(QMHost::CObjectDefInit), sizeof(KW::CRoObjectDefInit));
    EXPECT_EQ(offsetof(QMHost::CObjectDefInit, text6), offsetof(KW::CRoObjectDefInit, text6));
    EXPECT_EQ(offsetof(QMHost::CObjectDefInit, references2), offsetof(KW::CRoObjectDefInit, references2));
    EXPECT_EQ(offsetof(QMHost::CObjectDefInit, text7), offsetof(KW::CRoObjectDefInit, text7));
    EXPECT_EQ(offsetof(QMHost::CFieldDefRecord, name), offsetof(AW::CRoFieldDef, name));
    EXPECT_EQ(offsetof(QMHost::CFieldDefRecord, typeCode), offsetof(AW::CRoFieldDef, typeCode));
    EXPECT_EQ(sizeof(QMHost::CKeyValue), sizeof(UTL::CVariant));

    AW::CRoKey key;
    key.AddInt(-4).AddInt64(std::int64_t(1) << 40).AddString(u"\u00E4x").AddString(u"").AddBool(true);
    const auto* values = reinterpret_cast<const QMHost::CKeyValue*>(key.Values());
    EXPECT_EQ(values[0].imp->typeIndex, 2);
    EXPECT_EQ(values[0].payload.int32, -4);
    EXPECT_EQ(values[1].imp->typeIndex, 3);
    EXPECT_EQ(values[1].payload.int64, std::int64_t(1) << 40);
    EXPECT_EQ(values[2].imp->typeIndex, 7);
    EXPECT_EQ(std::u16string(static_cast<const char16_t*>(values[2].payload.text.chars),
                             std::size_t(values[2].payload.text.length)),
              u"\u00E4x");
    EXPECT_EQ(values[3].imp->typeIndex, 0);  // an empty text is keyed as no value
    EXPECT_EQ(values[4].imp->typeIndex, 2);
    EXPECT_EQ(values[5].imp->typeIndex, 0);
}

// A file without tables (another program's, or one an earlier version left) gets the tables and the
// seed rows; this run did not make the file, so it is not new.
TEST(RoStore, AFileWithoutTablesIsMadeAndSeeded) {
    ks6test::TempFolder folder("qmhost-db-");
    const std::string path = folder / "qmhost.db";
    std::ofstream{path};
    QMHost::CRoStore store(path, QMHost::CSchema::Builtin());
    EXPECT_FALSE(store.Created());
    EXPECT_EQ(ks6test::SqlRows(path, "SELECT F_DSGN FROM EI_TASK_KIND WHERE K_ID = 5"), (Rows{{"Torvane"}}));
}

// A file with every table in place is only read on opening: another program's write lock does
// not hold the start up.
TEST(RoStore, OpensWhileAnotherProgramWrites) {
    ks6test::HostDatabase database;
    Sqlite::Database writer(database.Path());
    writer.Exec("BEGIN IMMEDIATE; DELETE FROM EI_TASK_KIND");
    QMHost::CRoStore again(database.Path(), QMHost::CSchema::Builtin());
    EXPECT_FALSE(again.Created());
    writer.Exec("ROLLBACK");
}

TEST(RoStore, AnOlderFileGetsTheFieldsItLacksAndIsNotSeededAgain) {
    ks6test::TempFolder folder("qmhost-db-");
    const std::string path = folder / "qmhost.db";
    const QMHost::CSchema older = QMHost::CSchema::Parse("class 1 T record\nfield K_ID int64 pk\n");
    const QMHost::CSchema newer = QMHost::CSchema::Parse("class 1 T record\nfield K_ID int64 pk\nfield F_NEW text\n");
    {
        QMHost::CRoStore store(path, older, false);
        EXPECT_TRUE(store.Created());
        store.Exec(u"insert into T values (5)");
    }
    QMHost::CRoStore store(path, newer, false);
    EXPECT_FALSE(store.Created());
    const std::vector<QMHost::CValue> row =
        store.Read(*newer.Class(1), store.Find(*newer.Class(1), {0}, {std::int64_t(5)}));
    ASSERT_EQ(row.size(), 2u);
    EXPECT_TRUE(std::holds_alternative<std::monostate>(row[1]));
}

// The indexes come with a new file and are added to one an earlier version made without them, its
// rows untouched; a write-protected file is read without them.
TEST(RoStore, AnOlderFileGetsTheIndexesItLacks) {
    ks6test::TempFolder folder("qmhost-db-");
    const std::string path = folder / "qmhost.db";
    const QMHost::CSchema older = QMHost::CSchema::Parse("class 1 T record\nfield K_ID int64 pk\nfield F_NO text\n");
    const QMHost::CSchema newer =
        QMHost::CSchema::Parse("class 1 T record\nfield K_ID int64 pk\nfield F_NO text\nindex F_NO\nindex F_NO K_ID\n");
    const std::string indexes =
        "SELECT name, sql FROM sqlite_master WHERE type = 'index' AND sql IS NOT NULL ORDER BY name";
    const Rows made = {{"IX_T_F_NO", "CREATE INDEX \"IX_T_F_NO\" ON \"T\" (\"F_NO\")"},
                       {"IX_T_F_NO_K_ID", "CREATE INDEX \"IX_T_F_NO_K_ID\" ON \"T\" (\"F_NO\", \"K_ID\")"}};
    {
        QMHost::CRoStore store(folder / "new.db", newer, false);
        EXPECT_EQ(ks6test::SqlRows(store.Path(), indexes), made);
    }
    {
        QMHost::CRoStore store(path, older, false);
        store.Exec(u"insert into T values (5, 'a')");
    }
    ASSERT_TRUE(ks6test::SqlRows(path, indexes).empty());
    {
        ks6test::WriteProtection protection(path);
        if (protection.Holds()) {
            QMHost::CRoStore store(path, newer, false);
            EXPECT_EQ(store.Find(*newer.Class(1), {1}, {std::u16string(u"a")}), 1);
            EXPECT_TRUE(ks6test::SqlRows(path, indexes).empty());
        }
    }
    QMHost::CRoStore store(path, newer, false);
    EXPECT_FALSE(store.Created());
    EXPECT_EQ(ks6test::SqlRows(path, indexes), made);
    EXPECT_EQ(ks6test::SqlRows(path, "SELECT * FROM T"), (Rows{{"5", "a"}}));
}

// A key value of no value and one of the empty text both find a field that holds either.
TEST(RoStore, NoValueAndTheEmptyTextFindEachOther) {
    ks6test::TempFolder folder("qmhost-db-");
    const QMHost::CSchema schema = QMHost::CSchema::Parse("class 1 T record\nfield K_ID int64 pk\nfield F_T text\n");
    QMHost::CRoStore store(folder / "qmhost.db", schema, false);
    const QMHost::CClassDef& cls = *schema.Class(1);
    store.Exec(u"insert into T values (1, NULL)");
    store.Exec(u"insert into T values (2, '')");
    store.Exec(u"insert into T values (3, 'x')");
    for (const QMHost::CValue& key : {QMHost::CValue{}, QMHost::CValue{std::u16string()}}) {
        EXPECT_EQ(store.Find(cls, {1, 0}, {key, std::int64_t(1)}), 1);
        EXPECT_EQ(store.Find(cls, {1, 0}, {key, std::int64_t(2)}), 2);
        EXPECT_EQ(store.Find(cls, {1, 0}, {key, std::int64_t(3)}), 0);
    }
    // An integer field of no value is only found when it holds none.
    EXPECT_EQ(store.Find(cls, {0}, {QMHost::CValue{}}), 0);
}

}  // namespace
