/*
 * Forwards record, container, database, cursor and copier operations to the host, and builds keys
 * and text dumps from the answers. Each proxy gets its handle through LinkStep in the constructor
 * and passes it with its calls; field values and cursor positions stay with the host, so repeated
 * reads ask again. A key takes two steps: the object's definition names the key fields, then each
 * of them is read as text. The dumps follow that same path. Records and containers are released by
 * their common base class, the other proxies through their own host class.
 */
#include "record_objects/AW_RO_Record.h"

#include "BTL/BTL_Streams.h"
#include "BTL/UTL_CVariant.h"
#include "framework/AW_XHostLink.h"
#include "platform/rtl/Variants.h"
#include "record_objects/AW_RO_ObjectDef.h"

namespace AW {
namespace {

constinit CProxyClass gRecordClass{"_CRoRecord", {}, {}};
constinit CProxyClass gContainerClass{"_CRoContainer", {}, {}};
constinit CProxyClass gObjectClass{"_ARoObject", {}, {}};  // "DelLink" of records and containers
constinit CProxyClass gDatabaseClass{"_CRoDatabase", {}, {}};
constinit CProxyClass gCursorClass{"_CRoCursor", {}, {}};
constinit CProxyClass gCopierClass{"_CRoDbToDbDataCopier", {}, {}};

constexpr const char* kObject = "_ARoObject";
constexpr const char* kRecord = "_CRoRecord";
constexpr const char* kContainer = "_CRoContainer";
constexpr const char* kDatabase = "_CRoDatabase";
constexpr const char* kCursor = "_CRoCursor";
constexpr const char* kCopier = "_CRoDbToDbDataCopier";

using Handle = TLinkHandle;
using Int = std::int32_t;

// One slot per operation, resolved on its first call.
#define HOST_CALL(R, hostClass, method, ...)                                        \
    ([&]() -> R {                                                                   \
        static CHostFunction slot;                                                  \
        return CallRequired<R>(slot, hostClass, method __VA_OPT__(, ) __VA_ARGS__); \
    }())

// Host calls with a text result: the host assigns into an empty temporary passed first.
#define HOST_TEXT(hostClass, method, ...)                                     \
    ([&]() -> UnicodeString {                                                 \
        UnicodeString text;                                                   \
        HOST_CALL(void, hostClass, method, &text __VA_OPT__(, ) __VA_ARGS__); \
        return text;                                                          \
    }())

// Turns no object into handle 0, so callers may pass null for a reference, an item or a copier
// argument without a test of their own.
Handle HandleOf(const ARoObject* object) { return object ? object->GetHandle() : 0; }

void WriteKey(BTL::COutStream& stream, const CRoKey& key) { key.Write(stream); }

// Without a definition the key is empty, and an empty key writes nothing, so a dump then shows
// "{Key : }" instead of failing.
CRoKey PrimaryKeyOf(ARoObject& object) {
    CRoObjectDef* def = object.GetObjectDef();
    return def ? object.MakeKey(def->GetPrimaryKeyFields()) : CRoKey();
}

}  // namespace

// --- record objects ---

ARoObject::~ARoObject() { ReleaseInDestructor(gObjectClass, fHandle); }

void ARoObject::WriteHeading(BTL::COutStream& stream) {
    if (CRoObjectDef* def = GetObjectDef()) def->WriteName(stream);
}

void ARoObject::DumpKey(BTL::COutStream& stream) {
    WriteHeading(stream);
    stream << " : {Key : ";
    CRoKey key;
    GetKey(key);
    WriteKey(stream, key);
    stream << "}";
}

void ARoObject::DumpFields(BTL::COutStream& stream) {
    WriteHeading(stream);
    stream << " : {";
    CRoObjectDef* def = GetObjectDef();
    const int count = def ? def->GetFieldCount() : 0;
    for (int field = 0; field < count; ++field) {
        // The comma is written before the skip test, so a left-out field still holds its place:
        // three fields with type code 15 in the middle give "{a:1,,c:3}".
        if (field > 0) stream << ",";
        const CRoFieldDef* fieldDef = def->GetFieldDef(field);
        if (!fieldDef || fieldDef->IsDumpedWithoutValue()) continue;  // the comma stays
        // The name can still be null after the fetch if the host left it so; an empty text then
        // stands in for it.
        stream << (fieldDef->name ? fieldDef->name : u"") << ":";
        UTL::CVariant(GetVariant(field)).Write(stream);
    }
    stream << "}"
           << "\r\n";
}

UnicodeString ARoObject::GetTypeName() {
    UnicodeString text = u"Type" + HOST_TEXT(kObject, "GetTypeName", fHandle);
    // The count and names come from the host directly and not through the definition, so this text
    // can be built even when GetObjectDef gives none.
    const int count = GetFieldCount();
    for (int field = 0; field < count; ++field) {
        text += u", " + GetFieldName(field);
        // Null is tested before the value is read, which keeps the two cases apart: a null field
        // gives ", a= NULL", an empty text gives ", a=".
        text += IsNull(field) ? UnicodeString(u"= NULL") : u"=" + GetString(field);
    }
    return text;
}

void ARoObject::Save(bool flag) { HOST_CALL(void, kObject, "Save", fHandle, flag); }

// The result may be null; the callers in this unit test it before use, and new ones have to do the
// same.
CRoObjectDef* ARoObject::GetObjectDef() { return HOST_CALL(CRoObjectDef*, kObject, "GetObjectDef", fHandle); }

int ARoObject::GetFieldCount() { return HOST_CALL(Int, kObject, "GetFieldCount", fHandle); }

UnicodeString ARoObject::GetFieldName(int field) { return HOST_TEXT(kObject, "GetFieldName", fHandle, Int(field)); }

int ARoObject::GetFieldNo(const UnicodeString& name) {
    CRoObjectDef* def = GetObjectDef();
    // Raised here because -1 already means that the definition exists but lacks the name; a
    // missing definition is a different failure.
    if (!def) throw XHostLink(u"The host gives no definition for the field " + name);
    return def->GetFieldNo(name);
}

System::Variant ARoObject::GetVariant(int field) {
    System::Variant value;
    // The address of the result goes before the handle, the same order HOST_TEXT uses for texts.
    HOST_CALL(void, kObject, "GetVariant", &value, fHandle, Int(field));
    return value;
}

UnicodeString ARoObject::GetString(int field) { return HOST_TEXT(kObject, "GetString", fHandle, Int(field)); }
UnicodeString ARoObject::GetWString(int field) { return HOST_TEXT(kObject, "GetWString", fHandle, Int(field)); }
// The typed getters have no spare return value for null, so a caller that must tell null from
// false or 0 asks IsNull first.
bool ARoObject::GetBoolean(int field) { return HOST_CALL(bool, kObject, "GetBoolean", fHandle, Int(field)); }
std::int32_t ARoObject::GetInteger(int field) { return HOST_CALL(Int, kObject, "GetInteger", fHandle, Int(field)); }
std::int64_t ARoObject::GetInt64(int field) {
    return HOST_CALL(std::int64_t, kObject, "GetInt64", fHandle, Int(field));
}

void ARoObject::SetWString(int field, const UnicodeString& text) {
    // The host is handed the address of a local string that lives until the call returns, not the
    // caller's own variable.
    const UnicodeString copy = text;
    HOST_CALL(void, kObject, "SetWString", fHandle, Int(field), &copy);
}
void ARoObject::SetBoolean(int field, bool value) {
    HOST_CALL(void, kObject, "SetBoolean", fHandle, Int(field), value);
}
void ARoObject::SetInteger(int field, std::int32_t value) {
    HOST_CALL(void, kObject, "SetInteger", fHandle, Int(field), value);
}
void ARoObject::SetInt64(int field, std::int64_t value) {
    HOST_CALL(void, kObject, "SetInt64", fHandle, Int(field), value);
}

void ARoObject::SetDateTime(int field, TDateTime value) {
    // Zero stands for no date, so the moment TDateTime counts from, midnight of 30 December 1899,
    // cannot be stored through this method.
    if (value == 0.0) {
        Clear(field);
        return;
    }
    HOST_CALL(void, kObject, "SetDateTime", fHandle, Int(field), double(value));
}
// The value is not cut to whole days: 45000.75 reaches the host with its time of 18:00, just as
// from SetDateTime.
void ARoObject::SetDate(int field, TDateTime value) { value == 0.0 ? Clear(field) : SetDateTime(field, value); }
// A bare time of midnight is 0.0 and therefore clears the field, while noon, 0.5, is written.
void ARoObject::SetTime(int field, TDateTime value) { value == 0.0 ? Clear(field) : SetDateTime(field, value); }

bool ARoObject::IsNull(int field) { return HOST_CALL(bool, kObject, "IsNull", fHandle, Int(field)); }
bool ARoObject::IsNullByName(const UnicodeString& name) { return IsNull(GetFieldNo(name)); }
void ARoObject::Clear(int field) { HOST_CALL(void, kObject, "Clear", fHandle, Int(field)); }

// Reads the fields as text whatever their type, in list order. Fields 0 and 3 with the texts "17"
// and "" give a key of two slots, "17" and no value: an empty text still takes its slot, so later
// values stay aligned with their field numbers.
CRoKey ARoObject::MakeKey(const CRoFieldNos& fields) {
    CRoKey key;
    for (int i = 0; i < fields.Count(); ++i) key.AddString(GetString(fields.At(i)));
    return key;
}

// Replaces whatever the caller's key held before; nothing is appended to it.
void ARoObject::GetKey(CRoKey& key) { key = PrimaryKeyOf(*this); }

// The base starts with handle 0 and the real one is stored only after linking. If LinkStep throws,
// the base destructor still runs and finds 0, not a handle that was never linked.
CRoRecord::CRoRecord(TLinkHandle handle, bool create) : ARoObject(0) {
    fHandle = LinkStep(gRecordClass, handle, create, this);
}
// Nothing to release here: the base destructor gives the handle back through gObjectClass, and a
// second release at this level would do it twice.
CRoRecord::~CRoRecord() = default;

void CRoRecord::DumpKey(BTL::COutStream& stream) {
    WriteHeading(stream);
    stream << " : {PK : ";
    WriteKey(stream, GetPrimaryKey());
    const CRoKey secondary = GetSecondaryKey();
    // Tests the number of slots and not their contents: a class without secondary key fields
    // prints no SK part, but one whose single key field is empty has a count of 1 and still prints
    // it.
    if (secondary.Count() > 0) {
        stream << ", SK : ";
        WriteKey(stream, secondary);
    }
    stream << "}";
}

CRoKey CRoRecord::GetPrimaryKey() { return PrimaryKeyOf(*this); }

CRoKey CRoRecord::GetSecondaryKey() {
    CRoObjectDef* def = GetObjectDef();
    return def ? MakeKey(def->GetSecondaryKeyFields()) : CRoKey();
}

ARoObject* CRoRecord::_GetObject(int reference) {
    return HOST_CALL(ARoObject*, kRecord, "_GetObject", fHandle, Int(reference));
}

void CRoRecord::_SetObject(int reference, const ARoObject* record) {
    HOST_CALL(void, kRecord, "_SetObject", fHandle, Int(reference), HandleOf(record));
}

CRoContainer::CRoContainer(TLinkHandle handle, bool create) : ARoObject(0) {
    fHandle = LinkStep(gContainerClass, handle, create, this);
}
CRoContainer::~CRoContainer() = default;

// Lists the items by primary key and does not dump their fields, so the output does not descend
// into nested containers. Three items of which the host gives no second one end as "Items :
// [[1],NULL,[3]]}".
void CRoContainer::DumpFields(BTL::COutStream& stream) {
    WriteHeading(stream);
    stream << " : {Key : ";
    CRoKey key;
    GetKey(key);
    WriteKey(stream, key);
    stream << ",Items : [";
    const int count = GetCount();
    for (int i = 0; i < count; ++i) {
        if (i > 0) stream << ",";
        if (ARoObject* item = GetItem(i))
            WriteKey(stream, PrimaryKeyOf(*item));
        else
            stream << "NULL";
    }
    stream << "]}"
           << "\r\n";
}

int CRoContainer::GetCount() { return HOST_CALL(Int, kContainer, "GetCount", fHandle); }

ARoObject* CRoContainer::GetItem(int index) {
    return HOST_CALL(ARoObject*, kContainer, "GetItem", fHandle, Int(index));
}

void CRoContainer::AddItem(const ARoObject* record) {
    HOST_CALL(void, kContainer, "AddItem", fHandle, HandleOf(record));
}

// --- database ---

CRoDatabase::CRoDatabase(TLinkHandle handle, bool create) { fHandle = LinkStep(gDatabaseClass, handle, create, this); }
CRoDatabase::~CRoDatabase() { ReleaseInDestructor(gDatabaseClass, fHandle); }

ARoObject* CRoDatabase::NewRoObject(int) { return nullptr; }

// The proxy keeps no record of an open transaction, so pairing a start with Commit or Rollback is
// up to the caller.
void CRoDatabase::StartTransaction() { HOST_CALL(void, kDatabase, "StartTransaction", fHandle); }
void CRoDatabase::Commit() { HOST_CALL(void, kDatabase, "Commit", fHandle); }
void CRoDatabase::Rollback() { HOST_CALL(void, kDatabase, "Rollback", fHandle); }

void CRoDatabase::ClearCaches() {
    static CHostFunction slot;
    // Goes through CallHostVoid because the function is optional; HOST_CALL uses CallRequired,
    // which would raise XHostLink on a host without it.
    CallHostVoid(slot, kDatabase, "ClearCaches", fHandle);
}

UnicodeString CRoDatabase::GenFacilityNo(std::int64_t customerId) {
    return HOST_TEXT(kDatabase, "GenFacilityNo", fHandle, customerId);
}

UnicodeString CRoDatabase::GenFacilityPartNo(std::int64_t facilityId, int partKind) {
    return HOST_TEXT(kDatabase, "GenFacilityPartNo", fHandle, facilityId, Int(partKind));
}

ARoObject* CRoDatabase::CreateRecord(int classNo) {
    return HOST_CALL(ARoObject*, kDatabase, "CreateRecord", fHandle, Int(classNo));
}

ARoObject* CRoDatabase::GetRecord(int classNo, const CRoKey& key) {
    return HOST_CALL(ARoObject*, kDatabase, "GetRecord", fHandle, Int(classNo), Int(key.Count()), key.Values());
}

ARoObject* CRoDatabase::LoadRecord(int classNo, const CRoKey& key, const CRoFieldNos& fields) {
    // The host receives one count for both arrays, so they must be equally long. This also catches
    // an overfull key: 17 fields with 17 added values compare as 17 against 16, and nothing is
    // loaded.
    if (fields.Count() != key.Count()) return nullptr;
    return HOST_CALL(ARoObject*, kDatabase, "LoadRecord", fHandle, Int(classNo), Int(key.Count()), key.Values(),
                     fields.Data());
}

void CRoDatabase::ExecSQL(const UnicodeString& statement, bool flag) {
    // The statement travels as finished text with no parameters beside it, so values must already
    // be part of it.
    HOST_CALL(void, kDatabase, "ExecSQL", fHandle, &statement, flag);
}

void CRoDatabase::Refresh(int classNo) { HOST_CALL(void, kDatabase, "Refresh", fHandle, Int(classNo)); }

// --- cursor ---

CRoCursor::CRoCursor(CRoDatabase& database, int classNo) {
    // Linking comes first because Init is called on the new cursor's own handle.
    fHandle = LinkStep(gCursorClass, 0, true, this);
    HOST_CALL(void, kCursor, "Init", fHandle, database.GetHandle(), Int(classNo));
}
// Makes no Init call, unlike the constructor above, so the database and class are not set here.
CRoCursor::CRoCursor(TLinkHandle handle, bool create) { fHandle = LinkStep(gCursorClass, handle, create, this); }
CRoCursor::~CRoCursor() { ReleaseInDestructor(gCursorClass, fHandle); }

void CRoCursor::Open1(int number, bool flag) { HOST_CALL(void, kCursor, "Open1", fHandle, Int(number), flag); }
bool CRoCursor::isEof() { return HOST_CALL(bool, kCursor, "isEof", fHandle); }
// The position is kept by the host, so the record returned depends on the Next calls made before;
// nothing is remembered here.
ARoObject* CRoCursor::getCurRecord() { return HOST_CALL(ARoObject*, kCursor, "getCurRecord", fHandle); }
void CRoCursor::Next() { HOST_CALL(void, kCursor, "Next", fHandle); }
void CRoCursor::Close() { HOST_CALL(void, kCursor, "Close", fHandle); }

// --- copier ---

CRoDbToDbDataCopier::CRoDbToDbDataCopier(TLinkHandle handle, bool create) {
    fHandle = LinkStep(gCopierClass, handle, create, this);
}
CRoDbToDbDataCopier::~CRoDbToDbDataCopier() { ReleaseInDestructor(gCopierClass, fHandle); }

// This and the following hooks hand the host's result back unchanged. An override replaces the
// forwarding altogether, so it must call the base version if the host's own step should still run.
int CRoDbToDbDataCopier::DoCopyRecord(ARoObject* record, bool flag) {
    return HOST_CALL(Int, kCopier, "DoCopyRecord", fHandle, HandleOf(record), flag);
}
int CRoDbToDbDataCopier::DoAfterCopyRecord(ARoObject* record, ARoObject* other) {
    return HOST_CALL(Int, kCopier, "DoAfterCopyRecord", fHandle, HandleOf(record), HandleOf(other));
}
int CRoDbToDbDataCopier::DoCopyFields(ARoObject* source, ARoObject* target) {
    return HOST_CALL(Int, kCopier, "DoCopyFields", fHandle, HandleOf(source), HandleOf(target));
}
int CRoDbToDbDataCopier::DoCopyReferences(ARoObject* source, ARoObject* target) {
    return HOST_CALL(Int, kCopier, "DoCopyReferences", fHandle, HandleOf(source), HandleOf(target));
}
int CRoDbToDbDataCopier::DoCopyReference(ARoObject* source, ARoObject* target, int reference) {
    return HOST_CALL(Int, kCopier, "DoCopyReference", fHandle, HandleOf(source), HandleOf(target), Int(reference));
}
int CRoDbToDbDataCopier::BeforeCommit() { return HOST_CALL(Int, kCopier, "BeforeCommit", fHandle); }

}  // namespace AW
