// The typed accessors of the host tables, read and written through the host's record-object
// service on its SQLite database: fields, indexed fields, references, items and the look-ups
// on their fixed key field numbers.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "BTL/BTL_Streams.h"
#include "BTL/UTL_CVariant.h"
#include "framework/AW_XHostLink.h"
#include "platform/vcl/Classes.h"
#include "platform/rtl/DateUtils.h"
#include "record_objects/AW_RO_Record.h"
#include "record_objects/tables/QXRO_HostClasses.h"
#include "tests/record_objects/TableFixture.h"

namespace {

using namespace QXRO;

// Runs record objects against the host's SQLite database. The helpers below build saved rows
// through the setters and read single columns back by plain SQL, so a value is checked on a path
// that doesn't use the accessors under test.
class TableAccessors : public TableFixture {
protected:
    // The first column of the first row, "<none>" without a row.
    std::string One(const std::string& sql) {
        const auto rows = hostDatabase->Query(sql);
        return rows.empty() ? "<none>" : rows[0][0];
    }
    // Works for tables that have both K_ID and F_NO. Only the first match is read, so each test
    // gives its rows of one table different numbers.
    std::string Id(const std::string& table, const std::string& no) {
        return One("SELECT K_ID FROM " + table + " WHERE F_NO = '" + no + "'");
    }

    // The tree is saved before it is returned, because callers go on to read its K_ID and use it
    // as the first half of the key of parts and reports.
    AwCEI_FacilityTree* NewTree(const UnicodeString& no) {
        AwCEI_FacilityTree* tree = AwCEI_FacilityTree::CreateRecord(*database);
        tree->Set_K_FACILITY_ID(1);
        tree->Set_F_NO(no);
        tree->Save(true);
        return tree;
    }

    // TPart needs a static CreateRecord and the setters for tree and number. Those two values are
    // also the key that the LoadRecord of each part class searches by, so a part made here can be
    // found again at once.
    template <class TPart>
    TPart* NewPart(std::int64_t treeId, const UnicodeString& no) {
        TPart* part = TPart::CreateRecord(*database);
        part->Set_K_FACILITY_TREE_ID(treeId);
        part->Set_F_NO(no);
        part->Save(true);
        return part;
    }

    // Counts the questions for field numbers that reached the host. A call that leaves the count
    // as it was has taken its number from the cache.
    int FieldNoLookups() { return host.CallCount("_CRoObjectDef", "GetFieldNo"); }
};

// What a look-up hands the host: class number, key values as kind:text and field numbers.
struct CLookUp {
    std::string method;
    // The start value -1 matches no class number expected below.
    int classNo = -1;
    std::string key;
    // Stays empty for GetRecord, which gets key values but no field numbers from its caller.
    std::vector<int> fields;
};
// Global because the spies are plain functions called by address and have no fixture to write to.
// The test empties it before each look-up.
std::vector<CLookUp> gLookUps;

// Turns the key values into one comparable text: the integer 3 and the string A-7 give
// 3:3,7:"A-7". The type index stands before each value, so a number passed as a string wouldn't
// pass for the number itself.
std::string KeyText(int count, const UTL::CVariant* values) {
    Classes::TMemoryStream memory;
    {
        // The inner block ends the life of the stream before the bytes are read, so nothing it may
        // still hold back is missed.
        BTL::COutStream out(&memory, 1);
        for (int i = 0; i < count; ++i) {
            if (i) out << ",";
            out << values[i].TypeIndex() << ":";
            values[i].Write(out);
        }
    }
    return std::string(memory.Bytes().begin(), memory.Bytes().end());
}

// Offered to the host link as an untyped address, so the compiler can't compare signatures:
// parameters and calling convention must be kept in step with the real service by hand. The null
// result means no record, which the look-up hands on to its caller.
AW::ARoObject* AW_STDCALL SpyGetRecord(AW::TLinkHandle, std::int32_t classNo, std::int32_t count,
                                       const UTL::CVariant* values) {
    gLookUps.push_back({"GetRecord", classNo, KeyText(count, values), {}});
    return nullptr;
}

// Values and field numbers are parallel arrays of count entries. Both are copied into the list,
// since the pointers are the caller's and needn't outlive the call.
AW::ARoObject* AW_STDCALL SpyLoadRecord(AW::TLinkHandle, std::int32_t classNo, std::int32_t count,
                                        const UTL::CVariant* values, const int* fields) {
    gLookUps.push_back({"LoadRecord", classNo, KeyText(count, values), std::vector<int>(fields, fields + count)});
    return nullptr;
}

TEST_F(TableAccessors, LookUpsPassTheirKeysOnTheClassesFixedFieldNumbers) {
    // Both spies must be in place before the first look-up. From then on the keys below need no
    // matching rows, because the answer is null in every case.
    host.Offer("_CRoDatabase", "GetRecord", reinterpret_cast<void*>(&SpyGetRecord));
    host.Offer("_CRoDatabase", "LoadRecord", reinterpret_cast<void*>(&SpyLoadRecord));
    AW::CRoDatabase& db = *database;
    struct Case {
        // Held as a function so that the look-up runs inside the loop, after the list has been
        // emptied, and not while the table is built.
        std::function<AW::ARoObject*()> lookUp;
        CLookUp expected;
    };
    // The id 1LL << 40 is 1099511627776, which doesn't fit 32 bits, so it shows that ids travel at
    // full width. The true in the group's key travels as 2:1, with a type index of its own. Field
    // numbers belong to a class: the number is field 9 of a facility but field 5 of a tree part.
    const Case cases[] = {
        {[&] { return AwCCustomer::GetRecord(db, 12); }, {"GetRecord", 1, "3:12", {}}},
        {[&] { return AwCEI_Facility::GetRecord(db, 1LL << 40); }, {"GetRecord", 240, "3:1099511627776", {}}},
        {[&] { return AwCEI_Facility::LoadRecord(db, 3, u"A-7"); }, {"LoadRecord", 240, "3:3,7:\"A-7\"", {1, 9}}},
        {[&] { return AwCEI_Distributor::LoadRecord(db, 5, u"V1"); }, {"LoadRecord", 218, "3:5,7:\"V1\"", {1, 5}}},
        {[&] { return AwCEI_RCD::LoadRecord(db, 5, u"F1"); }, {"LoadRecord", 220, "3:5,7:\"F1\"", {1, 5}}},
        {[&] { return AwCEI_Circuit::LoadRecord(db, 5, u"S1"); }, {"LoadRecord", 224, "3:5,7:\"S1\"", {1, 5}}},
        {[&] { return AwCEI_Equipment::LoadRecord(db, 5, u"B1"); }, {"LoadRecord", 234, "3:5,7:\"B1\"", {1, 5}}},
        {[&] { return AwCEI_DistributorType::LoadRecord(db, u"NH"); }, {"LoadRecord", 167, "7:\"NH\"", {2}}},
        {[&] { return AwCEI_EquipmentType::LoadRecord(db, u"Herd"); }, {"LoadRecord", 173, "7:\"Herd\"", {2}}},
        {[&] { return AwCTestEquipmentType::LoadRecord(db, u"", u"K 620"); },
         {"LoadRecord", 21, "0:NULL,7:\"K 620\"", {1, 2}}},
        {[&] { return AwCTestEquipment::LoadRecord(db, 9, u"0815"); }, {"LoadRecord", 23, "3:9,7:\"0815\"", {1, 5}}},
        {[&] { return AwCEI_TRI_Group::LoadRecord(db, 4, true, u"Messen"); },
         {"LoadRecord", 253, "3:4,2:1,7:\"Messen\"", {1, 2, 4}}},
    };
    for (const Case& c : cases) {
        gLookUps.clear();
        EXPECT_EQ(c.lookUp(), nullptr);
        // One look-up must cause exactly one call to the host. The check has to stop the test on
        // failure, as the next line reads the first entry.
        ASSERT_EQ(gLookUps.size(), 1u);
        const CLookUp& got = gLookUps[0];
        EXPECT_EQ(got.method, c.expected.method);
        EXPECT_EQ(got.classNo, c.expected.classNo);
        EXPECT_EQ(got.key, c.expected.key) << got.classNo;
        EXPECT_EQ(got.fields, c.expected.fields) << got.classNo;
    }
}

TEST_F(TableAccessors, FacilityIsFoundByCustomerAndNumberAndKeepsItsTree) {
    // Customer 1 is already in the host database when the test starts. An id without a row, such
    // as 404 below, gives null and no exception.
    AwCCustomer* customer = AwCCustomer::GetRecord(*database, 1);
    ASSERT_NE(customer, nullptr);
    EXPECT_EQ(customer->Get_CUST_ID(), 1);
    EXPECT_EQ(customer->Get_F_ACRONYM(), u"MUSTER");
    EXPECT_EQ(AwCCustomer::GetRecord(*database, 404), nullptr);

    AwCEI_Facility* facility = AwCEI_Facility::CreateRecord(*database);
    ASSERT_NE(facility, nullptr);
    // The setter takes a record but what reaches the table is its id: after Save, K_CUSTOMER_ID
    // holds 1.
    facility->SetCustomer(customer);
    facility->Set_F_NO(u"A-7");
    facility->Set_F_FACILITY_TREE_NO_GEN(3);
    facility->Set_F_REPORT_NO_GEN(5);
    facility->Save(true);
    // Read after Save, when the row is in the table under this id.
    const std::int64_t id = facility->Get_K_ID();
    EXPECT_EQ(One("SELECT K_CUSTOMER_ID || '|' || F_NO FROM EI_FACILITY WHERE K_ID = " + std::to_string(id)), "1|A-7");

    // From here on the row is looked up again by its key, so the values compared have to come
    // through the saved record.
    AwCEI_Facility* found = AwCEI_Facility::LoadRecord(*database, 1, u"A-7");
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->Get_K_ID(), id);
    EXPECT_EQ(found->Get_F_FACILITY_TREE_NO_GEN(), 3);
    EXPECT_EQ(found->Get_F_REPORT_NO_GEN(), 5);
    ASSERT_NE(found->GetCustomer(), nullptr);
    EXPECT_EQ(found->GetCustomer()->Get_CUST_ID(), 1);
    // Both halves of the key must match: the right customer with a wrong number finds nothing, and
    // neither does the right number with a wrong customer.
    EXPECT_EQ(AwCEI_Facility::LoadRecord(*database, 1, u"A-8"), nullptr);
    EXPECT_EQ(AwCEI_Facility::LoadRecord(*database, 2, u"A-7"), nullptr);
    // GetRecord searches by K_ID alone, where LoadRecord searches by customer and number.
    ASSERT_NE(AwCEI_Facility::GetRecord(*database, id), nullptr);
    EXPECT_EQ(AwCEI_Facility::GetRecord(*database, id)->Get_F_NO(), u"A-7");
    EXPECT_EQ(AwCEI_Facility::GetRecord(*database, id + 100), nullptr);
    // A new facility is of the host's standard type, whose task list the report writer follows.
    ASSERT_NE(facility->GetFacilityType(), nullptr);
    EXPECT_NE(facility->GetFacilityType()->GetTaskList(), nullptr);

    AwCEI_FacilityTree* tree = AwCEI_FacilityTree::CreateRecord(*database);
    // Here the reference is set as a bare id. GetFacility must still lead back to the facility
    // record further down.
    tree->Set_K_FACILITY_ID(id);
    tree->Set_F_NO(u"2");
    tree->Set_F_PROTECTED(true);
    tree->Save(true);
    // The tree has been saved by now, and so is the report before its own setter call, so the
    // facility refers to ids of rows that exist.
    facility->SetCurTree(tree);
    AwCEI_TestReport* report = AwCEI_TestReport::CreateRecord(*database);
    report->Set_F_NO(u"P-1");
    report->Save(true);
    facility->SetTestReport(report);
    // The facility gets a new number in the same Save as its references. The SQL below must
    // therefore ask for A-9, as A-7 no longer names a row.
    facility->Set_F_NO(u"A-9");
    facility->Save(true);

    EXPECT_EQ(facility->Get_K_CUR_TREE_ID(), tree->Get_K_ID());
    ASSERT_NE(facility->GetCurTree(), nullptr);
    EXPECT_EQ(facility->GetCurTree()->Get_F_NO(), u"2");
    ASSERT_NE(tree->GetFacility(), nullptr);
    EXPECT_EQ(tree->GetFacility()->Get_K_ID(), id);
    EXPECT_EQ(One("SELECT F_PROTECTED FROM EI_FACILITY_TREE WHERE F_NO = '2'"), "1");
    EXPECT_EQ(One("SELECT K_TEST_REPORT_ID FROM EI_FACILITY WHERE F_NO = 'A-9'"), Id("EI_TEST_REPORT", "P-1"));

    facility->SetCustomer(nullptr);
    facility->SetCurTree(nullptr);
    facility->Save(true);
    EXPECT_EQ(One("SELECT K_CUSTOMER_ID || K_CUR_TREE_ID FROM EI_FACILITY WHERE F_NO = 'A-9'"), "NULL");
}

// Each part class finds its own rows by tree and part number, and each setter fills the
// column of its reference number in its own class.
TEST_F(TableAccessors, TreePartsAndTypesAreFoundByKeyAndReferEachOther) {
    const std::int64_t tree = NewTree(u"1")->Get_K_ID();
    auto* distributor = NewPart<AwCEI_Distributor>(tree, u"V1");
    auto* rcd = NewPart<AwCEI_RCD>(tree, u"F1");
    // A second RCD, and below it a second circuit, serve as targets for references within one
    // class. A part that pointed to itself would not show whether the right id was stored.
    auto* upperRcd = NewPart<AwCEI_RCD>(tree, u"F0");
    auto* circuit = NewPart<AwCEI_Circuit>(tree, u"S1");
    auto* upperCircuit = NewPart<AwCEI_Circuit>(tree, u"S0");
    auto* equipment = NewPart<AwCEI_Equipment>(tree, u"B1");

    ASSERT_NE(AwCEI_Distributor::LoadRecord(*database, tree, u"V1"), nullptr);
    EXPECT_EQ(AwCEI_Distributor::LoadRecord(*database, tree, u"V1")->Get_F_NO(), u"V1");
    EXPECT_NE(AwCEI_RCD::LoadRecord(*database, tree, u"F1"), nullptr);
    EXPECT_NE(AwCEI_Circuit::LoadRecord(*database, tree, u"S1"), nullptr);
    EXPECT_NE(AwCEI_Equipment::LoadRecord(*database, tree, u"B1"), nullptr);
    // V1 exists in this tree, but as a distributor. A part number counts only within its class, so
    // the RCD look-up doesn't find it.
    EXPECT_EQ(AwCEI_RCD::LoadRecord(*database, tree, u"V1"), nullptr);
    EXPECT_EQ(AwCEI_Distributor::LoadRecord(*database, tree + 1, u"V1"), nullptr);

    auto* distributorType = AwCEI_DistributorType::CreateRecord(*database);
    distributorType->Set_F_DSGN(u"Unterverteilung");
    distributorType->Save(true);
    auto* equipmentType = AwCEI_EquipmentType::CreateRecord(*database);
    equipmentType->Set_F_DSGN(u"Herd");
    equipmentType->Save(true);
    EXPECT_NE(AwCEI_DistributorType::LoadRecord(*database, u"Unterverteilung"), nullptr);
    EXPECT_NE(AwCEI_EquipmentType::LoadRecord(*database, u"Herd"), nullptr);
    EXPECT_EQ(AwCEI_EquipmentType::LoadRecord(*database, u"Unterverteilung"), nullptr);

    // Setters of the same name fill different columns: SetRCD writes K_PARENT_ID on an RCD but
    // K_RCD_ID on a circuit, whose K_PARENT_ID belongs to SetParent. The case table below has a
    // row for each of these nine calls.
    distributor->SetDistributorType(distributorType);
    distributor->SetCircuit(upperCircuit);
    rcd->SetRCD(upperRcd);
    rcd->SetDistributor(distributor);
    circuit->SetDistributor(distributor);
    circuit->SetRCD(rcd);
    circuit->SetParent(upperCircuit);
    equipment->SetEquipmentType(equipmentType);
    equipment->SetCircuit(circuit);
    // The casts give the braced list a single element type. The upper RCD and upper circuit are
    // left out because nothing on them has changed since NewPart saved them.
    for (AW::ARoObject* part : {static_cast<AW::ARoObject*>(distributor), static_cast<AW::ARoObject*>(rcd),
                                static_cast<AW::ARoObject*>(circuit), static_cast<AW::ARoObject*>(equipment)})
        part->Save(true);

    struct Case {
        const char* table;
        const char* no;
        const char* column;
        std::string expected;
    };
    // Expected ids are read by SQL after the parts are saved. The two type tables are read without
    // a condition, which relies on the type made above being the first row.
    const Case cases[] = {
        {"EI_DISTRIBUTOR", "V1", "K_TYPE_ID", One("SELECT K_ID FROM EI_DISTRIBUTOR_TYPE")},
        {"EI_DISTRIBUTOR", "V1", "K_CIRCUIT_ID", Id("EI_CIRCUIT", "S0")},
        {"EI_RCD", "F1", "K_PARENT_ID", Id("EI_RCD", "F0")},
        {"EI_RCD", "F1", "K_DISTRIBUTOR_ID", Id("EI_DISTRIBUTOR", "V1")},
        {"EI_CIRCUIT", "S1", "K_DISTRIBUTOR_ID", Id("EI_DISTRIBUTOR", "V1")},
        {"EI_CIRCUIT", "S1", "K_RCD_ID", Id("EI_RCD", "F1")},
        {"EI_CIRCUIT", "S1", "K_PARENT_ID", Id("EI_CIRCUIT", "S0")},
        {"EI_EQUIPMENT", "B1", "K_TYPE_ID", One("SELECT K_ID FROM EI_EQUIPMENT_TYPE")},
        {"EI_EQUIPMENT", "B1", "K_CIRCUIT_ID", Id("EI_CIRCUIT", "S1")},
    };
    for (const Case& c : cases) {
        // Without this check, an id that was never assigned would equal a reference that was never
        // filled, and the comparison below would pass on two NULLs.
        EXPECT_NE(c.expected, "NULL");
        EXPECT_EQ(One(std::string("SELECT ") + c.column + " FROM " + c.table + " WHERE F_NO = '" + c.no + "'"),
                  c.expected)
            << c.table << "." << c.column;
    }

    // These setters take bare ids and replace what SetParent and SetRCD stored. The two values
    // differ, so swapped columns would read 7|8.
    circuit->Set_K_PARENT_ID(8);
    circuit->Set_K_RCD_ID(7);
    circuit->Save(true);
    EXPECT_EQ(One("SELECT K_PARENT_ID || '|' || K_RCD_ID FROM EI_CIRCUIT WHERE F_NO = 'S1'"), "8|7");
    // A null record clears the reference: the column becomes NULL and doesn't keep the id of F0.
    rcd->SetRCD(nullptr);
    rcd->Save(true);
    EXPECT_EQ(One("SELECT K_PARENT_ID FROM EI_RCD WHERE F_NO = 'F1'"), "NULL");
}

TEST_F(TableAccessors, TestEquipmentIsFoundByTypeAndSerialNumber) {
    auto* type = AwCTestEquipmentType::CreateRecord(*database);
    type->Set_F_MANUFACTURER(u"Veltrona");
    type->Set_F_TYPE(u"K 620");
    type->Save(true);
    auto* foundType = AwCTestEquipmentType::LoadRecord(*database, u"Veltrona", u"K 620");
    ASSERT_NE(foundType, nullptr);
    EXPECT_EQ(foundType->Get_K_ID(), type->Get_K_ID());
    EXPECT_EQ(foundType->Get_F_MANUFACTURER(), u"Veltrona");
    EXPECT_EQ(foundType->Get_F_TYPE(), u"K 620");
    // The same two texts in the other order find nothing, so each is compared with its own field.
    EXPECT_EQ(AwCTestEquipmentType::LoadRecord(*database, u"K 620", u"Veltrona"), nullptr);

    auto* equipment = AwCTestEquipment::CreateRecord(*database);
    equipment->Set_K_TYPE_ID(type->Get_K_ID());
    equipment->Set_F_SERIAL_NO(u"0815");
    equipment->Set_F_LAST_CALIBRATION(EncodeDate(2024, 5, 17));
    // The first argument is an offset from F_USER_DEF_00: 0 fills that column and 2 fills
    // F_USER_DEF_02. Index 1 is left out on purpose, so F_USER_DEF_01 must stay NULL.
    equipment->Set_F_USER_DEF_00(0, u"Werkstatt");
    equipment->Set_F_USER_DEF_00(2, u"Koffer 2");
    equipment->Save(true);

    auto* found = AwCTestEquipment::LoadRecord(*database, type->Get_K_ID(), u"0815");
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->Get_F_SERIAL_NO(), u"0815");
    EXPECT_EQ(found->Get_F_USER_DEF_00(0), u"Werkstatt");
    EXPECT_EQ(found->Get_F_USER_DEF_00(2), u"Koffer 2");
    // In SQL, joining anything with NULL gives NULL, so the column that is expected to be empty
    // goes through ifnull. Otherwise the whole text would be lost.
    EXPECT_EQ(
        One("SELECT F_USER_DEF_00 || '|' || ifnull(F_USER_DEF_01, 'NULL') || '|' || F_USER_DEF_02 FROM TEST_EQUIPMENT"),
        "Werkstatt|NULL|Koffer 2");
    ASSERT_NE(found->GetTestEquipmentType(), nullptr);
    EXPECT_EQ(found->GetTestEquipmentType()->Get_F_TYPE(), u"K 620");
    EXPECT_EQ(AwCTestEquipment::LoadRecord(*database, type->Get_K_ID() + 1, u"0815"), nullptr);
    EXPECT_NE(One("SELECT F_LAST_CALIBRATION FROM TEST_EQUIPMENT"), "NULL");

    // A date of 0.0 stands for no date and is stored as NULL, which also clears the value that was
    // saved before.
    found->Set_F_LAST_CALIBRATION(0.0);
    found->Save(true);
    EXPECT_EQ(One("SELECT F_LAST_CALIBRATION FROM TEST_EQUIPMENT"), "NULL");
}

TEST_F(TableAccessors, TestReportGetsItsEquipmentGroupsAndResultRows) {
    const std::int64_t tree = NewTree(u"1")->Get_K_ID();
    // The report is saved before the equipment, group and result below refer to it, and the group
    // is saved before the result refers to it.
    auto* report = AwCEI_TestReport::CreateRecord(*database);
    report->Set_K_FACILITY_TREE_ID(tree);
    report->Set_F_NO(u"7");
    report->Set_F_TASK_KIND(u"Erstpr\u00FCfung");
    report->Set_F_TESTER_NAME(u"M\u00FCller");
    report->Set_F_PROTECTED(true);
    report->Save(true);
    EXPECT_EQ(report->Get_K_FACILITY_TREE_ID(), tree);
    EXPECT_EQ(report->Get_F_NO(), u"7");
    ASSERT_NE(report->GetFacilityTree(), nullptr);
    EXPECT_EQ(report->GetFacilityTree()->Get_K_ID(), tree);

    auto* used = AwCEI_UsedTestEquipment::CreateRecord(*database);
    used->Set_F_MANUFACTURER(u"Veltrona");
    used->Set_F_TYPE(u"K 620");
    used->Set_F_SERIAL_NO(u"0815");
    used->SetTestReport(report);
    used->Save(true);

    auto* group = AwCEI_TRI_Group::CreateRecord(*database);
    group->Set_F_GENERAL(true);
    group->Set_F_DSGN(u"Messen");
    group->SetTestReport(report);
    group->Save(true);

    // The work step comes from the rows the host database starts with: the cursor runs over one
    // class and stands on its first record after opening.
    AW::CRoCursor workSteps(*database, eCEI_MWorkStep);
    workSteps.Open1(0, false);
    auto* workStep = As<AwACB_WorkStep>(workSteps.getCurRecord());
    ASSERT_NE(workStep, nullptr);

    auto* result = AwCEI_TRI_Result::CreateRecord(*database);
    result->SetTestReport(report);
    result->SetTRI_Group(group);
    result->Set_F_GENERAL(false);
    result->Set_F_TREE_PART_NO(u"S1");
    result->Set_F_GROUPING_NO(2);
    result->Set_F_ITEM_NO(4);
    result->Set_F_DATE(EncodeDate(2024, 5, 17));
    // As with the calibration date, 0.0 is stored as NULL. The query below expects that for
    // F_TIME, while F_DATE only has to be filled.
    result->Set_F_TIME(0.0);
    result->Set_F_CATEGORY(1);
    result->Set_F_DSGN(u"Isolationswiderstand");
    result->Set_F_VAR_NAME(u"M_RISO");
    result->Set_F_VALUE_TYPE(70101);
    result->Set_F_VALUE(u"299");
    result->Set_F_UNIT(u"MOhm");
    result->Set_F_ANSWER(1);
    result->Set_F_COMMENT(u"L1-PE");
    result->Set_F_CUSTOM(false);
    result->Set_F_EXTRA_CHECK_BOX(true);
    result->Set_K_WORK_STEP_CID(eCEI_MWorkStep);
    // Overwritten by SetWorkStep further down, which stores both class number and id of the record
    // it gets. The row therefore ends with 512|1 and not with the 2 set here, and the order of
    // these calls matters for the expected text.
    result->Set_K_WORK_STEP_ID(2);
    result->Set_F_WBE(true);
    result->Set_F_UPPER_LIMIT(u"");
    result->Set_F_LOWER_LIMIT(u"1");
    result->Set_F_POSITIVE_ANSWER(true);
    result->Set_F_POSITIVE_ANSWER_FLAGS(3);
    result->Set_F_STD_MEASURING(10001);
    result->SetWorkStep(workStep);
    result->Save(true);
    // The cursor stays open until the result has taken the work step from it and has been saved.
    workSteps.Close();

    const std::string report_id = Id("EI_TEST_REPORT", "7");
    EXPECT_EQ(One("SELECT K_TEST_REPORT_ID || '|' || F_MANUFACTURER || '|' || F_TYPE || '|' || F_SERIAL_NO "
                  "FROM EI_USED_TEST_EQUIPMENT"),
              report_id + "|Veltrona|K 620|0815");
    EXPECT_EQ(One("SELECT K_TEST_REPORT_ID || '|' || F_GENERAL || '|' || F_DSGN FROM EI_TRI_GROUP"),
              report_id + "|1|Messen");
    // One text covers the whole row, so a setter that writes to a neighbouring column shows up at
    // its position. The values are joined in the order of the SELECT, with booleans as 0 and 1.
    EXPECT_EQ(
        One("SELECT K_TEST_REPORT_ID || '|' || K_GROUP_ID || '|' || F_GENERAL || '|' || F_TREE_PART_NO || '|' || "
            "F_GROUPING_NO || '|' || F_ITEM_NO || '|' || (F_DATE IS NOT NULL) || '|' || ifnull(F_TIME, 'NULL') || '|' "
            "|| "
            "F_CATEGORY || '|' || F_DSGN || '|' || F_VAR_NAME || '|' || F_VALUE_TYPE || '|' || F_VALUE || '|' || "
            "F_UNIT || '|' || F_ANSWER || '|' || F_COMMENT || '|' || F_CUSTOM || '|' || F_EXTRA_CHECK_BOX || '|' || "
            "K_WORK_STEP_CID || '|' || K_WORK_STEP_ID || '|' || F_WBE || '|' || ifnull(F_UPPER_LIMIT, 'NULL') || '|' "
            "|| "
            "F_LOWER_LIMIT || '|' || F_POSITIVE_ANSWER || '|' || F_POSITIVE_ANSWER_FLAGS || '|' || F_STD_MEASURING "
            "FROM EI_TRI_RESULT"),
        report_id + "|" + One("SELECT K_ID FROM EI_TRI_GROUP") +
            "|0|S1|2|4|1|NULL|1|Isolationswiderstand|M_RISO|70101|299|MOhm|1|L1-PE|0|1|512|1|1||1|1|3|10001");

    // Read from the other end: each list must find the one row that was linked to this report
    // through SetTestReport.
    for (AW::CRoContainer* container :
         {report->GetUsedTestEquipments(), report->GetTRI_GroupList(), report->GetTRI_Results()}) {
        ASSERT_NE(container, nullptr);
        EXPECT_EQ(container->GetCount(), 1);
    }
}

// The chain the report writer follows from a facility type down to the work steps, on the
// rows of a fresh host installation.
TEST_F(TableAccessors, TaskChainLeadsFromTheFacilityTypeToTheWorkSteps) {
    // Nothing is created here. The expected names, counts and positions are those of the rows that
    // the host database starts with, so a change to those rows changes this test.
    AW::CRoCursor types(*database, eCEI_FacilityType);
    types.Open1(0, false);
    auto* facilityType = As<AwCEI_FacilityType>(types.getCurRecord());
    ASSERT_NE(facilityType, nullptr);
    AwCEI_TaskList_FacilityType* taskList = facilityType->GetTaskList();
    ASSERT_NE(taskList, nullptr);
    EXPECT_EQ(taskList->GetCount(), 3);
    // Positions start at 0. With three entries, 1 is the second one and 3 is just past the end,
    // which gives null.
    AwCEI_TaskListItem_FacilityType* listItem = taskList->GetItem(1);
    ASSERT_NE(listItem, nullptr);
    EXPECT_EQ(taskList->GetItem(3), nullptr);
    EXPECT_TRUE(listItem->Get_F_ENABLED());

    AwCEI_Task* task = listItem->GetTask();
    ASSERT_NE(task, nullptr);
    ASSERT_NE(task->GetTaskKind(), nullptr);
    EXPECT_EQ(task->GetTaskKind()->Get_F_DSGN(), u"Wiederholungspr\u00FCfung");
    EXPECT_EQ(task->GetTaskKind()->Get_F_CATEGORY(), 0);

    ASSERT_NE(task->GetTestSpecList(), nullptr);
    AwCEI_TaskTestSpecItem* specItem = task->GetTestSpecList()->GetItem(0);
    ASSERT_NE(specItem, nullptr);
    EXPECT_TRUE(specItem->Get_F_ENABLED());
    AwCEI_TestSpec* testSpec = specItem->GetTestSpec();
    ASSERT_NE(testSpec, nullptr);
    ASSERT_NE(testSpec->GetTestStepGroupList(), nullptr);
    AwCEI_TestStepGroup* group = testSpec->GetTestStepGroupList()->GetItem(2);
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->Get_F_DSGN(), u"Messen");

    ASSERT_NE(group->GetTestStepList(), nullptr);
    AwCEI_TestStep* step = group->GetTestStepList()->GetItem(1);
    ASSERT_NE(step, nullptr);
    // A step names its work step by class number and id together, because work steps come in more
    // than one class and the id alone wouldn't tell which table to read.
    EXPECT_EQ(step->Get_K_WORK_STEP_CID(), eCEI_MWorkStep);
    EXPECT_EQ(step->Get_K_WORK_STEP_ID(), 2);
    EXPECT_TRUE(step->Get_F_WBE());
    EXPECT_EQ(step->Get_F_UPPER_LIMIT(), u"");
    EXPECT_EQ(step->Get_F_LOWER_LIMIT(), u"1");
    EXPECT_FALSE(step->Get_F_POSITIVE_ANSWER());
    EXPECT_EQ(step->Get_F_POSITIVE_ANSWER_FLAGS(), 0);

    AwACB_WorkStep* workStep = step->GetWorkStep();
    // GetWorkStep is declared with the common base but must return an object of the class named by
    // the step, here a measuring step. The cast checks the object itself and not just its declared
    // type.
    ASSERT_NE(dynamic_cast<AwCEI_MWorkStep*>(workStep), nullptr);
    EXPECT_EQ(workStep->Get_F_DSGN(), u"Isolationswiderstand");
    EXPECT_EQ(workStep->Get_F_VAR_NAME(), u"M_RISO");
    EXPECT_FALSE(workStep->Get_F_CUSTOM());
    EXPECT_FALSE(workStep->Get_F_EXTRA_CHECK_BOX());
    EXPECT_EQ(workStep->Get_F_VALUE_TYPE(), 3);
    EXPECT_EQ(workStep->Get_F_DEFAULT_I(), 0);
    EXPECT_EQ(workStep->Get_F_DEFAULT_S(), u"");
    EXPECT_EQ(workStep->Get_F_UNIT(), u"MOhm");

    // The counterpart in another group: its first step leads to the other work step class through
    // the same call.
    AwCEI_TestStep* question = testSpec->GetTestStepGroupList()->GetItem(1)->GetTestStepList()->GetItem(0);
    ASSERT_NE(question, nullptr);
    auto* questionStep = question->GetWorkStep();
    ASSERT_NE(dynamic_cast<AwCEI_QWorkStep*>(questionStep), nullptr);
    EXPECT_TRUE(questionStep->Get_F_EXTRA_CHECK_BOX());
    types.Close();
}

// A field number found on the first call serves every later call of that accessor, on any
// class derived from the accessor's base.
TEST_F(TableAccessors, EachAccessorAsksTheHostForItsFieldNumberOnce) {
    // Made before the caches are emptied, since NewTree uses setters itself and would otherwise
    // add to the count.
    const std::int64_t tree = NewTree(u"1")->Get_K_ID();
    // Earlier tests may already have filled the caches, which don't belong to the fixture. Both
    // the numbers and the recorded calls must be cleared for the counts below to start at 0.
    QXRO::Testing::ForgetFieldNumbers();
    host.ClearCalls();
    auto* distributor = AwCEI_Distributor::CreateRecord(*database);
    auto* rcd = AwCEI_RCD::CreateRecord(*database);
    auto* circuit = AwCEI_Circuit::CreateRecord(*database);
    auto* equipment = AwCEI_Equipment::CreateRecord(*database);
    distributor->Set_F_NO(u"V1");
    EXPECT_EQ(FieldNoLookups(), 1);
    rcd->Set_F_NO(u"F1");
    circuit->Set_F_NO(u"S1");
    equipment->Set_F_NO(u"B1");
    // Still 1 after four classes: Set_F_NO is inherited from their common base, and so is the
    // number it has cached.
    EXPECT_EQ(FieldNoLookups(), 1);
    for (AW::ARoObject* part : {static_cast<AW::ARoObject*>(distributor), static_cast<AW::ARoObject*>(rcd),
                                static_cast<AW::ARoObject*>(circuit), static_cast<AW::ARoObject*>(equipment)}) {
        // The setter lives in the shared part class, so the list's general record pointers are
        // cast down to it. Four calls add one question, which brings the count to 2.
        static_cast<AwAEI_FacilityTreePart*>(part)->Set_K_FACILITY_TREE_ID(tree);
        part->Save(true);
    }
    EXPECT_EQ(FieldNoLookups(), 2);
    // The look-ups add nothing to the count, as they pass fixed field numbers. Only the first
    // Get_F_NO asks.
    EXPECT_EQ(AwCEI_Equipment::LoadRecord(*database, tree, u"B1")->Get_F_NO(), u"B1");
    EXPECT_EQ(AwCEI_RCD::LoadRecord(*database, tree, u"F1")->Get_F_NO(), u"F1");
    EXPECT_EQ(FieldNoLookups(), 3);  // the getter is an accessor of its own

    auto* equipmentType = AwCEI_EquipmentType::CreateRecord(*database);
    auto* distributorType = AwCEI_DistributorType::CreateRecord(*database);
    equipmentType->Set_F_DSGN(u"Herd");
    distributorType->Set_F_DSGN(u"Hauptverteilung");
    equipmentType->Save(true);
    distributorType->Save(true);
    // Both type classes share one Set_F_DSGN, so the two calls add a single question to the 3 from
    // before.
    EXPECT_EQ(FieldNoLookups(), 4);
    EXPECT_NE(AwCEI_DistributorType::LoadRecord(*database, u"Hauptverteilung"), nullptr);
}

TEST_F(TableAccessors, UnknownFieldNameRaisesTheHostLinkExceptionAndIsAskedAgain) {
    AwCCustomer* customer = AwCCustomer::GetRecord(*database, 1);
    ASSERT_NE(customer, nullptr);
    // A cache of its own starts empty and leaves those of the real accessors untouched.
    CFieldNoCache cache;
    EXPECT_THROW(FieldNo(cache, *customer, "F_NO_SUCH_FIELD"), AW::XHostLink);
    EXPECT_THROW(FieldNo(cache, *customer, "F_NO_SUCH_FIELD"), AW::XHostLink);
    // Two failures made two questions, so a failed search leaves nothing in the cache that a later
    // call could mistake for a field number.
    EXPECT_EQ(FieldNoLookups(), 2);
    // The same cache still works after the failures: this call asks the host and keeps the 1, and
    // the next one is answered from the cache. That makes three questions in all.
    EXPECT_EQ(FieldNo(cache, *customer, "F_ACRONYM"), 1);
    EXPECT_EQ(FieldNo(cache, *customer, "F_ACRONYM"), 1);
    EXPECT_EQ(FieldNoLookups(), 3);
}

}  // namespace
