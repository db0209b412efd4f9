#include "platform/win32/InPlace.h"

#include <cerrno>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/file.h>
#include <sys/ioctl.h>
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

// Takes the lock (flock; a reader's shared one where shared) of the open file, waiting for another holder
// up to kInPlaceWait: 0, else EWOULDBLOCK where the holder keeps it, ECANCELED where a stop signal waits
// meanwhile, or the errno of a file system without flock.
int LockWithin(int fd, bool shared = false) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kInPlaceWait);
    for (;;) {
        const int error = TryLockNative(fd, shared);
        if (error != EWOULDBLOCK) return error;
        if (StopSignalPending()) return ECANCELED;
        if (std::chrono::steady_clock::now() >= deadline) return EWOULDBLOCK;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

// The file's lock for its writer (LockWithin): ERROR_SUCCESS (also on a file system without flock, where
// the file goes unlocked), ERROR_SHARING_VIOLATION where the holder keeps it, ERROR_OPERATION_ABORTED
// where a stop signal waits meanwhile.
DWORD LockWaiting(int fd, bool shared = false) {
    const int error = LockWithin(fd, shared);
    return error == EWOULDBLOCK ? DWORD(ERROR_SHARING_VIOLATION)
           : error == ECANCELED ? DWORD(ERROR_OPERATION_ABORTED)
                                : DWORD(ERROR_SUCCESS);
}

// Whether the access ACL of the open file (system.posix_acl_access: a version, then entries of a tag, the
// rights and an id, little-endian) gives write to another than the owner: a named user's, the owning
// group's or a named group's entry with write, where the mask lets it through.
bool AclGivesWrite(int fd) {
    std::string acl;
    if (!ReadWhole([fd](char* into, std::size_t size) { return ::fgetxattr(fd, kAccessAcl, into, size); }, acl))
        return false;
    const auto half = [&acl](std::size_t at) {
        return unsigned(static_cast<unsigned char>(acl[at])) | unsigned(static_cast<unsigned char>(acl[at + 1])) << 8;
    };
    constexpr unsigned kUser = 0x02, kGroupObject = 0x04, kGroup = 0x08, kMask = 0x10, kWrite = 0x02;
    bool writes = false, maskLets = true;
    for (std::size_t at = 4; at + 8 <= acl.size(); at += 8) {
        const unsigned tag = half(at), rights = half(at + 2);
        if (tag == kMask) maskLets = (rights & kWrite) != 0;
        if ((tag == kUser || tag == kGroupObject || tag == kGroup) && (rights & kWrite) != 0) writes = true;
    }
    return writes && maskLets;
}

// Takes the copy aside under the name in the folder away, asking the fault switch: ERROR_SUCCESS where it
// is gone, else why not.
DWORD TakeCopyAway(int folder, const char* copy, const std::string& copyPath) {
    if (FileOperationFails(FileOperation::Delete, copyPath)) return ERROR_ACCESS_DENIED;
    return ::unlinkat(folder, copy, 0) == 0 ? DWORD(ERROR_SUCCESS) : ErrorFromErrno(errno, copyPath, 0);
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
    // Its owner's write where the file had it before the save: a read-only mark comes back at a put-back.
    const bool readOnly = (st.st_mode & S_IWUSR) == 0 || ReadOnlyTakenOff(st.st_dev, st.st_ino);
    mode_t bits = S_IRUSR | (readOnly ? 0 : S_IWUSR) | (st.st_mode & S_IROTH);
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
    FlushFolderAt(folder, ".", ParentOf(copyPath));
    return copy;
}

// Puts back into the file open as fd (its native path path) the bytes that an ended writer's copy of it in
// the place holds where the rule lets them (LookAtCopy), and takes the copy away: ERROR_SUCCESS (also where
// there is none or the rule refuses it), else why not (a copy of this account's that cannot be read). free tells
// whether the place's name is free for this save's copy: nothing stands under it any longer.
DWORD PutBackEndedCopy(const CCopyPlace& place, int fd, const std::string& path, bool& free) {
    CHeldFolder ended;
    const CCopyLook look = LookAtCopy(place.folder, place.name.c_str(), WriterName(place.name), fd, &ended);
    free = look.what == CCopyLook::Absent;
    // One of this account's that cannot be read now keeps the file as it is until it can.
    if (look.what == CCopyLook::Unread) return look.why;
    if (look.what != CCopyLook::Trusted) return ERROR_SUCCESS;
    DWORD code = CopyBytes(ended.Descriptor(), place.path, fd, path);
    if (code == ERROR_SUCCESS) code = TakeCopyAway(place.folder, place.name.c_str(), place.path);
    free = code == ERROR_SUCCESS;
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
    const CHeldFolder made(MakeCopyAside(kept, path, fd, st, code));
    CKeptSaves& saves = KeptSaves();
    const std::lock_guard<std::mutex> hold(saves.lock);
    saves.kept[path] = made.Descriptor() >= 0 ? kept.path : std::string();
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

// Whether the text is a stamp as CopyStamp gives it.
bool ReadStamp(std::string_view stamp) {
    unsigned long long number = 0;
    if (stamp.size() < 2) return false;
    if (stamp[0] == 'g') return ReadDigits(stamp.substr(1), 20, number);
    const std::size_t dot = stamp.find('.');
    return stamp[0] == 'b' && dot != std::string_view::npos && ReadDigits(stamp.substr(1, dot - 1), 20, number) &&
           ReadDigits(stamp.substr(dot + 1), 9, number);
}

// The numbers of a copy's name, split at each '-' (the last part the stamp where there is one more than
// count): false where they are not count numbers, or those and a stamp.
bool ReadNumbers(std::string_view digits, std::size_t count, unsigned long long* numbers, std::string_view& stamp) {
    for (std::size_t k = 0; k < count; ++k) {
        const std::size_t dash = digits.find('-');
        const bool last = k + 1 == count;
        if ((!last && dash == std::string_view::npos) || !ReadDigits(digits.substr(0, dash), 20, numbers[k]))
            return false;
        digits = dash == std::string_view::npos ? std::string_view() : digits.substr(dash + 1);
        if (last && dash != std::string_view::npos && digits.empty()) return false;
    }
    stamp = digits;
    return stamp.empty() || ReadStamp(stamp);
}

}  // namespace

CWriterName WriterName(std::string_view name) {
    const std::size_t mark = name.rfind(".~");
    if (mark == std::string_view::npos || mark == 0 || name.size() <= mark + kMarkLength) return {};
    const std::string_view kind = name.substr(mark, kMarkLength), digits = name.substr(mark + kMarkLength);
    CWriterName found{CWriterName::None, name.substr(0, mark), 0, 0, {}};
    if (kind == kAsideMark) {
        unsigned long long numbers[2] = {};
        if (!ReadNumbers(digits, 2, numbers, found.stamp)) return {};
        found.kind = CWriterName::Aside;
        found.folder = numbers[0];
        found.number = numbers[1];
    } else if (kind == kCopyMark) {
        if (!ReadNumbers(digits, 1, &found.number, found.stamp)) return {};
        found.kind = CWriterName::Copy;
    } else if (kind == kTempMark && ReadDigits(digits, 9, found.number)) {
        found.kind = CWriterName::Temp;
    } else {
        return {};
    }
    return found;
}

std::string CopyStamp(int fd) {
    // Appended, not "b" + ...: GCC 12 -O3 warns falsely (-Wrestrict) on a literal before a temporary.
    std::string stamp;
    struct statx st {};
    if (::statx(fd, "", AT_EMPTY_PATH, STATX_BTIME, &st) == 0 && (st.stx_mask & STATX_BTIME) != 0 &&
        st.stx_btime.tv_sec >= 0)
        return stamp.append("b")
            .append(std::to_string(st.stx_btime.tv_sec))
            .append(".")
            .append(std::to_string(st.stx_btime.tv_nsec));
    // The generation by an open of the file itself, where fd is open for its name alone.
    long generation = 0;
    if (::ioctl(fd, FS_IOC_GETVERSION, &generation) != 0) {
        if (errno != EBADF) return {};
        const CHeldFolder opened(::open(Through(fd).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
        if (opened.Descriptor() < 0 || ::ioctl(opened.Descriptor(), FS_IOC_GETVERSION, &generation) != 0) return {};
    }
    return stamp.append("g").append(std::to_string(std::uint32_t(generation)));
}

std::string CopyAsideName(std::string_view file, unsigned long long inode, std::string_view stamp) {
    std::string name = std::string(file) + kCopyMark + std::to_string(inode);
    if (!stamp.empty()) name.append("-").append(stamp);
    return name;
}

std::string AsideCopyName(std::string_view file, unsigned long long folder, unsigned long long inode,
                          std::string_view stamp) {
    std::string name = std::string(file) + kAsideMark + std::to_string(folder) + "-" + std::to_string(inode);
    if (!stamp.empty()) name.append("-").append(stamp);
    return name;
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
    const CHeldFolder aside(OpenAsideFolder(path));
    return aside.Descriptor() >= 0;
}

bool SavesInPlace(int folder, const struct stat& st) { return LinkedElsewhere(st) || CopiesAsideElsewhere(folder); }

namespace {

// The read-only marks taken off for saves, by device and inode.
struct CReadOnlyNotes {
    std::mutex lock;
    std::vector<std::pair<unsigned long long, unsigned long long>> files;
};
CReadOnlyNotes& ReadOnlyNotes() {
    static CReadOnlyNotes notes;
    return notes;
}

}  // namespace

void NoteReadOnlyTakenOff(unsigned long long device, unsigned long long inode, bool takenOff) {
    CReadOnlyNotes& notes = ReadOnlyNotes();
    const std::lock_guard held(notes.lock);
    std::erase(notes.files, std::pair(device, inode));
    if (takenOff) notes.files.emplace_back(device, inode);
}

bool ReadOnlyTakenOff(unsigned long long device, unsigned long long inode) {
    CReadOnlyNotes& notes = ReadOnlyNotes();
    const std::lock_guard held(notes.lock);
    return std::find(notes.files.begin(), notes.files.end(), std::pair(device, inode)) != notes.files.end();
}

bool CopyWriterEnded(int fd) { return LockWithin(fd) == 0; }

CCopyLook LookAtCopy(int copyFolder, const char* copy, const CWriterName& written, int file, CHeldFolder* held) {
    struct stat st {
    }, of{};
    if (::fstatat(copyFolder, copy, &st, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT ? CCopyLook{} : CCopyLook{CCopyLook::Unread, CodeFromErrno(errno)};
    if (!S_ISREG(st.st_mode)) return {CCopyLook::NotPlain, KindCode(st.st_mode)};
    const bool fileThere = file >= 0 && ::fstat(file, &of) == 0 && S_ISREG(of.st_mode);
    // Made by this account or by the file's owner, with one name, and writable by no other account.
    const auto foreign = [&](const struct stat& copied) {
        return (copied.st_uid != ::geteuid() && !(fileThere && copied.st_uid == of.st_uid)) || copied.st_nlink != 1 ||
               (copied.st_mode & (S_IWGRP | S_IWOTH)) != 0;
    };
    if (foreign(st)) return {CCopyLook::Foreign, ERROR_SUCCESS};
    CHeldFolder opened(::openat(copyFolder, copy, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    const int fd = opened.Descriptor();
    if (fd < 0) return errno == ENOENT ? CCopyLook{} : CCopyLook{CCopyLook::Unread, CodeFromErrno(errno)};
    if (::fstat(fd, &st) != 0) return {CCopyLook::Unread, CodeFromErrno(errno)};
    if (!S_ISREG(st.st_mode)) return {CCopyLook::NotPlain, KindCode(st.st_mode)};
    if (foreign(st) || AclGivesWrite(fd)) return {CCopyLook::Foreign, ERROR_SUCCESS};
    if (!CopyWriterEnded(fd) || !StillNamed(fd, copyFolder, copy)) return {};
    const bool matched = fileThere && of.st_dev == st.st_dev && std::uint64_t(of.st_ino) == written.number &&
                         !written.stamp.empty() && CopyStamp(file) == written.stamp;
    if (held) *held = std::move(opened);
    return {matched ? CCopyLook::Trusted : CCopyLook::Unmatched, ERROR_SUCCESS};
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
    const CHeldFolder file(::openat(folder, name, O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    const int fd = file.Descriptor();
    if (fd < 0) return ErrorFromErrno(errno, path, ERROR_ALREADY_EXISTS);
    struct stat now {};
    if (::fstat(fd, &now) != 0) return CodeFromErrno(errno);
    if (!S_ISREG(now.st_mode)) return KindCode(now.st_mode);
    // Another file put under the name since the writer looked is not written over.
    if (now.st_dev != st.st_dev || now.st_ino != st.st_ino) return ERROR_SHARING_VIOLATION;
    if (const int flags = ::fcntl(fd, F_GETFL); flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    if (const DWORD locked = LockWaiting(fd); locked != ERROR_SUCCESS) return locked;

    // Beside the file, else in the aside folder, by the inodes of the file's folder and of the file, and
    // the file's stamp.
    const std::string stamp = CopyStamp(fd);
    CCopyPlace beside{folder, CopyAsideName(name, std::uint64_t(now.st_ino), stamp), {}}, aside;
    beside.path = path.substr(0, leaf) + beside.name;
    std::string asidePath;
    const CHeldFolder asideFolder(OpenAsideFolder(asidePath));
    if (struct stat in{}; asideFolder.Descriptor() >= 0 && ::fstat(folder, &in) == 0) {
        aside = {asideFolder.Descriptor(),
                 AsideCopyName(name, std::uint64_t(in.st_ino), std::uint64_t(now.st_ino), stamp),
                 {}};
        aside.path = asidePath + "/" + aside.name;
    }
    // A copy of this very file that an ended writer left holds its last whole bytes: they come back first.
    // Anything else under a copy's name stays as it is, and this save's copy takes the other name.
    bool besideFree = true, asideFree = false;
    DWORD code = PutBackEndedCopy(beside, fd, path, besideFree);
    if (code == ERROR_SUCCESS && aside.folder >= 0) code = PutBackEndedCopy(aside, fd, path, asideFree);
    if (code != ERROR_SUCCESS) return code;
    // In the aside folder where the file's folder refuses a new name (CopiesAsideElsewhere, the aside
    // folder opened above); where that is gone meanwhile, the folder's refusal is told.
    const bool refused = RefusesNewNames(folder);
    const bool besideFirst = aside.folder < 0 || !refused;
    const CCopyPlace* chosen = besideFirst ? (besideFree  ? &beside
                                              : asideFree ? &aside
                                                          : nullptr)
                                           : (asideFree                ? &aside
                                              : besideFree && !refused ? &beside
                                                                       : nullptr);
    if (!chosen) return ERROR_COPY_NAME_TAKEN;
    const CCopyPlace& place = *chosen;
    const std::string& copyName = place.name;
    const std::string& copyPath = place.path;

    const CHeldFolder copy(MakeCopyAside(place, path, fd, now, code));
    if (copy.Descriptor() < 0) return code;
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
    if (code != ERROR_SUCCESS && CopyBytes(copy.Descriptor(), copyPath, fd, path) == ERROR_SUCCESS)
        TakeCopyAway(place.folder, copyName.c_str(), copyPath);
    FlushFolderAt(place.folder, ".", ParentOf(copyPath));
    if (code == ERROR_SUCCESS) NoteReadOnlyTakenOff(now.st_dev, now.st_ino, false);
    return code;
}

DWORD WaitForInPlaceWriter(int fd) { return LockWaiting(fd, true); }

std::string KeptSaveOf(const std::string& nativePath) {
    CKeptSaves& saves = KeptSaves();
    const std::lock_guard<std::mutex> hold(saves.lock);
    const auto found = saves.kept.find(nativePath);
    return found == saves.kept.end() ? std::string() : found->second;
}

DWORD WriteOverInPlace(int folder, const char* from, const char* to, const std::string& toPath) {
    const std::string fromPath = ParentOf(toPath) + "/" + from;
    const CHeldFolder source(::openat(folder, from, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (source.Descriptor() < 0) return ErrorFromErrno(errno, fromPath, ERROR_ALREADY_EXISTS);
    const CHeldFolder target(::openat(folder, to, O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (target.Descriptor() < 0) return ErrorFromErrno(errno, toPath, ERROR_ALREADY_EXISTS);
    struct stat st {};
    for (const int fd : {source.Descriptor(), target.Descriptor()}) {
        if (::fstat(fd, &st) != 0) return CodeFromErrno(errno);
        if (!S_ISREG(st.st_mode)) return KindCode(st.st_mode);
    }
    if (const int flags = ::fcntl(target.Descriptor(), F_GETFL); flags >= 0)
        ::fcntl(target.Descriptor(), F_SETFL, flags & ~O_NONBLOCK);
    // Its readers wait for it (WaitForInPlaceWriter), as for any writer in place.
    if (const DWORD code = LockWaiting(target.Descriptor()); code != ERROR_SUCCESS) return code;
    if (const DWORD code = CopyBytes(source.Descriptor(), fromPath, target.Descriptor(), toPath); code != ERROR_SUCCESS)
        return code;
    if (const DWORD code = TakeCopyAway(folder, from, fromPath); code != ERROR_SUCCESS) return code;
    FlushFolderAt(folder, ".", ParentOf(toPath));
    return ERROR_SUCCESS;
}

void DropEndedCopy(int folder, std::string_view file, unsigned long long inode, std::string_view stamp) {
    if (stamp.empty()) return;
    const std::string copy = CopyAsideName(file, inode, stamp);
    // Of a file no longer there: this account's copy of an ended writer, never one the rule refuses.
    if (LookAtCopy(folder, copy.c_str(), WriterName(copy), -1).what == CCopyLook::Unmatched)
        ::unlinkat(folder, copy.c_str(), 0);
}

DWORD UnmatchedCopyStands(int folder, std::string_view name, int file, const std::vector<std::string>& copies) {
    for (const std::string& copy : copies)
        if (const CWriterName written = WriterName(copy);
            written.kind == CWriterName::Copy && written.file == name &&
            LookAtCopy(folder, copy.c_str(), written, file).what == CCopyLook::Unmatched)
            return ERROR_COPY_ASIDE_STANDS;
    struct stat in {};
    if (Aside().folder < 0 || ::fstat(folder, &in) != 0) return ERROR_SUCCESS;
    std::string path;
    const CHeldFolder aside(OpenAsideFolder(path));
    if (aside.Descriptor() < 0) return ERROR_SUCCESS;
    for (const std::string& copy : AsideCopiesLeft())
        if (const CWriterName written = WriterName(copy);
            written.file == name && written.folder == std::uint64_t(in.st_ino) &&
            LookAtCopy(aside.Descriptor(), copy.c_str(), written, file).what == CCopyLook::Unmatched)
            return ERROR_COPY_ASIDE_STANDS;
    return ERROR_SUCCESS;
}

CPutBack PutBackIfEnded(int copyFolder, const char* copy, const std::string& copyPath, int folder,
                        const CWriterName& written, CFolderWalk* walk) {
    const std::string name(written.file);
    const std::string filePath = Through(folder, name);
    const CHeldFolder named(::openat(folder, name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    CHeldFolder kept;
    switch (const CCopyLook look = LookAtCopy(copyFolder, copy, written, named.Descriptor(), &kept); look.what) {
        case CCopyLook::Absent:
            return {};
        case CCopyLook::NotPlain:
            return {CPutBack::NotPlain, look.why};
        case CCopyLook::Foreign:
            return {CPutBack::Foreign, ERROR_SUCCESS};
        case CCopyLook::Unread:
            return {CPutBack::Unread, look.why};
        case CCopyLook::Unmatched:
            // Where no plain file is under the name, the copy cannot go back; else it is another file's.
            if (const DWORD kind = FileKindAt(folder, name.c_str()); kind != ERROR_SUCCESS)
                return {CPutBack::Kept, kind};
            return {CPutBack::Replaced, ERROR_SUCCESS};
        case CCopyLook::Trusted:
            break;
    }
    const CHeldFolder target(::openat(folder, name.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (target.Descriptor() < 0) {
        const int error = errno;
        const DWORD kind = FileKindAt(folder, name.c_str());
        return {CPutBack::Kept, kind != ERROR_SUCCESS ? kind : ErrorFromErrno(error, filePath, 0)};
    }
    struct stat st {
    }, copied{};
    if (::fstat(target.Descriptor(), &st) != 0) return {CPutBack::Kept, CodeFromErrno(errno)};
    // The file the rule matched, still under its name.
    if (!StillNamed(target.Descriptor(), folder, name.c_str()) || !StillNamed(named.Descriptor(), folder, name.c_str()))
        return {};
    // A live writer of the file holds it: it puts the copy back itself.
    if (TryLockNative(target.Descriptor()) == EWOULDBLOCK) return {};
    if (walk && !walk->InPlace()) return {};
    if (const int flags = ::fcntl(target.Descriptor(), F_GETFL); flags >= 0)
        ::fcntl(target.Descriptor(), F_SETFL, flags & ~O_NONBLOCK);
    if (const DWORD code = CopyBytes(kept.Descriptor(), copyPath, target.Descriptor(), filePath); code != ERROR_SUCCESS)
        return {CPutBack::Kept, code};
    // A read-only mark taken off for the save comes back.
    if (::fstat(kept.Descriptor(), &copied) == 0 && (copied.st_mode & S_IWUSR) == 0 && (st.st_mode & S_IWUSR) != 0)
        ::fchmod(target.Descriptor(), (st.st_mode & 07777) & ~mode_t(S_IWUSR));
    if (const DWORD code = TakeCopyAway(copyFolder, copy, copyPath); code != ERROR_SUCCESS)
        return {CPutBack::Back, code};
    FlushFolderAt(copyFolder, ".", ParentOf(copyPath));
    return {CPutBack::Back, ERROR_SUCCESS};
}

}  // namespace Win32
