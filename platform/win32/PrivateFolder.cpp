#include "platform/win32/PrivateFolder.h"

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "platform/win32/FileApi.h"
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
int OpenWithoutLinks(const std::string& root, const std::string& native) {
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

}  // namespace

CPrivateFolder::~CPrivateFolder() { Remove(); }

bool CPrivateFolder::Make(const UnicodeString& in, const UnicodeString& stem) {
    Remove();
    std::string native = NativePath(in);
    while (native.size() > 1 && native.back() == '/') native.pop_back();
    if (native.empty() || native.front() != '/') return Fail(ERROR_PATH_NOT_FOUND);
    // Links above the drive's folder are the machine's; below it none is followed.
    fAbove = OpenWithoutLinks(DriveFolderAbove(in, native), native);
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

DWORD CPrivateFolder::Copy(const UnicodeString& from, const UnicodeString& name, bool& sourceFailed) const {
    sourceFailed = false;
    if (fFolder < 0) return ERROR_PATH_NOT_FOUND;
    const std::string source = NativePath(from), copy = name.ToUtf8();
    std::string failed;
    const DWORD code = CopyFileNative(source, NativePath(PathOf(name)), true, &failed, false);
    if (code != ERROR_SUCCESS) {
        sourceFailed = failed == source;
        return code;
    }
    // The copy tells when the file was written, as the file does.
    struct stat st {};
    if (::stat(source.c_str(), &st) == 0) {
        const timespec times[2] = {st.st_atim, st.st_mtim};
        ::utimensat(fFolder, copy.c_str(), times, AT_SYMLINK_NOFOLLOW);
    }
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
