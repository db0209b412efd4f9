// The record-object service's state and what its parts share. The host's objects behind the
// add-in's record-object proxies are kept by the host (CHost::RecordObjects); the functions reach
// them through the current host. Every function records its call, counts it for the fault switch
// and raises the host's exception for what is missing.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "framework/AW_AddInLink.h"
#include "host/FaultSwitch.h"
#include "host/HostStandIn.h"
#include "host/RecordObjects.h"
#include "host/RoStore.h"

namespace QMHost {
namespace Ro {

using AW::TLinkHandle;
using Int = std::int32_t;

// The host classes the service offers its functions under.
inline constexpr char kDatabase[] = "_CRoDatabase";
inline constexpr char kCursor[] = "_CRoCursor";
inline constexpr char kObject[] = "_ARoObject";
inline constexpr char kRecord[] = "_CRoRecord";
inline constexpr char kContainer[] = "_CRoContainer";
inline constexpr char kObjectDef[] = "_CRoObjectDef";
inline constexpr char kCopier[] = "_CRoDbToDbDataCopier";

// The add-in's classes whose exported entries make and delete its record objects and definitions.
inline constexpr char kAddInDatabase[] = "CRoDatabase";
inline constexpr char kAddInObject[] = "ARoObject";
inline constexpr char kAddInObjectDef[] = "CRoObjectDef";

struct CRecord {
    TLinkHandle handle = 0;
    TLinkHandle database = 0;
    int cls = -1;            // -1: linked, but no row of any class yet
    std::int64_t rowid = 0;  // 0: not stored yet
    std::int64_t owner = 0;  // containers: id of the owning row
    std::vector<CValue> values;
    std::vector<int> changed;  // fields set to another value since the row was read or saved
    bool loaded = false;
    bool dirty = false;  // a new row, or fields changed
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

// The service's objects; a released service holds none.
struct CObjects {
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

}  // namespace Ro

// The record-object service of one host.
class CRoService {
public:
    explicit CRoService(CHost& host) : fHost(host) {}

    Ro::CObjects objects;
    CTransactionCounts counts;
    // Told of each commit that made a write durable (an outermost transaction's).
    std::function<void()> commitWatcher;

    // The add-in's entry "<className>.<method>", null when it has none. The add-in's exports do
    // not change while it is loaded: an entry found is looked up once.
    void* AddInExport(const char* className, const char* method);
    // Deletes the add-in's record objects and definitions that the service holds and forgets
    // every object of the service; the transaction counts stay.
    void Release();

private:
    CHost& fHost;
};

namespace Ro {

CHost& Host();
// The objects of the current host's service.
CObjects& State();
CTransactionCounts& Counts();

std::string Num(std::int64_t value);
[[noreturn]] void Fail(const std::u16string& what);
[[noreturn]] void Fail(const std::string& what);

// Every call is recorded and counted by the fault switch before it does its work.
template <class... Args>
void Enter(const char* hostClass, const char* method, const Args&... args) {
    Host().Record(hostClass, method, args...);
    CountHostCall(hostClass, method);
}

// The store that is current; the host's exception when none is open.
CRoStore& Store();
// The store for a look-up of the add-in's: inside a transaction it takes the write lock first, so
// that a row the add-in found stays as it was, and one it did not find stays missing, until the
// transaction ends; the add-in inserts what it did not find. The host's own lists read without it.
CRoStore& ReadStore();
const CClassDef& ClassDef(int number);

// The service's object behind a handle, or the host's exception naming what is missing.
template <class Map>
auto& Existing(Map& objects, TLinkHandle handle, const char* what) {
    auto found = objects.find(handle);
    if (found == objects.end()) Fail(std::string("no ") + what + " " + Num(handle));
    return found->second;
}

void* AddInExport(const char* className, const char* method);
// "<exportClass>.DelObject" of the add-in on one of its objects.
void DeleteAddInObject(const char* exportClass, void* object);

}  // namespace Ro
}  // namespace QMHost
