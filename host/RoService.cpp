/*
 * Reaches the service's state through the current host and finds the add-in's exported entries.
 * The free functions that use Host need a current host to be set, as it is dereferenced unchecked.
 * A store or class that is missing becomes an exception through Fail. Entries found are kept in
 * the same state as the records, so Release drops both together.
 */
#include "host/RoService.h"

#include "platform/rtl/SysUtils.h"

namespace QMHost {
namespace {

using TDelObject = void(AW_STDCALL*)(void*);

}  // namespace

void* CRoService::AddInExport(const char* className, const char* method) {
    const AW::CAddInLink& link = fHost.Link();
    if (!link.exports || !link.exports->Lookup) return nullptr;
    // The key compares the name pointers, not their text, so callers should pass lasting constants
    // such as kAddInObject. An entry not found stays null in the map and is looked up again next
    // time.
    void*& function = objects.exports[{link.exports, className, method}];
    if (!function) function = link.exports->Lookup(className, method);
    return function;
}

void CRoService::Release() {
    std::vector<void*> records, definitions;
    for (auto& [handle, record] : objects.records)
        if (record.cls >= 0 && record.addInObject) records.push_back(record.addInObject);
    for (auto& [handle, def] : objects.definitions)
        if (def.cls >= 0 && def.addInObject) definitions.push_back(def.addInObject);
    // The add-in's deletions call back into the service, which knows none of its objects by then.
    const auto delRecord =
        reinterpret_cast<TDelObject>(records.empty() ? nullptr : AddInExport(Ro::kAddInObject, "DelObject"));
    const auto delDefinition =
        reinterpret_cast<TDelObject>(definitions.empty() ? nullptr : AddInExport(Ro::kAddInObjectDef, "DelObject"));
    // Both DelObject entries are fetched before this, as AddInExport would otherwise write into
    // the state just emptied. The local lists keep the pointers for the deletions.
    objects = Ro::CObjects();
    if (delRecord)
        for (void* object : records) delRecord(object);
    if (delDefinition)
        for (void* def : definitions) delDefinition(def);
}

namespace Ro {

CHost& Host() { return *CHost::Current(); }

CObjects& State() { return Host().RecordObjects().objects; }

CTransactionCounts& Counts() { return Host().RecordObjects().counts; }

std::string Num(std::int64_t value) { return std::to_string(value); }

void Fail(const std::u16string& what) { throw Sysutils::Exception(u"qmhost: " + what); }
void Fail(const std::string& what) { Fail(UnicodeString::FromUtf8(what).str()); }

CRoStore& Store() {
    CRoStore* store = CRoStore::Current();
    if (!store) Fail(std::string("no database is open"));
    return *store;
}

// Outside a transaction, or once the lock is held, TakeWriteLock does nothing, so look-ups can
// call this freely.
CRoStore& ReadStore() {
    CRoStore& store = Store();
    store.TakeWriteLock();
    return store;
}

const CClassDef& ClassDef(int number) {
    const CClassDef* cls = Store().Schema().Class(number);
    if (!cls) Fail("the database has no class " + Num(number));
    return *cls;
}

void* AddInExport(const char* className, const char* method) {
    return Host().RecordObjects().AddInExport(className, method);
}

void DeleteAddInObject(const char* exportClass, void* object) {
    if (auto del = reinterpret_cast<TDelObject>(AddInExport(exportClass, "DelObject"))) del(object);
}

}  // namespace Ro
}  // namespace QMHost
