// The host's database: an SQLite file with one table per record class of the schema, created
// and seeded on first use. Values are always bound as SQL parameters; only Exec runs a
// statement text as it is. Transactions nest: the outermost becomes an SQLite transaction at its
// first write, which takes the write lock then (or at TakeWriteLock); until then it holds no lock,
// and each read sees the database as it stands. Inner ones are savepoints. Another program's lock
// is waited for up to the busy time-out; then the call fails. A failure of the database raises
// EStoreFailure, which tells it in the user's language; SQLite's own words go to the store's log. Once
// the store is open, memory the database finds none of raises std::bad_alloc, as any lack of memory.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "host/HostSchema.h"
#include "platform/rtl/SysUtils.h"
#include "platform/win32/FileApi.h"

namespace Sqlite {
class Database;
class Error;
}  // namespace Sqlite

namespace QMHost {

// A failure of the database as the add-in and the user see it, in the user's language: Message
// names the database's path and the reason. The reason goes by SQLite's result code (the disk
// full, the file or its folder write-protected, the file that cannot be opened, another program's
// lock with what to do about it, a damaged file, an input or output error), with the system's reason where a file call
// failed; a file beside the database that is no plain file is named with its path. A failure for
// want of the process's own means is told by lack too (EMFILE, ENFILE or ENOMEM, for OwnLackLine; else 0).
class EStoreFailure : public Sysutils::Exception {
public:
    // opening: the failure kept the database from being opened (another program's lock then says to
    // start qmhost again, not to import again).
    EStoreFailure(const std::string& path, const Sqlite::Error& error, bool opening = false);
    std::string reason;
    int lack = 0;

private:
    friend class CRoStore;
    EStoreFailure(const std::string& path, std::string why);
};

// A field's value: none, an integer, a number or a text.
using CValue = std::variant<std::monostate, std::int64_t, double, std::u16string>;

class CRoStore {
public:
    static constexpr int kBusyTimeoutMs = 5000;

    // Opens the file; a file without tables gets every table and the seed rows. Raises EStoreFailure
    // or SchemaError. SQLite's words for each failure go to log when one is given. Where nothing is
    // under the name, the file is made and seeded under a name of its own and put in place whole
    // (Win32::MakeFileNative), so that no empty or half-seeded database is ever left; it is not made
    // where the open would refuse a name beside it (Sqlite::LookBeside). A symbolic link under the
    // name or a name beside it is refused, whatever it leads to (FileReason). No file is ever removed
    // that another connection may have used, and none of SQLite's own. A stop signal held back
    // (Win32::StopSignalPending) ends the wait for another program's lock while it opens.
    // With a folder (the database's, held open), the file and the files beside it are made and opened
    // by names through it (Win32::NameThrough), wherever the folder is now; path names the file to the
    // user.
    CRoStore(const std::string& path, const CSchema& schema, bool seed = true, std::ostream* log = nullptr,
             Win32::CHeldFolder folder = {});
    ~CRoStore();
    CRoStore(const CRoStore&) = delete;
    CRoStore& operator=(const CRoStore&) = delete;

    // The store the host's record-object functions work on; null when none is open.
    static CRoStore* Current();

    const CSchema& Schema() const { return fSchema; }
    const std::string& Path() const { return fPath; }
    // Whether this run made the database file (put in place by MakeSeeded); a file without tables
    // found under the name (another program's, or one an earlier version left) is seeded, but not new.
    bool Created() const { return fCreated; }
    void SetBusyTimeout(int milliseconds);
    // The text of every statement prepared so far (the searches among them).
    std::vector<std::string> Statements() const;

    // A transaction, or a savepoint inside one. The outermost takes no lock: its first write does,
    // or TakeWriteLock before it.
    void Begin();
    // Inside a transaction, takes the write lock now, as its first write would: what the
    // transaction reads from here on stays as read until it ends. Nothing outside a transaction.
    void TakeWriteLock();
    // Whether the transaction holds the write lock: it has written, or TakeWriteLock took it.
    bool WriteLocked() const { return fLocked; }
    // Lets the write lock go where TakeWriteLock took it and nothing was written since: SQLite's
    // transaction ends, this one stays open, and its next write (or TakeWriteLock) takes the lock
    // anew. Nothing where no lock is held. Where the transaction has written under the lock, it
    // refuses: lock and writes stay until the transaction ends, the log says so, and it returns false.
    bool LetWriteLockGo();
    // A commit that SQLite refuses rolls the whole transaction back before it raises, so no
    // lock outlives it.
    void Commit();
    void Rollback();
    int Depth() const { return fDepth; }

    // Every field of the row, none when the row is gone.
    std::vector<CValue> Read(const CClassDef& cls, std::int64_t rowid);
    std::int64_t Insert(const CClassDef& cls, const std::vector<CValue>& values);
    // Writes the fields given (in ascending order) of the row from the values.
    void Update(const CClassDef& cls, std::int64_t rowid, const std::vector<int>& fields,
                const std::vector<CValue>& values);
    void Delete(const CClassDef& cls, std::int64_t rowid);
    // The first row whose fields equal the values (an empty text also matches no value); 0 for none.
    std::int64_t Find(const CClassDef& cls, const std::vector<int>& fields, const std::vector<CValue>& values);
    // Rows in primary-key order; with a field, those whose field equals the value.
    std::vector<std::int64_t> Rows(const CClassDef& cls, int field = -1, const CValue& value = {});
    // How many rows Rows would give.
    std::int64_t Count(const CClassDef& cls, int field, const CValue& value);
    // The next id for the field, above every id the table holds.
    std::int64_t NextId(const CClassDef& cls, int field);
    // The next number of a generator (from 1).
    std::int64_t NextNumber(const std::string& scope, std::int64_t owner);
    // Runs the statement text.
    void Exec(const std::u16string& sql);

private:
    // Begins SQLite's transaction and the savepoints of the levels open, inside a transaction whose
    // write has not begun.
    void WriteLock();
    // The write lock for a write: from here on the transaction has written.
    void Writes();
    // Makes what the file lacks in one transaction started by the statement begin.
    void MakeTables(const char* begin, bool seed);
    // Makes the file where nothing is under its name, seeded whole; false where another made one
    // meanwhile.
    bool MakeSeeded(bool seed);
    void MakeTable(const CClassDef& cls);
    // Ids inside a transaction come from memory: each counter is read once from QM_ID_GENERATOR
    // and the table, then counted on. The counters are written back before a savepoint starts and
    // before the transaction commits, and forgotten on a rollback, so that the ids after it are
    // those the stored generator gives.
    void WriteIdCounters();
    void ForgetIdCounters();
    void NoteIds(const CClassDef& cls, const std::vector<CValue>& values);

    struct CClassSql;
    CClassSql& ClassSql(const CClassDef& cls);

    // Runs the calls of the database, each failure raised as EStoreFailure.
    template <class Calls>
    auto Told(Calls&& calls) -> decltype(calls());

    std::string fPath;
    Win32::CHeldFolder fFolder;
    std::string fOpenName;  // the name SQLite opens: through fFolder where it is held, else fPath
    const CSchema& fSchema;
    std::ostream* fLog;
    std::unique_ptr<Sqlite::Database> fDb;
    bool fCreated = false;
    bool fOpen = false;  // the constructor is done: a failure from now on comes as the add-in uses it
    int fDepth = 0;
    bool fLocked = false;   // SQLite's transaction is open: the outermost level has written or took the lock
    bool fWritten = false;  // and has written since it took it
    CRoStore* fPrevious = nullptr;
    struct CIdCounter {
        std::int64_t next = 0;  // the id handed out last
        bool written = true;
    };
    std::map<std::pair<int, int>, CIdCounter> fIdCounters;  // by (class number, field)
    std::map<int, std::unique_ptr<CClassSql>> fClassSql;    // by class number
};

namespace Testing {
// Called while a store seeds a file it made, inside the seeding's transaction: for tests that stop
// the process there. Empty: none.
void SetSeedingWatcher(std::function<void()> watcher);
}  // namespace Testing

}  // namespace QMHost
