#include "platform/win32/InPlace.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "platform/win32/FileApi.h"
#include "platform/win32/FileFaults.h"
#include "platform/win32/FolderWalk.h"
#include "platform/win32/LastError.h"
#include "platform/win32/PosixError.h"

namespace Win32 {
namespace {

constexpr char kTempMark[] = ".~wr";
constexpr char kCopyMark[] = ".~bk";
constexpr char kAsideMark[] = ".~ax";
constexpr std::size_t kMarkLength = 4;
constexpr char kAccessAcl[] = "system.posix_acl_access";

// A descriptor closed at the end of its scope (-1: none).
class CDescriptor {
public:
    explicit CDescriptor(int fd = -1) : fFd(fd) {}
    ~CDescriptor() {
        if (fFd >= 0) ::close(fFd);
    }
    CDescriptor(const CDescriptor&) = delete;
    CDescriptor& operator=(const CDescriptor&) = delete;
    int Get() const { return fFd; }

private:
    int fFd;
};

// "/proc/self/fd/N" and, where given, "/name" after it: a name through the descriptor, unchecked.
std::string Through(int fd, std::string_view name = {}) {
    std::string through = kNameThroughStart + std::to_string(fd);
    if (!name.empty()) through.append("/").append(name);
    return through;
}

// The extended attribute calls on an open file, or on one open for its name alone (O_PATH, where the
// system takes no such call) through its name in /proc. 0, else the errno value.
int SetAttribute(int fd, const char* name, const std::string& value) {
    if (::fsetxattr(fd, name, value.data(), value.size(), 0) == 0) return 0;
    if (errno != EBADF) return errno;
    return ::setxattr(Through(fd).c_str(), name, value.data(), value.size(), 0) == 0 ? 0 : errno;
}
int RemoveAttribute(int fd, const char* name) {
    if (::fremovexattr(fd, name) == 0) return 0;
    if (errno != EBADF) return errno;
    return ::removexattr(Through(fd).c_str(), name) == 0 ? 0 : errno;
}

// Reads what a call that fills a buffer of a size gives (the list of names, a value) whole, asking its
// size first; false with errno set where it cannot.
template <class Call>
bool ReadWhole(Call call, std::string& into) {
    for (;;) {
        const ssize_t size = call(nullptr, 0);
        if (size < 0) return false;
        into.resize(std::size_t(size));
        if (size == 0) return true;
        const ssize_t got = call(into.data(), into.size());
        if (got >= 0) {
            into.resize(std::size_t(got));
            return true;
        }
        if (errno != ERANGE) return false;  // grown meanwhile: asked again
    }
}

// Copies bytes from the start of the file open as from into the one open as to from its start, cuts it
// there and flushes it (each write and the flush asking the fault switch); ERROR_SUCCESS, else why not.
DWORD CopyBytes(int from, const std::string& fromPath, int to, const std::string& toPath) {
    if (::lseek(to, 0, SEEK_SET) < 0) return ErrorFromErrno(errno, toPath, ERROR_ALREADY_EXISTS);
    std::vector<char> buffer(1 << 16);
    off_t at = 0;
    for (;;) {
        const ssize_t got = ::pread(from, buffer.data(), buffer.size(), at);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return ReadErrorFromErrno(errno, fromPath);
        if (got == 0) break;
        if (WriteNative(to, buffer.data(), std::size_t(got), toPath) != std::size_t(got)) return GetLastError();
        at += got;
    }
    if (::ftruncate(to, at) != 0) return ErrorFromErrno(errno, toPath, ERROR_ALREADY_EXISTS);
    return FlushNative(to, toPath) ? DWORD(ERROR_SUCCESS) : GetLastError();
}

// Takes the lock (flock) of the open file, waiting for another holder up to kInPlaceWait: ERROR_SUCCESS
// (also on a file system without flock, where the file goes unlocked), ERROR_SHARING_VIOLATION where
// the holder keeps it, ERROR_OPERATION_ABORTED where a stop signal waits meanwhile.
DWORD LockWaiting(int fd) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kInPlaceWait);
    for (;;) {
        const int error = TryLockNative(fd);
        if (error != EWOULDBLOCK) return ERROR_SUCCESS;
        if (StopSignalPending()) return ERROR_OPERATION_ABORTED;
        if (std::chrono::steady_clock::now() >= deadline) return ERROR_SHARING_VIOLATION;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

// The copy aside under the name in the folder opened to be read, locked; where another holds its lock
// (a sweep that is about to find the file locked and let it go), waited for up to kInPlaceWait. -1 with
// code set where there is none (ERROR_SUCCESS) or it cannot be had.
int OpenEndedCopy(int folder, const char* copy, const std::string& copyPath, DWORD& code) {
    code = ERROR_SUCCESS;
    const int fd = ::openat(folder, copy, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        if (errno != ENOENT) code = ErrorFromErrno(errno, copyPath, ERROR_ALREADY_EXISTS);
        return -1;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        code = CodeFromErrno(errno);
    else if (!S_ISREG(st.st_mode))
        code = KindCode(st.st_mode);
    else if (code = LockWaiting(fd); code == ERROR_SUCCESS && StillNamed(fd, folder, copy))
        return fd;
    ::close(fd);
    return -1;
}

// Takes the copy aside under the name in the folder away, asking the fault switch: ERROR_SUCCESS where it
// is gone, else why not.
DWORD TakeCopyAway(int folder, const char* copy, const std::string& copyPath) {
    if (FileOperationFails(FileOperation::Delete, copyPath)) return ERROR_ACCESS_DENIED;
    return ::unlinkat(folder, copy, 0) == 0 ? DWORD(ERROR_SUCCESS) : ErrorFromErrno(errno, copyPath, 0);
}

std::string FolderOf(const std::string& path) {
    const std::size_t leaf = NameStart(path);
    return leaf <= 1 ? std::string(leaf == 1 ? "/" : ".") : path.substr(0, leaf - 1);
}

// The aside folder: a folder held (a duplicate, -1: none), the name of the aside folder below it, and the
// aside folder's native path.
struct CAside {
    int folder = -1;
    std::string name, path;
};
CAside& Aside() {
    static CAside aside;
    return aside;
}

// Where a copy aside goes: its folder (a descriptor), its name there and its native path.
struct CCopyPlace {
    int folder = -1;
    std::string name, path;
};

// Makes the copy aside of the file open as fd (its native path path, its status st) new under its name in
// its place and locked: under a temporary name first, its bytes flushed, then renamed to its own name and
// its folder flushed, so that a copy under its own name is always whole. Its descriptor, or -1 with code set.
int MakeCopyAside(const CCopyPlace& place, const std::string& path, int fd, const struct stat& st, DWORD& code) {
    const int folder = place.folder;
    const std::string& copyPath = place.path;
    std::string temp;
    const int copy = MakeLockedTemp(folder, copyPath, 0600, temp);
    if (copy < 0) {
        code = GetLastError();
        return -1;
    }
    // Readable by whom the file is readable by, as far as its mode says: its group's read where it is
    // in the file's group, others' where they may read the file; no ACL of its folder's gives it more.
    mode_t bits = S_IRUSR | S_IWUSR | (st.st_mode & S_IROTH);
    if (::fchown(copy, uid_t(-1), st.st_gid) == 0) bits |= st.st_mode & S_IRGRP;
    ::fchmod(copy, bits);
    RemoveAttribute(copy, kAccessAcl);
    const std::size_t leaf = NameStart(copyPath);
    code = CopyBytes(fd, path, copy, temp);
    if (code == ERROR_SUCCESS && FileOperationFails(FileOperation::Rename, copyPath)) code = ERROR_ACCESS_DENIED;
    if (code == ERROR_SUCCESS && !PutInPlace(folder, temp.c_str() + leaf, copyPath.c_str() + leaf, true))
        code = ErrorFromErrno(errno, copyPath, ERROR_FILE_EXISTS);
    if (code != ERROR_SUCCESS) {
        ::unlinkat(folder, temp.c_str() + leaf, 0);
        ::close(copy);
        return -1;
    }
    FlushFolderAt(folder, ".", FolderOf(copyPath));
    return copy;
}

// Puts back into the file open as fd (its native path path) the bytes that an ended writer's copy of it in
// the place holds, and takes the copy away: ERROR_SUCCESS (also where there is none), else why not.
DWORD PutBackEndedCopy(const CCopyPlace& place, int fd, const std::string& path) {
    DWORD code = ERROR_SUCCESS;
    if (const CDescriptor ended(OpenEndedCopy(place.folder, place.name.c_str(), place.path, code)); ended.Get() >= 0) {
        code = CopyBytes(ended.Get(), place.path, fd, path);
        if (code == ERROR_SUCCESS) code = TakeCopyAway(place.folder, place.name.c_str(), place.path);
    }
    return code;
}

// Where the bytes of a save whose name was replaced meanwhile were kept: by the file's native path.
struct CKeptSaves {
    std::mutex lock;
    std::map<std::string, std::string> kept;
};
CKeptSaves& KeptSaves() {
    static CKeptSaves saves;
    return saves;
}

// Whether the name in the folder still leads to the file open as fd (st its status), as a save in place
// ends: where another file was renamed over it, or it was taken away, meanwhile, the bytes written are
// kept under "<name>.saved-<inode>" in the copy's place (made new and whole as a copy is), noted for the
// texts (KeptSaveOf), and ERROR_SAVE_NAME_REPLACED given. ERROR_SUCCESS where the name leads to it.
DWORD KeepIfNameReplaced(const CCopyPlace& place, int folder, const char* name, int fd, const std::string& path,
                         const struct stat& st) {
    struct stat named {};
    if (::fstatat(folder, name, &named, AT_SYMLINK_NOFOLLOW) == 0) {
        if (named.st_dev == st.st_dev && named.st_ino == st.st_ino) return ERROR_SUCCESS;
    } else if (errno != ENOENT) {
        return ERROR_SUCCESS;  // not to be told: the name is taken to lead to it
    }
    CCopyPlace kept{place.folder, std::string(name) + ".saved-" + std::to_string(std::uint64_t(st.st_ino)), {}};
    kept.path = place.path.substr(0, NameStart(place.path)) + kept.name;
    DWORD code = ERROR_SUCCESS;
    const CDescriptor made(MakeCopyAside(kept, path, fd, st, code));
    CKeptSaves& saves = KeptSaves();
    const std::lock_guard<std::mutex> hold(saves.lock);
    saves.kept[path] = made.Get() >= 0 ? kept.path : std::string();
    return ERROR_SAVE_NAME_REPLACED;
}

// Whether the folder (a descriptor) refuses this account a new name in it.
bool RefusesNewNames(int folder) {
    return ::faccessat(folder, ".", W_OK | X_OK, AT_EACCESS) != 0 && (errno == EACCES || errno == EPERM);
}

// Digits alone, read into number: false where there are none, others or too many.
bool ReadDigits(std::string_view digits, std::size_t most, unsigned long long& number) {
    if (digits.empty() || digits.size() > most ||
        !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return false;
    return std::from_chars(digits.data(), digits.data() + digits.size(), number).ec == std::errc();
}

}  // namespace

CWriterName WriterName(std::string_view name) {
    const std::size_t mark = name.rfind(".~");
    if (mark == std::string_view::npos || mark == 0 || name.size() <= mark + kMarkLength) return {};
    const std::string_view kind = name.substr(mark, kMarkLength), digits = name.substr(mark + kMarkLength);
    if (kind == kAsideMark) {
        const std::size_t dash = digits.find('-');
        CWriterName found{CWriterName::Aside, name.substr(0, mark)};
        if (dash == std::string_view::npos || !ReadDigits(digits.substr(0, dash), 20, found.folder) ||
            !ReadDigits(digits.substr(dash + 1), 20, found.number))
            return {};
        return found;
    }
    if (!std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) return {};
    CWriterName found;
    if (std::from_chars(digits.data(), digits.data() + digits.size(), found.number).ec != std::errc()) return {};
    if (kind == kTempMark && digits.size() <= 9)
        found.kind = CWriterName::Temp;
    else if (kind == kCopyMark && digits.size() <= 20)
        found.kind = CWriterName::Copy;
    else
        return {};
    found.file = name.substr(0, mark);
    return found;
}

std::string CopyAsideName(std::string_view file, unsigned long long inode) {
    return std::string(file) + kCopyMark + std::to_string(inode);
}

std::string AsideCopyName(std::string_view file, unsigned long long folder, unsigned long long inode) {
    return std::string(file) + kAsideMark + std::to_string(folder) + "-" + std::to_string(inode);
}

void SetAsideFolder(int folder, const std::string& name, const std::string& nativePath) {
    CAside& aside = Aside();
    if (aside.folder >= 0) ::close(aside.folder);
    aside = {};
    if (folder < 0 || name.empty()) return;
    // A folder of its own, not a duplicate: a lock the caller holds on its descriptor goes with that alone.
    aside.folder = ::openat(folder, ".", O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (aside.folder < 0) return;
    aside.name = name;
    aside.path = nativePath;
}

int OpenAsideFolder(std::string& path) {
    const CAside& aside = Aside();
    path = aside.path;
    if (aside.folder < 0) {
        errno = 0;
        return -1;
    }
    int at = aside.folder;
    for (std::size_t from = 0; from <= aside.name.size();) {
        const std::size_t end = std::min(aside.name.find('/', from), aside.name.size());
        const std::string part = aside.name.substr(from, end - from);
        from = end + 1;
        if (part.empty()) continue;
        const int next = ::openat(at, part.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        const int error = errno;
        if (at != aside.folder) ::close(at);
        if (next < 0) {
            errno = error;
            return -1;
        }
        at = next;
    }
    return at == aside.folder ? ::fcntl(at, F_DUPFD_CLOEXEC, 0) : at;
}

std::string AsideFolderPath() { return Aside().folder >= 0 ? Aside().path : std::string(); }

bool CopiesAsideElsewhere(int folder) {
    if (Aside().folder < 0 || !RefusesNewNames(folder)) return false;
    // An aside folder gone or not to be reached leaves the save to the folder's own refusal.
    std::string path;
    const CDescriptor aside(OpenAsideFolder(path));
    return aside.Get() >= 0;
}

bool AsideCopyEnded(const std::string& copy) {
    std::string path;
    const CDescriptor aside(OpenAsideFolder(path));
    if (aside.Get() < 0) return false;
    const CDescriptor fd(
        ::openat(aside.Get(), copy.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    struct stat st {};
    return fd.Get() >= 0 && ::fstat(fd.Get(), &st) == 0 && S_ISREG(st.st_mode) && TryLockNative(fd.Get()) == 0 &&
           StillNamed(fd.Get(), aside.Get(), copy.c_str());
}

DWORD TakeAllOf(int fd, int folder, const char* name, const std::string& nativePath, const struct stat& of,
                bool ownerGiven) {
    // Owner and group first, as they take the set-user and set-group bits away; the mode keeps what it is.
    if (struct stat own{}; !ownerGiven) {
        if (::fstat(fd, &own) != 0) return CodeFromErrno(errno);
        if (const DWORD code = TakeOwnerAndMode(fd, of.st_uid, of.st_gid, own.st_mode); code != ERROR_SUCCESS)
            return code;
    }
    // The file's attributes, by its name through the folder (by its path where the system has no /proc).
    std::string source = Through(folder, name), names;
    const auto list = [&](char* into, std::size_t size) { return ::llistxattr(source.c_str(), into, size); };
    if (!ReadWhole(list, names) && errno == ENOENT && source != nativePath) {
        source = nativePath;
        ReadWhole(list, names);
    }
    std::optional<std::string> acl;
    for (std::size_t at = 0; at < names.size();) {
        const std::size_t end = std::min(names.find('\0', at), names.size());
        const std::string attribute = names.substr(at, end - at);
        at = end + 1;
        std::string value;
        if (attribute.empty() ||
            !ReadWhole([&](char* into,
                           std::size_t size) { return ::lgetxattr(source.c_str(), attribute.c_str(), into, size); },
                       value))
            continue;
        if (attribute == kAccessAcl)
            acl = std::move(value);
        else
            SetAttribute(fd, attribute.c_str(), value);  // where this account may
    }
    if (const DWORD code = TakeOwnerAndMode(fd, of.st_uid, of.st_gid, of.st_mode); code != ERROR_SUCCESS) return code;
    // The ACL after the mode: its mask is the group's bits of that mode, as it is in the file.
    const int error = acl ? SetAttribute(fd, kAccessAcl, *acl) : RemoveAttribute(fd, kAccessAcl);
    if (error == 0 || (!acl && (error == ENODATA || error == ENOTSUP || error == EOPNOTSUPP))) return ERROR_SUCCESS;
    if (error == EPERM || error == EACCES || error == ENOTSUP || error == EOPNOTSUPP) return ERROR_OWNER_NOT_KEPT;
    return CodeFromErrno(error);
}

DWORD WriteInPlace(int folder, const std::string& path, const struct stat& st, const TFill& fill) {
    const std::size_t leaf = NameStart(path);
    const char* name = path.c_str() + leaf;
    const CDescriptor file(::openat(folder, name, O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    const int fd = file.Get();
    if (fd < 0) return ErrorFromErrno(errno, path, ERROR_ALREADY_EXISTS);
    struct stat now {};
    if (::fstat(fd, &now) != 0) return CodeFromErrno(errno);
    if (!S_ISREG(now.st_mode)) return KindCode(now.st_mode);
    // Another file put under the name since the writer looked is not written over.
    if (now.st_dev != st.st_dev || now.st_ino != st.st_ino) return ERROR_SHARING_VIOLATION;
    if (const int flags = ::fcntl(fd, F_GETFL); flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    if (const DWORD locked = LockWaiting(fd); locked != ERROR_SUCCESS) return locked;

    // Beside the file, else in the aside folder, by the inodes of the file's folder and of the file.
    CCopyPlace beside{folder, CopyAsideName(name, std::uint64_t(now.st_ino)), {}}, aside;
    beside.path = path.substr(0, leaf) + beside.name;
    std::string asidePath;
    const CDescriptor asideFolder(OpenAsideFolder(asidePath));
    if (struct stat in{}; asideFolder.Get() >= 0 && ::fstat(folder, &in) == 0) {
        aside = {asideFolder.Get(), AsideCopyName(name, std::uint64_t(in.st_ino), std::uint64_t(now.st_ino)), {}};
        aside.path = asidePath + "/" + aside.name;
    }
    // In the aside folder where the file's folder refuses a new name (CopiesAsideElsewhere, the aside
    // folder opened above); where that is gone meanwhile, the folder's refusal is told.
    const CCopyPlace& place = aside.folder >= 0 && RefusesNewNames(folder) ? aside : beside;
    // A copy of this very file that an ended writer left holds its last whole bytes: they come back first.
    DWORD code = PutBackEndedCopy(beside, fd, path);
    if (code == ERROR_SUCCESS && aside.folder >= 0) code = PutBackEndedCopy(aside, fd, path);
    if (code != ERROR_SUCCESS) return code;
    const std::string& copyName = place.name;
    const std::string& copyPath = place.path;

    const CDescriptor copy(MakeCopyAside(place, path, fd, now, code));
    if (copy.Get() < 0) return code;
    code = ::lseek(fd, 0, SEEK_SET) < 0 ? ErrorFromErrno(errno, path, ERROR_ALREADY_EXISTS) : fill(fd, path);
    if (code == ERROR_SUCCESS)
        if (const off_t end = ::lseek(fd, 0, SEEK_CUR); end < 0 || ::ftruncate(fd, end) != 0)
            code = ErrorFromErrno(errno, path, ERROR_ALREADY_EXISTS);
    if (code == ERROR_SUCCESS && !FlushNative(fd, path)) code = GetLastError();
    // Told as done only where the name still leads to the file written.
    if (code == ERROR_SUCCESS) code = KeepIfNameReplaced(place, folder, name, fd, path, now);
    // Written: the copy goes. Where the write fails, or the copy cannot go, the old bytes come back and
    // the copy goes then (where it still cannot, it holds what the file holds), and the save fails.
    if (code == ERROR_SUCCESS) code = TakeCopyAway(place.folder, copyName.c_str(), copyPath);
    if (code != ERROR_SUCCESS && CopyBytes(copy.Get(), copyPath, fd, path) == ERROR_SUCCESS)
        TakeCopyAway(place.folder, copyName.c_str(), copyPath);
    FlushFolderAt(place.folder, ".", FolderOf(copyPath));
    return code;
}

DWORD WaitForInPlaceWriter(int fd) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kInPlaceWait);
    for (;;) {
        int error = 0;
        while (::flock(fd, LOCK_SH | LOCK_NB) != 0 && (error = errno) == EINTR) {
        }
        if (error != EWOULDBLOCK) return ERROR_SUCCESS;
        if (StopSignalPending()) return ERROR_OPERATION_ABORTED;
        if (std::chrono::steady_clock::now() >= deadline) return ERROR_SHARING_VIOLATION;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

std::string KeptSaveOf(const std::string& nativePath) {
    CKeptSaves& saves = KeptSaves();
    const std::lock_guard<std::mutex> hold(saves.lock);
    const auto found = saves.kept.find(nativePath);
    return found == saves.kept.end() ? std::string() : found->second;
}

DWORD WriteOverInPlace(int folder, const char* from, const char* to, const std::string& toPath) {
    const std::string fromPath = FolderOf(toPath) + "/" + from;
    const CDescriptor source(::openat(folder, from, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (source.Get() < 0) return ErrorFromErrno(errno, fromPath, ERROR_ALREADY_EXISTS);
    const CDescriptor target(::openat(folder, to, O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (target.Get() < 0) return ErrorFromErrno(errno, toPath, ERROR_ALREADY_EXISTS);
    struct stat st {};
    for (const int fd : {source.Get(), target.Get()}) {
        if (::fstat(fd, &st) != 0) return CodeFromErrno(errno);
        if (!S_ISREG(st.st_mode)) return KindCode(st.st_mode);
    }
    if (const int flags = ::fcntl(target.Get(), F_GETFL); flags >= 0)
        ::fcntl(target.Get(), F_SETFL, flags & ~O_NONBLOCK);
    // Its readers wait for it (WaitForInPlaceWriter), as for any writer in place.
    if (const DWORD code = LockWaiting(target.Get()); code != ERROR_SUCCESS) return code;
    if (const DWORD code = CopyBytes(source.Get(), fromPath, target.Get(), toPath); code != ERROR_SUCCESS) return code;
    if (const DWORD code = TakeCopyAway(folder, from, fromPath); code != ERROR_SUCCESS) return code;
    FlushFolderAt(folder, ".", FolderOf(toPath));
    return ERROR_SUCCESS;
}

void DropEndedCopy(int folder, std::string_view file, unsigned long long inode) {
    const std::string copy = CopyAsideName(file, inode);
    struct stat st {};
    if (::fstatat(folder, copy.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) return;
    const CDescriptor fd(::openat(folder, copy.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (fd.Get() >= 0 && LockWaiting(fd.Get()) == ERROR_SUCCESS && StillNamed(fd.Get(), folder, copy.c_str()))
        ::unlinkat(folder, copy.c_str(), 0);
}

CPutBack PutBackIfEnded(int copyFolder, const char* copy, const std::string& copyPath, int folder,
                        std::string_view file, unsigned long long inode, CFolderWalk* walk) {
    const std::string filePath = Through(folder, file);
    struct stat st {};
    if (::fstatat(copyFolder, copy, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) return {};
    const CDescriptor kept(::openat(copyFolder, copy, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (kept.Get() < 0)
        return errno == ENOENT ? CPutBack{} : CPutBack{CPutBack::Unread, ErrorFromErrno(errno, copyPath, 0)};
    // A live writer holds its copy's lock, and so does a file system without flock: both stay.
    if (::fstat(kept.Get(), &st) != 0 || !S_ISREG(st.st_mode) || TryLockNative(kept.Get()) != 0 ||
        !StillNamed(kept.Get(), copyFolder, copy))
        return {};
    const std::string name(file);
    const CDescriptor target(::openat(folder, name.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (target.Get() < 0) {
        const int error = errno;
        const DWORD kind = FileKindAt(folder, name.c_str());
        return {CPutBack::Kept, kind != ERROR_SUCCESS ? kind : ErrorFromErrno(error, filePath, 0)};
    }
    if (::fstat(target.Get(), &st) != 0) return {CPutBack::Kept, CodeFromErrno(errno)};
    if (!S_ISREG(st.st_mode)) return {CPutBack::Kept, KindCode(st.st_mode)};
    if (std::uint64_t(st.st_ino) != inode) return {CPutBack::Replaced, ERROR_SUCCESS};
    // A live writer of the file holds it: it puts the copy back itself.
    if (TryLockNative(target.Get()) == EWOULDBLOCK) return {};
    if (walk && !walk->InPlace()) return {};
    if (const int flags = ::fcntl(target.Get(), F_GETFL); flags >= 0)
        ::fcntl(target.Get(), F_SETFL, flags & ~O_NONBLOCK);
    if (const DWORD code = CopyBytes(kept.Get(), copyPath, target.Get(), filePath); code != ERROR_SUCCESS)
        return {CPutBack::Kept, code};
    if (const DWORD code = TakeCopyAway(copyFolder, copy, copyPath); code != ERROR_SUCCESS)
        return {CPutBack::Back, code};
    FlushFolderAt(copyFolder, ".", FolderOf(copyPath));
    return {CPutBack::Back, ERROR_SUCCESS};
}

}  // namespace Win32
