// A small layer over SQLite 3: one connection, prepared statements with bound parameters (each
// text prepared once and reused), and statement texts run as they are. Failures raise Sqlite::Error with SQLite's
// message and result code. The database and the files beside it (its journal, its WAL and shared
// memory) are opened only when they are absent or plain files (PlainFileVfs.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "platform/posix/FileAccess.h"

namespace Sqlite {

// The failures a user can do something about, by SQLite's result code; ReadOnlyFolder for a
// journal that cannot be made beside a writable database, NotAFile for a database or a file beside
// it that is no plain file, NoMemory where SQLite found no memory, ReadOnlyFileSystem where the
// database's file system is mounted read-only, Moved for a database file renamed or removed while it
// was open; Other for the rest.
enum class EFault {
    Other,
    CannotOpen,
    NotADatabase,
    Corrupt,
    Busy,
    ReadOnly,
    ReadOnlyFolder,
    Full,
    InputOutput,
    NotAFile,
    NoMemory,
    ReadOnlyFileSystem,
    Moved
};

// A file the database needs that its permissions keep this account out of: the database, its folder
// or a file beside it (its "-journal", "-wal", "-shm"), named as shown; what of reading and writing it
// this account may not do, and whose it is (Posix::AccessLack), as it was when SQLite opened it. No
// file where none does.
struct CKeptOut {
    std::string file;
    bool folder = false;
    Posix::CAccessLack lack;
};

class Error : public std::runtime_error {
public:
    explicit Error(const std::string& message, EFault fault = EFault::Other, int systemError = 0, int code = 0)
        : std::runtime_error(message), fFault(fault), fSystemError(systemError), fCode(code) {}
    EFault Fault() const { return fFault; }
    // For a file that could not be opened, read or written: the system's error number (errno)
    // of the call that failed; 0 when there is none.
    int SystemError() const { return fSystemError; }
    // SQLite's result code, extended.
    int Code() const { return fCode; }
    // NotAFile: the file refused, and the Win32 code of what stands under its name (a named pipe,
    // a folder, a symbolic link in a loop ...: platform/win32/LastError.h).
    const std::string& RefusedFile() const { return fRefusedFile; }
    unsigned RefusedCode() const { return fRefusedCode; }
    // ReadOnly, ReadOnlyFolder, CannotOpen or InputOutput where permissions refused a file: which.
    const CKeptOut& KeptOut() const { return fKeptOut; }
    Error& KeptOutOf(CKeptOut keptOut) {
        fKeptOut = std::move(keptOut);
        return *this;
    }
    Error& Is(EFault fault) {
        fFault = fault;
        return *this;
    }
    Error& Refused(const std::string& file, unsigned code) {
        fFault = EFault::NotAFile;
        fRefusedFile = file;
        fRefusedCode = code;
        return *this;
    }

private:
    EFault fFault;
    int fSystemError;
    int fCode;
    std::string fRefusedFile;
    unsigned fRefusedCode = 0;
    CKeptOut fKeptOut;
};

// The longest absolute path of a database file SQLite opens, in bytes: the path of its journal
// (the path and "-journal") must fit the file layer's longest path. A longer one cannot be opened.
std::size_t LongestDatabasePath();

// The longest path the system looks at, in bytes (PATH_MAX less its closing NUL). SQLite follows the
// symbolic links on a database's path element by element, looking at each path it builds: it
// resolves no path longer than this, and so opens no database there.
constexpr std::size_t kLongestSystemPath = 4095;

// The path under which SQLite opens a database at path: its file layer's full path name, absolute,
// with every symbolic link on the way followed (the file and its folders need not exist). Without
// a path where the file layer gives none: tooLong where the path it builds passes
// kLongestSystemPath; else for another cause (a file or a folder that may not be searched on the
// way, links in a loop, a name longer than its file system allows, a symbolic link under the
// database's name, which the file layer refuses), by which the open then fails.
struct CFullPathname {
    std::string path;
    bool tooLong = false;
};
CFullPathname FullPathname(const std::string& path);

// Raises the Error the open of the database at path would raise for a name beside it that the file
// layer refuses (NotAFile), so that a database still to be made is not made beside it. A path without
// a full path name (FullPathname) is left to the open, which tells why. shown as for Database.
void LookBeside(const std::string& path, const std::string& shown = {});

enum class EType { Null, Integer, Real, Text, Blob };

class Statement;

class Database {
public:
    // Opens (creating when missing) the database file; read only when the file is write-protected.
    // A statement that meets another connection's lock waits for it up to 2 s. Where a path through a
    // folder held open is opened (Win32::NameThrough), shown is how the failures name it (the files
    // beside it too), else the path itself.
    explicit Database(const std::string& path, const std::string& shown = {});
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    // Runs one or more statements given as text.
    void Exec(const std::string& sql);
    Statement Prepare(const std::string& sql);
    // The texts prepared so far on this connection, each once.
    std::vector<std::string> PreparedTexts() const;
    std::int64_t LastInsertRowId() const;
    int Changes() const;
    bool InTransaction() const;
    bool ReadOnly() const;
    // How long a statement waits for another connection's lock before it fails as busy; with
    // giveUp, the wait also ends as soon as giveUp says so (asked every few milliseconds).
    void SetBusyTimeout(int milliseconds, std::function<bool()> giveUp = {});

private:
    friend class Statement;
    struct Handle;
    std::unique_ptr<Handle> fHandle;
};

class Statement {
public:
    ~Statement();
    Statement(Statement&& other) noexcept;
    Statement& operator=(Statement&&) = delete;
    Statement(const Statement&) = delete;

    // Parameters count from 1.
    Statement& BindNull(int index);
    Statement& Bind(int index, std::int64_t value);
    Statement& Bind(int index, double value);
    Statement& Bind(int index, const std::u16string& text);
    // The text is not copied: it must stay as it is until the statement is reset.
    Statement& BindUnchanged(int index, const std::u16string& text);
    Statement& Bind(int index, const std::string& utf8);

    // True while a row is current.
    bool Step();
    void Reset();

    int ColumnCount() const;
    EType ColumnType(int column) const;
    std::int64_t ColumnInt64(int column) const;
    double ColumnDouble(int column) const;
    // A text read as a settings file is (Utf8OrCp1252): UTF-8 where its bytes form UTF-8, else code
    // page 1252, as a Windows program's CSV imported by sqlite3 leaves it.
    std::u16string ColumnText16(int column) const;
    std::string ColumnName(int column) const;

private:
    friend class Database;
    Statement(Database& database, void* statement, std::string sql)
        : fDatabase(&database), fStatement(statement), fSql(std::move(sql)) {}
    void Check(int code) const;
    Database* fDatabase;
    void* fStatement;
    std::string fSql;  // the text it was prepared from: a finished statement waits under it for reuse
};

}  // namespace Sqlite
