/*
 * Binds the functions of the Ro namespace to the host class and method names under which the
 * add-in asks for them. One static table feeds both the offering of the functions and the test
 * whether a pair of names belongs to the service, so the two cannot disagree. The copier's
 * functions are defined here, as they need no state of the service. The functions at the end reach
 * into the service that the host keeps, to release its objects, read its transaction counts or set
 * its commit watcher.
 */
#include "host/RecordObjects.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "host/RoEntries.h"
#include "host/RoService.h"

namespace QMHost {
namespace Ro {
namespace {

// --- "_CRoDbToDbDataCopier": the host copies nothing between databases ---

TLinkHandle AW_STDCALL CopierNewLink(TLinkHandle hostHandle, void* proxy) {
    // The call is reported with the handle that came in; the handle returned is the new one that
    // NewObject gives for the proxy.
    Enter(kCopier, "NewLink", hostHandle);
    return Host().NewObject(kCopier, proxy);
}

// Undoes CopierNewLink; a copier has no entry in the service's state, so only the host's object
// has to go.
void AW_STDCALL CopierDelLink(TLinkHandle handle) {
    Enter(kCopier, "DelLink", handle);
    Host().DeleteObject(handle);
}

// One body serves all the copier's hooks: Method names the hook in the report, and Args spells out
// the parameters after the handle, which are accepted and ignored. The list given in Entries() has
// to match what the add-in passes, because the table keeps only an untyped address.
template <const char* Method, class... Args>
Int AW_STDCALL CopierHook(TLinkHandle handle, Args...) {
    Enter(kCopier, Method, handle);
    return 0;
}

// The names are arrays with static storage because a string literal cannot be a template argument.
// The table uses the same arrays, so the reported and the offered name stay equal.
constexpr char kDoCopyRecord[] = "DoCopyRecord";
constexpr char kDoAfterCopyRecord[] = "DoAfterCopyRecord";
constexpr char kDoCopyFields[] = "DoCopyFields";
constexpr char kDoCopyReferences[] = "DoCopyReferences";
constexpr char kDoCopyReference[] = "DoCopyReference";
constexpr char kBeforeCommit[] = "BeforeCommit";

// Drops the function's type so that different signatures fit one table; whoever calls through the
// address has to restore the right signature and calling convention.
void* Address(auto* function) { return reinterpret_cast<void*>(function); }

// The texts are borrowed pointers and must live as long as the table, which stays until the
// program ends.
struct CEntry {
    const char* hostClass;
    const char* method;
    void* function;
};

const std::vector<CEntry>& Entries() {
    // Built on the first call and shared afterwards. Records and containers have NewLink entries
    // of their own but share the kObject entries, DelLink among them.
    static const std::vector<CEntry> table{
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
        {kRecord, "NewLink", Address(&RecordNewLink)},
        {kContainer, "NewLink", Address(&ContainerNewLink)},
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
    return table;
}

}  // namespace
}  // namespace Ro

void OfferRecordObjectFunctions(CHost& host) {
    for (const Ro::CEntry& entry : Ro::Entries()) host.Offer(entry.hostClass, entry.method, entry.function);
}

bool IsRecordObjectFunction(const std::string& hostClass, const std::string& method) {
    const auto& entries = Ro::Entries();
    // Both names have to match: kCursor with "Save" is refused although kObject has a "Save".
    // Comparing with a std::string compares the text, not the pointers.
    return std::any_of(entries.begin(), entries.end(),
                       [&](const Ro::CEntry& entry) { return entry.hostClass == hostClass && entry.method == method; });
}

void ReleaseRecordObjects() {
    // Without a current host the call does nothing.
    if (CHost* host = CHost::Current()) host->RecordObjects().Release();
}

// The result refers to the counts inside the host's service, so it follows later transactions and
// must not be used after the host is gone.
const CTransactionCounts& TransactionCounts(CHost& host) { return host.RecordObjects().counts; }

void WatchCommits(CHost& host, std::function<void()> watcher) {
    // There is room for one watcher: a second call replaces the first.
    host.RecordObjects().commitWatcher = std::move(watcher);
}

// For example, "data" gives "data/Database/qmhost.db".
std::string DatabasePath(const std::string& home) { return home + "/Database/qmhost.db"; }

}  // namespace QMHost
