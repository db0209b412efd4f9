/*
 * Turns the text of the class table into CClassDef objects and derives the SQL for their tables
 * and indexes. Parse splits each line into words and passes them to CParser::Line, which fills the
 * open group or class at once but sets references and indexes aside. Once the last line is read,
 * Finish resolves these against the complete classes, so a line may name a class that comes
 * further down. Errors leave as SchemaError, and no partly read schema is returned.
 */
#include "host/HostSchema.h"

#include <algorithm>
#include <sstream>

namespace QMHost {

const char* const kContainerOwnerField = "K_OWNER_ID";

namespace {

struct CTypeName {
    const char* name;
    EFieldType type;
    const char* sqlType;
};

// Read in both directions: Type() goes from the name in the class table to the field type,
// SqlTypeOf from the field type to the column type. A new field type needs its row here for both
// to know it.
constexpr CTypeName kTypes[] = {
    {"bool", EFieldType::Bool, "INTEGER"},      {"int", EFieldType::Int, "INTEGER"},
    {"int64", EFieldType::Int64, "INTEGER"},    {"double", EFieldType::Double, "REAL"},
    {"datetime", EFieldType::DateTime, "REAL"}, {"date", EFieldType::Date, "REAL"},
    {"time", EFieldType::Time, "REAL"},         {"text", EFieldType::Text, "TEXT"},
    {"memo", EFieldType::Memo, "TEXT"},         {"blob", EFieldType::Blob, "BLOB"},
};

std::vector<std::string> Words(const std::string& line) {
    // A '#' ends the line even inside a word. Without one, find gives npos and substr keeps the
    // whole line. "field ID int64 pk # key" gives the four words field, ID, int64 and pk.
    std::istringstream in(line.substr(0, line.find('#')));
    std::vector<std::string> words;
    for (std::string word; in >> word;) words.push_back(word);
    return words;
}

int Number(const std::string& word, int lineNo) {
    try {
        std::size_t used = 0;
        const int value = std::stoi(word, &used);
        // std::stoi stops quietly at the first character that is no digit: for "12x" it returns 12
        // with used at 2 of 3, which falls through to the error below. Words without digits and
        // values beyond int arrive there through the catch.
        if (used == word.size()) return value;
    } catch (const std::exception&) {
    }
    throw SchemaError("line " + std::to_string(lineNo) + ": not a number: " + word);
}

struct CGroup {
    std::vector<CFieldDef> fields;
    // Kept as words because a group has no class of its own: field numbers can be found only in
    // the class that uses the group.
    std::vector<std::pair<int, std::vector<std::string>>> references;  // line number, words
};

// At most one of fGroup and fClass is set, and it receives the field and ref lines that follow.
// Both point into maps, whose elements stay in place as others are added.
class CParser {
public:
    explicit CParser(std::map<int, CClassDef>& classes) : fClasses(classes) {}

    // Needs at least one word; Parse leaves out blank lines and pure comments.
    void Line(const std::vector<std::string>& w, int lineNo) {
        fLineNo = lineNo;
        const std::string& what = w[0];
        if (what == "group" && w.size() == 2) {
            // A group named a second time is opened again and extended, whereas a class number
            // given twice is an error.
            fGroup = &fGroups[w[1]];
            fClass = nullptr;
        } else if (what == "class") {
            StartClass(w);
        } else if (what == "use" && w.size() == 2) {
            auto found = fGroups.find(w[1]);
            if (found == fGroups.end()) Fail("unknown group " + w[1]);
            // Its runs would grow while they are copied.
            if (&found->second == fGroup) Fail("group " + w[1] + " uses itself");
            // The fields are copied as the group stands now, so lines added to it later do not
            // reach this class. They take the next field numbers in order, and AddField refuses a
            // name that is already there.
            for (const CFieldDef& field : found->second.fields) AddField(field);
            for (const auto& [line, words] : found->second.references) {
                // Inside a group the reference keeps its own line number. In a class, Reference()
                // notes the current line instead, so a later error names the "use" line and
                // thereby the class concerned.
                if (fGroup)
                    fGroup->references.push_back({line, words});
                else
                    Reference(words);
            }
        } else if (what == "field" && w.size() >= 3) {
            CFieldDef field;
            field.name = w[1];
            field.type = Type(w[2]);
            for (std::size_t i = 3; i < w.size(); ++i) {
                if (w[i] == "pk")
                    field.primaryKey = true;
                else if (w[i] == "sk")
                    field.secondaryKey = true;
                else if (w[i] == "auto")
                    field.autoId = true;
                else if (w[i].starts_with("default="))
                    field.initial = Number(w[i].substr(8), fLineNo);
                else
                    Fail("unknown field option " + w[i]);
            }
            AddField(field);
        } else if (what == "index" && w.size() >= 2) {
            // fClass is null while a group is open, so an index cannot be passed on through a
            // group.
            if (!fClass) Fail("an index outside a class");
            fPendingIndexes[fClass->number].push_back({fLineNo, w});
        } else if (what == "ref" && w.size() == 4) {
            if (fGroup)
                fGroup->references.push_back({fLineNo, w});
            else
                Reference(w);
        } else {
            Fail("cannot read this line");
        }
    }

    // References name fields, so they are resolved once each class is complete.
    void Finish() {
        // Goes by class number, not by line, so with several errors the one in the lowest class
        // number is reported first.
        for (auto& [number, cls] : fClasses) {
            for (const auto& [line, words] : fPending[number]) {
                // Puts back the line the words came from, because Fail() reports fLineNo and that
                // still holds the last line read.
                fLineNo = line;
                ResolveReference(cls, words);
            }
            for (const auto& [line, words] : fPendingIndexes[number]) {
                fLineNo = line;
                ResolveIndex(cls, words);
            }
            if (cls.IsContainer()) {
                // A container is of use only if its item class has the field that holds the
                // owner's id. The class line number is not kept, so this error names the class.
                const CClassDef* item = Find(cls.itemClass);
                if (!item || item->FieldNo(cls.itemField) < 0)
                    throw SchemaError("class " + std::to_string(number) + ": no item field " + cls.itemField);
            }
        }
    }

private:
    std::map<int, CClassDef>& fClasses;
    std::map<std::string, CGroup> fGroups;
    std::map<int, std::vector<std::pair<int, std::vector<std::string>>>> fPending;
    std::map<int, std::vector<std::pair<int, std::vector<std::string>>>> fPendingIndexes;
    CGroup* fGroup = nullptr;
    CClassDef* fClass = nullptr;
    int fLineNo = 0;

    // The attribute is what lets Type() end on this call without returning a value.
    [[noreturn]] void Fail(const std::string& what) const {
        throw SchemaError("line " + std::to_string(fLineNo) + ": " + what);
    }

    const CClassDef* Find(int number) const {
        auto found = fClasses.find(number);
        return found == fClasses.end() ? nullptr : &found->second;
    }

    EFieldType Type(const std::string& name) const {
        for (const CTypeName& t : kTypes)
            if (name == t.name) return t.type;
        Fail("unknown type " + name);
    }

    void StartClass(const std::vector<std::string>& w) {
        // A record takes 4 words, a container 8. "class 12 PARTS list of 7 by OWNER" gives a List
        // numbered 12 whose items are of class 7 and hold the owner's id in OWNER.
        if (w.size() != 4 && w.size() != 8) Fail("class <number> <table> record | set|list of <class> by <field>");
        const int number = Number(w[1], fLineNo);
        if (fClasses.count(number)) Fail("class " + w[1] + " given twice");
        CClassDef cls;
        cls.number = number;
        cls.table = w[2];
        if (w[3] == "record" && w.size() == 4) {
            cls.kind = EClassKind::Record;
        } else if ((w[3] == "set" || w[3] == "list") && w.size() == 8 && w[4] == "of" && w[6] == "by") {
            cls.kind = w[3] == "set" ? EClassKind::Set : EClassKind::List;
            cls.itemClass = Number(w[5], fLineNo);
            cls.itemField = w[7];
            // The one field of a container, set as its primary key. It is added here directly
            // because AddField refuses fields for containers.
            cls.fields.push_back({kContainerOwnerField, EFieldType::Int64, true, false, false, {}});
        } else {
            Fail("unknown class kind " + w[3]);
        }
        // Stored only after the whole line proved valid. The pointer has to lead to the copy in
        // the map, as cls ends with this function.
        fClass = &(fClasses[number] = cls);
        fGroup = nullptr;
    }

    void AddField(const CFieldDef& field) {
        std::vector<CFieldDef>* fields = fGroup ? &fGroup->fields : fClass ? &fClass->fields : nullptr;
        if (!fields) Fail("a field outside a class or group");
        if (fClass && fClass->IsContainer()) Fail("containers have no fields of their own");
        for (const CFieldDef& known : *fields)
            if (known.name == field.name) Fail("field " + field.name + " given twice");
        fields->push_back(field);
    }

    void Reference(const std::vector<std::string>& w) {
        if (!fClass) Fail("a reference outside a class or group");
        fPending[fClass->number].push_back({fLineNo, w});
    }

    // The words are "ref", the number, then a field or "items", then the target. In "ref 3 OWNER
    // @KIND" the field is OWNER and the class number is read from KIND, so targetClass stays -1.
    // "items" is tested first, so a field of that name cannot be used here.
    void ResolveReference(CClassDef& cls, const std::vector<std::string>& w) {
        const int number = Number(w[1], fLineNo);
        if (number < 0 || number >= 128) Fail("reference numbers run from 0 to 127");
        if (cls.references.count(number)) Fail("reference " + w[1] + " given twice");
        CReferenceDef ref;
        if (w[2] == "items") {
            ref.items = true;
            ref.targetClass = Number(w[3], fLineNo);
            const CClassDef* target = Find(ref.targetClass);
            if (!target || !target->IsContainer()) Fail("class " + w[3] + " is no container");
        } else {
            ref.field = cls.FieldNo(w[2]);
            if (ref.field < 0) Fail("class " + std::to_string(cls.number) + " has no field " + w[2]);
            // A lone "@" is not taken as a field name and fails below as a number.
            if (w[3].size() > 1 && w[3][0] == '@') {
                ref.classField = cls.FieldNo(w[3].substr(1));
                if (ref.classField < 0) Fail("no field " + w[3].substr(1));
            } else {
                ref.targetClass = Number(w[3], fLineNo);
                const CClassDef* target = Find(ref.targetClass);
                if (!target || target->IsContainer()) Fail("class " + w[3] + " is no record class");
            }
        }
        cls.references[number] = ref;
    }

    void ResolveIndex(CClassDef& cls, const std::vector<std::string>& w) {
        if (cls.IsContainer()) Fail("class " + std::to_string(cls.number) + " is a container");
        std::vector<int> fields;
        for (std::size_t i = 1; i < w.size(); ++i) {
            const int field = cls.FieldNo(w[i]);
            if (field < 0) Fail("class " + std::to_string(cls.number) + " has no field " + w[i]);
            fields.push_back(field);
        }
        // Compares the field numbers in order, so the same fields in another order make a separate
        // index.
        if (std::find(cls.indexes.begin(), cls.indexes.end(), fields) != cls.indexes.end()) Fail("index given twice");
        cls.indexes.push_back(fields);
    }
};

}  // namespace

const char* SqlTypeOf(EFieldType type) {
    for (const CTypeName& t : kTypes)
        if (t.type == type) return t.sqlType;
    // Reached for a type without a row in kTypes, such as a number cast to EFieldType.
    return "TEXT";
}

// The result is the position in fields, which references, keys and indexes use as the field
// number. Moving a field therefore changes what those numbers mean. The comparison is
// case-sensitive.
int CClassDef::FieldNo(const std::string& name) const {
    for (std::size_t i = 0; i < fields.size(); ++i)
        if (fields[i].name == name) return int(i);
    return -1;
}

// Lists the key in field order, which is also the column order of the UNIQUE clause below.
std::vector<int> CClassDef::PrimaryKey() const {
    std::vector<int> key;
    for (std::size_t i = 0; i < fields.size(); ++i)
        if (fields[i].primaryKey) key.push_back(int(i));
    return key;
}

std::vector<int> CClassDef::SecondaryKey() const {
    std::vector<int> key;
    for (std::size_t i = 0; i < fields.size(); ++i)
        if (fields[i].secondaryKey) key.push_back(int(i));
    return key;
}

// A table T with ID (int64, pk) and NAME (text) gives CREATE TABLE IF NOT EXISTS "T" ("ID"
// INTEGER, "NAME" TEXT, UNIQUE ("ID")). Without a primary key the UNIQUE clause is left out.
std::string CClassDef::CreateTableSql() const {
    std::string sql = "CREATE TABLE IF NOT EXISTS \"" + table + "\" (";
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (i) sql += ", ";
        sql += "\"" + fields[i].name + "\" " + SqlTypeOf(fields[i].type);
    }
    std::string key;
    for (int field : PrimaryKey()) key += (key.empty() ? "\"" : ", \"") + fields[std::size_t(field)].name + "\"";
    if (!key.empty()) sql += ", UNIQUE (" + key + ")";
    return sql + ")";
}

std::vector<std::string> CClassDef::CreateIndexSql() const {
    std::vector<std::string> statements;
    for (const std::vector<int>& index : indexes) {
        // The name is built from the table and its columns, such as IX_T_NAME for NAME in T. IF
        // NOT EXISTS goes by this name, so the same index must give the same name at each start.
        std::string name = "IX_" + table, columns;
        for (int field : index) {
            name += "_" + fields[std::size_t(field)].name;
            columns += (columns.empty() ? "\"" : ", \"") + fields[std::size_t(field)].name + "\"";
        }
        statements.push_back("CREATE INDEX IF NOT EXISTS \"" + name + "\" ON \"" + table + "\" (" + columns + ")");
    }
    return statements;
}

CSchema CSchema::Parse(const std::string& text) {
    CSchema schema;
    // The parser writes straight into the map of this schema, which therefore has to exist before
    // the parser and outlive it.
    CParser parser(schema.fClasses);
    std::istringstream in(text);
    int lineNo = 0;
    for (std::string line; std::getline(in, line);) {
        // Counts blank and comment lines too, so the numbers in errors match those of the text.
        ++lineNo;
        const std::vector<std::string> words = Words(line);
        if (!words.empty()) parser.Line(words, lineNo);
    }
    parser.Finish();
    return schema;
}

const CSchema& CSchema::Builtin() {
    // Parsed at the first call and then shared. If parsing throws, the object stays unmade and the
    // next call tries again.
    static const CSchema schema = Parse(kSchemaClassesText);
    return schema;
}

const CClassDef* CSchema::Class(int number) const {
    auto found = fClasses.find(number);
    return found == fClasses.end() ? nullptr : &found->second;
}

}  // namespace QMHost
