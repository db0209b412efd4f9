// The record-object service's transactions, caches, SQL statements and number generators
// ("_CRoDatabase").

#include <functional>
#include <string>

#include "host/RoEntries.h"
#include "host/RoObjects.h"
#include "platform/posix/Interrupt.h"
#include "platform/rtl/SysUtils.h"

namespace QMHost {
namespace Ro {
namespace {

// The record objects read their rows as the database holds them after a rollback.
void ReloadAfterRollback() {
    ForgetLoadedRows(true);
    for (auto& [handle, record] : State().records)
        if (record.rowid != 0 && !record.container) Load(record);  // drops rows that are gone
}

}  // namespace

void AW_STDCALL StartTransaction(TLinkHandle db) {
    Enter(kDatabase, "StartTransaction", db);
    Store().Begin();
}

void AW_STDCALL Commit(TLinkHandle db) {
    Enter(kDatabase, "Commit", db);
    const int depth = Store().Depth();
    // A stop signal (Ctrl-C, SIGHUP, SIGTERM) waits for the outermost commit and its watcher: the
    // run's last line tells whether the write is saved.
    const Posix::CStopHold hold(depth == 1);
    try {
        Store().Commit();
    } catch (...) {
        if (depth == 1) ReloadAfterRollback();  // the store rolled a refused commit back
        throw;
    }
    ++Counts().committed;
    const std::function<void()>& watcher = Host().RecordObjects().commitWatcher;
    if (depth == 1 && watcher) watcher();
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

void AW_STDCALL ExecSQL(TLinkHandle db, const UnicodeString* statement, bool flag) {
    Enter(kDatabase, "ExecSQL", db, statement, flag);
    if (!statement) Fail(std::string("ExecSQL without a statement"));
    Store().Exec(statement->str());  // a failure is told in the user's language
    ForgetLoadedRows(false);
}

void AW_STDCALL Refresh(TLinkHandle db, Int classNo) {
    Enter(kDatabase, "Refresh", db, classNo);
    ForgetLoadedRows(false);
}

void AW_STDCALL GenFacilityNo(UnicodeString* out, TLinkHandle db, std::int64_t customer) {
    Enter(kDatabase, "GenFacilityNo", db, customer);
    // Numbers that a facility of the customer already carries are passed over.
    const CClassDef* facility = Store().Schema().Class(kFacilityClass);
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

}  // namespace Ro
}  // namespace QMHost
