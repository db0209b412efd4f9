#include "platform/win32/FolderWalk.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/magic.h>
#include <linux/openat2.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <utility>

#include "platform/win32/PosixError.h"

namespace Win32 {
namespace {

// A folder of the way opened again: for its name alone, through no symbolic link.
constexpr int kStep = O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// The folder levels (1 or more) above the one open as from (which stays open), by "../.." as the system
// takes it now. -1 with errno set where it cannot be opened.
int OpenUp(int from, std::size_t levels) {
    constexpr std::size_t kUpAtOnce = 1000;  // "../" each: within the longest path a call takes
    int at = from;
    while (levels > 0) {
        const std::size_t now = std::min(levels, kUpAtOnce);
        levels -= now;
        std::string up = "..";
        for (std::size_t i = 1; i < now; ++i) up += "/..";
        const int fd = ::openat(at, up.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        const int error = errno;
        if (at != from) ::close(at);
        errno = error;
        if (fd < 0) return -1;
        at = fd;
    }
    return at;
}

// What is open as fd, or errno where it cannot be looked at.
int Identity(int fd, CIdentity& what) { return IdentityOf(fd, "", what) ? 0 : errno; }

// The test seams (Win32::Testing).
std::function<void(std::size_t depth)> gWayLookWatcher;
bool gWatchesAllowed = true;

// What a folder's watch is told of: the folder itself moved (renamed, exchanged) or removed. A folder
// watched already by the walk (the same folder twice on the way, through a mount) gets no second one.
constexpr std::uint32_t kWatched = IN_MOVE_SELF | IN_DELETE_SELF | IN_ONLYDIR | IN_MASK_CREATE;

}  // namespace

bool RenamesTold(std::uint32_t type) {
    // Named in their own file systems' headers, not in <linux/magic.h>.
    constexpr std::uint32_t kZfsMagic = 0x2FC12FC1, kBcachefsMagic = 0xCA451A4E;
    constexpr std::uint32_t kTold[] = {
        EXT4_SUPER_MAGIC,  // ext2 and ext3 too
        XFS_SUPER_MAGIC,   BTRFS_SUPER_MAGIC, TMPFS_MAGIC, RAMFS_MAGIC, F2FS_SUPER_MAGIC, kZfsMagic, kBcachefsMagic,
        MSDOS_SUPER_MAGIC,  // vfat
        EXFAT_SUPER_MAGIC,
    };
    return std::find(std::begin(kTold), std::end(kTold), type) != std::end(kTold);
}

CFolderWalk::CFolderWalk(int root) : fRoot(root), fAt(root) {}

CFolderWalk::~CFolderWalk() {
    Close(fAt);
    Close(fAbove);
    if (fWatches >= 0) ::close(fWatches);  // lets every watch go
}

void CFolderWalk::Close(int fd) const {
    if (fd >= 0 && fd != fRoot) ::close(fd);
}

int CFolderWalk::Open(const std::string& name, int flags, CIdentity& what) const {
    const int fd = ::openat(fAt, name.c_str(), flags | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return -1;
    if (const int error = Identity(fd, what); error != 0) {
        ::close(fd);
        errno = error;
        return -1;
    }
    return fd;
}

void CFolderWalk::Down(int fd, const std::string& name, const CIdentity& what) {
    Close(fAbove);
    fAbove = fAt;
    fAt = fd;
    if (!fWay.empty()) fNames.push_back('/');
    fNames.append(name);
    fWay.push_back({what, fNames.size()});
    if (fWatches >= 0) Watch(fWay.size() - 1, fd, fAbove);
}

void CFolderWalk::Cut(std::size_t depth) {
    for (std::size_t i = depth; fWatches >= 0 && i < fWay.size(); ++i) {
        if (fWay[i].watch < 0) {
            --fUnwatched;
            continue;
        }
        ::inotify_rm_watch(fWatches, fWay[i].watch);
        fWatched.erase(fWay[i].watch);
    }
    fWay.resize(depth);
    fNames.resize(depth == 0 ? 0 : fWay.back().end);
}

int CFolderWalk::Reach(std::size_t depth, std::size_t deepest, CUp& up) const {
    int held = fRoot;  // the deepest folder in place, down to depth
    int at = fRoot;    // the folder the next name is looked up in
    for (std::size_t i = 0; i < deepest; ++i) {
        const std::string named = Name(i);
        const char* name = named.c_str();
        const int fd = ::openat(at, name, kStep);
        CIdentity now;
        const int error = fd < 0 ? errno : Identity(fd, now);
        if (error != 0 || !(now == fWay[i].what)) {
            Close(fd);
            struct stat st {};
            const bool standing = !OwnLack(error) && ::fstatat(at, name, &st, AT_SYMLINK_NOFOLLOW) == 0;
            const int lookError = standing || OwnLack(error) ? error : errno;
            if (at != held) Close(at);
            if (OwnLack(error) || OwnLack(lookError)) {
                Close(held);
                errno = OwnLack(error) ? error : lookError;
                return -1;
            }
            up.gone = i + 1;
            up.nothing = !standing && lookError == ENOENT;
            up.link = standing && S_ISLNK(st.st_mode);
            up.shut = !standing && lookError == EACCES;
            return held;
        }
        if (at != held) Close(at);
        if (i < depth) Close(std::exchange(held, fd));
        at = fd;
    }
    if (at != held) Close(at);
    return held;
}

CFolderWalk::CUp CFolderWalk::Up(std::size_t depth) {
    const std::size_t from = fWay.size();
    CUp up;
    up.depth = from;
    if (depth >= from) return up;
    int to = -1;
    if (depth == 0) {
        to = fRoot;
    } else if (depth + 1 == from && fAbove >= 0) {
        to = std::exchange(fAbove, -1);
    } else {
        // By ".." at once, from the folder above where it is held: the folder left is not searched.
        const bool above = fAbove >= 0;
        const int fd = OpenUp(above ? fAbove : fAt, from - depth - (above ? 1 : 0));
        CIdentity what;
        if (fd >= 0 && Identity(fd, what) == 0 && what == fWay[depth - 1].what)
            to = fd;
        else
            Close(fd);
    }
    if (to < 0) {
        // Not the folder it came down from: the way gone over again from the root, a name at a time.
        to = Reach(depth, from, up);
        if (to < 0) {
            up.error = errno;
            Close(fAt);
            Close(std::exchange(fAbove, -1));
            fAt = fRoot;
            Cut(0);
            up.depth = 0;
            return up;
        }
        if (up.gone != 0 && up.gone <= depth) depth = up.gone - 1;
    }
    Close(fAt);
    Close(std::exchange(fAbove, -1));
    fAt = to;
    Cut(depth);
    up.depth = depth;
    return up;
}

bool CFolderWalk::InPlace() {
    if (fWay.empty()) return true;
    if (!fWatchesTried) WatchTheWay();
    if (fWatches >= 0 && Quiet() && fUnwatched == 0) {
        // A first name that is a path is looked up again: no watch covers the folders on it.
        const std::string first = Name(0);
        CIdentity now;
        if (first.find('/') == std::string::npos) return true;
        if (!IdentityOf(fRoot, first.c_str(), now)) return false;
        if (now == fWay[0].what) return true;
        errno = ENOENT;
        return false;
    }
    // Gone over whole: the watches then tell of a move from here on.
    const bool in = WayInPlace();
    if (in) fMoved = false;
    return in;
}

void CFolderWalk::WatchTheWay() {
    fWatchesTried = true;
    if (!gWatchesAllowed || (fWatches = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) < 0) return;
    int at = fRoot;
    for (std::size_t i = 0; i < fWay.size(); ++i) {
        const int fd = ::openat(at, Name(i).c_str(), kStep);
        CIdentity now;
        if (fd < 0 || Identity(fd, now) != 0 || !(now == fWay[i].what)) {
            // The way is not in place: each folder from here on unwatched, so that each look goes over it.
            Close(fd);
            fUnwatched += fWay.size() - i;
            fMoved = true;
            break;
        }
        Watch(i, fd, at);
        Close(at);
        at = fd;
    }
    Close(at);
}

void CFolderWalk::Watch(std::size_t index, int fd, int above) {
    CStep& step = fWay[index];
    // The file system's kind looked at where the folder lies on another device than the one above.
    struct statfs system {};
    const CStep* upper = index > 0 ? &fWay[index - 1] : nullptr;
    const bool told = upper && upper->what.device == step.what.device
                          ? upper->told
                          : ::fstatfs(fd, &system) == 0 && RenamesTold(std::uint32_t(system.f_type));
    step.told = told;
    // By its name through the descriptor.
    char name[48];
    std::snprintf(name, sizeof name, "/proc/self/fd/%d", fd);
    const int watch = told ? ::inotify_add_watch(fWatches, name, kWatched) : -1;
    if (watch >= 0) {
        fWatched[watch] = index;
        step.watch = watch;
    } else {
        ++fUnwatched;
    }
    // Its name looked at once the watch is set: a move before that is seen here, one after by the watch.
    CIdentity now;
    if (!IdentityOf(above, Name(index).c_str(), now) || !(now == step.what)) fMoved = true;
}

bool CFolderWalk::Quiet() {
    alignas(inotify_event) char events[4096];
    for (;;) {
        const ssize_t got = ::read(fWatches, events, sizeof events);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) {
            if (got == 0 || errno != EAGAIN) fMoved = true;  // nothing known of the watches
            return !fMoved;
        }
        for (ssize_t at = 0; at < got;) {
            inotify_event event;
            std::memcpy(&event, events + at, sizeof event);
            at += ssize_t(sizeof event + event.len);
            // A watch let go of tells nothing where the walk let it go, as it left its folder. Where the
            // system did (the folder removed, its file system unmounted), that folder has none now.
            const auto watched = (event.mask & IN_IGNORED) ? fWatched.find(event.wd) : fWatched.end();
            const bool dropped = watched != fWatched.end();
            if (dropped) {
                fWay[watched->second].watch = -1;
                ++fUnwatched;
                fWatched.erase(watched);
            }
            if (!(event.mask & IN_IGNORED) || dropped) fMoved = true;
        }
    }
}

bool CFolderWalk::WayInPlace() const {
    const std::size_t depth = fWay.size();
    if (gWayLookWatcher) gWayLookWatcher(depth);
    // The first name as it was opened (it may be a path), the rest through no symbolic link at once, at
    // most PATH_MAX - 1 bytes of names a call (openat2); where the system has none, a name at a time.
    int at = ::openat(fRoot, Name(0).c_str(), kStep);
    for (std::size_t i = 1; at >= 0 && i < depth;) {
        const std::size_t start = NameStart(i);
        while (++i < depth && fWay[i].end - start < PATH_MAX) {
        }
        const std::string path = fNames.substr(start, fWay[i - 1].end - start);
        open_how how{};
        how.flags = kStep;
        how.resolve = RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS | RESOLVE_BENEATH;
        const int fd = int(::syscall(SYS_openat2, at, path.c_str(), &how, sizeof how));
        const int error = errno;
        ::close(at);
        at = fd;
        if (fd < 0 && (error == ENOSYS || error == EPERM)) {
            CUp gone;
            at = Reach(depth, depth, gone);
            if (at >= 0 && gone.gone != 0) {
                Close(at);
                errno = ENOENT;
                return false;
            }
            break;
        }
        errno = error;
    }
    CIdentity now;
    const int error = at < 0 ? errno : Identity(at, now);
    Close(at);
    errno = error != 0 ? error : ENOENT;
    return error == 0 && now == fWay.back().what;
}

bool CFolderWalk::StopAsked() {
    if (!fStopped && ++fAsked >= kStopLook) {
        fAsked = 0;
        fStopped = StopSignalPending();
    }
    return fStopped;
}

void Testing::SetWayLookWatcher(std::function<void(std::size_t depth)> watcher) {
    gWayLookWatcher = std::move(watcher);
}

void Testing::SetWayWatches(bool allowed) { gWatchesAllowed = allowed; }

}  // namespace Win32

int Win32::ReadNames(int fd, const std::function<void(const char* name)>& look) {
    alignas(dirent64) char records[32768];
    for (;;) {
        const ssize_t got = ::getdents64(fd, records, sizeof records);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return errno;
        if (got == 0) return 0;
        for (ssize_t at = 0; at < got;) {
            const auto* entry = reinterpret_cast<const dirent64*>(records + at);
            at += entry->d_reclen;
            const std::string_view name = entry->d_name;
            if (name != "." && name != "..") look(entry->d_name);
        }
    }
}
