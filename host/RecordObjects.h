// The host's record-object service, offered to the add-in as host functions: databases, cursors,
// records, containers, references, object definitions, transactions, number generators and SQL,
// over the SQLite store (host/RoStore.h) that is current. The host's own objects behind the
// add-in's proxies are kept by the host (CHost::RecordObjects, host/HostStandIn.h); record objects
// and definitions are add-in objects that the host asks the add-in for and deletes through the
// add-in's "DelObject" entries.
#pragma once

#include <functional>
#include <string>

namespace QMHost {

class CHost;

// Offers "_CRoDatabase", "_CRoCursor", "_ARoObject", "_CRoRecord", "_CRoContainer",
// "_CRoObjectDef" and "_CRoDbToDbDataCopier" functions.
void OfferRecordObjectFunctions(CHost& host);
// Whether the service offers the function; every one of them counts its calls (QMHost::CountHostCall).
bool IsRecordObjectFunction(const std::string& hostClass, const std::string& method);

// Deletes the add-in's record objects and definitions that the current host holds and forgets
// every object of its service; call while the add-in is still loaded.
void ReleaseRecordObjects();

// What became of the add-in's transactions since the host began: commits that went through and
// rollbacks the add-in asked for (savepoints included).
struct CTransactionCounts {
    int committed = 0;
    int rolledBack = 0;
};
const CTransactionCounts& TransactionCounts(CHost& host);
// The watcher is called after each commit of an outermost transaction: the write stands.
void WatchCommits(CHost& host, std::function<void()> watcher);

// The database file of a data folder.
std::string DatabasePath(const std::string& home);

}  // namespace QMHost
