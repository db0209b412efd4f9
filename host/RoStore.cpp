#include "host/RoStore.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <map>
#include <new>
#include <vector>

#include "host/HostWords.h"
#include "host/StoreReasons.h"
#include "platform/posix/FileAccess.h"
#include "platform/rtl/Strings.h"
#include "platform/sqlite/Sqlite.h"
#include "platform/win32/ErrorText.h"
#include "platform/win32/FileApi.h"
#include "platform/win32/LastError.h"

namespace QMHost {
namespace {

namespace fs = std::filesystem;

CRoStore* gCurrent = nullptr;
std::function<void()> gSeedingWatcher;

std::string Quoted(const std::string& name) { return "\"" + name + "\""; }

// A value bound as unchanged must outlive the statement's step.
void BindValue(Sqlite::Statement& statement, int index, const CValue& value, bool unchanged = false) {
    if (const auto* i = std::get_if<std::int64_t>(&value))
        statement.Bind(index, *i);
    else if (const auto* d = std::get_if<double>(&value))
        statement.Bind(index, *d);
    else if (const auto* s = std::get_if<std::u16string>(&value))
        unchanged ? statement.BindUnchanged(index, *s) : statement.Bind(index, *s);
    else
        statement.BindNull(index);
}

CValue ColumnValue(const Sqlite::Statement& statement, int column) {
    switch (statement.ColumnType(column)) {
        case Sqlite::EType::Integer:
            return statement.ColumnInt64(column);
        case Sqlite::EType::Real:
            return statement.ColumnDouble(column);
        case Sqlite::EType::Null:
            return std::monostate{};
        default:
            return statement.ColumnText16(column);
    }
}

std::string OrderBy(const CClassDef& cls) {
    std::string order;
    for (int field : cls.PrimaryKey()) order += Quoted(cls.fields[std::size_t(field)].name) + ", ";
    return " ORDER BY " + order + "rowid";
}

std::string Utf8(const std::u16string& text) { return UnicodeString(text).ToUtf8(); }

std::string FieldList(const CClassDef& cls) {
    std::string names;
    for (std::size_t i = 0; i < cls.fields.size(); ++i) names += (i ? ", " : "") + Quoted(cls.fields[i].name);
    return names;
}

}  // namespace

EStoreFailure::EStoreFailure(const std::string& path, const Sqlite::Error& error, bool opening)
    : EStoreFailure(path, DatabaseReason(error, path, opening)) {
    const int system = error.SystemError();
    lack = error.Fault() == Sqlite::EFault::NoMemory ? ENOMEM : system == EMFILE || system == ENFILE ? system : 0;
}

EStoreFailure::EStoreFailure(const std::string& path, std::string why)
    : Sysutils::Exception(UnicodeString::FromUtf8(Say("Access to the database \"", "Der Zugriff auf die Datenbank „") +
                                                  path + Say("\" failed: ", "“ ist gescheitert: ") + why)),
      reason(std::move(why)) {}

template <class Calls>
auto CRoStore::Told(Calls&& calls) -> decltype(calls()) {
    try {
        return calls();
    } catch (const Sqlite::Error& error) {
        if (fLog) *fLog << "database: " << fPath << ": " << error.what() << '\n';
        // Memory that the open database finds none of is the process's lack like any other: the add-in
        // that called hears it as such, and its export fails for want of memory.
        if (fOpen && error.Fault() == Sqlite::EFault::NoMemory) throw std::bad_alloc();
        throw EStoreFailure(fPath, error, !fOpen);
    }
}

// The statement texts of a class, made once; the connection prepares each text once.
struct CRoStore::CClassSql {
    std::string read, insert;
    std::map<std::vector<int>, std::string> updates;  // by the fields written
    std::vector<int> autoIds;                         // the fields whose ids NextId gives
};

CRoStore::CClassSql& CRoStore::ClassSql(const CClassDef& cls) {
    std::unique_ptr<CClassSql>& sql = fClassSql[cls.number];
    if (!sql) {
        sql = std::make_unique<CClassSql>();
        std::string marks;
        for (std::size_t i = 0; i < cls.fields.size(); ++i) {
            marks += i ? ", ?" : "?";
            if (cls.fields[i].autoId) sql->autoIds.push_back(int(i));
        }
        sql->read = "SELECT " + FieldList(cls) + " FROM " + Quoted(cls.table) + " WHERE rowid = ?";
        sql->insert = "INSERT INTO " + Quoted(cls.table) + " (" + FieldList(cls) + ") VALUES (" + marks + ")";
    }
    return *sql;
}

CRoStore::CRoStore(const std::string& path, const CSchema& schema, bool seed, std::ostream* log,
                   Win32::CHeldFolder folder)
    : fPath(path), fFolder(std::move(folder)), fSchema(schema), fLog(log) {
    fOpenName = fFolder.Through(fs::path(path).filename().string());
    if (fOpenName.empty()) fOpenName = path;
    Told([&] {
        // A database this run makes is made whole under a name of its own and put in place only where
        // nothing stands under its name yet: nothing another program may have opened, nor any file
        // of the database engine's, is ever taken away. One made meanwhile by another is opened. A name
        // beside it that its open would refuse is looked at first, so that none is made for nothing. A
        // symbolic link under its name is followed to no database, whatever it leads to.
        std::error_code error;
        const fs::file_type type = fs::symlink_status(fOpenName, error).type();
        if (type == fs::file_type::symlink) throw EStoreFailure(fPath, FileReason(ERROR_NAME_IS_LINK));
        if (type == fs::file_type::not_found) {
            Sqlite::LookBeside(fOpenName, fPath);
            fCreated = MakeSeeded(seed);
        }
        fDb = std::make_unique<Sqlite::Database>(fOpenName, fPath);
        // A stop signal held back meanwhile (a start's) ends the wait for another program's lock.
        fDb->SetBusyTimeout(kBusyTimeoutMs, Win32::StopSignalPending);
        // A file with every table in place is only read, so another program's write lock does
        // not hold the start up; a file to be changed is changed under the write lock, waited for.
        try {
            MakeTables("BEGIN", seed);
        } catch (const Sqlite::Error&) {
            if (fDb->ReadOnly()) throw;
            MakeTables("BEGIN IMMEDIATE", seed);
        }
        fDb->SetBusyTimeout(kBusyTimeoutMs);
    });
    fOpen = true;
    fPrevious = gCurrent;
    gCurrent = this;
}

bool CRoStore::MakeSeeded(bool seed) {
    std::exception_ptr failure;
    const DWORD code = Win32::MakeFileNative(fOpenName, 0666, [&](const std::string& temp) -> DWORD {
        try {
            // Named to the user as it stands beside the file.
            const std::string shown = temp.starts_with(fOpenName) ? fPath + temp.substr(fOpenName.size()) : temp;
            fDb = std::make_unique<Sqlite::Database>(temp, shown);
            // Nothing beside it: a file that fails is taken away whole, and it reaches the disk as it
            // is put in place.
            fDb->Exec("PRAGMA journal_mode = OFF; PRAGMA synchronous = OFF");
            MakeTables("BEGIN IMMEDIATE", seed);
            fDb.reset();
            return ERROR_SUCCESS;
        } catch (...) {
            fDb.reset();
            failure = std::current_exception();
            return ERROR_GEN_FAILURE;
        }
    });
    if (failure) std::rethrow_exception(failure);
    if (code == ERROR_FILE_EXISTS) return false;
    // A folder whose permissions keep this account from making the database there, named with whose it
    // is and what to do.
    Sqlite::CKeptOut folder{fs::path(fPath).parent_path().string(), true, {}};
    if (code == ERROR_ACCESS_DENIED &&
        Posix::AccessLack(fFolder.Descriptor() >= 0 ? fFolder.Through("") : folder.file, "wx", folder.lack) &&
        !folder.lack.lacked.empty())
        throw EStoreFailure(fPath, KeptOutReason(folder, fPath, true));
    if (code != ERROR_SUCCESS) {
        EStoreFailure told(fPath, Win32::SystemErrorText(code).ToUtf8());
        told.lack = OwnLackOf(code);
        throw told;
    }
    return true;
}

void CRoStore::MakeTables(const char* begin, bool seed) {
    fDb->Exec(begin);
    bool empty = false;
    try {
        {
            // Empty also where another program made the file, or a run of an earlier version was
            // stopped before its first commit.
            Sqlite::Statement tables = fDb->Prepare("SELECT count(*) FROM sqlite_master");
            empty = tables.Step() && tables.ColumnInt64(0) == 0;
        }
        for (const auto& [number, cls] : fSchema.Classes())
            if (!cls.IsContainer()) MakeTable(cls);
        // A file made before an index came gets it here. A write-protected file is read without.
        if (!fDb->ReadOnly())
            for (const auto& [number, cls] : fSchema.Classes())
                for (const std::string& sql : cls.CreateIndexSql()) fDb->Exec(sql);
        fDb->Exec(
            "CREATE TABLE IF NOT EXISTS QM_ID_GENERATOR (F_TABLE TEXT, F_FIELD TEXT, F_NEXT INTEGER, "
            "PRIMARY KEY (F_TABLE, F_FIELD))");
        fDb->Exec(
            "CREATE TABLE IF NOT EXISTS QM_NUMBER_GENERATOR (F_SCOPE TEXT, K_OWNER_ID INTEGER, F_NEXT INTEGER, "
            "PRIMARY KEY (F_SCOPE, K_OWNER_ID))");
        if (empty && seed) {
            if (gSeedingWatcher) gSeedingWatcher();
            fDb->Exec(kSchemaSeedText);
        }
        fDb->Exec("COMMIT");
    } catch (...) {
        if (fDb->InTransaction()) fDb->Exec("ROLLBACK");
        throw;
    }
}

// A table made by an older class table gets the fields it lacks.
void CRoStore::MakeTable(const CClassDef& cls) {
    fDb->Exec(cls.CreateTableSql());
    Sqlite::Statement info = fDb->Prepare("PRAGMA table_info(" + Quoted(cls.table) + ")");
    std::vector<std::string> columns;
    while (info.Step()) columns.push_back(Utf8(info.ColumnText16(1)));
    for (const CFieldDef& field : cls.fields)
        if (std::find(columns.begin(), columns.end(), field.name) == columns.end())
            fDb->Exec("ALTER TABLE " + Quoted(cls.table) + " ADD COLUMN " + Quoted(field.name) + " " +
                      SqlTypeOf(field.type));
}

CRoStore::~CRoStore() {
    if (gCurrent == this) gCurrent = fPrevious;
}

CRoStore* CRoStore::Current() { return gCurrent; }

void CRoStore::SetBusyTimeout(int milliseconds) { fDb->SetBusyTimeout(milliseconds); }

std::vector<std::string> CRoStore::Statements() const { return fDb->PreparedTexts(); }

void CRoStore::Begin() {
    return Told([&] {
        WriteIdCounters();  // a savepoint keeps the ids handed out before it
        if (fLocked) fDb->Exec("SAVEPOINT qm" + std::to_string(fDepth));
        ++fDepth;
    });
}

// SQLite's transaction begins at the first write (or TakeWriteLock), under the write lock. No read
// of this connection is open then, so another program's lock is waited for; a transaction that had
// read would be refused the lock at once where another holds it (SQLite calls no busy handler then),
// and for good where another wrote since. The savepoints of the levels already open follow.
void CRoStore::WriteLock() {
    if (fDepth == 0 || fLocked) return;
    std::string begin = "BEGIN IMMEDIATE";
    for (int level = 1; level < fDepth; ++level) begin += "; SAVEPOINT qm" + std::to_string(level);
    try {
        fDb->Exec(begin);
    } catch (const Sqlite::Error&) {
        if (fDb->InTransaction()) fDb->Exec("ROLLBACK");
        throw;
    }
    fLocked = true;
    fWritten = false;
}

void CRoStore::Writes() {
    WriteLock();
    if (fLocked) fWritten = true;
}

void CRoStore::TakeWriteLock() {
    if (fDepth > 0 && !fLocked) Told([&] { WriteLock(); });
}

// Where nothing was written under the lock, ending SQLite's transaction loses nothing, and the
// savepoints of the levels open go with it, as WriteLock begins them anew.
bool CRoStore::LetWriteLockGo() {
    if (!fLocked) return true;
    if (fWritten) {
        if (fLog)
            *fLog << "database: " << fPath << ": the write lock stays until the transaction ends: it has written\n";
        return false;
    }
    Told([&] {
        ForgetIdCounters();
        if (fDb->InTransaction()) fDb->Exec("ROLLBACK");
        fLocked = false;
    });
    return true;
}

void CRoStore::Commit() {
    return Told([&] {
        if (fDepth == 0) return;  // nothing open: every change is already stored
        if (fDepth > 1) {
            WriteIdCounters();
            --fDepth;
            if (fLocked) fDb->Exec("RELEASE qm" + std::to_string(fDepth));
            return;
        }
        fDepth = 0;
        if (!std::exchange(fLocked, false)) return;  // nothing written
        try {
            WriteIdCounters();
            ForgetIdCounters();
            fDb->Exec("COMMIT");
        } catch (const Sqlite::Error& refused) {
            // A refused commit (a reader still holds the file) or a failed write of the id counters
            // leaves the transaction open with its lock: it is rolled back whole.
            ForgetIdCounters();
            if (!fDb->InTransaction()) throw;
            try {
                fDb->Exec("ROLLBACK");
            } catch (const Sqlite::Error& rollback) {
                // The user is told why the commit failed; the log gets both.
                Sqlite::Error both(std::string(refused.what()) + "\n" + rollback.what(), refused.Fault(),
                                   refused.SystemError(), refused.Code());
                if (refused.Fault() == Sqlite::EFault::NotAFile)
                    both.Refused(refused.RefusedFile(), refused.RefusedCode());
                throw both.KeptOutOf(refused.KeptOut());
            }
            throw;
        }
    });
}

void CRoStore::Rollback() {
    return Told([&] {
        if (fDepth == 0) return;
        ForgetIdCounters();
        --fDepth;
        if (!fLocked) return;
        if (!fDb->InTransaction()) {
            fDepth = 0;  // SQLite has rolled the transaction back itself (after a full disk, say)
            fLocked = false;
        } else if (fDepth == 0) {
            fLocked = false;
            fDb->Exec("ROLLBACK");
        } else {
            const std::string name = "qm" + std::to_string(fDepth);
            fDb->Exec("ROLLBACK TO " + name + "; RELEASE " + name);
        }
    });
}

std::vector<CValue> CRoStore::Read(const CClassDef& cls, std::int64_t rowid) {
    return Told([&] {
        Sqlite::Statement statement = fDb->Prepare(ClassSql(cls).read);
        statement.Bind(1, rowid);
        std::vector<CValue> values;
        if (!statement.Step()) return values;
        values.reserve(std::size_t(statement.ColumnCount()));
        for (int i = 0; i < statement.ColumnCount(); ++i) values.push_back(ColumnValue(statement, i));
        return values;
    });
}

std::int64_t CRoStore::Insert(const CClassDef& cls, const std::vector<CValue>& values) {
    return Told([&] {
        Writes();
        Sqlite::Statement statement = fDb->Prepare(ClassSql(cls).insert);
        for (std::size_t i = 0; i < cls.fields.size(); ++i)
            BindValue(statement, int(i) + 1, i < values.size() ? values[i] : CValue{}, true);
        statement.Step();
        NoteIds(cls, values);
        return fDb->LastInsertRowId();
    });
}

void CRoStore::Update(const CClassDef& cls, std::int64_t rowid, const std::vector<int>& fields,
                      const std::vector<CValue>& values) {
    return Told([&] {
        if (fields.empty()) return;
        Writes();
        std::string& sql = ClassSql(cls).updates[fields];
        if (sql.empty()) {
            std::string sets;
            for (int field : fields)
                sets += (sets.empty() ? "" : ", ") + Quoted(cls.fields[std::size_t(field)].name) + " = ?";
            sql = "UPDATE " + Quoted(cls.table) + " SET " + sets + " WHERE rowid = ?";
        }
        Sqlite::Statement statement = fDb->Prepare(sql);
        int index = 1;
        for (int field : fields)
            BindValue(statement, index++, std::size_t(field) < values.size() ? values[std::size_t(field)] : CValue{},
                      true);
        statement.Bind(index, rowid);
        statement.Step();
        NoteIds(cls, values);
    });
}

void CRoStore::Delete(const CClassDef& cls, std::int64_t rowid) {
    return Told([&] {
        Writes();
        Sqlite::Statement statement = fDb->Prepare("DELETE FROM " + Quoted(cls.table) + " WHERE rowid = ?");
        statement.Bind(1, rowid);
        statement.Step();
    });
}

std::int64_t CRoStore::Find(const CClassDef& cls, const std::vector<int>& fields, const std::vector<CValue>& values) {
    return Told([&] {
        // No value and the empty text find each other: the add-in keys an empty text as no value.
        const auto none = [](const CValue& value) {
            const auto* text = std::get_if<std::u16string>(&value);
            return std::holds_alternative<std::monostate>(value) || (text && text->empty());
        };
        std::string where;
        for (std::size_t i = 0; i < fields.size(); ++i) {
            const std::string name = Quoted(cls.fields[std::size_t(fields[i])].name);
            where +=
                (i ? " AND " : "") + (none(values[i]) ? "(" + name + " IS NULL OR " + name + " = '')" : name + " = ?");
        }
        Sqlite::Statement statement =
            fDb->Prepare("SELECT rowid FROM " + Quoted(cls.table) + (where.empty() ? "" : " WHERE " + where) +
                         OrderBy(cls) + " LIMIT 1");
        int index = 1;
        for (const CValue& value : values)
            if (!none(value)) BindValue(statement, index++, value);
        return statement.Step() ? statement.ColumnInt64(0) : 0;
    });
}

std::vector<std::int64_t> CRoStore::Rows(const CClassDef& cls, int field, const CValue& value) {
    return Told([&] {
        std::string sql = "SELECT rowid FROM " + Quoted(cls.table);
        if (field >= 0) sql += " WHERE " + Quoted(cls.fields[std::size_t(field)].name) + " = ?";
        Sqlite::Statement statement = fDb->Prepare(sql + OrderBy(cls));
        if (field >= 0) BindValue(statement, 1, value);
        std::vector<std::int64_t> rows;
        while (statement.Step()) rows.push_back(statement.ColumnInt64(0));
        return rows;
    });
}

std::int64_t CRoStore::NextId(const CClassDef& cls, int field) {
    return Told([&] {
        if (fDepth > 0) {
            auto found = fIdCounters.find({cls.number, field});
            if (found != fIdCounters.end()) {
                found->second.written = false;
                return ++found->second.next;
            }
        }
        Writes();
        const std::string& name = cls.fields[std::size_t(field)].name;
        const std::string highest = "(SELECT IFNULL(MAX(" + Quoted(name) + "), 0) FROM " + Quoted(cls.table) + ")";
        Sqlite::Statement insert = fDb->Prepare("INSERT OR IGNORE INTO QM_ID_GENERATOR VALUES (?, ?, 0)");
        insert.Bind(1, cls.table).Bind(2, name).Step();
        Sqlite::Statement update = fDb->Prepare("UPDATE QM_ID_GENERATOR SET F_NEXT = MAX(F_NEXT, " + highest +
                                                ") + 1 WHERE F_TABLE = ? AND F_FIELD = ?");
        update.Bind(1, cls.table).Bind(2, name).Step();
        Sqlite::Statement select = fDb->Prepare("SELECT F_NEXT FROM QM_ID_GENERATOR WHERE F_TABLE = ? AND F_FIELD = ?");
        select.Bind(1, cls.table).Bind(2, name);
        const std::int64_t id = select.Step() ? select.ColumnInt64(0) : 0;
        if (fDepth > 0) fIdCounters[{cls.number, field}] = {id, true};
        return id;
    });
}

void CRoStore::WriteIdCounters() {
    for (auto& [key, counter] : fIdCounters) {
        if (counter.written) continue;
        const CClassDef& cls = *fSchema.Class(key.first);
        Sqlite::Statement update =
            fDb->Prepare("UPDATE QM_ID_GENERATOR SET F_NEXT = ? WHERE F_TABLE = ? AND F_FIELD = ?");
        update.Bind(1, counter.next).Bind(2, cls.table).Bind(3, cls.fields[std::size_t(key.second)].name).Step();
        counter.written = true;
    }
}

void CRoStore::ForgetIdCounters() { fIdCounters.clear(); }

// An id that the row brings itself raises its counter, as it raises the stored generator.
void CRoStore::NoteIds(const CClassDef& cls, const std::vector<CValue>& values) {
    if (fIdCounters.empty()) return;
    for (const int i : ClassSql(cls).autoIds) {
        const auto* id = std::size_t(i) < values.size() ? std::get_if<std::int64_t>(&values[std::size_t(i)]) : nullptr;
        if (!id) continue;
        auto found = fIdCounters.find({cls.number, i});
        if (found != fIdCounters.end() && *id > found->second.next) {
            found->second.next = *id;
            found->second.written = false;
        }
    }
}

std::int64_t CRoStore::Count(const CClassDef& cls, int field, const CValue& value) {
    return Told([&] {
        Sqlite::Statement statement = fDb->Prepare("SELECT count(*) FROM " + Quoted(cls.table) + " WHERE " +
                                                   Quoted(cls.fields[std::size_t(field)].name) + " = ?");
        BindValue(statement, 1, value);
        return statement.Step() ? statement.ColumnInt64(0) : 0;
    });
}

std::int64_t CRoStore::NextNumber(const std::string& scope, std::int64_t owner) {
    return Told([&] {
        Writes();
        Sqlite::Statement insert = fDb->Prepare("INSERT OR IGNORE INTO QM_NUMBER_GENERATOR VALUES (?, ?, 0)");
        insert.Bind(1, scope).Bind(2, owner).Step();
        Sqlite::Statement update =
            fDb->Prepare("UPDATE QM_NUMBER_GENERATOR SET F_NEXT = F_NEXT + 1 WHERE F_SCOPE = ? AND K_OWNER_ID = ?");
        update.Bind(1, scope).Bind(2, owner).Step();
        Sqlite::Statement select =
            fDb->Prepare("SELECT F_NEXT FROM QM_NUMBER_GENERATOR WHERE F_SCOPE = ? AND K_OWNER_ID = ?");
        select.Bind(1, scope).Bind(2, owner);
        return select.Step() ? select.ColumnInt64(0) : 0;
    });
}

void CRoStore::Exec(const std::u16string& sql) {
    return Told([&] {
        // The statement may write ids of its own: the counters are read anew after it.
        Writes();
        WriteIdCounters();
        ForgetIdCounters();
        fDb->Exec(Utf8(sql));
    });
}

namespace Testing {
void SetSeedingWatcher(std::function<void()> watcher) { gSeedingWatcher = std::move(watcher); }
}  // namespace Testing

}  // namespace QMHost
