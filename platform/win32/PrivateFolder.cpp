#include "platform/win32/PrivateFolder.h"

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <utility>

#include "platform/win32/FileApi.h"
#include "platform/win32/FileFaults.h"
#include "platform/win32/FilePaths.h"
#include "platform/win32/LastError.h"
#include "platform/win32/PosixError.h"

namespace Win32 {
namespace {

bool Fail(DWORD code) {
    SetLastError(code);
    return false;
}

// Why the name in the folder (a descriptor) could not be opened as a folder, the errno value of the
// open given: what stands there where it is no folder (a symbolic link among them), else the reason.
DWORD NoFolder(int at, const char* name, int error) {
    struct stat st {};
    if (::fstatat(at, name, &st, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISDIR(st.st_mode)) return KindCode(st.st_mode, true);
    return error == ENOENT ? DWORD(ERROR_PATH_NOT_FOUND) : CodeFromErrno(error);
}

// The folder at the native path opened for its names alone (O_PATH), from the drive's folder root
// on through no symbolic link, a part at a time; -1 with the last error set.
int OpenFolderWithoutLinks(const std::string& root, const std::string& native) {
    int at = ::open(root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (at < 0) {
        SetLastError(NoFolder(AT_FDCWD, root.c_str(), errno));
        return -1;
    }
    for (std::size_t start = root.size(); start < native.size();) {
        const std::size_t end = std::min(native.find('/', start), native.size());
        const std::string part = native.substr(start, end - start);
        start = end + 1;
        if (part.empty() || part == ".") continue;
        const int next = ::openat(at, part.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        const int error = errno;
        if (next < 0) SetLastError(NoFolder(at, part.c_str(), error));
        ::close(at);
        if (next < 0) return -1;
        at = next;
    }
    return at;
}

// The folder of the Windows path's drive where the native path lies in it, else "/".
std::string DriveFolderAbove(const UnicodeString& in, const std::string& native) {
    if (in.Length() < 2 || in[2] != u':') return "/";
    std::string root = NativePath(in.SubString(1, 2) + u"\\");
    while (root.size() > 1 && root.back() == '/') root.pop_back();
    if (root.empty() || root.front() != '/') return "/";
    if (root.size() == 1 || native == root ||
        (native.size() > root.size() && native.compare(0, root.size(), root) == 0 && native[root.size()] == '/'))
        return root;
    return "/";
}

// The native path of the Windows path without the slashes that end it.
std::string NativeFolderPath(const UnicodeString& path) {
    std::string native = NativePath(path);
    while (native.size() > 1 && native.back() == '/') native.pop_back();
    return native;
}

}  // namespace

namespace {
std::function<void(const std::string&)> gOpenWatcher;
}  // namespace

void Testing::SetOpenWatcher(std::function<void(const std::string& nativePath)> watcher) {
    gOpenWatcher = std::move(watcher);
}

DWORD OpenWithoutLinks(const UnicodeString& path, CHeldFolder& file) {
    file = CHeldFolder();
    const std::string native = NativeFolderPath(path);
    const std::size_t slash = native.rfind('/');
    if (native.empty() || native.front() != '/' || slash == native.size() - 1) return ERROR_FILE_NOT_FOUND;
    const std::string name = native.substr(slash + 1);
    const std::string folderPath = slash == 0 ? std::string("/") : native.substr(0, slash);
    const int folder = OpenFolderWithoutLinks(DriveFolderAbove(path, folderPath), folderPath);
    if (folder < 0) return GetLastError();
    // Looked at first, so that nothing but a plain file is opened; then the file opened is looked at
    // again, so that nothing put under the name meanwhile is read.
    struct stat st {};
    DWORD code = ERROR_SUCCESS;
    if (::fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        code = errno == ENOENT ? DWORD(ERROR_FILE_NOT_FOUND) : CodeFromErrno(errno);
    else if (!S_ISREG(st.st_mode))
        code = KindCode(st.st_mode);
    int fd = -1;
    if (code == ERROR_SUCCESS) {
        if (gOpenWatcher) gOpenWatcher(native);
        fd = ::openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd < 0)
            code = errno == ELOOP || errno == ENXIO ? FileKindAt(folder, name.c_str())
                   : errno == ENOENT                ? DWORD(ERROR_FILE_NOT_FOUND)
                                                    : CodeFromErrno(errno);
        else if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
            code = KindCode(st.st_mode);
    }
    ::close(folder);
    if (code != ERROR_SUCCESS) {
        if (fd >= 0) ::close(fd);
        return code;
    }
    file = CHeldFolder(fd);
    return ERROR_SUCCESS;
}

DWORD CFolderLock::Acquire(const UnicodeString& folder, DWORD timeoutMs, const std::function<void()>& onWait) {
    Release();
    const std::string native = NativeFolderPath(folder);
    if (native.empty() || native.front() != '/') return ERROR_PATH_NOT_FOUND;
    const std::string root = DriveFolderAbove(folder, native);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (bool first = true, told = false;; first = false) {
        const int path = OpenFolderWithoutLinks(root, native);
        if (path < 0) return GetLastError();
        // Opened to be read, as a lock needs; a folder alone, and no open waits.
        const int fd = ::openat(path, ".", O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC);
        const int openError = errno;
        ::close(path);
        if (fd < 0) return CodeFromErrno(openError);
        // The fault switch may fail the first attempt, as another holder by default.
        int error = first ? FileFault(FileOperation::Lock, native) : 0;
        if (error == 0) error = TryLockNative(fd);
        if (error != EWOULDBLOCK) {
            // Had, or on a file system without locks held without one: the folder locked must be the one
            // under the name still, else another took its place meanwhile and is locked in its turn.
            CIdentity locked, named;
            const int again = OpenFolderWithoutLinks(root, native);
            const bool same =
                again >= 0 && IdentityOf(fd, "", locked) && IdentityOf(again, "", named) && locked == named;
            if (again >= 0) ::close(again);
            if (same) {
                fFolder = fd;
                return ERROR_SUCCESS;
            }
        }
        ::close(fd);
        if (error == EWOULDBLOCK && !std::exchange(told, true) && onWait) onWait();
        if (std::chrono::steady_clock::now() >= deadline || StopSignalPending()) return ERROR_LOCK_VIOLATION;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

void CFolderLock::Release() {
    if (fFolder < 0) return;
    ::close(fFolder);  // lets the lock go
    fFolder = -1;
}

CPrivateFolder::~CPrivateFolder() { Remove(); }

bool CPrivateFolder::Make(const UnicodeString& in, const UnicodeString& stem) {
    Remove();
    const std::string native = NativeFolderPath(in);
    if (native.empty() || native.front() != '/') return Fail(ERROR_PATH_NOT_FOUND);
    // Links above the drive's folder are the machine's; below it none is followed.
    fAbove = OpenFolderWithoutLinks(DriveFolderAbove(in, native), native);
    if (fAbove < 0) return false;
    const std::string base = stem.ToUtf8() + ".";
    for (long k = 0; k < 100 && fName.empty(); ++k) {
        const std::string name = base + std::to_string(k == 0 ? long(::getpid()) : long(::getpid()) * 100 + k);
        if (::mkdirat(fAbove, name.c_str(), 0700) == 0)
            fName = name;
        else if (errno != EEXIST)
            break;
    }
    if (fName.empty()) {
        const DWORD code = errno == EEXIST ? DWORD(ERROR_ALREADY_EXISTS) : CodeFromErrno(errno);
        Remove();
        return Fail(code);
    }
    // Its mode whatever the umask took, then the folder opened to be read, through no link.
    const int made = ::openat(fAbove, fName.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    const std::string through = made >= 0 ? NameThrough(made, "") : std::string();
    if (made >= 0 &&
        (through.empty() ? ::fchmodat(fAbove, fName.c_str(), 0700, 0) : ::chmod(through.c_str(), 0700)) == 0)
        fFolder = ::openat(made, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const int error = errno;
    if (made >= 0) ::close(made);
    if (fFolder < 0) {
        ::unlinkat(fAbove, fName.c_str(), AT_REMOVEDIR);
        fName.clear();
        Remove();
        return Fail(CodeFromErrno(error));
    }
    fNative = native + "/" + fName;
    return true;
}

UnicodeString CPrivateFolder::PathOf(const UnicodeString& name) const {
    const std::string through = NameThrough(fFolder, name.ToUtf8());
    return WindowsPath(through.empty() ? fNative + "/" + name.ToUtf8() : through);
}

DWORD CPrivateFolder::Copy(const CHeldFolder& file, const UnicodeString& name, bool& sourceFailed) const {
    sourceFailed = false;
    if (fFolder < 0) return ERROR_PATH_NOT_FOUND;
    struct stat st {};
    if (::fstat(file.Descriptor(), &st) != 0) {
        sourceFailed = true;
        return CodeFromErrno(errno);
    }
    // The file held, by its name through its descriptor: what is under its path now is never looked up.
    const std::string source = file.Through(""), copy = name.ToUtf8();
    if (source.empty()) {
        sourceFailed = true;
        return ERROR_FILE_NOT_FOUND;
    }
    std::string failed;
    const DWORD code = CopyFileNative(source, NativePath(PathOf(name)), true, &failed, false);
    if (code != ERROR_SUCCESS) {
        sourceFailed = failed == source;
        return code;
    }
    // The copy tells when the file was written, as the file does.
    const timespec times[2] = {st.st_atim, st.st_mtim};
    ::utimensat(fFolder, copy.c_str(), times, AT_SYMLINK_NOFOLLOW);
    return ERROR_SUCCESS;
}

void CPrivateFolder::Remove() {
    if (fFolder >= 0) {
        // Every name in it goes, read through a descriptor of its own, which closedir closes.
        const int listed = ::openat(fFolder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (DIR* entries = listed >= 0 ? ::fdopendir(listed) : nullptr) {
            while (const dirent* entry = ::readdir(entries)) {
                const std::string name = entry->d_name;
                if (name != "." && name != ".." && ::unlinkat(fFolder, name.c_str(), 0) != 0 && errno == EISDIR)
                    ::unlinkat(fFolder, name.c_str(), AT_REMOVEDIR);
            }
            ::closedir(entries);
        } else if (listed >= 0) {
            ::close(listed);
        }
        if (!fName.empty() && StillNamed(fFolder, fAbove, fName.c_str()))
            ::unlinkat(fAbove, fName.c_str(), AT_REMOVEDIR);
        ::close(fFolder);
        fFolder = -1;
    }
    if (fAbove >= 0) ::close(fAbove);
    fAbove = -1;
    fName.clear();
    fNative.clear();
}

}  // namespace Win32
