#include "platform/win32/FolderWalk.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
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

}  // namespace

CFolderWalk::CFolderWalk(int root) : fRoot(root), fAt(root) {}

CFolderWalk::~CFolderWalk() {
    Close(fAt);
    Close(fAbove);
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
}

void CFolderWalk::Cut(std::size_t depth) {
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

bool CFolderWalk::InPlace() const {
    const std::size_t depth = fWay.size();
    if (depth == 0) return true;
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

}  // namespace Win32
