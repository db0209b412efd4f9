#include "platform/win32/Ownership.h"

#include <cerrno>
#include <filesystem>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/rtl/SysUtils.h"
#include "platform/win32/Account.h"
#include "platform/win32/ErrorText.h"
#include "platform/win32/FilePaths.h"
#include "platform/win32/LastError.h"
#include "platform/win32/PosixError.h"

namespace {

// The folder above the path, as the walk up takes it: "/" stays the last.
std::string Parent(const std::string& path) {
    const std::string parent = std::filesystem::path(path).parent_path().string();
    return parent.empty() ? std::string("/") : parent;
}

// Whether path is within or a folder below it, both absolute and without "." or ".." parts.
bool Within(const std::string& path, const std::string& within) {
    const std::string top = std::filesystem::path(within).lexically_normal().string();
    const std::string looked = std::filesystem::path(path).lexically_normal().string();
    if (top.empty()) return false;
    if (looked == top) return true;
    const std::string below = top.ends_with('/') ? top : top + "/";
    return looked.starts_with(below);
}

}  // namespace

bool Win32::RunsAsRoot() { return ::geteuid() == 0; }

bool Win32::OwnsFile(const UnicodeString& windowsPath) {
    const std::string path = NativePath(windowsPath);
    struct stat st {};
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && st.st_uid == ::geteuid();
}

long long Win32::OwnerOf(int descriptor) {
    struct stat st {};
    if (descriptor < 0 || ::fstat(descriptor, &st) != 0) return -1;
    return st.st_uid;
}

Win32::COwned Win32::NearestThere(const std::string& nativePath) {
    for (std::string path = nativePath; !path.empty();) {
        struct stat st {};
        if (::stat(path.c_str(), &st) == 0) return {path, st.st_uid};
        if (errno != ENOENT && errno != ENOTDIR) return {};
        const std::string parent = Parent(path);
        if (parent == path) break;
        path = parent;
    }
    return {};
}

DWORD Win32::LetOwnerReadAndWrite(const std::string& nativePath) {
    const int file = ::open(nativePath.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    if (file < 0) return CodeFromErrno(errno);
    struct stat st {};
    DWORD code = ERROR_SUCCESS;
    if (::fstat(file, &st) != 0)
        code = CodeFromErrno(errno);
    else if (!S_ISREG(st.st_mode))
        code = KindCode(st.st_mode);
    else if ((st.st_mode & (S_IRUSR | S_IWUSR)) != (S_IRUSR | S_IWUSR)) {
        // The file itself, by its descriptor's name (fchmod takes no descriptor opened for its path
        // alone); by its path where the system has no /proc.
        const mode_t mode = (st.st_mode & 07777) | S_IRUSR | S_IWUSR;
        if (::chmod(("/proc/self/fd/" + std::to_string(file)).c_str(), mode) != 0 &&
            (errno != ENOENT || ::chmod(nativePath.c_str(), mode) != 0))
            code = CodeFromErrno(errno);
    }
    ::close(file);
    return code;
}

namespace {

// A folder that keeps this account from making the folders on a path: the nearest folder above the
// path that exists (past what is missing, and past what a folder above that may not be searched keeps
// out of sight), which this account may not write in or search; the folder missing below it on the way.
struct CInTheWay {
    std::string folder, missing;
    unsigned owner = 0;
    std::string lacked;  // "w", "x" or "wx", as chmod names them; empty where nothing is in the way
};

CInTheWay FindInTheWay(const std::string& nativePath, const std::string& within) {
    CInTheWay found;
    std::string folder = Parent(nativePath), below = nativePath;
    struct stat st {};
    while (::stat(folder.c_str(), &st) != 0) {
        if (errno != ENOENT && errno != ENOTDIR && errno != EACCES) return {};
        const std::string parent = Parent(folder);
        if (parent == folder) return {};
        below = folder;
        folder = parent;
    }
    if (!Within(folder, within)) return {};
    if (::faccessat(AT_FDCWD, folder.c_str(), W_OK, AT_EACCESS) != 0) found.lacked += 'w';
    if (::faccessat(AT_FDCWD, folder.c_str(), X_OK, AT_EACCESS) != 0) found.lacked += 'x';
    if (found.lacked.empty()) return {};
    found.folder = folder;
    found.missing = below;
    found.owner = st.st_uid;
    return found;
}

UnicodeString Note(const CInTheWay& way) {
    if (way.lacked.empty()) return {};
    const bool german = UiLanguage == TUiLanguage::German;
    const std::string folder = ShellQuoted(way.folder);
    const unsigned me = ::geteuid();
    if (way.owner == me) {
        const std::string chmod = Win32::CommandQuoted("chmod u+" + way.lacked + " " + folder);
        return UnicodeString::FromUtf8(german ? " Dieses Konto darf im Ordner " + way.folder +
                                                    " nichts anlegen, obwohl er ihm gehört. Erlauben Sie es ihm mit " +
                                                    chmod + "."
                                              : " This account may not make anything in the folder " + way.folder +
                                                    ", though the folder is its own. Let it with " + chmod + ".");
    }
    const std::string owner = Win32::UserName(way.owner);
    const std::string chown = Win32::CommandQuoted("sudo chown -R " + ShellQuoted(Win32::UserName(me)) + " " + folder);
    return UnicodeString::FromUtf8(
        german ? " Der Ordner " + way.folder + " gehört dem Konto " + owner +
                     ", und dieses Konto darf darin nichts anlegen. Übergeben Sie ihn mit " + chown +
                     " diesem Konto, wenn er ihm gehören soll."
               : " The folder " + way.folder + " belongs to the account " + owner +
                     ", and this account may not make anything in it. Give the folder to this account with " + chown +
                     ", where it is meant to be this account's.");
}

}  // namespace

UnicodeString Win32::FolderInTheWayNote(const std::string& nativeFolder, const std::string& within) {
    return Note(FindInTheWay(nativeFolder, within));
}

UnicodeString Win32::OwnerNote(const std::string& nativePath, DWORD code) {
    struct stat st {};
    if ((code != ERROR_ACCESS_DENIED && code != ERROR_OWNER_NOT_KEPT) || RunsAsRoot() || nativePath.empty() ||
        ::lstat(nativePath.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid == ::geteuid())
        return {};
    const bool german = UiLanguage == TUiLanguage::German;
    const std::string owner = Win32::UserName(st.st_uid);
    const std::string chown =
        Win32::CommandQuoted("sudo chown " + ShellQuoted(Win32::UserName(::geteuid())) + " " + ShellQuoted(nativePath));
    return UnicodeString::FromUtf8(german ? " Die Datei gehört dem Konto " + owner + ". Übergeben Sie sie mit " +
                                                chown + " diesem Konto, wenn sie ihm gehören soll."
                                          : " The file belongs to the account " + owner +
                                                ". Give it to this account with " + chown +
                                                ", where it is meant to be this account's.");
}

UnicodeString Win32::FileFailureReason(const UnicodeString& windowsPath, DWORD code) {
    if (code != ERROR_PATH_NOT_FOUND) return SystemErrorText(code) + OwnerNote(NativePath(windowsPath), code);
    const std::string native = NativePath(windowsPath), data = DriveFolder(u'C');
    const CInTheWay way = native.empty() || data.empty() ? CInTheWay() : FindInTheWay(native, data);
    if (way.lacked.empty()) return SystemErrorText(code);
    const bool german = UiLanguage == TUiLanguage::German;
    return UnicodeString::FromUtf8(german ? "Der Ordner " + way.missing + " fehlt und lässt sich nicht anlegen: "
                                          : "The folder " + way.missing + " is missing and cannot be made: ") +
           SystemErrorText(ERROR_ACCESS_DENIED) + Note(way);
}
