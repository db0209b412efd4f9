// The record-object service's object definitions ("_CRoObjectDef"), described from the class
// table.

#include <algorithm>
#include <string>

#include "host/RoEntries.h"
#include "host/RoObjects.h"

namespace QMHost {
namespace Ro {
namespace {

// Gives the one definition of a class, made on first use. A missing "NewObject" export fails
// before a handle exists, and the 0 left in the map still reads as "not made yet".
TLinkHandle DefinitionOf(int classNo) {
    auto& known = State().definitionOfClass[classNo];
    if (known != 0) return known;
    using TNewObject = void*(AW_STDCALL*)(TLinkHandle);
    auto newObject = reinterpret_cast<TNewObject>(AddInExport(kAddInObjectDef, "NewObject"));
    if (!newObject) Fail(std::string("the add-in has no CRoObjectDef.NewObject"));
    const TLinkHandle handle = Host().NewObject(kObjectDef, nullptr);
    State().definitions[handle].cls = classNo;
    // The class and the handle are recorded before the add-in is called: a DefinitionInit that
    // arrives during newObject can then find its class, and a nested request for the same class
    // finds this handle instead of making a second definition.
    known = handle;
    State().definitions[handle].addInObject = newObject(handle);
    return handle;
}

CDefinition& Definition(TLinkHandle handle) { return Existing(State().definitions, handle, "definition"); }

}  // namespace

void* AW_STDCALL ObjectGetObjectDef(TLinkHandle handle) {
    Enter(kObject, "GetObjectDef", handle);
    return State().definitions[DefinitionOf(Record(handle).cls)].addInObject;
}

// --- "_CRoObjectDef" ---

TLinkHandle AW_STDCALL DefinitionNewLink(TLinkHandle hostHandle, void* proxy) {
    Enter(kObjectDef, "NewLink", hostHandle);
    const TLinkHandle handle = Host().NewObject(kObjectDef, proxy);
    // The class number is not set here; only DefinitionOf ties a definition to a class.
    State().definitions[handle].addInObject = proxy;
    return handle;
}

void AW_STDCALL DefinitionDelLink(TLinkHandle handle) {
    Enter(kObjectDef, "DelLink", handle);
    // The class must forget the handle too, or DefinitionOf would go on returning a deleted
    // definition.
    std::erase_if(State().definitionOfClass, [&](const auto& entry) { return entry.second == handle; });
    State().definitions.erase(handle);
    Host().DeleteObject(handle);
}

void AW_STDCALL DefinitionInit(TLinkHandle handle, CObjectDefInit* init) {
    Enter(kObjectDef, "Init", handle);
    CDefinition& def = Definition(handle);
    if (!init || init->version != kObjectDefInitVersion) Fail(std::string("a definition record of another version"));
    // -1 marks an unused reference number, since 0 is a valid field number. This comes before the
    // test of the class, so a definition of no class gets it as well.
    for (int& reference : init->references1) reference = -1;
    for (int& reference : init->references2) reference = -1;
    if (def.cls < 0) return;  // a definition of no class: nothing to describe
    const CClassDef& cls = ClassDef(def.cls);
    def.name = UnicodeString::FromUtf8(cls.table).str();
    def.fieldNames.clear();
    for (const CFieldDef& field : cls.fields) def.fieldNames.push_back(UnicodeString::FromUtf8(field.name).str());
    init->int1 = cls.number;
    init->kind = int(cls.kind);
    // The record only borrows this text: it belongs to the definition and stays valid until the
    // next Init or DelLink.
    init->name = def.name.c_str();
    init->fieldCount = Int(cls.fields.size());
    const std::vector<int> primary = cls.PrimaryKey();
    const std::vector<int> secondary = cls.SecondaryKey();
    init->primaryKeyCount = Int(primary.size());
    for (std::size_t i = 0; i < primary.size() && i < 16; ++i) init->primaryKey[i] = primary[i];
    init->secondaryKeyCount = Int(secondary.size());
    for (std::size_t i = 0; i < secondary.size() && i < 16; ++i) init->secondaryKey[i] = secondary[i];
    // Reference numbers are array positions and may have gaps. With a count of 0 on entry,
    // references 0 and 3 give a count of 4, and positions 1 and 2 keep their -1.
    for (const auto& [number, ref] : cls.references) {
        init->referenceCount = std::max(init->referenceCount, Int(number + 1));
        init->references1[number] = ref.targetClass;
        init->references2[number] = ref.field;
    }
    if (init->text6) *init->text6 = UnicodeString::FromUtf8(cls.table);
}

Int AW_STDCALL DefinitionGetFieldNo(TLinkHandle handle, const UnicodeString* name) {
    Enter(kObjectDef, "GetFieldNo", handle, name);
    const CDefinition& def = Definition(handle);
    if (def.cls < 0 || !name) return -1;
    return Int(ClassDef(def.cls).FieldNo(name->ToUtf8()));
}

void AW_STDCALL DefinitionGetFieldDef(TLinkHandle handle, Int field, CFieldDefRecord* out) {
    Enter(kObjectDef, "GetFieldDef", handle, field);
    const CDefinition& def = Definition(handle);
    // The names are filled by DefinitionInit, so before it, or for a definition of no class, every
    // field number fails here.
    if (!out || field < 0 || std::size_t(field) >= def.fieldNames.size())
        Fail("definition " + Num(handle) + " has no field " + Num(field));
    out->name = def.fieldNames[std::size_t(field)].c_str();
    out->typeCode = Int(ClassDef(def.cls).fields[std::size_t(field)].type);
}

}  // namespace Ro
}  // namespace QMHost
