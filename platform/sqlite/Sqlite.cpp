#include "platform/sqlite/Sqlite.h"

#include <limits.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <new>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/rtl/Strings.h"
#include "platform/sqlite/PlainFileVfs.h"

namespace Sqlite {

namespace {
// A wait for another connection's lock that may end early (SetBusyTimeout with giveUp).
struct CLockWait {
    std::chrono::milliseconds longest{0};
    std::function<bool()> giveUp;
    std::chrono::steady_clock::time_point since;
};

// SQLite's wait for a lock, in short steps, so that a wait may end as soon as it is given up.
int WaitForLock(void* data, int attempt) {
    auto* wait = static_cast<CLockWait*>(data);
    const auto now = std::chrono::steady_clock::now();
    if (attempt == 0) wait->since = now;
    const auto left = wait->longest - (now - wait->since);
    if (left <= left.zero() || wait->giveUp()) return 0;
    std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(left, std::chrono::milliseconds(10)));
    return 1;
}
}  // namespace

// How a database opened by one name is named to the user: the name opened and the one shown; a file
// beside it as it stands beside the one shown.
struct CShownName {
    std::string opened, shown;
    std::string Of(const std::string& name) const {
        return shown.empty() || !name.starts_with(opened) ? name : shown + name.substr(opened.size());
    }
};

// A statement is prepared once per text: a finished one waits here, reset, for its next use.
struct Database::Handle {
    sqlite3* db = nullptr;
    std::unordered_map<std::string, std::vector<sqlite3_stmt*>> idle;
    CLockWait lockWait;
    CShownName name;
};

namespace {
sqlite3_stmt* Stmt(void* statement) { return static_cast<sqlite3_stmt*>(statement); }

// Where SQLite's result code hides the cause, the error tells it: a database moved away while open
// (which SQLite refuses to write as read-only), its file system mounted read-only, or a file it needs
// whose permissions keep this account out (SQLite opens a database or journal it may not write
// read-only, so that a write fails as write-protected or, in the journal, as a bad descriptor; one
// it may not open fails as access denied): the database, a file beside it, its folder, in that order.
void LookWhy(Error& error, int code, const CShownName& name) {
    if (code == SQLITE_READONLY_DBMOVED) {
        error.Is(EFault::Moved);
        return;
    }
    const EFault fault = error.Fault();
    const int system = error.SystemError();
    const bool refused = system == EACCES || system == EPERM || system == EBADF || system == EROFS;
    const CKeptOutNote& note = LastKeptOut();
    if (name.opened.empty() ||
        !(fault == EFault::ReadOnly || fault == EFault::ReadOnlyFolder ||
          ((fault == EFault::CannotOpen || fault == EFault::InputOutput) && (refused || !note.path.empty()))))
        return;
    const std::filesystem::path opened(name.opened);
    const std::string folder = opened.has_parent_path() ? opened.parent_path().string() : ".";
    if (Posix::OnReadOnlyFileSystem(folder)) {
        error.Is(EFault::ReadOnlyFileSystem);
        return;
    }
    if (!note.path.empty()) {
        error.KeptOutOf({name.Of(note.path), false, note.lack});
        return;
    }
    const std::filesystem::path shown(name.Of(name.opened));
    const auto keptOut = [&](const std::string& path, const char* wanted, const std::string& named, bool isFolder) {
        CKeptOut out{named, isFolder, {}};
        if (!Posix::AccessLack(path, wanted, out.lack) || out.lack.lacked.empty()) return false;
        error.KeptOutOf(std::move(out));
        return true;
    };
    if (keptOut(name.opened, fault == EFault::ReadOnly ? "w" : "rw", shown.string(), false)) return;
    for (const char* beside : kBesideNames)
        if (keptOut(name.opened + beside, "rw", name.Of(name.opened + beside), false)) return;
    keptOut(folder, "wx", shown.has_parent_path() ? shown.parent_path().string() : ".", true);
}

// The error of a failed call with its result code; the system's error number where the file itself
// failed, the file refused where the file layer refused one.
Error Failure(sqlite3* db, int code, const std::string& message, const CShownName& name = {}) {
    static constexpr struct {
        int code;
        EFault fault;
    } kFaults[] = {{SQLITE_CANTOPEN, EFault::CannotOpen}, {SQLITE_NOTADB, EFault::NotADatabase},
                   {SQLITE_CORRUPT, EFault::Corrupt},     {SQLITE_BUSY, EFault::Busy},
                   {SQLITE_LOCKED, EFault::Busy},         {SQLITE_READONLY, EFault::ReadOnly},
                   {SQLITE_FULL, EFault::Full},           {SQLITE_IOERR, EFault::InputOutput},
                   {SQLITE_NOMEM, EFault::NoMemory}};
    EFault fault = EFault::Other;
    for (const auto& entry : kFaults)
        if (entry.code == (code & 0xFF)) fault = entry.fault;
    if (code == SQLITE_READONLY_DIRECTORY) fault = EFault::ReadOnlyFolder;
    const bool fileFailed = fault == EFault::CannotOpen || fault == EFault::Full || fault == EFault::InputOutput;
    Error error(message, fault, fileFailed && db ? sqlite3_system_errno(db) : 0, code);
    if (const CRefusal& refusal = LastRefusal(); refusal.code != 0 && fileFailed)
        error.Refused(name.Of(refusal.path), refusal.code);
    else
        LookWhy(error, code, name);
    return error;
}
}  // namespace

std::size_t LongestDatabasePath() {
    constexpr std::size_t kJournalSuffix = sizeof "-journal" - 1;
    const sqlite3_vfs* vfs = sqlite3_vfs_find(PlainFileVfs());
    return vfs && std::size_t(vfs->mxPathname) > kJournalSuffix ? std::size_t(vfs->mxPathname) - kJournalSuffix : 0;
}

static_assert(kLongestSystemPath == PATH_MAX - 1);

CFullPathname FullPathname(const std::string& path) {
    sqlite3_vfs* vfs = sqlite3_vfs_find(PlainFileVfs());
    if (!vfs) return {};
    // Room for the longest path the system looks at and one more name after it (SQLite asks for a
    // byte to spare): SQLite looks at each path it builds before it adds the next name, so a path
    // that grows past the system's longest fails the look, with ENAMETOOLONG, and never the buffer.
    std::vector<char> full(PATH_MAX + NAME_MAX + 2);
    ForgetRefusal();
    errno = 0;
    const int code = vfs->xFullPathname(vfs, path.c_str(), int(full.size()), full.data());
    const int error = errno;
    const bool refused = LastRefusal().code != 0;  // by the file layer's own look at the name
    ForgetRefusal();
    if ((code & 0xFF) == SQLITE_OK) return {full.data()};
    // A name longer than its file system allows fails with ENAMETOOLONG too; the system's own look
    // at the path (which follows the links without a bound on the path they lead to) tells it.
    struct stat st {};
    const bool nameTooLong = ::stat(path.c_str(), &st) != 0 && errno == ENAMETOOLONG;
    return {{}, error == ENAMETOOLONG && !refused && !nameTooLong};
}

void LookBeside(const std::string& path, const std::string& shown) {
    const CFullPathname full = FullPathname(path);
    if (full.path.empty() || !RefusedBeside(full.path)) return;
    const CShownName name{path, shown};
    const Error error =
        Failure(nullptr, SQLITE_CANTOPEN,
                "cannot open " + (shown.empty() ? path : shown) + ": " + sqlite3_errstr(SQLITE_CANTOPEN), name);
    ForgetRefusal();
    throw error;
}

Database::Database(const std::string& path, const std::string& shown) : fHandle(std::make_unique<Handle>()) {
    fHandle->name = {path, shown};
    ForgetRefusal();
    const int code = sqlite3_open_v2(
        path.c_str(), &fHandle->db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_EXRESCODE, PlainFileVfs());
    if (code != SQLITE_OK) {
        const Error error = Failure(fHandle->db, code,
                                    "cannot open " + fHandle->name.Of(path) + ": " +
                                        (fHandle->db ? sqlite3_errmsg(fHandle->db) : sqlite3_errstr(code)),
                                    fHandle->name);
        sqlite3_close(fHandle->db);
        throw error;
    }
    sqlite3_busy_timeout(fHandle->db, 2000);
}

Database::~Database() {
    for (auto& [sql, statements] : fHandle->idle)
        for (sqlite3_stmt* statement : statements) sqlite3_finalize(statement);
    sqlite3_close_v2(fHandle->db);
}

void Database::Exec(const std::string& sql) {
    ForgetRefusal();
    char* message = nullptr;
    if (const int code = sqlite3_exec(fHandle->db, sql.c_str(), nullptr, nullptr, &message); code != SQLITE_OK) {
        const std::string text = message ? message : sqlite3_errmsg(fHandle->db);
        sqlite3_free(message);
        throw Failure(fHandle->db, code, text, fHandle->name);
    }
}

Statement Database::Prepare(const std::string& sql) {
    if (auto found = fHandle->idle.find(sql); found != fHandle->idle.end() && !found->second.empty()) {
        sqlite3_stmt* statement = found->second.back();
        found->second.pop_back();
        return Statement(*this, statement, sql);
    }
    sqlite3_stmt* statement = nullptr;
    ForgetRefusal();
    if (const int code = sqlite3_prepare_v2(fHandle->db, sql.c_str(), int(sql.size()), &statement, nullptr);
        code != SQLITE_OK)
        throw Failure(fHandle->db, code, std::string(sqlite3_errmsg(fHandle->db)) + " in: " + sql, fHandle->name);
    return Statement(*this, statement, sql);
}

std::vector<std::string> Database::PreparedTexts() const {
    std::vector<std::string> texts;
    for (const auto& [sql, statements] : fHandle->idle) texts.push_back(sql);
    return texts;
}

std::int64_t Database::LastInsertRowId() const { return sqlite3_last_insert_rowid(fHandle->db); }
int Database::Changes() const { return sqlite3_changes(fHandle->db); }
bool Database::InTransaction() const { return sqlite3_get_autocommit(fHandle->db) == 0; }
bool Database::ReadOnly() const { return sqlite3_db_readonly(fHandle->db, "main") == 1; }
void Database::SetBusyTimeout(int milliseconds, std::function<bool()> giveUp) {
    if (!giveUp) {
        sqlite3_busy_timeout(fHandle->db, milliseconds);
        return;
    }
    fHandle->lockWait = {std::chrono::milliseconds(milliseconds), std::move(giveUp), {}};
    sqlite3_busy_handler(fHandle->db, WaitForLock, &fHandle->lockWait);
}

Statement::~Statement() {
    if (!fStatement) return;
    Reset();
    sqlite3_stmt* statement = Stmt(fStatement);
    try {
        fDatabase->fHandle->idle[std::move(fSql)].push_back(statement);
    } catch (const std::bad_alloc&) {
        sqlite3_finalize(statement);
    }
}

Statement::Statement(Statement&& other) noexcept
    : fDatabase(other.fDatabase), fStatement(other.fStatement), fSql(std::move(other.fSql)) {
    other.fStatement = nullptr;
}

void Statement::Check(int code) const {
    if (code != SQLITE_OK)
        throw Failure(fDatabase->fHandle->db, code, sqlite3_errmsg(fDatabase->fHandle->db), fDatabase->fHandle->name);
}

Statement& Statement::BindNull(int index) {
    Check(sqlite3_bind_null(Stmt(fStatement), index));
    return *this;
}
Statement& Statement::Bind(int index, std::int64_t value) {
    Check(sqlite3_bind_int64(Stmt(fStatement), index, value));
    return *this;
}
Statement& Statement::Bind(int index, double value) {
    Check(sqlite3_bind_double(Stmt(fStatement), index, value));
    return *this;
}
Statement& Statement::Bind(int index, const std::u16string& text) {
    Check(sqlite3_bind_text16(Stmt(fStatement), index, text.data(), int(text.size() * sizeof(char16_t)),
                              SQLITE_TRANSIENT));
    return *this;
}
Statement& Statement::BindUnchanged(int index, const std::u16string& text) {
    Check(
        sqlite3_bind_text16(Stmt(fStatement), index, text.data(), int(text.size() * sizeof(char16_t)), SQLITE_STATIC));
    return *this;
}
Statement& Statement::Bind(int index, const std::string& utf8) {
    Check(sqlite3_bind_text(Stmt(fStatement), index, utf8.data(), int(utf8.size()), SQLITE_TRANSIENT));
    return *this;
}

bool Statement::Step() {
    ForgetRefusal();
    const int code = sqlite3_step(Stmt(fStatement));
    if (code == SQLITE_ROW) return true;
    if (code == SQLITE_DONE) return false;
    throw Failure(fDatabase->fHandle->db, code, sqlite3_errmsg(fDatabase->fHandle->db), fDatabase->fHandle->name);
}

void Statement::Reset() {
    sqlite3_reset(Stmt(fStatement));
    sqlite3_clear_bindings(Stmt(fStatement));
}

int Statement::ColumnCount() const { return sqlite3_column_count(Stmt(fStatement)); }

EType Statement::ColumnType(int column) const {
    switch (sqlite3_column_type(Stmt(fStatement), column)) {
        case SQLITE_INTEGER:
            return EType::Integer;
        case SQLITE_FLOAT:
            return EType::Real;
        case SQLITE_TEXT:
            return EType::Text;
        case SQLITE_BLOB:
            return EType::Blob;
        default:
            return EType::Null;
    }
}

std::int64_t Statement::ColumnInt64(int column) const { return sqlite3_column_int64(Stmt(fStatement), column); }
double Statement::ColumnDouble(int column) const { return sqlite3_column_double(Stmt(fStatement), column); }

std::u16string Statement::ColumnText16(int column) const {
    // The bytes as stored: SQLite's own conversion would turn each byte of 8-bit text into U+FFFD.
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(Stmt(fStatement), column));
    const int bytes = sqlite3_column_bytes(Stmt(fStatement), column);
    return text ? Utf8OrCp1252(std::string_view(text, std::size_t(bytes))).str() : std::u16string();
}

std::string Statement::ColumnName(int column) const {
    const char* name = sqlite3_column_name(Stmt(fStatement), column);
    return name ? name : "";
}

}  // namespace Sqlite
