#include "platform/sqlite/PlainFileVfs.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <algorithm>
#include <string_view>
#include <utility>

#include "platform/win32/FileApi.h"
#include "platform/win32/LastError.h"
#include "platform/win32/PosixError.h"

namespace Sqlite {
namespace {

thread_local CRefusal tRefusal;
thread_local CKeptOutNote tKeptOut;

// A file of this layer: its own methods, then the system layer's file.
struct alignas(8) CFile {
    sqlite3_file base;
    const char* path;  // SQLite keeps the name until the file is closed
    bool shmLookedAt;
};

sqlite3_file* Inner(sqlite3_file* file) { return reinterpret_cast<sqlite3_file*>(reinterpret_cast<CFile*>(file) + 1); }
sqlite3_vfs* System(sqlite3_vfs* vfs) { return static_cast<sqlite3_vfs*>(vfs->pAppData); }

// Whether the name is refused: neither a plain file nor nothing stands there. The system's layer
// opens every file without following a link (O_NOFOLLOW), so a link under a name it opens or deletes
// is refused too, by its true cause, the database's own name among them (FullPathname).
bool Refused(const std::string& path) {
    const unsigned code = Win32::PlainOrAbsentNative(path, false);
    if (code != ERROR_SUCCESS) tRefusal = {path, code};
    return code != ERROR_SUCCESS;
}

// Each method of a file passed on to the system layer's file.
template <auto Method>
struct CFileCall;
template <class R, class... Args, R (*sqlite3_io_methods::*Method)(sqlite3_file*, Args...)>
struct CFileCall<Method> {
    static R Call(sqlite3_file* file, Args... args) {
        sqlite3_file* inner = Inner(file);
        return (inner->pMethods->*Method)(inner, args...);
    }
};

// The same for the file layer's own methods.
template <auto Method>
struct CVfsCall;
template <class R, class... Args, R (*sqlite3_vfs::*Method)(sqlite3_vfs*, Args...)>
struct CVfsCall<Method> {
    static R Call(sqlite3_vfs* vfs, Args... args) { return (System(vfs)->*Method)(System(vfs), args...); }
};

// The shared memory beside a database in WAL mode is opened at its first mapping.
int ShmMap(sqlite3_file* file, int page, int pageSize, int extend, void volatile** memory) {
    auto* own = reinterpret_cast<CFile*>(file);
    if (!own->shmLookedAt) {
        if (Refused(std::string(own->path) + "-shm")) return SQLITE_CANTOPEN;
        own->shmLookedAt = true;
    }
    return CFileCall<&sqlite3_io_methods::xShmMap>::Call(file, page, pageSize, extend, memory);
}

const sqlite3_io_methods kFileMethods = {
    3,
    CFileCall<&sqlite3_io_methods::xClose>::Call,
    CFileCall<&sqlite3_io_methods::xRead>::Call,
    CFileCall<&sqlite3_io_methods::xWrite>::Call,
    CFileCall<&sqlite3_io_methods::xTruncate>::Call,
    CFileCall<&sqlite3_io_methods::xSync>::Call,
    CFileCall<&sqlite3_io_methods::xFileSize>::Call,
    CFileCall<&sqlite3_io_methods::xLock>::Call,
    CFileCall<&sqlite3_io_methods::xUnlock>::Call,
    CFileCall<&sqlite3_io_methods::xCheckReservedLock>::Call,
    CFileCall<&sqlite3_io_methods::xFileControl>::Call,
    CFileCall<&sqlite3_io_methods::xSectorSize>::Call,
    CFileCall<&sqlite3_io_methods::xDeviceCharacteristics>::Call,
    ShmMap,
    CFileCall<&sqlite3_io_methods::xShmLock>::Call,
    CFileCall<&sqlite3_io_methods::xShmBarrier>::Call,
    CFileCall<&sqlite3_io_methods::xShmUnmap>::Call,
    CFileCall<&sqlite3_io_methods::xFetch>::Call,
    CFileCall<&sqlite3_io_methods::xUnfetch>::Call,
};

int Open(sqlite3_vfs* vfs, sqlite3_filename name, sqlite3_file* file, int flags, int* outFlags) {
    auto* own = reinterpret_cast<CFile*>(file);
    own->base.pMethods = nullptr;
    // No name: a temporary file of SQLite's own. The files beside a database are looked at when it
    // is opened: a journal that cannot be made would fail only the first write, after every dialog.
    if (name && Refused(name)) return SQLITE_CANTOPEN;
    if (name && (flags & SQLITE_OPEN_MAIN_DB) && RefusedBeside(name)) return SQLITE_CANTOPEN;
    // A file that the system layer opens read-only in place of for writing, or not at all, for want of
    // this account's rights is noted (LastKeptOut), as it was before the open: the system layer gives
    // an empty file the mode it wants where it may.
    CKeptOutNote note;
    const bool keptOut = name && (flags & SQLITE_OPEN_READWRITE) && Posix::AccessLack(name, "rw", note.lack) &&
                         !note.lack.lacked.empty();
    int opened = 0;
    const int code = System(vfs)->xOpen(System(vfs), name, Inner(file), flags, &opened);
    if (outFlags) *outFlags = opened;
    if (keptOut && (code != SQLITE_OK || (opened & SQLITE_OPEN_READONLY))) {
        note.path = name;
        tKeptOut = std::move(note);
    }
    // SQLite closes what has methods, also after a failed open.
    if (Inner(file)->pMethods) *own = {{&kFileMethods}, name, false};
    return code;
}

// SQLite would resolve a symbolic link under the database's name to a path and open the database
// there, by that path: a link is refused instead, whatever it leads to, by its true cause, so that
// nothing is opened or made where one leads. A name through a folder held open (Win32::NameThrough)
// stays as it is, so that the database and the files beside it are reached through that folder
// wherever it is now, not by its path.
int FullPathname(sqlite3_vfs* vfs, const char* name, int size, char* out) {
    if (Refused(name)) return SQLITE_CANTOPEN;
    const std::string_view given = name;
    if (given.starts_with(Win32::kNameThroughStart)) {
        if (given.size() >= std::size_t(size)) return SQLITE_CANTOPEN;
        given.copy(out, given.size());
        out[given.size()] = '\0';
        return SQLITE_OK;
    }
    return System(vfs)->xFullPathname(System(vfs), name, size, out);
}

// A file that this account may not write is never deleted, and noted (LastKeptOut): SQLite would take
// away a journal it could open only for reading, another account's too, as it rolls back the write that
// failed there.
int Delete(sqlite3_vfs* vfs, const char* name, int syncFolder) {
    if (Refused(name)) return SQLITE_IOERR_DELETE;
    if (CKeptOutNote note{name, {}};
        Posix::AccessLack(name, "rw", note.lack) && note.lack.lacked.find('w') != std::string::npos) {
        tKeptOut = std::move(note);
        return SQLITE_IOERR_DELETE;
    }
    return System(vfs)->xDelete(System(vfs), name, syncFolder);
}

// The system layer's fchmod and fchown, by which SQLite gives an empty file it opens the mode it wants
// (a journal the database's) and, running as root, a journal or WAL the database's owner: a file open
// only for reading, which this account may not write, keeps its mode and its owner.
sqlite3_syscall_ptr gSystemFchmod = nullptr;
sqlite3_syscall_ptr gSystemFchown = nullptr;
bool OpenForReadingOnly(int fd) {
    const int flags = ::fcntl(fd, F_GETFL);
    return flags >= 0 && (flags & O_ACCMODE) == O_RDONLY;
}
int KeepModeOfReadOnly(int fd, mode_t mode) {
    return OpenForReadingOnly(fd) ? 0 : reinterpret_cast<int (*)(int, mode_t)>(gSystemFchmod)(fd, mode);
}
int KeepOwnerOfReadOnly(int fd, uid_t owner, gid_t group) {
    return OpenForReadingOnly(fd) ? 0 : reinterpret_cast<int (*)(int, uid_t, gid_t)>(gSystemFchown)(fd, owner, group);
}

// Puts a call of the system layer's in its place, the system's own kept in `system`.
void Replace(sqlite3_vfs* vfs, const char* name, sqlite3_syscall_ptr& system, sqlite3_syscall_ptr replacement) {
    system = vfs->xGetSystemCall(vfs, name);
    if (system) vfs->xSetSystemCall(vfs, name, replacement);
}

sqlite3_vfs MakeVfs() {
    sqlite3_vfs* system = sqlite3_vfs_find(nullptr);
    sqlite3_vfs vfs{};
    vfs.iVersion = std::min(system->iVersion, 3);
    vfs.szOsFile = int(sizeof(CFile)) + system->szOsFile;
    vfs.mxPathname = system->mxPathname;
    vfs.zName = "ks6-plain-files";
    vfs.pAppData = system;
    vfs.xOpen = Open;
    vfs.xDelete = Delete;
    vfs.xAccess = CVfsCall<&sqlite3_vfs::xAccess>::Call;
    vfs.xFullPathname = FullPathname;
    vfs.xDlOpen = CVfsCall<&sqlite3_vfs::xDlOpen>::Call;
    vfs.xDlError = CVfsCall<&sqlite3_vfs::xDlError>::Call;
    vfs.xDlSym = CVfsCall<&sqlite3_vfs::xDlSym>::Call;
    vfs.xDlClose = CVfsCall<&sqlite3_vfs::xDlClose>::Call;
    vfs.xRandomness = CVfsCall<&sqlite3_vfs::xRandomness>::Call;
    vfs.xSleep = CVfsCall<&sqlite3_vfs::xSleep>::Call;
    vfs.xCurrentTime = CVfsCall<&sqlite3_vfs::xCurrentTime>::Call;
    vfs.xGetLastError = CVfsCall<&sqlite3_vfs::xGetLastError>::Call;
    vfs.xCurrentTimeInt64 = CVfsCall<&sqlite3_vfs::xCurrentTimeInt64>::Call;
    vfs.xSetSystemCall = CVfsCall<&sqlite3_vfs::xSetSystemCall>::Call;
    vfs.xGetSystemCall = CVfsCall<&sqlite3_vfs::xGetSystemCall>::Call;
    vfs.xNextSystemCall = CVfsCall<&sqlite3_vfs::xNextSystemCall>::Call;
    if (system->iVersion >= 3 && system->xGetSystemCall && system->xSetSystemCall) {
        Replace(system, "fchmod", gSystemFchmod, reinterpret_cast<sqlite3_syscall_ptr>(&KeepModeOfReadOnly));
        Replace(system, "fchown", gSystemFchown, reinterpret_cast<sqlite3_syscall_ptr>(&KeepOwnerOfReadOnly));
    }
    return vfs;
}

}  // namespace

const char* PlainFileVfs() {
    static sqlite3_vfs vfs = MakeVfs();
    static const bool registered = sqlite3_vfs_register(&vfs, 0) == SQLITE_OK;
    return registered ? vfs.zName : nullptr;
}

bool RefusedBeside(const std::string& database) {
    for (const char* beside : kBesideNames)
        if (Refused(database + beside)) return true;
    return false;
}

const CRefusal& LastRefusal() { return tRefusal; }

const CKeptOutNote& LastKeptOut() { return tKeptOut; }

void ForgetRefusal() {
    tRefusal.code = 0;
    tKeptOut.path.clear();
}

}  // namespace Sqlite
