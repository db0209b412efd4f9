#include "platform/win32/OpenFolder.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/win32/FileFaults.h"
#include "platform/win32/FilePaths.h"
#include "platform/win32/InPlace.h"
#include "platform/win32/LastError.h"
#include "platform/win32/PosixError.h"

namespace Win32 {
namespace {

BOOL Fail(DWORD code) {
    SetLastError(code);
    return FALSE;
}

}  // namespace

DWORD FileKindAt(int folder, const char* name) {
    struct stat st {};
    if (::fstatat(folder, name, &st, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT ? ERROR_FILE_NOT_FOUND : CodeFromErrno(errno);
    if (!S_ISLNK(st.st_mode)) return KindCode(st.st_mode);
    // A link is told by where it leads: a plain file there makes it no less a link.
    if (::fstatat(folder, name, &st, 0) == 0) return S_ISREG(st.st_mode) ? ERROR_NAME_IS_LINK : KindCode(st.st_mode);
    return errno == ENOENT ? ERROR_LINK_LEADS_NOWHERE : CodeFromErrno(errno);
}

COpenFolder::~COpenFolder() { Close(); }

void COpenFolder::Close() {
    if (fFolder >= 0) ::close(fFolder);
    fFolder = -1;
}

bool COpenFolder::Open(const UnicodeString& path) {
    Close();
    fNative = NativePath(path);
    while (fNative.size() > 1 && fNative.back() == '/') fNative.pop_back();
    if (fNative.empty()) return Fail(ERROR_PATH_NOT_FOUND);
    // For its names alone, so that a folder the account may write and search but not read will do.
    fFolder = ::open(fNative.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (fFolder < 0) return Fail(errno == ENOENT ? ERROR_PATH_NOT_FOUND : CodeFromErrno(errno));
    return true;
}

std::string COpenFolder::NativeOf(const UnicodeString& name) const { return fNative + "/" + name.ToUtf8(); }

DWORD COpenFolder::FileKind(const UnicodeString& name) const { return FileKindAt(fFolder, name.ToUtf8().c_str()); }

DWORD COpenFolder::ReplaceRefused(const UnicodeString& name) const {
    return ReplaceRefusedAt(fFolder, name.ToUtf8().c_str());
}

DWORD COpenFolder::TakeOwnerAndModeOf(const UnicodeString& from, const UnicodeString& of) const {
    const std::string ofName = of.ToUtf8();
    struct stat st {};
    if (::fstatat(fFolder, ofName.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) return ERROR_SUCCESS;
    const std::string fromName = from.ToUtf8();
    // Opened to be read where it may be (its attributes are set by the open file), else for its name.
    int fd = ::openat(fFolder, fromName.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0 && errno == EACCES) fd = ::openat(fFolder, fromName.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return ErrorFromErrno(errno, NativeOf(from), ERROR_ALREADY_EXISTS);
    const DWORD code = TakeAllOf(fd, fFolder, ofName.c_str(), NativeOf(of), st);
    ::close(fd);
    return code;
}

BOOL COpenFolder::MoveFile(const UnicodeString& from, const UnicodeString& to) const {
    const std::string fromName = from.ToUtf8(), toName = to.ToUtf8(), target = NativeOf(to);
    if (const DWORD kind = FileKindAt(fFolder, fromName.c_str()); kind != ERROR_SUCCESS) return Fail(kind);
    const DWORD there = FileKindAt(fFolder, toName.c_str());
    if (there != ERROR_SUCCESS && there != ERROR_FILE_NOT_FOUND) return Fail(there);
    // The read-only attribute holds whatever the process's rights, as on Windows, and so do the owner's,
    // the group's and the mode's say on who may write the file.
    if (there == ERROR_SUCCESS) {
        if (const DWORD refused = ReplaceRefused(to); refused != ERROR_SUCCESS) return Fail(refused);
        struct stat st {};
        if (::fstatat(fFolder, toName.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
            return Fail(ErrorFromErrno(errno, target, ERROR_ALREADY_EXISTS));
        const DWORD kept = LinkedElsewhere(st) ? DWORD(ERROR_OWNER_NOT_KEPT) : TakeOwnerAndModeOf(from, to);
        // What a new file could not keep, the file keeps: the bytes moved are written into it, and the file
        // moved goes then, where it is one this account may write (another account's is not its to take).
        if (kept == ERROR_OWNER_NOT_KEPT && ReplaceRefused(from) == ERROR_SUCCESS) {
            if (FileOperationFails(FileOperation::Rename, target)) return Fail(ERROR_ACCESS_DENIED);
            const DWORD code = WriteOverInPlace(fFolder, fromName.c_str(), toName.c_str(), target);
            return code == ERROR_SUCCESS ? TRUE : Fail(code);
        }
        if (kept != ERROR_SUCCESS) return Fail(kept);
    }
    if (FileOperationFails(FileOperation::Rename, target)) return Fail(ERROR_ACCESS_DENIED);
    if (::renameat(fFolder, fromName.c_str(), fFolder, toName.c_str()) != 0)
        return Fail(ErrorFromErrno(errno, target, ERROR_ALREADY_EXISTS));
    // The new name reaches the disk before the call returns; a failed flush leaves the rename standing.
    FlushFolderAt(fFolder, ".", fNative);
    return TRUE;
}

BOOL COpenFolder::DeleteFile(const UnicodeString& name) const {
    const std::string file = name.ToUtf8();
    if (const DWORD kind = FileKindAt(fFolder, file.c_str()); kind != ERROR_SUCCESS) return Fail(kind);
    struct stat st {};
    if (::fstatat(fFolder, file.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && (st.st_mode & S_IWUSR) == 0)
        return Fail(ERROR_ACCESS_DENIED);
    if (FileOperationFails(FileOperation::Delete, NativeOf(name))) return Fail(ERROR_ACCESS_DENIED);
    if (::unlinkat(fFolder, file.c_str(), 0) != 0)
        return Fail(ErrorFromErrno(errno, NativeOf(name), ERROR_ALREADY_EXISTS));
    return TRUE;
}

}  // namespace Win32
