// The host's class table against the add-in's: every field an accessor touches exists in the
// host classes the accessor serves, and a base's field has one number in every derived class,
// as the per-accessor field-number cache relies on.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "host/HostSchema.h"
#include "record_objects/tables/QXRO_HostClasses.h"

namespace {

struct CAccessorTable {
    // Class or abstract base -> the fields its accessors name.
    std::map<std::string, std::set<std::string>> fields;
    // Class number -> the "<field number>:<kind>:<argument>" parts of its look-up key.
    std::map<int, std::vector<std::string>> keys;
};

// The accessor lines of the add-in's class table.
CAccessorTable ReadAccessorTable() {
    std::ifstream table(KS6_SOURCE_DIR "/record_objects/tables/HostClasses.txt");
    CAccessorTable result;
    std::string line, current;
    int currentNo = -1;
    while (std::getline(table, line)) {
        std::istringstream words(line);
        std::string first, second, third;
        words >> first >> second >> third;
        if (first == "abstract")
            current = second, currentNo = -1;
        else if (first == "class")
            current = third, currentNo = std::stoi(second);
        else if (first == "get" || first == "set" || first == "getset" || first == "indexed")
            result.fields[current].insert(second);
        else if (first == "loadrecord")
            for (std::istringstream parts(line.substr(line.find("loadrecord") + 10)); parts >> second;)
                result.keys[currentNo].push_back(second);
    }
    return result;
}

// The class numbers derived from a class or abstract base, itself included.
std::vector<int> NumbersUnder(const std::string& name) {
    std::map<std::string, const QXRO::CHostClassInfo*> byName;
    for (int i = 0; i < QXRO::kHostClassInfoCount; ++i) byName[QXRO::kHostClasses[i].name] = &QXRO::kHostClasses[i];
    std::vector<int> numbers;
    for (int i = 0; i < QXRO::kHostClassInfoCount; ++i) {
        const QXRO::CHostClassInfo& info = QXRO::kHostClasses[i];
        if (info.number < 0) continue;
        for (const QXRO::CHostClassInfo* at = &info; at; at = byName.count(at->base) ? byName[at->base] : nullptr)
            if (name == at->name) numbers.push_back(info.number);
    }
    return numbers;
}

TEST(HostSchemaFit, AccessorFieldsHaveOneNumberInEveryHostClassTheyServe) {
    const QMHost::CSchema& schema = QMHost::CSchema::Builtin();
    const auto fields = ReadAccessorTable().fields;
    ASSERT_TRUE(fields.count("AwAEI_FacilityTreePart") && fields.count("AwCEI_TRI_Result"));
    for (const auto& [owner, names] : fields) {
        for (const std::string& field : names) {
            std::map<int, int> numberByClass;
            for (int classNo : NumbersUnder(owner))
                if (const QMHost::CClassDef* cls = schema.Class(classNo)) numberByClass[classNo] = cls->FieldNo(field);
            ASSERT_FALSE(numberByClass.empty()) << owner << " has no class in the host's table";
            const int first = numberByClass.begin()->second;
            for (const auto& [classNo, number] : numberByClass) {
                EXPECT_GE(number, 0) << "class " << classNo << " lacks " << field << " of " << owner;
                EXPECT_EQ(number, first) << field << " of " << owner << " in class " << classNo;
            }
        }
    }
}

// LoadRecord passes fixed field numbers: each must be a field of the key value's kind.
TEST(HostSchemaFit, LookUpKeyNumbersNameFieldsOfTheKeysKinds) {
    const QMHost::CSchema& schema = QMHost::CSchema::Builtin();
    const auto keys = ReadAccessorTable().keys;
    ASSERT_EQ(keys.size(), 13u);
    for (const auto& [classNo, parts] : keys) {
        const QMHost::CClassDef* cls = schema.Class(classNo);
        ASSERT_NE(cls, nullptr) << classNo;
        for (const std::string& part : parts) {
            const int field = std::stoi(part);
            const QMHost::EFieldType kind = part.find(":text:") != std::string::npos      ? QMHost::EFieldType::Text
                                            : part.find(":boolean:") != std::string::npos ? QMHost::EFieldType::Bool
                                                                                          : QMHost::EFieldType::Int64;
            ASSERT_LT(field, int(cls->fields.size())) << classNo << " " << part;
            EXPECT_EQ(cls->fields[std::size_t(field)].type, kind)
                << classNo << " " << part << " " << cls->fields[std::size_t(field)].name;
        }
    }
}

}  // namespace
