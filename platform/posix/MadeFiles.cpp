#include "platform/posix/MadeFiles.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <map>
#include <utility>

#include "platform/posix/FolderTurn.h"
#include "platform/win32/ErrorText.h"
#include "platform/win32/FolderWalk.h"
#include "platform/win32/LastError.h"
#include "platform/win32/PosixError.h"

namespace Posix {
namespace {

// A folder on the way, opened to be walked through: searching it is enough, reading it is not needed.
constexpr int kStep = O_PATH | O_DIRECTORY | O_CLOEXEC;

std::function<void(const std::string&)> gFolderWatcher;
std::function<void()> gLookWatcher;
std::function<void()> gUpWatcher;
std::function<void(const std::string&)> gMakeFileWatcher;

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

// What stands under the name in the folder (a descriptor; the folder itself for an empty name), no
// symbolic link followed. False where nothing does.
bool Look(int folder, const char* name, CMadeFiles::CIdentity& what, unsigned* mode = nullptr) {
    return Win32::IdentityOf(folder, name, what, false, mode);
}

}  // namespace

void CMadeFiles::Hold(int folder, const std::string& name) {
    if (fHeld >= 0) ::close(fHeld);
    fHeld = ::fcntl(folder, F_DUPFD_CLOEXEC, 0);
    fReached.clear();
    fReachedIn.clear();
    fHeldName = name;
    while (fHeldName.size() > 1 && fHeldName.back() == '/') fHeldName.pop_back();
}

int CMadeFiles::Walk(const std::string& folder, bool make, CWalkFailure& failure) {
    // From the held folder where the path lies in it, through no link below it; else from the root.
    const bool held = fHeld >= 0 && folder.compare(0, fHeldName.size(), fHeldName) == 0 &&
                      (folder.size() == fHeldName.size() || folder[fHeldName.size()] == '/');
    const int noLink = held ? O_NOFOLLOW : 0;
    const std::vector<std::string> parts = Parts(held ? folder.substr(fHeldName.size()) : folder);
    std::string path = held ? fHeldName : std::string();
    int at = held ? ::fcntl(fHeld, F_DUPFD_CLOEXEC, 0) : ::open(folder.starts_with('/') ? "/" : ".", kStep);
    int above = held ? -1 : kNotReached;
    failure = {at < 0 ? Win32::CodeFromErrno(errno) : DWORD(ERROR_SUCCESS), path, true, false};
    for (std::size_t i = 0; at >= 0 && i < parts.size(); ++i) {
        const char* part = parts[i].c_str();
        path += (path.empty() && !folder.starts_with('/') ? "" : "/") + parts[i];
        failure = {ERROR_SUCCESS, path, i + 1 == parts.size(), false};
        int next = -1;
        for (int tries = 0; next < 0 && failure.code == ERROR_SUCCESS && tries < kMakeAgain; ++tries) {
            if ((next = ::openat(at, part, kStep | noLink)) >= 0) break;
            const int error = errno;
            struct stat st {};
            // Below the held folder a symbolic link is looked at as itself: no folder (ENOTDIR).
            const bool there = ::fstatat(at, part, &st, noLink ? AT_SYMLINK_NOFOLLOW : 0) == 0;
            if (error == ENOTDIR) {
                failure.code = there ? Win32::KindCode(st.st_mode, true) : DWORD(ERROR_PATH_PART_IS_FILE);
                failure.there = there;
            } else if (error != ENOENT || !make) {
                failure.code = error == ELOOP ? ERROR_LINK_LOOP : Win32::CodeFromErrno(error);
            } else if (::fstatat(at, part, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode)) {
                failure.code = ERROR_LINK_LEADS_NOWHERE;
                failure.there = true;
            } else if (const int kept = Keep(at); kept < 0) {
                failure.code = Win32::CodeFromErrno(errno);
            } else if (CMade record{kept, parts[i], path, {}, true}; ::mkdirat(at, part, 0777) == 0) {
                Record(std::move(record));
                // ENOENT: taken away meanwhile, and made again.
                if ((next = ::openat(at, part, kStep | O_NOFOLLOW)) < 0 && errno != ENOENT)
                    failure.code = Win32::CodeFromErrno(errno);
            } else if (errno != EEXIST) {  // EEXIST: made meanwhile by another, and looked at again
                // ENOENT: the folder above was taken away meanwhile.
                failure.code = errno == ENOENT ? ERROR_PATH_NOT_FOUND : Win32::CodeFromErrno(errno);
            }
        }
        ::close(at);
        at = next;
        if (at < 0 && failure.code == ERROR_SUCCESS) failure.code = ERROR_PATH_NOT_FOUND;
        if (at >= 0 && above != kNotReached) above = parts[i] == ".." ? kNotReached : Reached(at, above, parts[i]);
    }
    return at;
}

bool CMadeFiles::MakeFolders(const std::string& folder, std::string& why, DWORD* code) {
    CWalkFailure failure;
    // A folder on the way taken away meanwhile: the path is made again.
    for (int round = 0; round < kMakeAgain; ++round) {
        if (const int made = Walk(folder, true, failure); made >= 0) {
            ::close(made);
            if (gFolderWatcher) gFolderWatcher(folder);
            return true;
        }
        if (failure.code != ERROR_PATH_NOT_FOUND) break;
    }
    why = Win32::SystemErrorText(failure.code).ToUtf8();
    if (code) *code = failure.code;
    // What stands in the way is named where it is not the folder itself.
    if (failure.there && !failure.last) why = failure.path + ": " + why;
    return false;
}

Win32::CHeldFolder CMadeFiles::OpenFolder(const std::string& folder, DWORD& code, std::string* where) {
    CWalkFailure failure;
    const int opened = Walk(folder, false, failure);
    code = failure.code;
    if (where) *where = opened < 0 && failure.there ? failure.path : std::string();
    if (opened >= 0 && gFolderWatcher) gFolderWatcher(folder);
    return Win32::CHeldFolder(opened);
}

Win32::CHeldFolder CMadeFiles::OpenFolderOf(const std::string& path, std::string& name, DWORD& code,
                                            std::string* where) {
    const std::size_t slash = path.find_last_of('/');
    name = path.substr(slash == std::string::npos ? 0 : slash + 1);
    return OpenFolder(slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash), code, where);
}

DWORD CMadeFiles::MakeFile(const std::string& path, const std::function<DWORD(const std::string& name)>& make,
                           std::string* where) {
    std::string name;
    DWORD code = ERROR_SUCCESS;
    const Win32::CHeldFolder folder = OpenFolderOf(path, name, code, where);
    if (folder.Descriptor() < 0) return code;
    CIdentity what;
    unsigned mode = 0;
    const bool there = Look(folder.Descriptor(), name.c_str(), what, &mode);
    if (there && S_ISLNK(mode)) return ERROR_NAME_IS_LINK;
    const bool absent = !there && errno == ENOENT;
    const int kept = absent ? Keep(folder.Descriptor()) : -1;
    if (absent && kept < 0) return Win32::CodeFromErrno(errno);
    CMade record{kept, name, path, {}, false};
    if (gMakeFileWatcher) gMakeFileWatcher(path);
    const std::string through = folder.Through(name);
    code = make(through.empty() ? path : through);
    if (code == ERROR_SUCCESS && absent) Record(std::move(record));
    if (code == ERROR_SUCCESS && fHeld >= 0 && path.size() > fHeldName.size() + 1 &&
        path.compare(0, fHeldName.size(), fHeldName) == 0 && path[fHeldName.size()] == '/')
        fWritten.push_back({path.substr(fHeldName.size() + 1), false});
    return code;
}

Win32::CHeldFolder CMadeFiles::OpenFile(const std::string& path, DWORD& code, std::string* where) {
    std::string name;
    const Win32::CHeldFolder folder = OpenFolderOf(path, name, code, where);
    if (folder.Descriptor() < 0) return Win32::CHeldFolder();
    const int fd =
        ::openat(folder.Descriptor(), name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    struct stat st {};
    code = fd < 0                  ? (errno == ELOOP ? DWORD(ERROR_NAME_IS_LINK) : Win32::CodeFromErrno(errno))
           : ::fstat(fd, &st) != 0 ? Win32::CodeFromErrno(errno)
                                   : Win32::KindCode(st.st_mode);
    if (fd >= 0 && code != ERROR_SUCCESS) ::close(fd);
    return Win32::CHeldFolder(code == ERROR_SUCCESS ? fd : -1);
}

int CMadeFiles::Keep(int folder) {
    CIdentity in, kept;
    if (!Look(folder, "", in)) return -1;
    // The records' room first: a record that fails for want of memory fails before anything is made.
    if (fMade.size() == fMade.capacity()) fMade.reserve(2 * fMade.size() + 8);
    // One descriptor a folder, however many things were made in it.
    for (const int candidate : fFolders)
        if (Look(candidate, "", kept) && kept == in) return candidate;
    if (fFolders.size() == fFolders.capacity()) fFolders.reserve(2 * fFolders.size() + 8);
    const int keep = ::fcntl(folder, F_DUPFD_CLOEXEC, 0);
    if (keep >= 0) fFolders.push_back(keep);
    return keep;
}

void CMadeFiles::Record(CMade&& made) {
    unsigned mode = 0;
    // Moved into the room Keep had: nothing is allocated.
    if (Look(made.folder, made.name.c_str(), made.what, &mode) && (made.isFolder ? S_ISDIR(mode) : S_ISREG(mode)))
        fMade.push_back(std::move(made));
}

bool CMadeFiles::Moved() const {
    if (fHeld < 0) return false;
    if (gLookWatcher) gLookWatcher();
    return !Win32::StillNamed(fHeld, AT_FDCWD, fHeldName.c_str(), true);
}

int CMadeFiles::Reached(int folder, int above, const std::string& name) {
    CIdentity what;
    return Reach(Look(folder, "", what) ? &what : nullptr, above, name);
}

int CMadeFiles::Reached(const CIdentity& what, int above, const std::string& name) { return Reach(&what, above, name); }

int CMadeFiles::Reach(const CIdentity* what, int above, const std::string& name) {
    if (fHeld < 0 || above == kNotReached || name.empty() || name == "." || name == "..") return kNotReached;
    // Names hold no "/": the number of the folder above and the name key one folder reached.
    const auto [at, added] = fReachedIn.try_emplace(std::to_string(above) + "/" + name, int(fReached.size()));
    if (!added) {
        CReached& reached = fReached[std::size_t(at->second)];
        reached.changed = reached.changed || !what || !(reached.what == *what);
        return at->second;
    }
    fReached.push_back({above, name, what ? *what : CIdentity(), !what});
    return at->second;
}

std::string CMadeFiles::ReachedPath(int reached) const {
    std::vector<const std::string*> names;
    for (; reached >= 0; reached = fReached[std::size_t(reached)].above)
        names.push_back(&fReached[std::size_t(reached)].name);
    std::string path = fHeldName;
    for (auto name = names.rbegin(); name != names.rend(); ++name) path += "/" + **name;
    return path;
}

CMadeFiles::CLink CMadeFiles::LinkAmong(const std::vector<CBelow>& names) const {
    if (fHeld < 0) return {};
    // Each folder on the way by its path below the folder held, opened once: -1 where none is reached.
    std::map<std::string, int> opened{{"", fHeld}};
    CLink found;
    for (const CBelow& below : names) {
        const std::vector<std::string> parts = Parts(below.path);
        int at = fHeld;
        std::string path;
        for (std::size_t i = 0; at >= 0 && found.path.empty() && i < parts.size(); ++i) {
            const char* part = parts[i].c_str();
            path += (path.empty() ? "" : "/") + parts[i];
            const bool last = i + 1 == parts.size();
            // Opened already through no link: a folder there, or none (-1).
            if (const auto known = opened.find(path); known != opened.end()) {
                at = known->second;
                continue;
            }
            struct stat st {};
            const bool there = ::fstatat(at, part, &st, AT_SYMLINK_NOFOLLOW) == 0;
            // A look that failed for want of descriptors or memory tells nothing of what is there.
            if (!there && Win32::OwnLack(errno)) {
                found = {fHeldName + "/" + path, below.folder || !last, errno};
            } else if (there && S_ISLNK(st.st_mode)) {
                found = {fHeldName + "/" + path, below.folder || !last};
            } else if (!last || below.folder) {
                at = opened[path] = ::openat(at, part, kStep | O_NOFOLLOW);
                if (at < 0 && Win32::OwnLack(errno)) found = {fHeldName + "/" + path, true, errno};
            }
        }
        if (!found.path.empty()) break;
    }
    for (const auto& [path, folder] : opened)
        if (folder >= 0 && folder != fHeld) ::close(folder);
    return found;
}

CMadeFiles::CChanged CMadeFiles::ChangedBelow(const std::vector<std::string>& kept) const {
    if (fHeld < 0 || fReached.empty()) return {};
    // The folders in each folder reached, in the order reached: the first, and each one's next.
    const std::size_t count = fReached.size();
    std::vector<int> first(count + 1, -1), next(count, -1);
    for (std::size_t i = count; i-- > 0;) {
        int& in = first[std::size_t(fReached[i].above + 1)];
        next[i] = std::exchange(in, int(i));
    }
    // The folders reached that are kept and those on the way to them, found once a folder is gone.
    std::vector<bool> keep;
    // Whether a folder reached must stay where it was: kept, reached again as another, or made by the
    // start. Else, where nothing stands under its name now, it is only gone.
    const auto mustStay = [&](int reached) {
        if (keep.empty()) {
            keep.assign(count, false);
            for (const std::string& path : kept) {
                int above = -1;
                for (const std::string& part : Parts(path)) {
                    const auto found = fReachedIn.find(std::to_string(above) + "/" + part);
                    if (found == fReachedIn.end()) break;
                    keep[std::size_t(above = found->second)] = true;
                }
            }
        }
        const CReached& folder = fReached[std::size_t(reached)];
        return keep[std::size_t(reached)] || folder.changed ||
               std::any_of(fMade.begin(), fMade.end(),
                           [&](const CMade& made) { return made.isFolder && made.what == folder.what; });
    };
    // Depth first from the folder held, on a walk that holds a few folders open at any depth.
    Win32::CFolderWalk walk(fHeld);
    std::vector<int> way;  // the folder reached at each depth of the walk
    for (int child = first[0];;) {
        if (child >= 0) {
            if (walk.StopAsked()) return {{}, false, 0, true};
            const CReached& reached = fReached[std::size_t(child)];
            // A folder with none reached in it is looked at from the one above, not opened.
            const bool opened = first[std::size_t(child) + 1] >= 0;
            CIdentity now;
            unsigned mode = S_IFDIR;
            const int fd = opened ? walk.Open(reached.name, O_PATH, now) : -1;
            const bool there = opened ? fd >= 0 : Look(walk.At(), reached.name.c_str(), now, &mode);
            const int error = there ? 0 : errno;
            if (there && S_ISDIR(mode) && !reached.changed && now == reached.what) {
                if (!opened) {
                    child = next[std::size_t(child)];
                    continue;
                }
                walk.Down(fd, reached.name, now);
                way.push_back(child);
                child = first[std::size_t(child) + 1];
                continue;
            }
            if (fd >= 0) ::close(fd);
            if (Win32::OwnLack(error)) return {ReachedPath(child), false, error};
            struct stat st {};
            const bool standing = ::fstatat(walk.At(), reached.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
            const int lookError = standing ? 0 : errno;
            if (Win32::OwnLack(lookError)) return {ReachedPath(child), false, lookError};
            // The folder it stands in may no longer be searched: nothing is known of what is in it.
            if (lookError == EACCES) {
                const int in = way.empty() ? -1 : way.back();
                if (in < 0 || mustStay(in)) return {in < 0 ? fHeldName : ReachedPath(in), false, 0, false, true};
                child = -1;  // passed over with the folders in it
                continue;
            }
            const bool link = standing && S_ISLNK(st.st_mode);
            if (!link && (standing || lookError == ENOENT) && !mustStay(child)) {
                child = next[std::size_t(child)];
                continue;
            }
            return {ReachedPath(child), link};
        }
        // Up to the nearest folder on the way with a folder still to look at in it.
        std::size_t depth = way.size();
        while (depth > 0 && next[std::size_t(way[depth - 1])] < 0) --depth;
        if (depth == 0) return {};
        child = next[std::size_t(way[depth - 1])];
        if (gUpWatcher) gUpWatcher();
        const Win32::CFolderWalk::CUp up = walk.Up(depth - 1);
        if (up.error != 0) return {ReachedPath(way.back()), false, up.error};
        // A folder on the way moved away, replaced or removed meanwhile, or one that may no longer be
        // searched: told, or passed over with the folders in it.
        if (up.gone != 0 && up.shut) {
            const int in = up.gone >= 2 ? way[up.gone - 2] : -1;
            if (in < 0 || mustStay(in)) return {in < 0 ? fHeldName : ReachedPath(in), false, 0, false, true};
            // Where the walk stands in it, nothing more is looked at there.
            if (up.depth == up.gone - 1) child = -1;
        } else if (up.gone != 0) {
            const int gone = way[up.gone - 1];
            if (up.link || mustStay(gone)) return {ReachedPath(gone), up.link};
            if (up.depth < depth - 1) child = next[std::size_t(gone)];
        }
        way.resize(up.depth);
    }
}

void CMadeFiles::Undo() {
    CIdentity held;
    const bool holding = fHeld >= 0 && Look(fHeld, "", held);
    // Each folder kept is let go once the first thing made in it is undone, newest first: so a start
    // short of descriptors still has one to open a folder it made for its turn.
    std::unordered_map<int, std::size_t> first;
    for (std::size_t i = 0; i < fMade.size(); ++i) first.try_emplace(fMade[i].folder, i);
    for (std::size_t i = fMade.size(); i-- > 0;) {
        const CMade& made = fMade[i];
        UndoOne(made, holding ? &held : nullptr);
        if (const auto kept = std::find(fFolders.begin(), fFolders.end(), made.folder);
            first[made.folder] == i && kept != fFolders.end()) {
            ::close(made.folder);
            fFolders.erase(kept);
        }
    }
    Forget();
}

void CMadeFiles::UndoOne(const CMade& made, const CIdentity* held) const {
    const char* name = made.name.c_str();
    CIdentity what;
    if (!made.isFolder) {
        if (Look(made.folder, name, what) && what == made.what) ::unlinkat(made.folder, name, 0);
        return;
    }
    // The folder held is looked at through the descriptor held, and its turn is held already. Any other
    // folder's turn is taken without waiting; on a file system without locks there is none to take. One
    // this account may not read takes none.
    if (held && *held == made.what) {
        if (Win32::StillNamed(fHeld, made.folder, name)) ::unlinkat(made.folder, name, AT_REMOVEDIR);
        return;
    }
    int fd = CFolderTurn::OpenForTurn(made.folder, name, false);
    const bool unreadable = fd < 0 && errno == EACCES;
    if (unreadable) fd = ::openat(made.folder, name, kStep | O_NOFOLLOW);
    if (fd < 0) return;
    const bool same = Look(fd, "", what) && what == made.what;
    if (same && (unreadable || CFolderTurn::TryTurn(fd, made.path)) && Win32::StillNamed(fd, made.folder, name))
        ::unlinkat(made.folder, name, AT_REMOVEDIR);  // an empty folder alone
    ::close(fd);                                      // lets its turn go
}

void CMadeFiles::Forget() {
    for (const int folder : fFolders) ::close(folder);
    fFolders.clear();
    fMade.clear();
    fWritten.clear();
    fReached.clear();
    fReachedIn.clear();
    if (fHeld >= 0) ::close(fHeld);
    fHeld = -1;
    fHeldName.clear();
}

long OpenFilesLimit() {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return -1;
    return long(limit.rlim_cur);
}

void Testing::SetFolderWatcher(std::function<void(const std::string& folder)> watcher) {
    gFolderWatcher = std::move(watcher);
}

void Testing::SetLookWatcher(std::function<void()> watcher) { gLookWatcher = std::move(watcher); }

void Testing::SetUpWatcher(std::function<void()> watcher) { gUpWatcher = std::move(watcher); }

void Testing::SetMakeFileWatcher(std::function<void(const std::string& path)> watcher) {
    gMakeFileWatcher = std::move(watcher);
}

}  // namespace Posix
