// The typed host table classes: their tree, the factory by class number and the registration
// of the add-in's database class.
#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <set>
#include <string>
#include <typeinfo>

#include "framework/KW_FunctionExportMap.h"
#include "record_objects/tables/QXRO_HostClasses.h"
#include "tests/record_objects/TableFixture.h"

namespace {

// Class numbers the add-in has no class for.
const std::set<int> kEmptyNumbers = {34,  35,  36,  127, 158, 164, 212, 213, 222, 255, 433, 436,
                                     437, 438, 441, 444, 447, 450, 451, 452, 453, 454, 455, 479,
                                     492, 493, 494, 495, 510, 539, 541, 542, 543, 544, 549, 553};

class HostClassesTest : public TableFixture {
protected:
    // The factory hands out a raw pointer that the caller has to delete. In a call such as
    // Make(0).get() the owner is a temporary, so the object lives only to the end of that
    // statement.
    std::unique_ptr<AW::ARoObject> Make(int classNo) {
        return std::unique_ptr<AW::ARoObject>(database->NewRoObject(classNo));
    }
};

// Null for a name the table lacks, such as the root Container; RootOf takes that null as the end
// of its climb.
const QXRO::CHostClassInfo* InfoOf(const std::string& name) {
    for (int i = 0; i < QXRO::kHostClassInfoCount; ++i)
        if (name == QXRO::kHostClasses[i].name) return &QXRO::kHostClasses[i];
    return nullptr;
}

// The root a class derives from through its abstract bases.
std::string RootOf(const QXRO::CHostClassInfo& info) {
    // The climb stops at the first base without an entry of its own and answers that base's name.
    // It relies on the table having no cycle, which would keep it looping.
    const QXRO::CHostClassInfo* current = &info;
    while (const QXRO::CHostClassInfo* base = InfoOf(current->base)) current = base;
    return current->base;
}

TEST(HostClassTable, HasTheHostsTree) {
    int numbered = 0, abstract = 0, onRecord = 0, onContainer = 0, onAbstract = 0;
    std::set<int> numbers;
    for (int i = 0; i < QXRO::kHostClassInfoCount; ++i) {
        const QXRO::CHostClassInfo& info = QXRO::kHostClasses[i];
        const std::string base = info.base;
        // A negative number marks an abstract base, which the factory cannot make.
        if (info.number < 0) {
            ++abstract;
            continue;
        }
        ++numbered;
        numbers.insert(info.number);
        // This sorts by direct base, not by root: a class below an abstract base counts as
        // onAbstract wherever its chain ends.
        if (base == "Record")
            ++onRecord;
        else if (base == "Container")
            ++onContainer;
        else
            ++onAbstract;
    }
    // The three groups below add up to this number: 253 + 147 + 132 = 532.
    EXPECT_EQ(numbered, 532);
    EXPECT_EQ(abstract, 36);
    EXPECT_EQ(onRecord, 253);
    EXPECT_EQ(onContainer, 147);
    EXPECT_EQ(onAbstract, 132);
    // Each count is 0 or 1, so they differ only if a number is in exactly one set. 34 gives 0 and
    // 1 and passes; a number with a class that is also listed as empty, or one in neither set,
    // fails.
    for (int n = 0; n < QXRO::kClassCount; ++n) EXPECT_NE(numbers.count(n), kEmptyNumbers.count(n)) << n;
}

TEST_F(HostClassesTest, FactoryExamplesGiveTheirClassesOrNone) {
    EXPECT_NE(dynamic_cast<QXRO::AwCLuClass*>(Make(0).get()), nullptr);
    EXPECT_NE(dynamic_cast<QXRO::AwCTestEquipmentType*>(Make(21).get()), nullptr);
    EXPECT_NE(dynamic_cast<QXRO::AwCRplConflictLog*>(Make(567).get()), nullptr);
    // Gaps inside the range, the neighbours of its ends 0 and 567, and the extremes of int all
    // have to give null.
    for (int classNo : {34, 127, 255, 553, -1, 568, INT_MIN, INT_MAX}) EXPECT_EQ(Make(classNo), nullptr) << classNo;
    // One link for each of the three objects made above; the refused numbers link no record.
    EXPECT_EQ(host.CallCount("_CRoRecord", "NewLink"), 3);
}

TEST_F(HostClassesTest, DerivedClassesAreTheirAbstractBases) {
    auto script = Make(296);
    EXPECT_NE(dynamic_cast<QXRO::AwCDevEvalConditionScript*>(script.get()), nullptr);
    EXPECT_NE(dynamic_cast<QXRO::AwAFuncScript*>(script.get()), nullptr);
    EXPECT_NE(dynamic_cast<QXRO::AwAMultiLanguageScript*>(script.get()), nullptr);
    EXPECT_NE(dynamic_cast<QXRO::AwAScript*>(script.get()), nullptr);
    EXPECT_EQ(dynamic_cast<QXRO::AwASqlScript*>(script.get()), nullptr);

    auto circuit = Make(226);
    EXPECT_NE(dynamic_cast<QXRO::AwCEI_EmergencyCircuit*>(circuit.get()), nullptr);
    EXPECT_NE(dynamic_cast<QXRO::AwAEI_Circuit*>(circuit.get()), nullptr);
    EXPECT_NE(dynamic_cast<QXRO::AwAEI_FacilityTreePart*>(circuit.get()), nullptr);

    EXPECT_NE(dynamic_cast<QXRO::AwACB_WorkStep*>(Make(512).get()), nullptr);
    EXPECT_NE(dynamic_cast<QXRO::AwAEI_Type*>(Make(241).get()), nullptr);
    for (int container : {128, 223, 480}) EXPECT_NE(dynamic_cast<AW::CRoContainer*>(Make(container).get()), nullptr);
}

// Every class number's object is of the class the table names, on the right root, linked to
// the host when made and released when deleted.
TEST_F(HostClassesTest, EveryClassNumberMakesItsClass) {
    int made = 0;
    for (int i = 0; i < QXRO::kHostClassInfoCount; ++i) {
        const QXRO::CHostClassInfo& info = QXRO::kHostClasses[i];
        if (info.number < 0) continue;
        auto object = Make(info.number);
        ASSERT_NE(object, nullptr) << info.name;
        ++made;
        // The mangled type name holds the class name with its length in front.
        const std::string name = info.name;
        // The reference hides the counter of the same name for the rest of the loop body, after
        // the counter has been raised. Through a reference to a polymorphic type, typeid gives the
        // class of the object itself.
        const AW::ARoObject& made = *object;
        const std::string typeName = typeid(made).name();
        // For AwCLuClass, ten letters long, the text sought is 10AwCLuClassE. The length in front
        // keeps a class whose name merely ends the same way from matching, and the E closes the
        // namespace-qualified name.
        EXPECT_NE(typeName.find(std::to_string(name.size()) + name + "E"), std::string::npos)
            << info.number << " " << typeName;
        const bool container = RootOf(info) == "Container";
        EXPECT_EQ(dynamic_cast<AW::CRoContainer*>(object.get()) != nullptr, container) << info.name;
        EXPECT_EQ(dynamic_cast<AW::CRoRecord*>(object.get()) != nullptr, !container) << info.name;
        EXPECT_NE(object->GetHandle(), 0) << info.name;
    }
    EXPECT_EQ(made, 532);
    // The log was cleared at the end of SetUp, so these counts cover the loop alone. Creation is
    // logged under the root's own entry, release under the shared _ARoObject one.
    EXPECT_EQ(host.CallCount("_CRoRecord", "NewLink") + host.CallCount("_CRoContainer", "NewLink"), 532);
    // As many as derive directly from Container in the table, so none of the 132 classes on
    // abstract bases is a container.
    EXPECT_EQ(host.CallCount("_CRoContainer", "NewLink"), 147);
    EXPECT_EQ(host.CallCount("_ARoObject", "DelLink"), 532);
}

// The host's entry answers the new object's handle, 0 where the database makes no object.
TEST_F(HostClassesTest, NewRoObjectExportAnswersZeroWithoutObject) {
    using TNewRoObject = AW::TLinkHandle(AW_STDCALL*)(AW::CRoDatabase*, std::int32_t);
    // The map does not check the signature, so the type above has to match the entry in parameters
    // and calling convention.
    auto newRoObject = reinterpret_cast<TNewRoObject>(KW::CFunctionExportMap::Lookup("CRoDatabase", "NewRoObject"));
    ASSERT_NE(newRoObject, nullptr);
    for (int classNo : {34, 553, 568, -1}) EXPECT_EQ(newRoObject(database.get(), classNo), 0) << classNo;
    host.ClearCalls();
    const AW::TLinkHandle handle = newRoObject(database.get(), 21);
    EXPECT_NE(handle, 0);
    // The entry answers only a handle; the object behind it is reached through the host's own note
    // of it.
    ASSERT_NE(host.Object(handle), nullptr);
    auto* object = static_cast<AW::ARoObject*>(host.Object(handle)->addInObject);
    ASSERT_NE(dynamic_cast<QXRO::AwCTestEquipmentType*>(object), nullptr);
    EXPECT_EQ(object->GetHandle(), handle);
    // The test takes the new object over and deletes it while the add-in is still linked.
    delete object;
}

TEST_F(HostClassesTest, DatabaseClassIsRegisteredWithItsFactory) {
    AW::CHostServices::TFactory factory = nullptr;
    for (const QMHost::CHostRegisteredClass& entry : host.RegisteredClasses())
        if (entry.typeName == "QXRO::AwCDatabase") factory = entry.factory;
    ASSERT_NE(factory, nullptr);
    std::unique_ptr<AW::CRoDatabase> made(static_cast<AW::CRoDatabase*>(factory(77)));
    EXPECT_NE(dynamic_cast<QXRO::AwCDatabase*>(made.get()), nullptr);
    EXPECT_EQ(made->GetHandle(), 77);
    // Called through the base type, yet 240 gives an object, so the call reaches the typed class's
    // factory.
    EXPECT_NE(std::unique_ptr<AW::ARoObject>(made->NewRoObject(240)), nullptr);
    // The test made 77 up, no NewLink gave it, so the object lets go of it before it is destroyed.
    made->Unlink();
}

}  // namespace
