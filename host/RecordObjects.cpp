#include "host/RecordObjects.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "framework/AW_AddInLink.h"
#include "host/FaultSwitch.h"
#include "host/HostStandIn.h"
#include "host/RoBoundary.h"
#include "host/RoStore.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Variants.h"

namespace QMHost {
namespace {

using AW::TLinkHandle;
using Int = std::int32_t;

// --- the service's objects ---

struct CRecord {
    TLinkHandle handle = 0;
    TLinkHandle database = 0;
    int cls = -1;             // -1: linked, but no row of any class yet
    std::int64_t rowid = 0;   // 0: not stored yet
    std::int64_t owner = 0;   // containers: id of the owning row
    std::vector<CValue> values;
    std::vector<int> changed;  // fields set to another value since the row was read or saved
    bool loaded = false;
    bool dirty = false;        // a new row, or fields changed
    bool container = false;
    bool onlyCreated = false;  // the add-in got it from CreateRecord alone, from no look-up
    bool inContainer = false;  // the add-in put it into a container
    void* addInObject = nullptr;
};

struct CCursor {
    TLinkHandle database = 0;
    int cls = -1;
    std::vector<std::int64_t> rows;
    std::size_t position = 0;
    bool open = false;
};

struct CDefinition {
    int cls = -1;
    void* addInObject = nullptr;
    std::u16string name;
    std::vector<std::u16string> fieldNames;
};

struct CState {
    std::map<TLinkHandle, void*> databases;  // handle -> the add-in's database proxy
    std::map<TLinkHandle, CRecord> records;
    std::map<TLinkHandle, CCursor> cursors;
    std::map<TLinkHandle, CDefinition> definitions;
    std::map<int, TLinkHandle> definitionOfClass;
    // (database, class, row id or owner id) -> record or container
    std::map<std::tuple<TLinkHandle, int, std::int64_t>, TLinkHandle> rows;
    std::map<std::tuple<TLinkHandle, int, std::int64_t>, TLinkHandle> containers;
    // Records not stored yet, in the order they were made (some may be stored or gone since).
    std::set<TLinkHandle> unsaved;
    // (database, class) -> the record CreateRecord made last
    std::map<std::pair<TLinkHandle, int>, TLinkHandle> lastCreated;
    // (exports, class, method) -> the add-in's entry, found once while it is loaded
    std::map<std::tuple<const void*, const char*, const char*>, void*> exports;
};

CState& State() {
    static CState state;
    return state;
}

CHost& Host() { return *CHost::Current(); }

CTransactionCounts& Counts() {
    static CTransactionCounts counts;
    return counts;
}

std::string Num(std::int64_t value) { return std::to_string(value); }

[[noreturn]] void Fail(const std::u16string& what) { throw Sysutils::Exception(u"qmhost: " + what); }
[[noreturn]] void Fail(const std::string& what) { Fail(UnicodeString::FromUtf8(what).str()); }

// Every call is recorded and counted by the fault switch before it does its work.
template <class... Args>
void Enter(const char* hostClass, const char* method, const Args&... args) {
    Host().Record(hostClass, method, args...);
    CountHostCall(hostClass, method);
}

CRoStore& Store() {
    CRoStore* store = CRoStore::Current();
    if (!store) Fail(std::string("no database is open"));
    return *store;
}

const CClassDef& ClassDef(int number) {
    const CClassDef* cls = Store().Schema().Class(number);
    if (!cls) Fail("the database has no class " + Num(number));
    return *cls;
}

// The service's object behind a handle, or the host's exception naming what is missing.
template <class Map>
auto& Existing(Map& objects, TLinkHandle handle, const char* what) {
    auto found = objects.find(handle);
    if (found == objects.end()) Fail(std::string("no ") + what + " " + Num(handle));
    return found->second;
}

CRecord& Record(TLinkHandle handle) {
    CRecord& record = Existing(State().records, handle, "record object");
    if (record.cls < 0) Fail("record object " + Num(handle) + " stands for no row");
    return record;
}

// The add-in's exports do not change while it is loaded: an entry found is looked up once.
void* AddInExport(const char* className, const char* method) {
    const AW::CAddInLink& link = Host().Link();
    if (!link.exports || !link.exports->Lookup) return nullptr;
    void*& function = State().exports[{link.exports, className, method}];
    if (!function) function = link.exports->Lookup(className, method);
    return function;
}

void DeleteAddInObject(const char* exportClass, void* object) {
    using TDelObject = void(AW_STDCALL*)(void*);
    if (auto del = reinterpret_cast<TDelObject>(AddInExport(exportClass, "DelObject"))) del(object);
}

// --- values ---

std::int64_t IdOf(const CValue& value) {
    if (const auto* i = std::get_if<std::int64_t>(&value)) return *i;
    if (const auto* d = std::get_if<double>(&value)) return std::int64_t(*d);
    if (const auto* s = std::get_if<std::u16string>(&value)) return std::int64_t(UnicodeString(*s).ToIntDef(0));
    return 0;
}

UnicodeString TextOf(const CValue& value, EFieldType type) {
    if (const auto* i = std::get_if<std::int64_t>(&value)) return IntToStr(*i);
    if (const auto* d = std::get_if<double>(&value)) {
        if (type == EFieldType::DateTime || type == EFieldType::Date || type == EFieldType::Time)
            return DateTimeToStr(*d);
        return FloatToStr(*d, u'.');
    }
    if (const auto* s = std::get_if<std::u16string>(&value)) return *s;
    return UnicodeString();
}

// A key value of the add-in, read through its layout.
CValue KeyValue(const CKeyValue& key) {
    switch (key.imp ? key.imp->typeIndex : 0) {
        case 0: return std::monostate{};
        case 1: return std::int64_t(key.payload.boolean);
        case 2: return std::int64_t(key.payload.int32);
        case 3: return key.payload.int64;
        case 4:
        case 5: return key.payload.number;
        case 6:
            return UnicodeString(AnsiString(static_cast<const char*>(key.payload.text.chars), key.payload.text.length)).str();
        case 7:
            return key.payload.text.chars ? std::u16string(static_cast<const char16_t*>(key.payload.text.chars),
                                                           std::size_t(key.payload.text.length))
                                          : std::u16string();
        default: Fail(std::string("a key value of an unusable kind"));
    }
}

std::vector<CValue> KeyValues(Int count, const CKeyValue* values) {
    if (count < 0 || count > 16 || (count > 0 && !values)) Fail("a key of " + Num(count) + " values");
    std::vector<CValue> result;
    for (Int i = 0; i < count; ++i) result.push_back(KeyValue(values[i]));
    return result;
}

// --- rows and objects ---

void Load(CRecord& record) {
    if (record.loaded) return;
    const CClassDef& cls = ClassDef(record.cls);
    if (record.container) {
        record.values = {CValue(record.owner)};
    } else if (record.rowid != 0) {
        record.values = Store().Read(cls, record.rowid);
        if (record.values.empty()) {  // the row is gone (rolled back or deleted)
            State().rows.erase({record.database, record.cls, record.rowid});
            State().unsaved.insert(record.handle);
            record.rowid = 0;
        }
    }
    record.values.resize(cls.fields.size());
    record.changed.clear();
    record.loaded = true;
}

CValue& Field(TLinkHandle handle, Int field, CRecord** owner = nullptr) {
    CRecord& record = Record(handle);
    Load(record);
    if (field < 0 || std::size_t(field) >= record.values.size())
        Fail("class " + Num(record.cls) + " has no field " + Num(field));
    if (owner) *owner = &record;
    return record.values[std::size_t(field)];
}

EFieldType FieldType(const CRecord& record, Int field) {
    return ClassDef(record.cls).fields[std::size_t(field)].type;
}

// The add-in's typed object for a row of the class: made by the add-in's database, or by the
// plain record or container class when the database makes none.
TLinkHandle MakeObject(TLinkHandle database, int classNo) {
    const CClassDef& cls = ClassDef(classNo);
    TLinkHandle handle = 0;
    using TNewRoObject = TLinkHandle(AW_STDCALL*)(void*, Int);
    auto newRoObject = reinterpret_cast<TNewRoObject>(AddInExport("CRoDatabase", "NewRoObject"));
    void* proxy = State().databases.count(database) ? State().databases[database] : nullptr;
    if (newRoObject && proxy) handle = newRoObject(proxy, classNo);
    if (handle == 0) {
        const std::string plain = cls.IsContainer() ? "AW::CRoContainer" : "AW::CRoRecord";
        for (const CHostRegisteredClass& registered : Host().RegisteredClasses())
            if (registered.typeName == plain) {
                void* object = registered.factory(0);
                for (const auto& [h, record] : State().records)
                    if (record.addInObject == object) handle = h;
            }
    }
    auto found = State().records.find(handle);
    if (found == State().records.end()) Fail("the add-in made no object for class " + Num(classNo));
    found->second.database = database;
    found->second.cls = classNo;
    found->second.container = cls.IsContainer();
    return handle;
}

// The add-in's object of a record, handed to the add-in.
void* ObjectOf(TLinkHandle handle) {
    if (!handle) return nullptr;
    CRecord& record = State().records[handle];
    record.onlyCreated = false;
    return record.addInObject;
}

// One object per row (by row id) and per container (by owner id) of a database.
TLinkHandle KnownObject(std::map<std::tuple<TLinkHandle, int, std::int64_t>, TLinkHandle>& known,
                        std::int64_t CRecord::*id, TLinkHandle database, int cls, std::int64_t value) {
    auto& handle = known[{database, cls, value}];
    if (handle == 0 || !State().records.count(handle)) {
        handle = MakeObject(database, cls);
        State().records[handle].*id = value;
    }
    return handle;
}

TLinkHandle RowObject(TLinkHandle database, int cls, std::int64_t rowid) {
    return KnownObject(State().rows, &CRecord::rowid, database, cls, rowid);
}

TLinkHandle ContainerObject(TLinkHandle database, int cls, std::int64_t owner) {
    return KnownObject(State().containers, &CRecord::owner, database, cls, owner);
}

// Records of the database that are not stored yet, in the order they were made.
std::vector<TLinkHandle> NewRecords(TLinkHandle database, int cls) {
    std::vector<TLinkHandle> result;
    for (auto it = State().unsaved.begin(); it != State().unsaved.end();) {
        auto found = State().records.find(*it);
        if (found == State().records.end() || found->second.rowid != 0 || found->second.cls < 0) {
            it = State().unsaved.erase(it);
            continue;
        }
        CRecord& record = found->second;
        if (record.database == database && record.cls == cls) {
            Load(record);
            result.push_back(*it);
        }
        ++it;
    }
    return result;
}

// A container's item class and the item field that holds the owner's id.
const CClassDef& ItemClass(const CRecord& container, int& field) {
    const CClassDef& itemCls = ClassDef(ClassDef(container.cls).itemClass);
    field = itemCls.FieldNo(ClassDef(container.cls).itemField);
    return itemCls;
}

// A container's items not stored yet; they follow its stored rows.
std::vector<TLinkHandle> NewItems(const CRecord& container) {
    int field = -1;
    const CClassDef& itemCls = ItemClass(container, field);
    std::vector<TLinkHandle> items;
    for (TLinkHandle handle : NewRecords(container.database, itemCls.number))
        if (IdOf(State().records[handle].values[std::size_t(field)]) == container.owner) items.push_back(handle);
    return items;
}

// The service forgets a record object: its row or container finds a new object next time.
void ForgetRecord(TLinkHandle handle) {
    if (auto found = State().records.find(handle); found != State().records.end()) {
        const CRecord& record = found->second;
        auto& known = record.container ? State().containers : State().rows;
        auto entry = known.find({record.database, record.cls, record.container ? record.owner : record.rowid});
        if (entry != known.end() && entry->second == handle) known.erase(entry);
        State().records.erase(found);
    }
    State().unsaved.erase(handle);
    Host().DeleteObject(handle);
}

// Rows of stored records are read again on their next use; unsaved changes stay.
void ForgetLoadedRows(bool dropChanges) {
    for (auto& [handle, record] : State().records) {
        if (record.rowid == 0 || record.container) continue;
        if (record.dirty && !dropChanges) continue;
        record.loaded = false;
        record.dirty = false;
        record.changed.clear();
    }
}

void Save(TLinkHandle handle) {
    CRecord& record = Record(handle);
    if (record.container) return;
    Load(record);
    const CClassDef& cls = ClassDef(record.cls);
    if (record.rowid == 0) {
        record.rowid = Store().Insert(cls, record.values);
        State().rows[{record.database, record.cls, record.rowid}] = handle;
        State().unsaved.erase(handle);
    } else if (record.dirty) {
        std::sort(record.changed.begin(), record.changed.end());
        Store().Update(cls, record.rowid, record.changed, record.values);
    }
    record.dirty = false;
    record.changed.clear();
}

// A field takes a value; only another value than it holds is a change to save (a new row is
// stored whole).
void Change(CRecord& record, int field, CValue value) {
    CValue& slot = record.values[std::size_t(field)];
    if (slot == value) return;
    slot = std::move(value);
    record.dirty = true;
    if (record.rowid != 0 && std::find(record.changed.begin(), record.changed.end(), field) == record.changed.end())
        record.changed.push_back(field);
}

// --- definitions ---

TLinkHandle DefinitionOf(int classNo) {
    auto& known = State().definitionOfClass[classNo];
    if (known != 0) return known;
    using TNewObject = void*(AW_STDCALL*)(TLinkHandle);
    auto newObject = reinterpret_cast<TNewObject>(AddInExport("CRoObjectDef", "NewObject"));
    if (!newObject) Fail(std::string("the add-in has no CRoObjectDef.NewObject"));
    const TLinkHandle handle = Host().NewObject("_CRoObjectDef", nullptr);
    State().definitions[handle].cls = classNo;
    known = handle;
    State().definitions[handle].addInObject = newObject(handle);
    return handle;
}

// --- "_CRoDatabase" ---

constexpr char kDatabase[] = "_CRoDatabase";
constexpr char kCursor[] = "_CRoCursor";
constexpr char kObject[] = "_ARoObject";
constexpr char kRecord[] = "_CRoRecord";
constexpr char kContainer[] = "_CRoContainer";
constexpr char kObjectDef[] = "_CRoObjectDef";
constexpr char kCopier[] = "_CRoDbToDbDataCopier";

TLinkHandle AW_STDCALL DatabaseNewLink(TLinkHandle hostHandle, void* proxy) {
    Enter(kDatabase, "NewLink", hostHandle);
    const TLinkHandle handle = Host().NewObject(kDatabase, proxy);
    State().databases[handle] = proxy;
    return handle;
}

void AW_STDCALL DatabaseDelLink(TLinkHandle handle) {
    Enter(kDatabase, "DelLink", handle);
    // The database takes the record objects the host made for it along.
    std::vector<void*> objects;
    for (auto it = State().records.begin(); it != State().records.end();) {
        if (it->second.database == handle && it->second.cls >= 0) {
            objects.push_back(it->second.addInObject);
            Host().DeleteObject(it->first);
            it = State().records.erase(it);
        } else {
            ++it;
        }
    }
    std::erase_if(State().rows, [&](const auto& entry) { return std::get<0>(entry.first) == handle; });
    std::erase_if(State().containers, [&](const auto& entry) { return std::get<0>(entry.first) == handle; });
    State().databases.erase(handle);
    Host().DeleteObject(handle);
    for (void* object : objects) DeleteAddInObject("ARoObject", object);
}

void AW_STDCALL StartTransaction(TLinkHandle db) {
    Enter(kDatabase, "StartTransaction", db);
    Store().Begin();
}

// The record objects read their rows as the database holds them after a rollback.
void ReloadAfterRollback() {
    ForgetLoadedRows(true);
    for (auto& [handle, record] : State().records)
        if (record.rowid != 0 && !record.container) Load(record);  // drops rows that are gone
}

void AW_STDCALL Commit(TLinkHandle db) {
    Enter(kDatabase, "Commit", db);
    const int depth = Store().Depth();
    try {
        Store().Commit();
    } catch (...) {
        if (depth == 1) ReloadAfterRollback();  // the store rolled a refused commit back
        throw;
    }
    ++Counts().committed;
}

void AW_STDCALL Rollback(TLinkHandle db) {
    ++Counts().rolledBack;
    Enter(kDatabase, "Rollback", db);
    Store().Rollback();
    ReloadAfterRollback();
}

void AW_STDCALL ClearCaches(TLinkHandle db) {
    Enter(kDatabase, "ClearCaches", db);
    ForgetLoadedRows(false);
}

void AW_STDCALL GenFacilityNo(UnicodeString* out, TLinkHandle db, std::int64_t customer) {
    Enter(kDatabase, "GenFacilityNo", db, customer);
    // Numbers that a facility of the customer already carries are passed over.
    const CClassDef* facility = Store().Schema().Class(240);
    const int customerField = facility ? facility->FieldNo("K_CUSTOMER_ID") : -1;
    const int numberField = facility ? facility->FieldNo("F_NO") : -1;
    std::int64_t number = Store().NextNumber("facility", customer);
    while (customerField >= 0 && numberField >= 0 &&
           Store().Find(*facility, {customerField, numberField}, {CValue(customer), CValue(IntToStr(number).str())}))
        number = Store().NextNumber("facility", customer);
    *out = IntToStr(number);
}

void AW_STDCALL GenFacilityPartNo(UnicodeString* out, TLinkHandle db, std::int64_t facility, Int kind) {
    Enter(kDatabase, "GenFacilityPartNo", db, facility, kind);
    *out = IntToStr(Store().NextNumber("part" + Num(kind), facility));
}

// The host keeps the object of a row only while the add-in may use it: a new row that the add-in
// got from CreateRecord alone and put into a container is finished once it is stored unchanged
// and the add-in creates the next record of its class on that database; the add-in reaches it
// again through its container, with a new object. Rows the add-in writes by the thousand (result
// rows into their report) so cost no memory once written. An object that a look-up handed out
// again, or that joined no container, is kept.
void ReleaseFinished(TLinkHandle handle) {
    auto found = State().records.find(handle);
    if (found == State().records.end()) return;
    const CRecord& record = found->second;
    if (!record.onlyCreated || !record.inContainer || record.rowid == 0 || record.dirty || !record.addInObject)
        return;
    void* object = record.addInObject;
    ForgetRecord(handle);
    DeleteAddInObject("ARoObject", object);
}

void* AW_STDCALL CreateRecord(TLinkHandle db, Int classNo) {
    Enter(kDatabase, "CreateRecord", db, classNo);
    const CClassDef& cls = ClassDef(classNo);
    if (cls.IsContainer()) Fail("class " + Num(classNo) + " is a container");
    TLinkHandle& last = State().lastCreated[{db, classNo}];
    ReleaseFinished(last);
    const TLinkHandle handle = MakeObject(db, classNo);
    last = handle;
    CRecord& record = State().records[handle];
    record.values.assign(cls.fields.size(), CValue{});
    for (std::size_t i = 0; i < cls.fields.size(); ++i)
        if (cls.fields[i].autoId) record.values[i] = Store().NextId(cls, int(i));
        else if (cls.fields[i].initial) record.values[i] = *cls.fields[i].initial;
    record.loaded = true;
    record.dirty = true;
    record.onlyCreated = true;
    State().unsaved.insert(handle);
    return record.addInObject;
}

void* FindRecord(TLinkHandle db, int classNo, const std::vector<int>& fields, const std::vector<CValue>& values) {
    const CClassDef& cls = ClassDef(classNo);
    if (cls.IsContainer()) Fail("class " + Num(classNo) + " is a container");
    for (int field : fields)
        if (field < 0 || std::size_t(field) >= cls.fields.size())
            Fail("class " + Num(classNo) + " has no field " + Num(field));
    const std::int64_t rowid = Store().Find(cls, fields, values);
    return rowid ? ObjectOf(RowObject(db, classNo, rowid)) : nullptr;
}

void* AW_STDCALL GetRecord(TLinkHandle db, Int classNo, Int count, const CKeyValue* key) {
    Enter(kDatabase, "GetRecord", db, classNo, count);
    const std::vector<int> primaryKey = ClassDef(classNo).PrimaryKey();
    if (std::size_t(count) != primaryKey.size()) return nullptr;
    return FindRecord(db, classNo, primaryKey, KeyValues(count, key));
}

void* AW_STDCALL LoadRecord(TLinkHandle db, Int classNo, Int count, const CKeyValue* key, const Int* fields) {
    Enter(kDatabase, "LoadRecord", db, classNo, count);
    const std::vector<CValue> values = KeyValues(count, key);
    return FindRecord(db, classNo, std::vector<int>(fields, fields + count), values);
}

void AW_STDCALL ExecSQL(TLinkHandle db, const UnicodeString* statement, bool flag) {
    Enter(kDatabase, "ExecSQL", db, statement, flag);
    if (!statement) Fail(std::string("ExecSQL without a statement"));
    try {
        Store().Exec(statement->str());
    } catch (const std::exception& error) {
        Fail(std::string("SQL failed: ") + error.what());
    }
    ForgetLoadedRows(false);
}

void AW_STDCALL Refresh(TLinkHandle db, Int classNo) {
    Enter(kDatabase, "Refresh", db, classNo);
    ForgetLoadedRows(false);
}

// --- "_CRoCursor" ---

TLinkHandle AW_STDCALL CursorNewLink(TLinkHandle hostHandle, void* proxy) {
    Enter(kCursor, "NewLink", hostHandle);
    const TLinkHandle handle = Host().NewObject(kCursor, proxy);
    State().cursors[handle];
    return handle;
}

void AW_STDCALL CursorDelLink(TLinkHandle handle) {
    Enter(kCursor, "DelLink", handle);
    State().cursors.erase(handle);
    Host().DeleteObject(handle);
}

CCursor& Cursor(TLinkHandle handle) { return Existing(State().cursors, handle, "cursor"); }

void AW_STDCALL CursorInit(TLinkHandle cursor, TLinkHandle db, Int classNo) {
    Enter(kCursor, "Init", cursor, db, classNo);
    if (ClassDef(classNo).IsContainer()) Fail("class " + Num(classNo) + " is a container");
    Cursor(cursor) = {db, classNo, {}, 0, false};
}

void AW_STDCALL CursorOpen1(TLinkHandle cursor, Int number, bool flag) {
    Enter(kCursor, "Open1", cursor, number, flag);
    CCursor& state = Cursor(cursor);
    state.rows = Store().Rows(ClassDef(state.cls));
    state.position = 0;
    state.open = true;
}

bool AW_STDCALL CursorIsEof(TLinkHandle cursor) {
    Enter(kCursor, "isEof", cursor);
    const CCursor& state = Cursor(cursor);
    return !state.open || state.position >= state.rows.size();
}

void* AW_STDCALL CursorGetCurRecord(TLinkHandle cursor) {
    Enter(kCursor, "getCurRecord", cursor);
    const CCursor& state = Cursor(cursor);
    if (!state.open || state.position >= state.rows.size()) return nullptr;
    return ObjectOf(RowObject(state.database, state.cls, state.rows[state.position]));
}

void AW_STDCALL CursorNext(TLinkHandle cursor) {
    Enter(kCursor, "Next", cursor);
    ++Cursor(cursor).position;
}

void AW_STDCALL CursorClose(TLinkHandle cursor) {
    Enter(kCursor, "Close", cursor);
    Cursor(cursor).open = false;
}

// --- record objects ---

template <const char* Class>
TLinkHandle AW_STDCALL ObjectNewLink(TLinkHandle hostHandle, void* proxy) {
    Enter(Class, "NewLink", hostHandle);
    const TLinkHandle handle = Host().NewObject(Class, proxy);
    CRecord& record = State().records[handle];
    record.handle = handle;
    record.addInObject = proxy;
    record.container = Class == kContainer;
    return handle;
}

// The add-in releases a record object of its own.
void AW_STDCALL ObjectDelLink(TLinkHandle handle) {
    Enter(kObject, "DelLink", handle);
    ForgetRecord(handle);
}

void AW_STDCALL ObjectSave(TLinkHandle handle, bool flag) {
    Enter(kObject, "Save", handle, flag);
    Save(handle);
}

void AW_STDCALL ObjectDelete(TLinkHandle handle) {
    Enter(kObject, "Delete", handle);
    CRecord& record = Record(handle);
    if (record.container) Fail(std::string("a container cannot be deleted"));
    if (record.rowid != 0) {
        Store().Delete(ClassDef(record.cls), record.rowid);
        State().rows.erase({record.database, record.cls, record.rowid});
    }
    record.rowid = 0;
    record.values.assign(record.values.size(), CValue{});
    record.dirty = false;
    record.changed.clear();
    State().unsaved.insert(handle);
}

void* AW_STDCALL ObjectGetObjectDef(TLinkHandle handle) {
    Enter(kObject, "GetObjectDef", handle);
    return State().definitions[DefinitionOf(Record(handle).cls)].addInObject;
}

Int AW_STDCALL ObjectGetFieldCount(TLinkHandle handle) {
    Enter(kObject, "GetFieldCount", handle);
    return Int(ClassDef(Record(handle).cls).fields.size());
}

void AW_STDCALL ObjectGetFieldName(UnicodeString* out, TLinkHandle handle, Int field) {
    Enter(kObject, "GetFieldName", handle, field);
    CRecord* record = nullptr;
    Field(handle, field, &record);
    *out = UnicodeString::FromUtf8(ClassDef(record->cls).fields[std::size_t(field)].name);
}

void AW_STDCALL ObjectGetVariant(System::Variant* out, TLinkHandle handle, Int field) {
    Enter(kObject, "GetVariant", handle, field);
    CRecord* record = nullptr;
    const CValue& value = Field(handle, field, &record);
    if (std::holds_alternative<std::monostate>(value)) {
        *out = System::Variant::Null();
        return;
    }
    switch (FieldType(*record, field)) {
        case EFieldType::Bool: *out = System::Variant(IdOf(value) != 0); break;
        case EFieldType::Int: *out = System::Variant(int(IdOf(value))); break;
        case EFieldType::Int64: *out = System::Variant(IdOf(value)); break;
        case EFieldType::Double:
            *out = System::Variant(std::holds_alternative<double>(value) ? std::get<double>(value) : double(IdOf(value)));
            break;
        case EFieldType::DateTime:
        case EFieldType::Date:
        case EFieldType::Time:
            *out = System::Variant::OfDate(std::holds_alternative<double>(value) ? std::get<double>(value)
                                                                                 : double(IdOf(value)));
            break;
        case EFieldType::Blob: *out = System::Variant::Null(); break;
        default: *out = System::Variant(TextOf(value, EFieldType::Text));
    }
}

void AW_STDCALL ObjectGetString(UnicodeString* out, TLinkHandle handle, Int field) {
    Enter(kObject, "GetString", handle, field);
    CRecord* record = nullptr;
    const CValue& value = Field(handle, field, &record);
    *out = TextOf(value, FieldType(*record, field));
}

void AW_STDCALL ObjectGetWString(UnicodeString* out, TLinkHandle handle, Int field) {
    Enter(kObject, "GetWString", handle, field);
    CRecord* record = nullptr;
    const CValue& value = Field(handle, field, &record);
    *out = TextOf(value, FieldType(*record, field));
}

bool AW_STDCALL ObjectGetBoolean(TLinkHandle handle, Int field) {
    Enter(kObject, "GetBoolean", handle, field);
    const CValue& value = Field(handle, field);
    if (const auto* s = std::get_if<std::u16string>(&value)) return *s == u"1" || UnicodeString(*s).LowerCase() == u"true";
    return IdOf(value) != 0 || (std::holds_alternative<double>(value) && std::get<double>(value) != 0);
}

Int AW_STDCALL ObjectGetInteger(TLinkHandle handle, Int field) {
    Enter(kObject, "GetInteger", handle, field);
    return Int(std::uint32_t(std::uint64_t(IdOf(Field(handle, field)))));
}

std::int64_t AW_STDCALL ObjectGetInt64(TLinkHandle handle, Int field) {
    Enter(kObject, "GetInt64", handle, field);
    return IdOf(Field(handle, field));
}

void SetField(TLinkHandle handle, Int field, CValue value) {
    CRecord* record = nullptr;
    Field(handle, field, &record);
    if (record->container) Fail(std::string("the fields of a container are its owner's"));
    Change(*record, field, std::move(value));
}

void AW_STDCALL ObjectSetWString(TLinkHandle handle, Int field, const UnicodeString* text) {
    Enter(kObject, "SetWString", handle, field, text);
    SetField(handle, field, text ? CValue(text->str()) : CValue{});
}

void AW_STDCALL ObjectSetBoolean(TLinkHandle handle, Int field, bool value) {
    Enter(kObject, "SetBoolean", handle, field, value);
    SetField(handle, field, std::int64_t(value ? 1 : 0));
}

void AW_STDCALL ObjectSetInteger(TLinkHandle handle, Int field, Int value) {
    Enter(kObject, "SetInteger", handle, field, value);
    SetField(handle, field, std::int64_t(value));
}

void AW_STDCALL ObjectSetInt64(TLinkHandle handle, Int field, std::int64_t value) {
    Enter(kObject, "SetInt64", handle, field, value);
    SetField(handle, field, value);
}

void AW_STDCALL ObjectSetDateTime(TLinkHandle handle, Int field, double value) {
    Enter(kObject, "SetDateTime", handle, field, value);
    SetField(handle, field, value);
}

bool AW_STDCALL ObjectIsNull(TLinkHandle handle, Int field) {
    Enter(kObject, "IsNull", handle, field);
    return std::holds_alternative<std::monostate>(Field(handle, field));
}

void AW_STDCALL ObjectClear(TLinkHandle handle, Int field) {
    Enter(kObject, "Clear", handle, field);
    SetField(handle, field, CValue{});
}

void AW_STDCALL ObjectGetTypeName(UnicodeString* out, TLinkHandle handle) {
    Enter(kObject, "GetTypeName", handle);
    *out = UnicodeString::FromUtf8(ClassDef(Record(handle).cls).table);
}

// --- references and containers ---

const CReferenceDef& Reference(const CRecord& record, Int reference) {
    const CClassDef& cls = ClassDef(record.cls);
    auto found = cls.references.find(reference);
    if (found == cls.references.end()) Fail("class " + Num(record.cls) + " has no reference " + Num(reference));
    return found->second;
}

void* AW_STDCALL RecordGetObject(TLinkHandle handle, Int reference) {
    Enter(kRecord, "_GetObject", handle, reference);
    CRecord& record = Record(handle);
    Load(record);
    const CReferenceDef& ref = Reference(record, reference);
    const CClassDef& cls = ClassDef(record.cls);
    if (ref.items) {
        const std::vector<int> key = cls.PrimaryKey();
        if (key.empty() || std::holds_alternative<std::monostate>(record.values[std::size_t(key[0])])) return nullptr;
        return ObjectOf(ContainerObject(record.database, ref.targetClass, IdOf(record.values[std::size_t(key[0])])));
    }
    const CValue& id = record.values[std::size_t(ref.field)];
    if (std::holds_alternative<std::monostate>(id)) return nullptr;
    const int targetNo = ref.classField >= 0 ? int(IdOf(record.values[std::size_t(ref.classField)])) : ref.targetClass;
    const CClassDef* target = Store().Schema().Class(targetNo);
    if (!target || target->IsContainer() || target->PrimaryKey().empty()) return nullptr;
    const int keyField = target->PrimaryKey()[0];
    if (const std::int64_t rowid = Store().Find(*target, {keyField}, {CValue(IdOf(id))}))
        return ObjectOf(RowObject(record.database, targetNo, rowid));
    for (TLinkHandle other : NewRecords(record.database, targetNo))
        if (IdOf(State().records[other].values[std::size_t(keyField)]) == IdOf(id)) return ObjectOf(other);
    return nullptr;
}

void AW_STDCALL RecordSetObject(TLinkHandle handle, Int reference, TLinkHandle target) {
    Enter(kRecord, "_SetObject", handle, reference, target);
    CRecord& record = Record(handle);
    Load(record);
    const CReferenceDef& ref = Reference(record, reference);
    if (ref.items) Fail("reference " + Num(reference) + " of class " + Num(record.cls) + " is a container");
    CValue id, targetClass;
    if (target != 0) {
        CRecord& other = Record(target);
        Load(other);
        if (ref.classField < 0 && other.cls != ref.targetClass)
            Fail("reference " + Num(reference) + " of class " + Num(record.cls) + " takes no row of class " +
                 Num(other.cls));
        const std::vector<int> key = ClassDef(other.cls).PrimaryKey();
        if (key.empty()) Fail("class " + Num(other.cls) + " has no key to refer to");
        id = other.values[std::size_t(key[0])];
        targetClass = std::int64_t(other.cls);
    }
    Change(record, ref.field, std::move(id));
    if (ref.classField >= 0) Change(record, ref.classField, std::move(targetClass));
}

Int AW_STDCALL ContainerGetCount(TLinkHandle handle) {
    Enter(kContainer, "GetCount", handle);
    const CRecord& record = Record(handle);
    int field = -1;
    const CClassDef& itemCls = ItemClass(record, field);
    return Int(Store().Count(itemCls, field, CValue(record.owner)) + std::int64_t(NewItems(record).size()));
}

void* AW_STDCALL ContainerGetItem(TLinkHandle handle, Int index) {
    Enter(kContainer, "GetItem", handle, index);
    if (index < 0) return nullptr;
    // An object for the one item asked for.
    const CRecord& record = Record(handle);
    int field = -1;
    const CClassDef& itemCls = ItemClass(record, field);
    const std::vector<std::int64_t> rows = Store().Rows(itemCls, field, CValue(record.owner));
    if (std::size_t(index) < rows.size())
        return ObjectOf(RowObject(record.database, itemCls.number, rows[std::size_t(index)]));
    const std::vector<TLinkHandle> items = NewItems(record);
    const std::size_t at = std::size_t(index) - rows.size();
    return at < items.size() ? ObjectOf(items[at]) : nullptr;
}

void AW_STDCALL ContainerAddItem(TLinkHandle handle, TLinkHandle item) {
    Enter(kContainer, "AddItem", handle, item);
    if (item == 0) return;  // nothing to add
    CRecord& container = Record(handle);
    const CClassDef& cls = ClassDef(container.cls);
    CRecord& record = Record(item);
    Load(record);
    const int field = ClassDef(record.cls).FieldNo(cls.itemField);
    if (field < 0) Fail("class " + Num(record.cls) + " cannot be an item of class " + Num(container.cls));
    Change(record, field, CValue(container.owner));
    record.inContainer = true;
    if (record.rowid != 0) Save(item);  // a stored row joins at once
}

// --- "_CRoObjectDef" ---

TLinkHandle AW_STDCALL DefinitionNewLink(TLinkHandle hostHandle, void* proxy) {
    Enter(kObjectDef, "NewLink", hostHandle);
    const TLinkHandle handle = Host().NewObject(kObjectDef, proxy);
    State().definitions[handle].addInObject = proxy;
    return handle;
}

void AW_STDCALL DefinitionDelLink(TLinkHandle handle) {
    Enter(kObjectDef, "DelLink", handle);
    std::erase_if(State().definitionOfClass, [&](const auto& entry) { return entry.second == handle; });
    State().definitions.erase(handle);
    Host().DeleteObject(handle);
}

CDefinition& Definition(TLinkHandle handle) { return Existing(State().definitions, handle, "definition"); }

void AW_STDCALL DefinitionInit(TLinkHandle handle, CObjectDefInit* init) {
    Enter(kObjectDef, "Init", handle);
    CDefinition& def = Definition(handle);
    if (!init || init->version != kObjectDefInitVersion) Fail(std::string("a definition record of another version"));
    for (int& reference : init->references1) reference = -1;
    for (int& reference : init->references2) reference = -1;
    if (def.cls < 0) return;  // a definition of no class: nothing to describe
    const CClassDef& cls = ClassDef(def.cls);
    def.name = UnicodeString::FromUtf8(cls.table).str();
    def.fieldNames.clear();
    for (const CFieldDef& field : cls.fields) def.fieldNames.push_back(UnicodeString::FromUtf8(field.name).str());
    init->int1 = cls.number;
    init->kind = int(cls.kind);
    init->name = def.name.c_str();
    init->fieldCount = Int(cls.fields.size());
    const std::vector<int> primary = cls.PrimaryKey();
    const std::vector<int> secondary = cls.SecondaryKey();
    init->primaryKeyCount = Int(primary.size());
    for (std::size_t i = 0; i < primary.size() && i < 16; ++i) init->primaryKey[i] = primary[i];
    init->secondaryKeyCount = Int(secondary.size());
    for (std::size_t i = 0; i < secondary.size() && i < 16; ++i) init->secondaryKey[i] = secondary[i];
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
    if (!out || field < 0 || std::size_t(field) >= def.fieldNames.size())
        Fail("definition " + Num(handle) + " has no field " + Num(field));
    out->name = def.fieldNames[std::size_t(field)].c_str();
    out->typeCode = Int(ClassDef(def.cls).fields[std::size_t(field)].type);
}

// --- "_CRoDbToDbDataCopier": the host copies nothing between databases ---

TLinkHandle AW_STDCALL CopierNewLink(TLinkHandle hostHandle, void* proxy) {
    Enter(kCopier, "NewLink", hostHandle);
    return Host().NewObject(kCopier, proxy);
}

void AW_STDCALL CopierDelLink(TLinkHandle handle) {
    Enter(kCopier, "DelLink", handle);
    Host().DeleteObject(handle);
}

template <const char* Method, class... Args>
Int AW_STDCALL CopierHook(TLinkHandle handle, Args...) {
    Enter(kCopier, Method, handle);
    return 0;
}

constexpr char kDoCopyRecord[] = "DoCopyRecord";
constexpr char kDoAfterCopyRecord[] = "DoAfterCopyRecord";
constexpr char kDoCopyFields[] = "DoCopyFields";
constexpr char kDoCopyReferences[] = "DoCopyReferences";
constexpr char kDoCopyReference[] = "DoCopyReference";
constexpr char kBeforeCommit[] = "BeforeCommit";

void* Address(auto* function) { return reinterpret_cast<void*>(function); }

}  // namespace

void OfferRecordObjectFunctions(CHost& host) {
    const struct {
        const char* hostClass;
        const char* method;
        void* function;
    } table[] = {
        {kDatabase, "NewLink", Address(&DatabaseNewLink)},
        {kDatabase, "DelLink", Address(&DatabaseDelLink)},
        {kDatabase, "StartTransaction", Address(&StartTransaction)},
        {kDatabase, "Commit", Address(&Commit)},
        {kDatabase, "Rollback", Address(&Rollback)},
        {kDatabase, "ClearCaches", Address(&ClearCaches)},
        {kDatabase, "GenFacilityNo", Address(&GenFacilityNo)},
        {kDatabase, "GenFacilityPartNo", Address(&GenFacilityPartNo)},
        {kDatabase, "CreateRecord", Address(&CreateRecord)},
        {kDatabase, "GetRecord", Address(&GetRecord)},
        {kDatabase, "LoadRecord", Address(&LoadRecord)},
        {kDatabase, "ExecSQL", Address(&ExecSQL)},
        {kDatabase, "Refresh", Address(&Refresh)},
        {kCursor, "NewLink", Address(&CursorNewLink)},
        {kCursor, "DelLink", Address(&CursorDelLink)},
        {kCursor, "Init", Address(&CursorInit)},
        {kCursor, "Open1", Address(&CursorOpen1)},
        {kCursor, "isEof", Address(&CursorIsEof)},
        {kCursor, "getCurRecord", Address(&CursorGetCurRecord)},
        {kCursor, "Next", Address(&CursorNext)},
        {kCursor, "Close", Address(&CursorClose)},
        {kRecord, "NewLink", Address(&ObjectNewLink<kRecord>)},
        {kContainer, "NewLink", Address(&ObjectNewLink<kContainer>)},
        {kObject, "DelLink", Address(&ObjectDelLink)},
        {kObject, "Save", Address(&ObjectSave)},
        {kObject, "Delete", Address(&ObjectDelete)},
        {kObject, "GetObjectDef", Address(&ObjectGetObjectDef)},
        {kObject, "GetFieldCount", Address(&ObjectGetFieldCount)},
        {kObject, "GetFieldName", Address(&ObjectGetFieldName)},
        {kObject, "GetVariant", Address(&ObjectGetVariant)},
        {kObject, "GetString", Address(&ObjectGetString)},
        {kObject, "GetWString", Address(&ObjectGetWString)},
        {kObject, "GetBoolean", Address(&ObjectGetBoolean)},
        {kObject, "GetInteger", Address(&ObjectGetInteger)},
        {kObject, "GetInt64", Address(&ObjectGetInt64)},
        {kObject, "SetWString", Address(&ObjectSetWString)},
        {kObject, "SetBoolean", Address(&ObjectSetBoolean)},
        {kObject, "SetInteger", Address(&ObjectSetInteger)},
        {kObject, "SetInt64", Address(&ObjectSetInt64)},
        {kObject, "SetDateTime", Address(&ObjectSetDateTime)},
        {kObject, "IsNull", Address(&ObjectIsNull)},
        {kObject, "Clear", Address(&ObjectClear)},
        {kObject, "GetTypeName", Address(&ObjectGetTypeName)},
        {kRecord, "_GetObject", Address(&RecordGetObject)},
        {kRecord, "_SetObject", Address(&RecordSetObject)},
        {kContainer, "GetCount", Address(&ContainerGetCount)},
        {kContainer, "GetItem", Address(&ContainerGetItem)},
        {kContainer, "AddItem", Address(&ContainerAddItem)},
        {kObjectDef, "NewLink", Address(&DefinitionNewLink)},
        {kObjectDef, "DelLink", Address(&DefinitionDelLink)},
        {kObjectDef, "Init", Address(&DefinitionInit)},
        {kObjectDef, "GetFieldNo", Address(&DefinitionGetFieldNo)},
        {kObjectDef, "GetFieldDef", Address(&DefinitionGetFieldDef)},
        {kCopier, "NewLink", Address(&CopierNewLink)},
        {kCopier, "DelLink", Address(&CopierDelLink)},
        {kCopier, kDoCopyRecord, Address(&CopierHook<kDoCopyRecord, TLinkHandle, bool>)},
        {kCopier, kDoAfterCopyRecord, Address(&CopierHook<kDoAfterCopyRecord, TLinkHandle, TLinkHandle>)},
        {kCopier, kDoCopyFields, Address(&CopierHook<kDoCopyFields, TLinkHandle, TLinkHandle>)},
        {kCopier, kDoCopyReferences, Address(&CopierHook<kDoCopyReferences, TLinkHandle, TLinkHandle>)},
        {kCopier, kDoCopyReference, Address(&CopierHook<kDoCopyReference, TLinkHandle, TLinkHandle, Int>)},
        {kCopier, kBeforeCommit, Address(&CopierHook<kBeforeCommit>)},
    };
    for (const auto& entry : table) host.Offer(entry.hostClass, entry.method, entry.function);
}

void ReleaseRecordObjects() {
    CState& state = State();
    std::vector<void*> objects, definitions;
    for (auto& [handle, record] : state.records)
        if (record.cls >= 0 && record.addInObject) objects.push_back(record.addInObject);
    for (auto& [handle, def] : state.definitions)
        if (def.cls >= 0 && def.addInObject) definitions.push_back(def.addInObject);
    state = CState();
    if (CHost::Current()) {
        for (void* object : objects) DeleteAddInObject("ARoObject", object);
        for (void* def : definitions) DeleteAddInObject("CRoObjectDef", def);
    }
}

const CTransactionCounts& TransactionCounts() { return Counts(); }

std::string DatabasePath(const std::string& home) { return home + "/Database/qmhost.db"; }

}  // namespace QMHost
