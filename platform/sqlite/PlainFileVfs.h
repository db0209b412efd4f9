// The file layer every connection of Sqlite::Database opens its files through: the system's own,
// except that the database and each file beside it (its "-journal", "-wal" and "-shm") is opened
// or deleted only when it is absent or a plain file. SQLite opens a journal it finds to read it
// back: a named pipe under that name would hold the connection for ever. A symbolic link under any of
// these names is refused, the database's own too, as SQLite opens them without following links. The
// three names beside the database are looked at when it is opened. (platform-internal)
#pragma once

#include <string>

#include "platform/posix/FileAccess.h"

namespace Sqlite {

// The files SQLite keeps beside a database, by the ends of their names.
inline constexpr const char* kBesideNames[] = {"-journal", "-wal", "-shm"};

// The name of that file layer, registered with SQLite on first use.
const char* PlainFileVfs();

// Whether the file layer refuses a name beside the database at path (its full path name, as SQLite
// opens it), by the rule it opens the database by; the name refused is then LastRefusal.
bool RefusedBeside(const std::string& database);

// What the file layer last refused in this thread: the file's path and the Win32 code of what
// stands there (a named pipe, a socket, a device, a folder, a symbolic link in a loop or to nothing,
// a symbolic link beside the database); code 0 when it refused nothing since ForgetRefusal.
struct CRefusal {
    std::string path;
    unsigned code = 0;
};
const CRefusal& LastRefusal();
// And a file opened for reading and writing that its permissions let this account only read, or not
// open at all: noted as it is opened, since SQLite deletes a journal it could not write as it rolls
// back. No path where there was none since ForgetRefusal.
struct CKeptOutNote {
    std::string path;
    Posix::CAccessLack lack;
};
const CKeptOutNote& LastKeptOut();
void ForgetRefusal();

}  // namespace Sqlite
