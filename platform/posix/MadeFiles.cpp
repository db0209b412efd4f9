#include "platform/posix/MadeFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/win32/ErrorText.h"
#include "platform/win32/LastError.h"
#include "platform/win32/PosixError.h"

namespace Posix {
namespace {

// A folder on the way, opened to be walked through: searching it is enough, reading it is not needed.
constexpr int kStep = O_PATH | O_DIRECTORY | O_CLOEXEC;

// How often a folder that another process takes away meanwhile is made again.
constexpr int kMakeAgain = 100;

// The parts of a path below where it starts, but for empty ones and ".": ".." goes up as the system
// goes.
std::vector<std::string> Parts(const std::string& path) {
    std::vector<std::string> parts;
    for (std::size_t at = 0; at <= path.size();) {
        const std::size_t end = std::min(path.find('/', at), path.size());
        if (end > at && path.compare(at, end - at, ".") != 0) parts.push_back(path.substr(at, end - at));
        at = end + 1;
    }
    return parts;
}

// What stands under the name in the folder (a descriptor; the folder itself for an empty name),
// no symbolic link followed: its identity and its kind (st_mode). False where nothing does.
bool Look(int folder, const char* name, CMadeFiles::CIdentity& what, unsigned* mode = nullptr) {
    struct statx st {};
    if (::statx(folder, name, AT_SYMLINK_NOFOLLOW | (*name ? 0 : AT_EMPTY_PATH), STATX_TYPE | STATX_INO | STATX_BTIME,
                &st) != 0)
        return false;
    what.device = (std::uint64_t(st.stx_dev_major) << 32) | st.stx_dev_minor;
    what.inode = st.stx_ino;
    what.hasBirth = (st.stx_mask & STATX_BTIME) != 0;
    what.born = what.hasBirth ? st.stx_btime.tv_sec : 0;
    what.bornNanoseconds = what.hasBirth ? st.stx_btime.tv_nsec : 0;
    if (mode) *mode = st.stx_mode;
    return true;
}

}  // namespace

void CMadeFiles::Hold(int folder, const std::string& name) {
    if (fHeld >= 0) ::close(fHeld);
    fHeld = ::openat(folder, ".", kStep);
    fHeldName = name;
    while (fHeldName.size() > 1 && fHeldName.back() == '/') fHeldName.pop_back();
}

int CMadeFiles::Walk(const std::string& folder, bool make, CWalkFailure& failure) {
    // From the held folder where the path lies in it, else from the root.
    const bool held = fHeld >= 0 && folder.compare(0, fHeldName.size(), fHeldName) == 0 &&
                      (folder.size() == fHeldName.size() || folder[fHeldName.size()] == '/');
    const std::vector<std::string> parts = Parts(held ? folder.substr(fHeldName.size()) : folder);
    std::string path = held ? fHeldName : std::string();
    int at = held ? ::fcntl(fHeld, F_DUPFD_CLOEXEC, 0) : ::open(folder.starts_with('/') ? "/" : ".", kStep);
    failure = {at < 0 ? Win32::CodeFromErrno(errno) : DWORD(ERROR_SUCCESS), path, true};
    for (std::size_t i = 0; at >= 0 && i < parts.size(); ++i) {
        const char* part = parts[i].c_str();
        path += (path.empty() && !folder.starts_with('/') ? "" : "/") + parts[i];
        failure = {ERROR_SUCCESS, path, i + 1 == parts.size()};
        int next = -1;
        for (int tries = 0; next < 0 && failure.code == ERROR_SUCCESS && tries < kMakeAgain; ++tries) {
            if ((next = ::openat(at, part, kStep)) >= 0) break;
            const int error = errno;
            struct stat st {};
            if (error == ENOTDIR)
                failure.code = failure.last && ::fstatat(at, part, &st, 0) == 0 ? Win32::KindCode(st.st_mode, true)
                                                                                : ERROR_PATH_PART_IS_FILE;
            else if (error != ENOENT || !make)
                failure.code = error == ELOOP ? ERROR_LINK_LOOP : Win32::CodeFromErrno(error);
            else if (::fstatat(at, part, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode))
                failure.code = ERROR_LINK_LEADS_NOWHERE;
            else if (::mkdirat(at, part, 0777) == 0) {
                if ((next = ::openat(at, part, kStep | O_NOFOLLOW)) >= 0) Record(at, parts[i], path, true);
            } else if (errno != EEXIST) {  // EEXIST: made meanwhile by another, and looked at again
                // ENOENT: the folder above was taken away meanwhile.
                failure.code = errno == ENOENT ? ERROR_PATH_NOT_FOUND : Win32::CodeFromErrno(errno);
            }
        }
        ::close(at);
        at = next;
        if (at < 0 && failure.code == ERROR_SUCCESS) failure.code = ERROR_PATH_NOT_FOUND;
    }
    return at;
}

bool CMadeFiles::MakeFolders(const std::string& folder, std::string& why) {
    CWalkFailure failure;
    // A folder on the way taken away meanwhile: the path is made again.
    for (int round = 0; round < kMakeAgain; ++round) {
        if (const int made = Walk(folder, true, failure); made >= 0) {
            ::close(made);
            return true;
        }
        if (failure.code != ERROR_PATH_NOT_FOUND) break;
    }
    why = Win32::SystemErrorText(failure.code).ToUtf8();
    // A link that leads nowhere is named where it is not the folder itself.
    if (failure.code == ERROR_LINK_LEADS_NOWHERE && !failure.last) why = failure.path + ": " + why;
    return false;
}

bool CMadeFiles::MakeFile(const std::string& path, const std::function<bool()>& make) {
    const std::size_t slash = path.find_last_of('/');
    const std::string name = path.substr(slash == std::string::npos ? 0 : slash + 1);
    CWalkFailure failure;
    const int folder = slash == std::string::npos ? ::open(".", kStep)
                                                  : Walk(slash == 0 ? "/" : path.substr(0, slash), false, failure);
    CIdentity what;
    const bool absent = folder >= 0 && !Look(folder, name.c_str(), what) && errno == ENOENT;
    const bool made = make();
    if (made && absent) Record(folder, name, path, false);
    if (folder >= 0) ::close(folder);
    return made;
}

bool CMadeFiles::CIdentity::operator==(const CIdentity& other) const {
    return device == other.device && inode == other.inode &&
           (!hasBirth || !other.hasBirth || (born == other.born && bornNanoseconds == other.bornNanoseconds));
}

void CMadeFiles::Record(int folder, const std::string& name, const std::string& path, bool isFolder) {
    CIdentity what, in, kept;
    unsigned mode = 0;
    if (!Look(folder, name.c_str(), what, &mode) || (isFolder ? !S_ISDIR(mode) : !S_ISREG(mode)) ||
        !Look(folder, "", in))
        return;
    // One descriptor a folder, however many things were made in it.
    int keep = -1;
    for (const int candidate : fFolders)
        if (Look(candidate, "", kept) && kept == in) keep = candidate;
    if (keep < 0) {
        if ((keep = ::fcntl(folder, F_DUPFD_CLOEXEC, 0)) < 0) return;
        fFolders.push_back(keep);
    }
    fMade.push_back({keep, name, path, what, isFolder});
}

bool CMadeFiles::Moved() const { return fHeld >= 0 && !Win32::StillNamed(fHeld, AT_FDCWD, fHeldName.c_str(), true); }

void CMadeFiles::Undo() {
    CIdentity held;
    const bool holding = fHeld >= 0 && Look(fHeld, "", held);
    for (auto made = fMade.rbegin(); made != fMade.rend(); ++made) {
        const char* name = made->name.c_str();
        CIdentity what;
        if (!made->isFolder) {
            if (Look(made->folder, name, what) && what == made->what) ::unlinkat(made->folder, name, 0);
            continue;
        }
        // The folder's turn: held already where it is the folder held, else taken without waiting; on a
        // file system without locks there is none to take.
        const int fd = ::openat(made->folder, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) continue;
        const bool same = Look(fd, "", what) && what == made->what;
        const bool own = holding && held == made->what;
        if (same && (own || Win32::TryLockNative(fd) != EWOULDBLOCK) && Win32::StillNamed(fd, made->folder, name))
            ::unlinkat(made->folder, name, AT_REMOVEDIR);  // an empty folder alone
        ::close(fd);                                       // lets its turn go
    }
    Forget();
}

void CMadeFiles::Forget() {
    for (const int folder : fFolders) ::close(folder);
    fFolders.clear();
    fMade.clear();
    if (fHeld >= 0) ::close(fHeld);
    fHeld = -1;
    fHeldName.clear();
}

std::vector<std::string> CMadeFiles::Made() const {
    std::vector<std::string> paths;
    for (const CMade& made : fMade) paths.push_back(made.path);
    return paths;
}

}  // namespace Posix
