#include "platform/posix/FolderTurn.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <thread>
#include <vector>

#include "platform/win32/FileApi.h"

namespace Posix {
namespace {

namespace fs = std::filesystem;

// How often a wait looks again whether the turn is free, or a stop signal came.
constexpr auto kLookAgain = std::chrono::milliseconds(10);

// The folders of the path from the top down, as far as they exist: the last is the deepest.
std::vector<std::string> ExistingFolders(const std::string& folder) {
    std::vector<std::string> folders;
    fs::path prefix;
    for (const fs::path& part : fs::path(folder)) {
        prefix /= part;
        struct stat st {};
        if (::stat(prefix.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) break;
        folders.push_back(prefix.string());
    }
    return folders;
}

// A folder alone: whatever else came under the name since it was looked at is not opened, and no
// open waits.
int OpenFolder(const std::string& folder) {
    return ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC);
}

// Locks without waiting: 0, else the errno value (EWOULDBLOCK: another process holds it).
int Lock(int fd, int how) {
    while (::flock(fd, how | LOCK_NB) != 0)
        if (errno != EINTR) return errno;
    return 0;
}

// Whether the open folder is still the one under its name: a holder that made it may have taken it
// away again.
bool StillThere(int fd, const std::string& folder) {
    struct stat open {
    }, named{};
    return ::fstat(fd, &open) == 0 && ::stat(folder.c_str(), &named) == 0 && open.st_dev == named.st_dev &&
           open.st_ino == named.st_ino;
}

// The nearest folder above the deepest that another process holds for its turn: one that made the
// folders below it may take them away again. Empty for none.
std::string HeldAbove(const std::vector<std::string>& folders) {
    for (auto above = folders.rbegin() + 1; above < folders.rend(); ++above) {
        const int fd = OpenFolder(*above);
        if (fd < 0) continue;
        const int error = Lock(fd, LOCK_SH);
        ::close(fd);
        if (error == EWOULDBLOCK) return *above;
    }
    return {};
}

}  // namespace

CFolderTurn::EResult CFolderTurn::Take(const std::string& folder, std::chrono::milliseconds longest,
                                       const std::function<void(const std::string& held)>& waiting) {
    Release();
    fHeld.clear();
    const auto deadline = std::chrono::steady_clock::now() + longest;
    for (bool told = false;;) {
        if (Win32::StopSignalPending()) return EResult::Stopped;
        const std::vector<std::string> folders = ExistingFolders(folder);
        if (folders.empty()) return EResult::Taken;
        const int fd = OpenFolder(folders.back());
        if (fd < 0) {
            if (errno == ENOENT) continue;  // taken away since: the path is looked at again
            return EResult::Taken;
        }
        std::string held;
        if (const int error = Lock(fd, LOCK_EX); error == 0) {
            // A holder that let go may have made deeper folders, or taken this one away.
            if (!StillThere(fd, folders.back()) || ExistingFolders(folder) != folders) {
                ::close(fd);
                continue;
            }
            held = HeldAbove(folders);
            if (held.empty()) {
                fLock = fd;
                return EResult::Taken;
            }
        } else if (error == EWOULDBLOCK) {
            held = folders.back();
        }
        ::close(fd);
        if (held.empty()) return EResult::Taken;  // no locks here: nothing to take turns by
        fHeld = held;
        if (!told && waiting) waiting(held);
        told = true;
        if (std::chrono::steady_clock::now() >= deadline) return EResult::TimedOut;
        std::this_thread::sleep_for(kLookAgain);
    }
}

void CFolderTurn::Release() {
    if (fLock < 0) return;
    ::close(fLock);
    fLock = -1;
}

}  // namespace Posix
