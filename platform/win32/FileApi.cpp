#include "platform/win32/FileApi.h"

#include <cerrno>
#include <csignal>
#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/rtl/Strings.h"
#include "platform/win32/Account.h"
#include "platform/win32/FileFaults.h"
#include "platform/win32/FilePaths.h"
#include "platform/win32/FolderWalk.h"
#include "platform/win32/InPlace.h"
#include "platform/win32/LastError.h"
#include "platform/win32/PosixError.h"
#include "platform/win32/StopSignals.h"

namespace {

using Win32::NameStart;
using Win32::ParentOf;
using Win32::PutInPlace;

bool Fail(DWORD code) {
    SetLastError(code);
    return false;
}

BOOL FailErrno(const std::string& path, DWORD existingCode = ERROR_ALREADY_EXISTS) {
    SetLastError(Win32::ErrorFromErrno(errno, path, existingCode));
    return FALSE;
}

// Native path of a Windows path; an unmapped drive sets ERROR_PATH_NOT_FOUND.
bool Native(LPCWSTR windowsPath, std::string& out) {
    if (!windowsPath || !*windowsPath) return Fail(ERROR_PATH_NOT_FOUND);
    out = Win32::NativePath(UnicodeString(windowsPath));
    return out.empty() ? Fail(ERROR_PATH_NOT_FOUND) : true;
}

FILETIME ToFileTime(const timespec& t) {
    // 100 ns steps since 1601-01-01.
    constexpr std::uint64_t epochDelta = 116444736000000000ULL;
    const std::uint64_t ticks = epochDelta + std::uint64_t(t.tv_sec) * 10000000ULL + std::uint64_t(t.tv_nsec) / 100;
    return FILETIME{DWORD(ticks & 0xFFFFFFFFu), DWORD(ticks >> 32)};
}

DWORD AttributesOf(const struct stat& st) {
    DWORD attributes = S_ISDIR(st.st_mode) ? FILE_ATTRIBUTE_DIRECTORY : S_ISREG(st.st_mode) ? 0 : FILE_ATTRIBUTE_DEVICE;
    if ((st.st_mode & S_IWUSR) == 0) attributes |= FILE_ATTRIBUTE_READONLY;
    return attributes ? attributes : FILE_ATTRIBUTE_NORMAL;
}

// What a temporary name adds to its file's name, before the process number.
constexpr char kTempMark[] = ".~wr";
constexpr std::size_t kTempMarkLength = sizeof kTempMark - 1;
// How many names a writer tries for its temporary file (TempName): its own, then the process number
// times this plus 1 to this less 1. A process number has 7 digits at the most (4194304), so every
// name has at most 9.
constexpr long kTempNames = 100;
constexpr std::size_t kLongestTempNumber = 9;
static_assert(Win32::kLongestTempSuffix == kTempMarkLength + kLongestTempNumber);
static_assert(4194304L * kTempNames + kTempNames - 1 < 1000000000L);

// Keeps the stop signals back on the calling thread while it lives. The mask it found comes back at
// its end, so signals an outer hold keeps back stay held, and one that came meanwhile takes effect.
class CStopSignalsHeld {
public:
    CStopSignalsHeld() {
        sigset_t stop;
        sigemptyset(&stop);
        for (const int signal : Win32::kStopSignals) sigaddset(&stop, signal);
        pthread_sigmask(SIG_BLOCK, &stop, &fEarlier);
    }
    ~CStopSignalsHeld() { pthread_sigmask(SIG_SETMASK, &fEarlier, nullptr); }
    CStopSignalsHeld(const CStopSignalsHeld&) = delete;
    CStopSignalsHeld& operator=(const CStopSignalsHeld&) = delete;

private:
    sigset_t fEarlier;
};

// The test seams (Win32::Testing): empty, none.
std::function<void(const std::string& temp)> gTempWatcher;
std::function<void(int folder, const std::string& name)> gSweepWatcher;
std::function<void(const std::string& name)> gTakeWatcher;

// Takes a temporary name in the folder away where its writer has ended. A writer holds the lock
// (flock) of its temporary file until the file is renamed into place or removed, and the system lets
// it go as the process ends, however it ends and in whatever pid namespace, so a file whose lock can
// be had is left over. Only a plain file is opened, and it is removed while its lock is held and only
// where its name still leads to it and, where a walk is given, the folder it stands in (the folder)
// is still where the walk came down to it. A file that cannot be opened or locked (another account's,
// a file system without flock) stays.
void RemoveIfEnded(int folder, const char* name, Win32::CFolderWalk* walk = nullptr) {
    struct stat st {};
    if (::fstatat(folder, name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) return;
    const int fd = ::openat(folder, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && Win32::TryLockNative(fd) == 0 &&
        Win32::StillNamed(fd, folder, name)) {
        if (walk && gTakeWatcher) gTakeWatcher(name);
        if (!walk || walk->InPlace()) ::unlinkat(folder, name, 0);
    }
    ::close(fd);  // lets the lock go
}

// Reads the folder once, by a descriptor open to read it (-1: none, nothing done): the temporary names
// in it whose writers may have ended go to temps, and the copies aside that in-place writers left to
// copies where given, those of the file named so (its copies' temporary names among its temps), or of
// every file where file is empty, and the names of the folders in it to folders where given. False,
// with errno set, where it could not read the folder for want of memory or descriptors. The records are
// read straight into a buffer of its own: no second descriptor and no stream are made for a read.
bool SweepFolder(int readable, std::string_view file, std::vector<std::string>* folders,
                 std::vector<std::string>& temps, std::vector<std::string>* copies = nullptr,
                 const Win32::TSweepSeen& seen = {}) {
    if (readable < 0) return !Win32::OwnLack(errno);
    if (seen) seen(readable, nullptr);
    const auto ofTheFile = [file](const Win32::CWriterName& written) {
        if (file.empty() || written.file == file) return true;
        const Win32::CWriterName copy = Win32::WriterName(written.file);
        return written.kind == Win32::CWriterName::Temp && copy.kind == Win32::CWriterName::Copy && copy.file == file;
    };
    alignas(dirent64) char records[32768];
    for (;;) {
        const ssize_t got = ::getdents64(readable, records, sizeof records);
        if (got <= 0) return got == 0 || !Win32::OwnLack(errno);
        for (ssize_t at = 0; at < got;) {
            const auto* entry = reinterpret_cast<const dirent64*>(records + at);
            at += entry->d_reclen;
            const std::string_view name = entry->d_name;
            if (seen && name != "." && name != "..") seen(readable, entry->d_name);
            const Win32::CWriterName written = Win32::WriterName(name);
            const bool temp = written.kind == Win32::CWriterName::Temp && ofTheFile(written);
            const bool copy = copies && written.kind == Win32::CWriterName::Copy && ofTheFile(written);
            if (!temp && !copy && !folders) continue;
            bool folder = entry->d_type == DT_DIR;
            if (entry->d_type == DT_UNKNOWN) {
                struct stat st {};
                folder = ::fstatat(readable, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
            }
            // Anything under a copy's name is one: the put-back's rule tells what it is.
            if (copy) copies->emplace_back(name);
            if (!folder) {
                if (temp) temps.emplace_back(name);
            } else if (folders && name != "." && name != "..") {
                folders->emplace_back(name);
            }
        }
    }
}

// The k-th temporary name of the file at the native path: its own (StoreTempSuffix) first, then the
// process number times kTempNames plus k.
std::string TempName(const std::string& path, long k) {
    return path + (k == 0 ? Win32::StoreTempSuffix() : kTempMark + std::to_string(long(::getpid()) * kTempNames + k));
}

// Makes a temporary file of the file at the native path new in its folder (a descriptor), through no
// link, under the first of its names where none stands, a plain file of an ended writer there taken
// away first (RemoveIfEnded). A live writer's file (one of the same number in another pid namespace)
// makes it take the next name, and so does anything under a name but the first; anything but a plain
// file under the first fails, with what stands there. The descriptor and the native path in temp,
// else -1 with the last error set (ERROR_ALREADY_EXISTS where live writers hold every name).
int MakeTemp(int folder, const std::string& path, mode_t mode, std::string& temp) {
    const std::size_t leaf = NameStart(path);
    const auto create = [&] {
        // Read too: a copy aside is read back where the write in place fails.
        return ::openat(folder, temp.c_str() + leaf, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    };
    for (long k = 0; k < kTempNames; ++k) {
        temp = TempName(path, k);
        int fd = create();
        if (fd < 0 && errno == EEXIST) {
            struct stat st {};
            if (::fstatat(folder, temp.c_str() + leaf, &st, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISREG(st.st_mode)) {
                if (k > 0) continue;
                const DWORD there = Win32::PlainOrAbsentNative(temp, false);
                SetLastError(there == ERROR_SUCCESS ? DWORD(ERROR_ALREADY_EXISTS) : there);
                return -1;
            }
            RemoveIfEnded(folder, temp.c_str() + leaf);
            fd = create();
        }
        if (fd >= 0) return fd;
        if (errno != EEXIST) {
            SetLastError(Win32::ErrorFromErrno(errno, temp, ERROR_ALREADY_EXISTS));
            return -1;
        }
    }
    SetLastError(ERROR_ALREADY_EXISTS);
    return -1;
}

// How often a writer makes its temporary file again that a sweep took before it had its lock.
constexpr int kTempTries = 100;

// Makes the temporary file new (MakeTemp) and takes its lock. A sweep of another process may take the
// file between its create and its lock: then it is made again (kTempTries times, then
// ERROR_SHARING_VIOLATION), under the next name while the sweep still holds it. On a file system
// without flock it is written unlocked. The descriptor and the native path in temp, else -1 with
// the last error set.
int LockedTemp(int folder, const std::string& path, mode_t mode, std::string& temp) {
    for (int tries = 1;; ++tries) {
        const int fd = MakeTemp(folder, path, mode, temp);
        if (fd < 0) return -1;
        if (gTempWatcher) gTempWatcher(temp);
        const int error = Win32::TryLockNative(fd);
        if (error == 0 ? Win32::StillNamed(fd, folder, temp.c_str() + NameStart(path)) : error != EWOULDBLOCK)
            return fd;
        ::close(fd);
        if (tries == kTempTries) {
            SetLastError(ERROR_SHARING_VIOLATION);
            return -1;
        }
    }
}

// Writes a temporary file in the folder (a descriptor), gives it all the file it replaces has (kept, where
// one is: its owner and group before fill writes it, the rest after, TakeAllOf), flushes it and renames
// it over path's name there; then, where copyLeft says that one was there, an ended in-place writer's
// copy aside of the file replaced (of its stamp, Win32::CopyStamp) goes, as it holds bytes of a file no
// longer under the name. ERROR_SUCCESS, else the
// code of what failed, the temporary file then gone: ERROR_OWNER_NOT_KEPT where the owner, the group or the ACL cannot
// be given to it. Its lock is held till then.
DWORD WriteAndRename(int folder, const std::string& path, mode_t mode, bool noReplace, const struct stat* kept,
                     bool copyLeft, const std::string& stamp, const Win32::TFill& fill) {
    std::string temp;
    const int fd = LockedTemp(folder, path, mode, temp);
    if (fd < 0) return GetLastError();
    const std::size_t leaf = NameStart(path);
    // The owner and the group first: where they cannot be given, nothing is written for nothing.
    DWORD code = kept ? Win32::TakeOwnerAndMode(fd, kept->st_uid, kept->st_gid, mode) : DWORD(ERROR_SUCCESS);
    if (code == ERROR_SUCCESS) code = fill(fd, temp);
    if (code == ERROR_SUCCESS && kept) code = Win32::TakeAllOf(fd, folder, path.c_str() + leaf, path, *kept, true);
    // The contents reach the disk before the name does, and the name after the rename.
    if (code == ERROR_SUCCESS && !Win32::FlushNative(fd, temp)) code = GetLastError();
    if (code == ERROR_SUCCESS && Win32::FileOperationFails(Win32::FileOperation::Rename, path))
        code = ERROR_ACCESS_DENIED;
    if (code == ERROR_SUCCESS && !PutInPlace(folder, temp.c_str() + leaf, path.c_str() + leaf, noReplace))
        code = Win32::ErrorFromErrno(errno, path, ERROR_FILE_EXISTS);
    if (code != ERROR_SUCCESS)
        ::unlinkat(folder, temp.c_str() + leaf, 0);
    else if (kept && copyLeft)
        Win32::DropEndedCopy(folder, path.c_str() + leaf, kept->st_ino, stamp);
    // The lock goes last; the flush has told a failed write already.
    ::close(fd);
    return code;
}

// Puts the file under the native name whole or not at all, in the folder of the file (of the file a
// symbolic link leads to), opened once: everything after is done in that folder, also where it is
// moved or replaced meanwhile. fill writes the file into a temporary file there (MakeTemp: the
// process's own name, else another of its form where a live writer holds that one; made new through
// no link and locked until it is renamed or removed; the file's other temporary names whose writers
// have ended go first, RemoveIfEnded), which is flushed, renamed over the file (with noReplace put in
// place only where nothing is under the name, else ERROR_FILE_EXISTS), and the folder flushed. The
// stop signals wait from the temporary file's create until it is renamed or removed, so none leaves
// it behind. A new file gets newMode less the umask; a replaced one keeps its owner, group, mode,
// extended attributes and ACL (TakeAllOf, before the rename), and with writableOnly a file this account
// may not write is not replaced (ReplaceRefusedAt). Where a new file could not keep them (the owner,
// the group or the ACL, ERROR_OWNER_NOT_KEPT) or the file has another hard link, a file this account may
// write is written in place instead (WriteInPlace), fill called on the file itself. Only a plain file is
// replaced, or made where nothing is; with followLink a symbolic link to one stays, and its file is
// replaced, else a symbolic link under the name is refused, as PlainOrAbsentNative tells it, and never
// resolved: the folder is the one the name itself lies in. ERROR_SUCCESS, else the code of what failed;
// the temporary file is then gone and the file as it was.
DWORD PutWhole(const std::string& name, unsigned newMode, bool noReplace, bool followLink, bool writableOnly,
               const Win32::TFill& fill) {
    if (const DWORD refused = Win32::PlainOrAbsentNative(name, followLink); refused != ERROR_SUCCESS) return refused;
    struct stat st {};
    if (noReplace && ::lstat(name.c_str(), &st) == 0) return ERROR_FILE_EXISTS;
    const std::string path = followLink ? Win32::LinkTargetNative(name) : name;
    const std::size_t leaf = NameStart(path);
    const std::string folderName = leaf == 0 ? "." : path.substr(0, leaf);
    // For its names alone, so that a folder the account may write and search but not read will do.
    const int folder = ::open(folderName.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0) {
        const int error = errno;
        return Win32::ErrorFromErrno(error, TempName(path, 0), ERROR_ALREADY_EXISTS);
    }
    // A plain file keeps its owner, group and mode; anything put under the name meanwhile is replaced, not
    // followed.
    const bool replaced = ::fstatat(folder, path.c_str() + leaf, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode);
    const DWORD refused = replaced ? Win32::ReplaceRefusedAt(folder, path.c_str() + leaf) : DWORD(ERROR_SUCCESS);
    if (refused != ERROR_SUCCESS && writableOnly) {
        ::close(folder);
        return refused;
    }
    // The owner's write for the temporary file while it is written, whatever the file's mode.
    const mode_t mode = replaced ? ((st.st_mode & 0777) | S_IWUSR) : mode_t(newMode);
    // The same read tells of the copies aside that in-place writers of the file left.
    std::vector<std::string> copies;
    if (const int readable = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC); readable >= 0) {
        std::vector<std::string> temps;
        SweepFolder(readable, path.substr(leaf), nullptr, temps, &copies);
        for (const std::string& temp : temps) RemoveIfEnded(readable, temp.c_str());
        ::close(readable);
    }
    // The file, held for its name alone: the copies are looked at against it.
    const Win32::CHeldFolder file(replaced ? ::openat(folder, path.c_str() + leaf, O_PATH | O_NOFOLLOW | O_CLOEXEC)
                                           : -1);
    const std::string stamp = replaced ? Win32::CopyStamp(file.Descriptor()) : std::string();
    const bool copyLeft =
        replaced && std::find(copies.begin(), copies.end(),
                              Win32::CopyAsideName(path.substr(leaf), st.st_ino, stamp)) != copies.end();
    // A file that a copy of this account's cannot be matched with is not written over while it stands.
    DWORD code = replaced ? Win32::UnmatchedCopyStands(folder, path.substr(leaf), file.Descriptor(), copies)
                          : DWORD(ERROR_SUCCESS);
    // In place only where this account may write the file: else it stays as the rename leaves it.
    const bool mayInPlace = replaced && !noReplace && refused == ERROR_SUCCESS;
    // So too where the folder refuses a new file: the copy aside then goes to the aside folder.
    bool inPlace = mayInPlace && Win32::SavesInPlace(folder, st);
    if (code == ERROR_SUCCESS) {
        const CStopSignalsHeld held;
        if (!inPlace)
            code = WriteAndRename(folder, path, mode, noReplace, replaced ? &st : nullptr, copyLeft, stamp, fill);
        inPlace = inPlace || (mayInPlace && code == ERROR_OWNER_NOT_KEPT);
        if (inPlace) code = Win32::WriteInPlace(folder, path, st, fill);
    }
    if (code == ERROR_SUCCESS && replaced) Win32::NoteReadOnlyTakenOff(st.st_dev, st.st_ino, false);
    // The rename's name to the disk (a write in place has flushed its folder itself).
    if (code == ERROR_SUCCESS && !inPlace) Win32::FlushFolderAt(folder, ".", ParentOf(path));
    ::close(folder);
    return code;
}

}  // namespace

int Win32::MakeLockedTemp(int folder, const std::string& path, unsigned mode, std::string& temp) {
    return LockedTemp(folder, path, mode_t(mode), temp);
}

// Where the last part of the native path begins: its name in its folder.
std::size_t Win32::NameStart(const std::string& path) { return path.find_last_of('/') + 1; }

std::string Win32::ParentOf(const std::string& path) {
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Renames temp to name in the folder (a descriptor); with noReplace only where nothing stands under
// name (EEXIST otherwise).
bool Win32::PutInPlace(int folder, const char* temp, const char* name, bool noReplace) {
    if (!noReplace) return ::renameat(folder, temp, folder, name) == 0;
    if (::renameat2(folder, temp, folder, name, RENAME_NOREPLACE) == 0) return true;
    if (errno != EINVAL && errno != ENOSYS) return false;
    // A file system that cannot rename so: a second name, which is made only where none is.
    if (::linkat(folder, temp, folder, name, 0) != 0) return false;
    ::unlinkat(folder, temp, 0);
    return true;
}

DWORD Win32::CodeFromErrno(int error) {
    switch (error) {
        case 0:
            return ERROR_SUCCESS;
        case ENOENT:
            return ERROR_FILE_NOT_FOUND;
        case ENOTDIR:
            return ERROR_PATH_PART_IS_FILE;
        case EACCES:
            return ERROR_ACCESS_DENIED;
        case EPERM:
            return ERROR_NOT_PERMITTED;
        case EROFS:
            return ERROR_WRITE_PROTECT;
        case EISDIR:
            return ERROR_NAME_IS_FOLDER;
        case EBUSY:
            return ERROR_BUSY;
        case ETXTBSY:
            return ERROR_SHARING_VIOLATION;
        case EAGAIN:  // a lock held by another is the lock's own to tell (FileLock.cpp)
            return ERROR_TEMPORARILY_UNAVAILABLE;
        case ENOLCK:
        case EOPNOTSUPP:
            return ERROR_NOT_SUPPORTED;
        case EEXIST:
            return ERROR_ALREADY_EXISTS;
        case ENOTEMPTY:
            return ERROR_DIR_NOT_EMPTY;
        case ENOSPC:
        case EDQUOT:
            return ERROR_DISK_FULL;
        case EFBIG:
        case EOVERFLOW:
            return ERROR_FILE_TOO_LARGE;
        case ENAMETOOLONG:  // a name part longer than the file system allows, or the whole path
            return ERROR_FILENAME_EXCED_RANGE;
        case EMFILE:
        case ENFILE:
            return ERROR_TOO_MANY_OPEN_FILES;
        case ENOMEM:
            return ERROR_NOT_ENOUGH_MEMORY;
        case EIO:
            return ERROR_WRITE_FAULT;
        case ELOOP:
            return ERROR_LINK_LOOP;
        case EINVAL:
            return ERROR_INVALID_PARAMETER;
        case ESPIPE:
            return ERROR_SEEK_ON_DEVICE;
        case ENXIO:
        case ENODEV:
            return ERROR_DEV_NOT_EXIST;
        case EXDEV:
            return ERROR_NOT_SAME_DEVICE;
        case EMLINK:
            return ERROR_TOO_MANY_LINKS;
        case EPIPE:
            return ERROR_BROKEN_PIPE;
        case EBADF:
            return ERROR_INVALID_HANDLE;
        case EINTR:
            return ERROR_OPERATION_ABORTED;
        case ETIMEDOUT:
            return ERROR_TIMEOUT;
        default:
            return ERROR_ERRNO_BASE + DWORD(error);
    }
}

DWORD Win32::KindCode(unsigned mode, bool folder) {
    if (S_ISREG(mode)) return folder ? ERROR_NAME_IS_FILE : ERROR_SUCCESS;
    if (S_ISDIR(mode)) return folder ? ERROR_SUCCESS : ERROR_NAME_IS_FOLDER;
    if (S_ISFIFO(mode)) return folder ? ERROR_PIPE_NOT_FOLDER : ERROR_NAME_IS_PIPE;
    if (S_ISSOCK(mode)) return folder ? ERROR_SOCKET_NOT_FOLDER : ERROR_NAME_IS_SOCKET;
    if (S_ISCHR(mode) || S_ISBLK(mode)) return folder ? ERROR_DEVICE_NOT_FOLDER : ERROR_NAME_IS_DEVICE;
    if (S_ISLNK(mode)) return folder ? ERROR_LINK_NOT_FOLDER : ERROR_NAME_IS_LINK;
    return ERROR_ACCESS_DENIED;
}

bool Win32::CIdentity::operator==(const CIdentity& other) const {
    return device == other.device && inode == other.inode &&
           (!hasBirth || !other.hasBirth || (born == other.born && bornNanoseconds == other.bornNanoseconds));
}

bool Win32::IdentityOf(int folder, const char* name, CIdentity& what, bool followLink, unsigned* mode) {
    struct statx st {};
    const int flags = (followLink ? 0 : AT_SYMLINK_NOFOLLOW) | (*name ? 0 : AT_EMPTY_PATH);
    if (::statx(folder, name, flags, STATX_TYPE | STATX_INO | STATX_BTIME, &st) != 0) return false;
    what.device = (std::uint64_t(st.stx_dev_major) << 32) | st.stx_dev_minor;
    what.inode = st.stx_ino;
    what.hasBirth = (st.stx_mask & STATX_BTIME) != 0;
    what.born = what.hasBirth ? st.stx_btime.tv_sec : 0;
    what.bornNanoseconds = what.hasBirth ? st.stx_btime.tv_nsec : 0;
    if (mode) *mode = st.stx_mode;
    return true;
}

bool Win32::StillNamed(int fd, int folder, const char* name, bool followLink) {
    CIdentity open, named;
    return IdentityOf(fd, "", open) && IdentityOf(folder, name, named, followLink) && open == named;
}

std::string Win32::NameThrough(int descriptor, const std::string& name) {
    const std::string through = kNameThroughStart + std::to_string(descriptor);
    CIdentity held, reached;
    if (descriptor < 0 || !IdentityOf(descriptor, "", held) || !IdentityOf(AT_FDCWD, through.c_str(), reached, true) ||
        !(held == reached))
        return {};
    return name.empty() ? through : through + "/" + name;
}

Win32::CHeldFolder::CHeldFolder(int descriptor) : fDescriptor(descriptor) {}

Win32::CHeldFolder::~CHeldFolder() {
    if (fDescriptor >= 0) ::close(fDescriptor);
}

Win32::CHeldFolder::CHeldFolder(CHeldFolder&& other) noexcept : fDescriptor(std::exchange(other.fDescriptor, -1)) {}

Win32::CHeldFolder& Win32::CHeldFolder::operator=(CHeldFolder&& other) noexcept {
    if (this != &other) {
        if (fDescriptor >= 0) ::close(fDescriptor);
        fDescriptor = std::exchange(other.fDescriptor, -1);
    }
    return *this;
}

DWORD Win32::ErrorFromErrno(int error, const std::string& nativePath, DWORD existingCode) {
    struct stat st {};
    if (error == ENOENT) {
        // A link whose target is missing is there, and leads nowhere.
        if (::lstat(nativePath.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) return ERROR_LINK_LEADS_NOWHERE;
        const bool folderThere = ::stat(ParentOf(nativePath).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
        return folderThere ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND;
    }
    if (error == EEXIST) return existingCode;
    // A link that does lead somewhere, refused by O_NOFOLLOW: no loop.
    if (error == ELOOP && ::lstat(nativePath.c_str(), &st) == 0 && S_ISLNK(st.st_mode) &&
        ::stat(nativePath.c_str(), &st) == 0)
        return ERROR_NAME_IS_LINK;
    // What a pipe, a socket or a device gives for a call made for a file: told by what it is.
    if (error == ENXIO || error == ENODEV || error == ESPIPE || error == EINVAL)
        if (::stat(nativePath.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode))
            return KindCode(st.st_mode);
    return CodeFromErrno(error);
}

DWORD Win32::ReadErrorFromErrno(int error, const std::string& nativePath) {
    return error == EIO ? ERROR_READ_FAULT : ErrorFromErrno(error, nativePath, ERROR_ALREADY_EXISTS);
}

DWORD Win32::PlainOrAbsentNative(const std::string& nativePath, bool followLink) {
    struct stat st {};
    // Without followLink one look tells all but a symbolic link; where nothing is, the open tells why.
    if (!followLink) {
        if (::lstat(nativePath.c_str(), &st) != 0) return ERROR_SUCCESS;
        if (!S_ISLNK(st.st_mode)) return KindCode(st.st_mode);
    }
    if (::stat(nativePath.c_str(), &st) == 0) {
        if (!S_ISREG(st.st_mode)) return KindCode(st.st_mode);
        const bool link = !followLink && ::lstat(nativePath.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
        return link ? ERROR_NAME_IS_LINK : ERROR_SUCCESS;
    }
    // A link that leads nowhere or round in a loop is there, and no absent file: a create would
    // make a file wherever it points. Anything else the open tells.
    const int error = errno;
    if (::lstat(nativePath.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return ERROR_SUCCESS;
    return Win32::ErrorFromErrno(error, nativePath, ERROR_ALREADY_EXISTS);
}

int Win32::OpenNative(const std::string& nativePath, int flags, unsigned mode, bool plainOnly, DWORD existingCode) {
    if (plainOnly)
        if (const DWORD code = PlainOrAbsentNative(nativePath, (flags & O_NOFOLLOW) == 0); code != ERROR_SUCCESS) {
            SetLastError(code);
            return -1;
        }
    struct stat st {};
    const int fd = ::open(nativePath.c_str(), flags | O_NONBLOCK | O_CLOEXEC, mode_t(mode));
    if (fd < 0) {
        SetLastError(Win32::ErrorFromErrno(errno, nativePath, existingCode));
        return -1;
    }
    if (plainOnly && (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))) {
        ::close(fd);
        SetLastError(KindCode(st.st_mode));
        return -1;
    }
    // Reads and writes wait as usual once the file is open.
    const int status = ::fcntl(fd, F_GETFL);
    if (status >= 0) ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK);
    return fd;
}

DWORD Win32::PlainOrAbsent(LPCWSTR fileName, bool followLink) {
    std::string path;
    return Native(fileName, path) ? PlainOrAbsentNative(path, followLink) : GetLastError();
}

DWORD Win32::ReplaceRefused(LPCWSTR fileName) {
    std::string path;
    return Native(fileName, path) ? ReplaceRefusedAt(AT_FDCWD, LinkTargetNative(path).c_str()) : GetLastError();
}

std::string Win32::LinkTargetNative(const std::string& nativePath) {
    struct stat st {};
    if (::lstat(nativePath.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return nativePath;
    char* target = ::realpath(nativePath.c_str(), nullptr);
    if (!target) return nativePath;
    std::string path = target;
    std::free(target);
    return path;
}

bool Win32::IsReadOnlyNative(const std::string& nativePath) {
    struct stat st {};
    return ::stat(nativePath.c_str(), &st) == 0 && (st.st_mode & S_IWUSR) == 0;
}

DWORD Win32::ReplaceRefusedAt(int folder, const char* name) {
    struct stat st {};
    if (::fstatat(folder, name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) return ERROR_SUCCESS;
    // The read-only attribute holds whatever the process's rights, as on Windows.
    if ((st.st_mode & S_IWUSR) == 0) return ERROR_ACCESS_DENIED;
    if (::faccessat(folder, name, W_OK, AT_EACCESS) == 0 || errno == ENOENT) return ERROR_SUCCESS;
    return CodeFromErrno(errno);
}

DWORD Win32::TakeOwnerAndMode(int fd, unsigned owner, unsigned group, unsigned mode) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) return CodeFromErrno(errno);
    const bool ownerDiffers = st.st_uid != uid_t(owner), groupDiffers = st.st_gid != gid_t(group);
    if ((ownerDiffers || groupDiffers) && ::fchownat(fd, "", ownerDiffers ? uid_t(owner) : uid_t(-1),
                                                     groupDiffers ? gid_t(group) : gid_t(-1), AT_EMPTY_PATH) != 0)
        return errno == EPERM ? ERROR_OWNER_NOT_KEPT : CodeFromErrno(errno);
    // A new owner or group takes the set-user and set-group bits away: the mode goes last.
    const mode_t bits = mode_t(mode) & 07777;
    if (!ownerDiffers && !groupDiffers && (st.st_mode & 07777) == bits) return ERROR_SUCCESS;
    if (::fchmod(fd, bits) == 0) return ERROR_SUCCESS;
    // A descriptor opened for the file's name alone (O_PATH) is changed through its name.
    const std::string through = errno == EBADF ? NameThrough(fd, "") : std::string();
    if (through.empty() || ::chmod(through.c_str(), bits) != 0) return CodeFromErrno(errno);
    return ERROR_SUCCESS;
}

DWORD GetFileAttributesW(LPCWSTR fileName) {
    std::string path;
    if (!Native(fileName, path)) return INVALID_FILE_ATTRIBUTES;
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        FailErrno(path);
        return INVALID_FILE_ATTRIBUTES;
    }
    return AttributesOf(st);
}

BOOL SetFileAttributesW(LPCWSTR fileName, DWORD attributes) {
    std::string path;
    if (!Native(fileName, path)) return FALSE;
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return FailErrno(path);
    mode_t mode = st.st_mode & 07777;
    if (attributes & FILE_ATTRIBUTE_READONLY)
        mode &= mode_t(~(S_IWUSR | S_IWGRP | S_IWOTH));
    else
        mode |= S_IWUSR;
    if (::chmod(path.c_str(), mode) != 0) return FailErrno(path);
    // A mark taken off is noted for a save's copy aside (WriteInPlace), until a mark is set again.
    if (S_ISREG(st.st_mode))
        Win32::NoteReadOnlyTakenOff(st.st_dev, st.st_ino,
                                    !(attributes & FILE_ATTRIBUTE_READONLY) && (st.st_mode & S_IWUSR) == 0);
    return TRUE;
}

BOOL GetFileAttributesExW(LPCWSTR fileName, GET_FILEEX_INFO_LEVELS level, void* info) {
    if (level != GetFileExInfoStandard || !info) return Fail(ERROR_INVALID_PARAMETER);
    std::string path;
    if (!Native(fileName, path)) return FALSE;
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return FailErrno(path);
    auto& data = *static_cast<WIN32_FILE_ATTRIBUTE_DATA*>(info);
    data.dwFileAttributes = AttributesOf(st);
    data.ftCreationTime = ToFileTime(st.st_ctim);
    data.ftLastAccessTime = ToFileTime(st.st_atim);
    data.ftLastWriteTime = ToFileTime(st.st_mtim);
    const auto size = std::uint64_t(S_ISDIR(st.st_mode) ? 0 : st.st_size);
    data.nFileSizeHigh = DWORD(size >> 32);
    data.nFileSizeLow = DWORD(size & 0xFFFFFFFFu);
    return TRUE;
}

BOOL CreateDirectoryW(LPCWSTR pathName, LPSECURITY_ATTRIBUTES) {
    std::string path;
    if (!Native(pathName, path)) return FALSE;
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    if (::mkdir(path.c_str(), 0777) != 0) return FailErrno(path);
    return TRUE;
}

BOOL RemoveDirectoryW(LPCWSTR pathName) {
    std::string path;
    if (!Native(pathName, path)) return FALSE;
    if (::rmdir(path.c_str()) != 0) return FailErrno(path);
    return TRUE;
}

BOOL DeleteFileW(LPCWSTR fileName) {
    std::string path;
    if (!Native(fileName, path)) return FALSE;
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return FailErrno(path);
    if (S_ISDIR(st.st_mode) || (st.st_mode & S_IWUSR) == 0) return Fail(ERROR_ACCESS_DENIED);
    if (Win32::FileOperationFails(Win32::FileOperation::Delete, path)) return Fail(ERROR_ACCESS_DENIED);
    if (::unlink(path.c_str()) != 0) return FailErrno(path);
    return TRUE;
}

BOOL CopyFileW(LPCWSTR existingFileName, LPCWSTR newFileName, BOOL failIfExists) {
    std::string from, to;
    if (!Native(existingFileName, from) || !Native(newFileName, to)) return FALSE;
    // Neither a read-only file nor one this account may not write is replaced, as on Windows.
    if (const DWORD refused = Win32::ReplaceRefusedAt(AT_FDCWD, Win32::LinkTargetNative(to).c_str());
        refused != ERROR_SUCCESS)
        return Fail(failIfExists ? DWORD(ERROR_FILE_EXISTS) : refused);
    const DWORD code = Win32::CopyFileNative(from, to, failIfExists);
    return code == ERROR_SUCCESS ? TRUE : Fail(code);
}

DWORD Win32::CopyFileNative(const std::string& from, const std::string& to, bool failIfExists, std::string* failed,
                            bool followLink) {
    bool sourceFailed = true;
    const auto fail = [&](DWORD code) {
        if (failed) *failed = sourceFailed ? from : to;
        return code;
    };
    struct stat st {};
    if (::stat(from.c_str(), &st) != 0) return fail(ErrorFromErrno(errno, from, ERROR_ALREADY_EXISTS));
    // Only plain files on both sides: a pipe or device under either name is never opened.
    const int in = OpenNative(from, O_RDONLY, 0, true, ERROR_ALREADY_EXISTS);
    if (in < 0) return fail(GetLastError());
    sourceFailed = false;
    // A new copy is the account's to read and write, and the group's and others' where they may read the
    // file copied: 0666 less the umask, narrowed so.
    const mode_t made = S_IRUSR | S_IWUSR | ((st.st_mode & S_IRGRP) ? S_IRGRP | S_IWGRP : 0) |
                        ((st.st_mode & S_IROTH) ? S_IROTH | S_IWOTH : 0);
    const DWORD code = PutWhole(to, made, failIfExists, followLink, false, [&](int out, const std::string& temp) {
        // From the source's start each time: a copy written in place follows one that could not stand.
        if (::lseek(in, 0, SEEK_SET) < 0) {
            sourceFailed = true;
            return ReadErrorFromErrno(errno, from);
        }
        std::vector<char> buffer(1 << 16);
        for (;;) {
            // With a stop signal pending the copy gives up: the signal waits for no rest of a long copy.
            if (Win32::StopSignalPending()) return DWORD(ERROR_OPERATION_ABORTED);
            const ssize_t got = ::read(in, buffer.data(), buffer.size());
            if (got < 0 && errno == EINTR) continue;
            sourceFailed = got < 0;
            if (got < 0) return ReadErrorFromErrno(errno, from);
            if (got == 0) return DWORD(ERROR_SUCCESS);
            if (WriteNative(out, buffer.data(), std::size_t(got), temp) != std::size_t(got)) return GetLastError();
        }
    });
    ::close(in);
    return code == ERROR_SUCCESS ? code : fail(code);
}

namespace {

// Reads up to size bytes into data, fewer only at the file's end; -1 where the read fails.
ssize_t ReadUpTo(int fd, char* data, std::size_t size) {
    std::size_t done = 0;
    while (done < size) {
        const ssize_t got = ::read(fd, data + done, size - done);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return -1;
        if (got == 0) break;
        done += std::size_t(got);
    }
    return ssize_t(done);
}

// The plain file at the native path opened to be read, without waiting on a pipe or device; -1 where it
// is no plain file or cannot be opened. Its status in st.
int OpenPlainToRead(const std::string& path, int flags, struct stat& st) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY | flags);
    if (fd >= 0 && (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))) {
        ::close(fd);
        return -1;
    }
    return fd;
}

}  // namespace

bool Win32::SameBytesNative(const std::string& from, const std::string& copy) {
    struct stat a {};
    struct stat b {};
    const int copied = OpenPlainToRead(copy, O_NOFOLLOW, b);
    if (copied < 0) return false;
    const int original = OpenPlainToRead(from, 0, a);
    bool same = original >= 0 && a.st_size == b.st_size;
    std::vector<char> mine(1 << 16), theirs(1 << 16);
    // As many bytes as both hold: a file that changes meanwhile reads short somewhere, and differs.
    for (auto left = std::size_t(a.st_size); same && left > 0;) {
        const std::size_t chunk = std::min(left, mine.size());
        same = ReadUpTo(original, mine.data(), chunk) == ssize_t(chunk) &&
               ReadUpTo(copied, theirs.data(), chunk) == ssize_t(chunk) &&
               std::memcmp(mine.data(), theirs.data(), chunk) == 0;
        left -= chunk;
    }
    if (original >= 0) ::close(original);
    ::close(copied);
    return same;
}

bool Win32::StopSignalPending() {
    sigset_t pending;
    if (sigpending(&pending) != 0) return false;
    for (const int signal : kStopSignals)
        if (sigismember(&pending, signal) == 1 && !SignalIgnored(signal)) return true;
    return false;
}

std::string Win32::StoreTempSuffix() { return kTempMark + std::to_string(::getpid()); }

namespace {

// What the sweep tells of what became of a copy aside.
Win32::ECopyAside Told(Win32::CPutBack::EWhat what) {
    switch (what) {
        case Win32::CPutBack::Back:
            return Win32::ECopyAside::PutBack;
        case Win32::CPutBack::Kept:
            return Win32::ECopyAside::Kept;
        case Win32::CPutBack::Unread:
            return Win32::ECopyAside::Unread;
        case Win32::CPutBack::Foreign:
            return Win32::ECopyAside::Foreign;
        case Win32::CPutBack::NotPlain:
            return Win32::ECopyAside::NotPlain;
        default:
            return Win32::ECopyAside::Replaced;
    }
}

}  // namespace

void Win32::SetAsideFolderBelowDriveC(LPCWSTR windowsPath) {
    std::string native, drive = DriveFolder(u'C');
    if (!Native(windowsPath, native) || drive.empty()) return;
    while (native.size() > 1 && native.back() == '/') native.pop_back();
    while (drive.size() > 1 && drive.back() == '/') drive.pop_back();
    if (native.size() <= drive.size() + 1 || native.compare(0, drive.size(), drive) != 0 || native[drive.size()] != '/')
        return;
    const int held = ::open(drive.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (held < 0) return;
    SetAsideFolder(held, native.substr(drive.size() + 1), native);
    ::close(held);
}

Win32::CFileFacts Win32::FileFactsOf(const std::string& nativePath) {
    CFileFacts facts;
    struct stat st {};
    if (::lstat(nativePath.c_str(), &st) != 0) return facts;
    facts.there = true;
    facts.plain = S_ISREG(st.st_mode);
    facts.othersWrite = (st.st_mode & (S_IWGRP | S_IWOTH)) != 0;
    facts.linked = facts.plain && st.st_nlink > 1;
    facts.size = std::uint64_t(st.st_size);
    facts.owner = UserName(st.st_uid);
    facts.ownedHere = st.st_uid == ::geteuid();
    struct tm local {};
    char text[32] = {};
    if (::localtime_r(&st.st_mtim.tv_sec, &local) && std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local) > 0)
        facts.changed = text;
    return facts;
}

std::vector<std::string> Win32::AsideCopiesLeft() {
    std::vector<std::string> copies;
    std::string path;
    const int aside = OpenAsideFolder(path);
    if (aside < 0) return copies;
    if (const int readable = ::openat(aside, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC); readable >= 0) {
        ReadNames(readable, [&copies](const char* name) {
            if (WriterName(name).kind == CWriterName::Aside) copies.emplace_back(name);
        });
        ::close(readable);
    }
    ::close(aside);
    return copies;
}

void Win32::TellAsideLeft(const std::vector<std::string>& aside, const TSweepCopy& told) {
    const std::string path = AsideFolderPath();
    std::string native;
    const CHeldFolder folder(OpenAsideFolder(native));
    for (const std::string& copy : aside) {
        if (folder.Descriptor() < 0 || !told) break;
        const CWriterName written = WriterName(copy);
        // Of a file in a folder no sweep reached: told as the rule finds it.
        const CCopyLook look = LookAtCopy(folder.Descriptor(), copy.c_str(), written, -1);
        const ECopyAside what = look.what == CCopyLook::Foreign    ? ECopyAside::Foreign
                                : look.what == CCopyLook::NotPlain ? ECopyAside::NotPlain
                                : look.what == CCopyLook::Unread   ? ECopyAside::Unread
                                                                   : ECopyAside::Orphaned;
        if (look.what != CCopyLook::Absent) told(-1, -1, std::string(written.file), path + "/" + copy, what, look.why);
    }
}

int Win32::RemoveEndedTempsBelow(int folder, const std::string& name, const TSweepReached& reached, int above,
                                 const TSweepSeen& seen, const TSweepCopy& told, std::vector<std::string>* aside) {
    // Depth first, each folder opened once and read once; the way back up and the look before each
    // removal are the walk's.
    CFolderWalk walk(folder);
    // The number reached gave each folder of the way, and the names of the folders in it still to
    // sweep, the next last.
    struct CLevel {
        int number;
        std::vector<std::string> folders;
    };
    std::vector<CLevel> levels;
    std::vector<std::string> temps, copies;
    // The copies in the aside folder by the inode of their file's folder; each one put back is emptied
    // here and taken off the list at the end.
    std::unordered_map<unsigned long long, std::vector<std::size_t>> asideIn;
    for (std::size_t k = 0; aside && k < aside->size(); ++k) asideIn[WriterName((*aside)[k]).folder].push_back(k);
    int error = 0;
    for (std::string opening = name; !opening.empty(); opening = NextDown(walk, levels, error)) {
        if (walk.StopAsked()) {
            error = EINTR;
            break;
        }
        if (gSweepWatcher) gSweepWatcher(walk.At(), opening);
        CIdentity what;
        const int fd = walk.Open(opening, O_RDONLY | O_NONBLOCK, what);
        CLevel level{-1, {}};
        temps.clear();
        copies.clear();
        if (fd < 0 || !SweepFolder(fd, {}, &level.folders, temps, &copies, seen)) {
            const int lacked = errno;
            if (fd >= 0) ::close(fd);
            if (Win32::OwnLack(lacked)) {
                error = lacked;
                break;
            }
            continue;  // left out
        }
        level.number = reached ? reached(what, levels.empty() ? above : levels.back().number, opening) : -1;
        std::reverse(level.folders.begin(), level.folders.end());
        walk.Down(fd, opening, what);
        levels.push_back(std::move(level));
        for (const std::string& temp : temps) RemoveIfEnded(walk.At(), temp.c_str(), &walk);
        // An in-place writer that ended midway: its file gets the old bytes back.
        for (const std::string& copy : copies) {
            const CWriterName written = WriterName(copy);
            const CPutBack done =
                PutBackIfEnded(walk.At(), copy.c_str(), kNameThroughStart + std::to_string(walk.At()) + "/" + copy,
                               walk.At(), written, &walk);
            if (done.what != CPutBack::Nothing && told)
                told(walk.At(), levels.back().number, std::string(written.file), copy, Told(done.what), done.why);
        }
        // The copies kept in the aside folder of files in this folder, by its inode.
        const auto here = asideIn.find(what.inode);
        if (here == asideIn.end()) continue;
        std::string asidePath;
        const int at = OpenAsideFolder(asidePath);
        for (const std::size_t k : here->second) {
            const std::string copy = std::exchange((*aside)[k], std::string());
            if (at < 0) continue;
            const CWriterName written = WriterName(copy);
            const std::string copyPath = asidePath + "/" + copy;
            const CPutBack done = PutBackIfEnded(at, copy.c_str(), copyPath, walk.At(), written, &walk);
            if (done.what != CPutBack::Nothing && told)
                told(walk.At(), levels.back().number, std::string(written.file), copyPath, Told(done.what), done.why);
        }
        if (at >= 0) ::close(at);
        asideIn.erase(here);
    }
    if (aside) std::erase(*aside, std::string());
    return error;
}

void Win32::Testing::SetTempWatcher(std::function<void(const std::string& temp)> watcher) {
    gTempWatcher = std::move(watcher);
}

void Win32::Testing::SetSweepWatcher(std::function<void(int folder, const std::string& name)> watcher) {
    gSweepWatcher = std::move(watcher);
}

void Win32::Testing::SetSweepTakeWatcher(std::function<void(const std::string& name)> watcher) {
    gTakeWatcher = std::move(watcher);
}

DWORD Win32::StoreFileNative(const std::string& name, const std::string& bytes, bool followLink) {
    return PutWhole(name, 0666, false, followLink, true, [&bytes](int fd, const std::string& temp) {
        return Win32::WriteNative(fd, bytes.data(), bytes.size(), temp) < bytes.size() ? GetLastError()
                                                                                       : DWORD(ERROR_SUCCESS);
    });
}

DWORD Win32::MakeFileNative(const std::string& name, unsigned mode,
                            const std::function<DWORD(const std::string& temp)>& fill) {
    return PutWhole(name, mode, true, true, true, [&fill](int, const std::string& temp) { return fill(temp); });
}

BOOL MoveFileExW(LPCWSTR existingFileName, LPCWSTR newFileName, DWORD flags) {
    std::string from, to;
    if (!Native(existingFileName, from) || !Native(newFileName, to)) return FALSE;
    struct stat st {};
    if (::stat(from.c_str(), &st) != 0) return FailErrno(from);
    if (::stat(to.c_str(), &st) == 0) {
        if (!(flags & MOVEFILE_REPLACE_EXISTING)) return Fail(ERROR_ALREADY_EXISTS);
        if ((st.st_mode & S_IWUSR) == 0 || S_ISDIR(st.st_mode)) return Fail(ERROR_ACCESS_DENIED);
    }
    // Only a plain file is replaced: a pipe, a socket, a device or a link in a loop or to nothing stays.
    if (const DWORD refused = Win32::PlainOrAbsentNative(to); refused != ERROR_SUCCESS) return Fail(refused);
    // A plain file this account may write is replaced by one with all it has; where a new file could not
    // keep that, or the file has another hard link, the bytes moved are written into it in place.
    const bool replaced = ::lstat(to.c_str(), &st) == 0 && S_ISREG(st.st_mode);
    std::string stamp;
    if (replaced) {
        if (const DWORD refused = Win32::ReplaceRefusedAt(AT_FDCWD, to.c_str()); refused != ERROR_SUCCESS)
            return Fail(refused);
        const int moved = ::open(from.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
        if (moved < 0) return FailErrno(from);
        const std::size_t leaf = NameStart(to);
        const int folder = ::open(leaf == 0 ? "." : to.substr(0, leaf).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        // A file that a copy of this account's cannot be matched with is not written over while it stands.
        const Win32::CHeldFolder file(
            folder < 0 ? -1 : ::openat(folder, to.c_str() + leaf, O_PATH | O_NOFOLLOW | O_CLOEXEC));
        stamp = Win32::CopyStamp(file.Descriptor());
        std::vector<std::string> copies;
        if (const int readable = folder < 0 ? -1 : ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            readable >= 0) {
            std::vector<std::string> temps;
            SweepFolder(readable, to.substr(leaf), nullptr, temps, &copies);
            ::close(readable);
        }
        DWORD kept = folder < 0 ? Win32::ErrorFromErrno(errno, to, ERROR_ALREADY_EXISTS)
                                : Win32::UnmatchedCopyStands(folder, to.substr(leaf), file.Descriptor(), copies);
        if (kept == ERROR_SUCCESS)
            kept = Win32::SavesInPlace(folder, st) ? DWORD(ERROR_OWNER_NOT_KEPT)
                                                   : Win32::TakeAllOf(moved, folder, to.c_str() + leaf, to, st);
        if (kept == ERROR_OWNER_NOT_KEPT) {
            kept = Win32::FileOperationFails(Win32::FileOperation::Rename, to) ? DWORD(ERROR_ACCESS_DENIED) : [&] {
                const CStopSignalsHeld held;
                return Win32::WriteInPlace(folder, to, st, [&](int fd, const std::string& path) {
                    std::vector<char> buffer(1 << 16);
                    for (off_t at = 0;;) {
                        const ssize_t got = ::pread(moved, buffer.data(), buffer.size(), at);
                        if (got < 0 && errno == EINTR) continue;
                        if (got < 0) return Win32::ReadErrorFromErrno(errno, from);
                        if (got == 0) return DWORD(ERROR_SUCCESS);
                        if (Win32::WriteNative(fd, buffer.data(), std::size_t(got), path) != std::size_t(got))
                            return GetLastError();
                        at += got;
                    }
                });
            }();
            // Written where it goes: the file moved is no more.
            if (kept == ERROR_SUCCESS) {
                ::unlink(from.c_str());
                if (flags & MOVEFILE_WRITE_THROUGH) Win32::FlushFolderOf(from);
            }
            ::close(folder);
            ::close(moved);
            return kept == ERROR_SUCCESS ? TRUE : Fail(kept);
        }
        if (folder >= 0) ::close(folder);
        ::close(moved);
        if (kept != ERROR_SUCCESS) return Fail(kept);
    }
    if (Win32::FileOperationFails(Win32::FileOperation::Rename, to)) return Fail(ERROR_ACCESS_DENIED);
    if (::rename(from.c_str(), to.c_str()) != 0) return FailErrno(to);
    // An ended in-place writer's copy of the file replaced holds bytes of a file no longer under the name.
    if (replaced) Win32::DropEndedCopy(AT_FDCWD, to, st.st_ino, stamp);
    if (flags & MOVEFILE_WRITE_THROUGH) Win32::FlushFolderOf(to);
    return TRUE;
}

std::size_t Win32::WriteNative(int fd, const void* data, std::size_t size, const std::string& nativePath) {
    std::size_t done = 0;
    while (done < size) {
        int error = FileFault(FileOperation::Write, nativePath);
        if (error == 0) {
            const ssize_t n = ::write(fd, static_cast<const char*>(data) + done, size - done);
            if (n > 0) {
                done += std::size_t(n);
                continue;
            }
            error = n < 0 ? errno : ENOSPC;
            if (error == EINTR) continue;
        }
        SetLastError(ErrorFromErrno(error, nativePath, ERROR_ALREADY_EXISTS));
        break;
    }
    return done;
}

bool Win32::FlushNative(int fd, const std::string& nativePath) {
    if (Win32::FileOperationFails(Win32::FileOperation::Flush, nativePath)) return Fail(ERROR_DISK_FULL);
    while (::fsync(fd) != 0)
        if (errno != EINTR) return FailErrno(nativePath);
    return true;
}

void Win32::FlushFolderAt(int at, const char* name, const std::string& folderPath) {
    if (FileOperationFails(FileOperation::FlushFolder, folderPath)) return;
    const int fd = ::openat(at, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    while (::fsync(fd) != 0 && errno == EINTR) {
    }
    ::close(fd);
}

void Win32::FlushFolderOf(const std::string& nativePath) {
    const std::string folder = ParentOf(nativePath);
    FlushFolderAt(AT_FDCWD, folder.c_str(), folder);
}

DWORD GetFullPathNameW(LPCWSTR fileName, DWORD bufferLength, LPWSTR buffer, LPWSTR* filePart) {
    if (!fileName || !*fileName) {
        SetLastError(ERROR_INVALID_NAME);
        return 0;
    }
    std::u16string path(fileName);
    for (auto& c : path)
        if (c == u'/') c = u'\\';
    std::u16string prefix;  // "X:" of the result
    if (path.size() >= 2 && path[1] == u':') {
        prefix = path.substr(0, 2);
        path.erase(0, 2);
        if (path.empty() || path[0] != u'\\') path.insert(0, u"\\");
    } else if (!path.empty() && path[0] == u'\\') {
        prefix = u"Z:";
    } else {
        char cwd[4096];
        if (!::getcwd(cwd, sizeof cwd)) {
            SetLastError(ERROR_PATH_NOT_FOUND);
            return 0;
        }
        std::u16string current = Win32::WindowsPath(cwd).str();
        prefix = current.substr(0, 2);
        path = current.substr(2) + u"\\" + path;
    }
    // Resolve "." and ".." segment by segment; a trailing "\" stays.
    const bool trailing = path.size() > 1 && path.back() == u'\\';
    std::vector<std::u16string> parts;
    std::size_t start = 0;
    while (start <= path.size()) {
        const std::size_t end = std::min(path.find(u'\\', start), path.size());
        std::u16string part = path.substr(start, end - start);
        if (part == u"..") {
            if (!parts.empty()) parts.pop_back();
        } else if (!part.empty() && part != u".") {
            parts.push_back(std::move(part));
        }
        start = end + 1;
    }
    std::u16string result = prefix;
    for (const auto& part : parts) result += u"\\" + part;
    if (parts.empty() || trailing) result += u"\\";
    const DWORD length = DWORD(result.size());
    if (!buffer || bufferLength <= length) return length + 1;
    std::memcpy(buffer, result.c_str(), (result.size() + 1) * sizeof(char16_t));
    if (filePart) {
        const auto slash = result.find_last_of(u'\\');
        *filePart = (slash + 1 < result.size()) ? buffer + slash + 1 : nullptr;
    }
    return length;
}
