/*
 * Looks up owners and modes with stat calls and compares them with the effective user, so a
 * process running under a changed effective id is judged by that one. Two functions change the
 * disk: one widens a file's mode, the other unlinks a file, and both refuse anything but a plain
 * file.
 */
#include "platform/win32/Ownership.h"

#include <cerrno>
#include <filesystem>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/win32/Account.h"
#include "platform/win32/FileFaults.h"
#include "platform/win32/FilePaths.h"
#include "platform/win32/LastError.h"
#include "platform/win32/PosixError.h"

namespace {

// The folder above the path, as the walk up takes it: "/" stays the last.
std::string Parent(const std::string& path) {
    const std::string parent = std::filesystem::path(path).parent_path().string();
    // A bare relative name such as "a" has an empty parent, which also becomes "/".
    return parent.empty() ? std::string("/") : parent;
}

}  // namespace

bool Win32::RunsAsRoot() { return ::geteuid() == 0; }

bool Win32::OwnsFile(const UnicodeString& windowsPath) {
    const std::string path = NativePath(windowsPath);
    struct stat st {};
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && st.st_uid == ::geteuid();
}

// On failure the path is kept and the owner stays -1, unlike NearestThere, whose failure empties
// the path too.
Win32::COwned Win32::OwnedThere(int descriptor, const std::string& path) {
    struct stat st {};
    if (descriptor < 0 || ::fstat(descriptor, &st) != 0) return {path};
    return {path, st.st_uid, st.st_gid, unsigned(st.st_mode)};
}

// With only /a present, /a/b/c fails twice with ENOENT and /a is returned.
Win32::COwned Win32::NearestThere(const std::string& nativePath) {
    for (std::string path = nativePath; !path.empty();) {
        struct stat st {};
        if (::stat(path.c_str(), &st) == 0) return {path, st.st_uid, st.st_gid, unsigned(st.st_mode)};
        // ENOTDIR means a part of the path is a file, so the climb ends at that file. Any other
        // error stops it, since something nearer may exist unseen.
        if (errno != ENOENT && errno != ENOTDIR) return {};
        const std::string parent = Parent(path);
        // "/" is its own parent; without this the loop would not end.
        if (parent == path) break;
        path = parent;
    }
    return {};
}

DWORD Win32::LetOwnerReadAndWrite(const std::string& nativePath) {
    // O_PATH needs no read permission on the file, which may be just what is lacking. Together
    // with O_NOFOLLOW it opens a link itself, so the kind check below reports it.
    const int file = ::open(nativePath.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    if (file < 0) return CodeFromErrno(errno);
    struct stat st {};
    DWORD code = ERROR_SUCCESS;
    if (::fstat(file, &st) != 0)
        code = CodeFromErrno(errno);
    else if (!S_ISREG(st.st_mode))
        code = KindCode(st.st_mode);
    else if (st.st_uid == ::geteuid() && (st.st_mode & (S_IRUSR | S_IWUSR)) != (S_IRUSR | S_IWUSR)) {
        // The file itself, by its descriptor's name (fchmod takes no descriptor opened for its path
        // alone); by its path where the system has no /proc.
        const mode_t mode = (st.st_mode & 07777) | S_IRUSR | S_IWUSR;
        // Mode 0040 becomes 0640 here.
        if (::chmod(("/proc/self/fd/" + std::to_string(file)).c_str(), mode) != 0 &&
            (errno != ENOENT || ::chmod(nativePath.c_str(), mode) != 0))
            code = CodeFromErrno(errno);
    }
    ::close(file);
    return code;
}

UnicodeString Win32::OwnerName(const UnicodeString& windowsPath) {
    const std::string path = NativePath(windowsPath);
    struct stat st {};
    if (path.empty() || ::lstat(path.c_str(), &st) != 0) return {};
    return UnicodeString::FromUtf8(UserName(st.st_uid));
}

DWORD Win32::TakeAwayLeftover(const UnicodeString& windowsPath) {
    const std::string path = NativePath(windowsPath);
    if (path.empty()) return ERROR_PATH_NOT_FOUND;
    if (const DWORD plain = PlainOrAbsentNative(path, false); plain != ERROR_SUCCESS) return plain;
    struct stat st {};
    // Success above covers both a plain file and nothing; this tells them apart, so the fault
    // switch is asked only about a file that exists.
    if (::lstat(path.c_str(), &st) != 0) return ERROR_SUCCESS;
    if (FileOperationFails(FileOperation::Delete, path)) return ERROR_ACCESS_DENIED;
    // ENOENT means the file went in the meantime, which is the result wanted.
    if (::unlink(path.c_str()) == 0 || errno == ENOENT) return ERROR_SUCCESS;
    return errno == EPERM ? DWORD(ERROR_ACCESS_DENIED) : ErrorFromErrno(errno, path, ERROR_ALREADY_EXISTS);
}
