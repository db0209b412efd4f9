// The host's record classes as the class table in host/schema/classes.txt gives them: tables,
// fields in field-number order, keys, references and containers.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace QMHost {

// The texts of host/schema/, built into the host.
extern const char* const kSchemaClassesText;
extern const char* const kSchemaSeedText;

// Type codes of field definitions; 14 to 18 are the long and binary kinds.
enum class EFieldType : int {
    Bool = 1,
    Int = 2,
    Int64 = 3,
    Double = 4,
    DateTime = 5,
    Date = 6,
    Time = 7,
    Text = 8,
    Blob = 14,
    Memo = 15,
};

// The SQL column type of a field type.
const char* SqlTypeOf(EFieldType type);

struct CFieldDef {
    std::string name;
    EFieldType type = EFieldType::Text;
    bool primaryKey = false;
    bool secondaryKey = false;
    bool autoId = false;
    std::optional<std::int64_t> initial;  // what a new record holds before the add-in sets it
};

struct CReferenceDef {
    bool items = false;    // to the container of the rows that point back here
    int field = -1;        // to one row: the field holding the row's id
    int targetClass = -1;  // the row's class or the container class
    int classField = -1;   // when the class number is held in a field of the row
};

enum class EClassKind : int { Record = 0, Set = 2, List = 3 };

struct CClassDef {
    int number = 0;
    std::string table;
    EClassKind kind = EClassKind::Record;
    int itemClass = -1;     // containers
    std::string itemField;  // containers: the item field that holds the owner's id
    std::vector<CFieldDef> fields;
    std::map<int, CReferenceDef> references;
    std::vector<std::vector<int>> indexes;  // the fields of each index, in index order

    bool IsContainer() const { return kind != EClassKind::Record; }
    // -1 when the class has no such field.
    int FieldNo(const std::string& name) const;
    std::vector<int> PrimaryKey() const;
    std::vector<int> SecondaryKey() const;
    // The SQL that makes the class's table (records only).
    std::string CreateTableSql() const;
    // The SQL that makes each of its indexes where the table lacks it.
    std::vector<std::string> CreateIndexSql() const;
};

class SchemaError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class CSchema {
public:
    // Reads the class table; a malformed line raises SchemaError naming its line number.
    static CSchema Parse(const std::string& text);
    // The schema built into the host.
    static const CSchema& Builtin();

    const CClassDef* Class(int number) const;
    const std::map<int, CClassDef>& Classes() const { return fClasses; }

private:
    std::map<int, CClassDef> fClasses;
};

// The classes the host itself looks into, by their numbers in the class table.
constexpr int kCustomerClass = 1;    // CUSTOMER
constexpr int kFacilityClass = 240;  // EI_FACILITY

// Container classes have one field, the id of the row that owns the container.
extern const char* const kContainerOwnerField;

}  // namespace QMHost
