/*
 * Keeps the host's side of the add-in's record objects, from creation through loading, changing
 * and saving to release. The add-in makes each object and links it back through NewLink, which
 * creates the host's record; MakeObject then gives that record its database and class. Values are
 * read from the store on first use, changes are collected in the record, and Save turns them into
 * an insert or an update. The service state ties this together: records by handle, an index of
 * rows and one of containers that keep one object for each, and the set of unsaved records.
 * Whatever changes a record's row id has to keep the index and that set in step.
 */
#include "host/RoObjects.h"

#include <algorithm>
#include <string>

#include "host/RoEntries.h"

namespace QMHost {
namespace Ro {
namespace {

// One object per row (by row id) and per container (by owner id) of a database.
TLinkHandle KnownObject(std::map<std::tuple<TLinkHandle, int, std::int64_t>, TLinkHandle>& known,
                        std::int64_t CRecord::*id, TLinkHandle database, int cls, std::int64_t value) {
    // A reference into the map, so the new handle is stored by assigning to it; std::map keeps it
    // valid while MakeObject runs. A handle whose record is gone is replaced like a missing one.
    auto& handle = known[{database, cls, value}];
    if (handle == 0 || !State().records.count(handle)) {
        handle = MakeObject(database, cls);
        // The member pointer picks the identity: rowid for a row, owner for a container.
        State().records[handle].*id = value;
    }
    return handle;
}

// The host keeps the object of a row only while the add-in may use it: a new row that the add-in
// got from CreateRecord alone and put into a container is finished once it is stored unchanged
// and the add-in creates the next record of its class on that database; the add-in reaches it
// again through its container, with a new object. Rows the add-in writes by the thousand (result
// rows into their report) so cost no memory once written. An object that a look-up handed out
// again, or that joined no container, is kept.
void ReleaseFinished(TLinkHandle handle) {
    // On the first CreateRecord of a class the handle is 0, which finds no record and ends here.
    auto found = State().records.find(handle);
    if (found == State().records.end()) return;
    const CRecord& record = found->second;
    if (!record.onlyCreated || !record.inContainer || record.rowid == 0 || record.dirty || !record.addInObject) return;
    // The pointer is copied first because ForgetRecord destroys the record. The add-in deletes its
    // object last, so a DelLink it sends meanwhile finds no record left.
    void* object = record.addInObject;
    ForgetRecord(handle);
    DeleteAddInObject(kAddInObject, object);
}

// A record object or container of the add-in links to the host.
TLinkHandle NewRecordLink(const char* hostClass, TLinkHandle hostHandle, void* proxy) {
    Enter(hostClass, "NewLink", hostHandle);
    const TLinkHandle handle = Host().NewObject(hostClass, proxy);
    CRecord& record = State().records[handle];
    record.handle = handle;
    record.addInObject = proxy;
    // Compares addresses, not text, so callers must pass the kContainer constant itself.
    record.container = hostClass == kContainer;
    return handle;
}

}  // namespace

CRecord& Record(TLinkHandle handle) {
    CRecord& record = Existing(State().records, handle, "record object");
    if (record.cls < 0) Fail("record object " + Num(handle) + " stands for no row");
    return record;
}

// Fills the values once; later calls return at once until ForgetLoadedRows clears the flag. A
// container has no row to read: its first field is the owner's id.
void Load(CRecord& record) {
    if (record.loaded) return;
    const CClassDef& cls = ClassDef(record.cls);
    if (record.container) {
        record.values = {CValue(record.owner)};
    } else if (record.rowid != 0) {
        record.values = ReadStore().Read(cls, record.rowid);
        if (record.values.empty()) {  // the row is gone (rolled back or deleted)
            // The index entry has to go while the row id is still known. With row id 0 the object
            // counts as unsaved, and the next Save inserts it as a new row.
            State().rows.erase({record.database, record.cls, record.rowid});
            State().unsaved.insert(record.handle);
            record.rowid = 0;
        }
    }
    // Gives every field of the class a slot, whichever way was taken: a container class with three
    // fields holds the owner and two empty values.
    record.values.resize(cls.fields.size());
    record.changed.clear();
    record.loaded = true;
}

// The reference points into the record's values and is good only until they are replaced or the
// record is forgotten.
CValue& Field(TLinkHandle handle, Int field, CRecord** owner) {
    CRecord& record = Record(handle);
    Load(record);
    if (field < 0 || std::size_t(field) >= record.values.size())
        Fail("class " + Num(record.cls) + " has no field " + Num(field));
    if (owner) *owner = &record;
    return record.values[std::size_t(field)];
}

// Does not check the number; call Field() first, which does.
EFieldType FieldType(const CRecord& record, Int field) { return ClassDef(record.cls).fields[std::size_t(field)].type; }

// Asks the add-in's database object for an object of the class, and falls back to the registered
// plain record or container class if that gives no handle or the database is unknown.
TLinkHandle MakeObject(TLinkHandle database, int classNo) {
    const CClassDef& cls = ClassDef(classNo);
    TLinkHandle handle = 0;
    using TNewRoObject = TLinkHandle(AW_STDCALL*)(void*, Int);
    auto newRoObject = reinterpret_cast<TNewRoObject>(AddInExport(kAddInDatabase, "NewRoObject"));
    void* proxy = State().databases.count(database) ? State().databases[database] : nullptr;
    if (newRoObject && proxy) handle = newRoObject(proxy, classNo);
    if (handle == 0) {
        const std::string plain = cls.IsContainer() ? "AW::CRoContainer" : "AW::CRoRecord";
        for (const CHostRegisteredClass& registered : Host().RegisteredClasses())
            if (registered.typeName == plain) {
                // The factory returns an object, not a handle, so the handle is looked up through
                // the proxy that NewRecordLink stored.
                void* object = registered.factory(0);
                for (const auto& [h, record] : State().records)
                    if (record.addInObject == object) handle = h;
            }
    }
    // The record must exist by now, created when the add-in's object linked to the host; a handle
    // without one is a failure.
    auto found = State().records.find(handle);
    if (found == State().records.end()) Fail("the add-in made no object for class " + Num(classNo));
    found->second.database = database;
    found->second.cls = classNo;
    found->second.container = cls.IsContainer();
    return handle;
}

void* ObjectOf(TLinkHandle handle) {
    if (!handle) return nullptr;
    CRecord& record = State().records[handle];
    // Handing an object out again ends its time as "only created", so ReleaseFinished will keep
    // it. The handle must be a known one, as the index above would create an empty record for any
    // other.
    record.onlyCreated = false;
    return record.addInObject;
}

TLinkHandle RowObject(TLinkHandle database, int cls, std::int64_t rowid) {
    return KnownObject(State().rows, &CRecord::rowid, database, cls, rowid);
}

TLinkHandle ContainerObject(TLinkHandle database, int cls, std::int64_t owner) {
    return KnownObject(State().containers, &CRecord::owner, database, cls, owner);
}

// Collects the unsaved records of one class and clears the set of handles that were forgotten or
// have a row by now. Load cannot add to the set during the loop, since it does so only for records
// with a row id.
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

void ForgetRecord(TLinkHandle handle) {
    if (auto found = State().records.find(handle); found != State().records.end()) {
        const CRecord& record = found->second;
        auto& known = record.container ? State().containers : State().rows;
        // The key is built from the record, so this comes before the record is erased. The entry
        // goes only if it still names this handle; another object may have taken the place.
        auto entry = known.find({record.database, record.cls, record.container ? record.owner : record.rowid});
        if (entry != known.end() && entry->second == handle) known.erase(entry);
        State().records.erase(found);
    }
    State().unsaved.erase(handle);
    Host().DeleteObject(handle);
}

void ForgetLoadedRows(bool dropChanges) {
    for (auto& [handle, record] : State().records) {
        // An unsaved record's values exist nowhere else, and a container has no row to read again,
        // so both are left alone.
        if (record.rowid == 0 || record.container) continue;
        // A changed row keeps its values unless dropChanges is set; then they are given up and the
        // next Load reads the stored row.
        if (record.dirty && !dropChanges) continue;
        record.loaded = false;
        record.dirty = false;
        record.changed.clear();
    }
}

void Save(TLinkHandle handle) {
    CRecord& record = Record(handle);
    if (record.container) return;
    // Loads before the row id is tested: if the row turns out to be gone, Load sets the id to 0
    // and the record is inserted instead of updated.
    Load(record);
    const CClassDef& cls = ClassDef(record.cls);
    if (record.rowid == 0) {
        record.rowid = Store().Insert(cls, record.values);
        // From now on a look-up of this row finds this object instead of making a second one.
        State().rows[{record.database, record.cls, record.rowid}] = handle;
        State().unsaved.erase(handle);
    } else if (record.dirty) {
        // The same fields give the same list in whatever order they were changed: 5 then 2 becomes
        // 2, 5. A stored record without changes is not written at all.
        std::sort(record.changed.begin(), record.changed.end());
        Store().Update(cls, record.rowid, record.changed, record.values);
    }
    record.dirty = false;
    record.changed.clear();
}

// The record must be loaded and the field in range, as Field() ensures.
void Change(CRecord& record, int field, CValue value) {
    CValue& slot = record.values[std::size_t(field)];
    // Writing an equal value leaves the record as it was, so it causes no update later.
    if (slot == value) return;
    slot = std::move(value);
    record.dirty = true;
    // Each field is listed once, however often it changes. A record without a row needs no list,
    // because an insert takes all its values.
    if (record.rowid != 0 && std::find(record.changed.begin(), record.changed.end(), field) == record.changed.end())
        record.changed.push_back(field);
}

// --- "_CRoDatabase" ---

TLinkHandle AW_STDCALL DatabaseNewLink(TLinkHandle hostHandle, void* proxy) {
    Enter(kDatabase, "NewLink", hostHandle);
    const TLinkHandle handle = Host().NewObject(kDatabase, proxy);
    // MakeObject needs this proxy to ask the add-in for objects of the database.
    State().databases[handle] = proxy;
    return handle;
}

void AW_STDCALL DatabaseDelLink(TLinkHandle handle) {
    Enter(kDatabase, "DelLink", handle);
    // The database takes the record objects the host made for it along.
    std::vector<void*> objects;
    for (auto it = State().records.begin(); it != State().records.end();) {
        // Takes only objects that have a class; the add-in's pointers are set aside until the
        // host's state is in order.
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
    // Comes last, since the add-in may call DelLink while it deletes, which would upset the loop
    // over the records. Handles left in the unsaved set are dropped by NewRecords.
    for (void* object : objects) DeleteAddInObject(kAddInObject, object);
}

void* AW_STDCALL CreateRecord(TLinkHandle db, Int classNo) {
    Enter(kDatabase, "CreateRecord", db, classNo);
    const CClassDef& cls = ClassDef(classNo);
    if (cls.IsContainer()) Fail("class " + Num(classNo) + " is a container");
    // The last record made for this database and class; it is released before the new one is made,
    // if it is finished.
    TLinkHandle& last = State().lastCreated[{db, classNo}];
    ReleaseFinished(last);
    const TLinkHandle handle = MakeObject(db, classNo);
    last = handle;
    CRecord& record = State().records[handle];
    record.values.assign(cls.fields.size(), CValue{});
    // A field gets the next id if it is numbered automatically, else its initial value if it has
    // one, else it stays empty.
    for (std::size_t i = 0; i < cls.fields.size(); ++i)
        if (cls.fields[i].autoId)
            record.values[i] = Store().NextId(cls, int(i));
        else if (cls.fields[i].initial)
            record.values[i] = *cls.fields[i].initial;
    record.loaded = true;
    // Dirty until saved, which also keeps ReleaseFinished away from a record that is not stored
    // yet.
    record.dirty = true;
    record.onlyCreated = true;
    State().unsaved.insert(handle);
    // Returned directly, because ObjectOf would clear onlyCreated and the record would never be
    // released early.
    return record.addInObject;
}

// --- record objects ---

TLinkHandle AW_STDCALL RecordNewLink(TLinkHandle hostHandle, void* proxy) {
    return NewRecordLink(kRecord, hostHandle, proxy);
}

TLinkHandle AW_STDCALL ContainerNewLink(TLinkHandle hostHandle, void* proxy) {
    return NewRecordLink(kContainer, hostHandle, proxy);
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
    // The object stays usable as an unsaved record with empty values. If it was never loaded it
    // has no values yet, and Load adds the slots later.
    record.rowid = 0;
    record.values.assign(record.values.size(), CValue{});
    record.dirty = false;
    record.changed.clear();
    State().unsaved.insert(handle);
}

Int AW_STDCALL ObjectGetFieldCount(TLinkHandle handle) {
    Enter(kObject, "GetFieldCount", handle);
    return Int(ClassDef(Record(handle).cls).fields.size());
}

void AW_STDCALL ObjectGetFieldName(UnicodeString* out, TLinkHandle handle, Int field) {
    Enter(kObject, "GetFieldName", handle, field);
    CRecord* record = nullptr;
    // Called for its range check and to get the record; it also loads the row.
    Field(handle, field, &record);
    *out = UnicodeString::FromUtf8(ClassDef(record->cls).fields[std::size_t(field)].name);
}

void AW_STDCALL ObjectGetTypeName(UnicodeString* out, TLinkHandle handle) {
    Enter(kObject, "GetTypeName", handle);
    *out = UnicodeString::FromUtf8(ClassDef(Record(handle).cls).table);
}

}  // namespace Ro
}  // namespace QMHost
