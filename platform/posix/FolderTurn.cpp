#include "platform/posix/FolderTurn.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <thread>
#include <utility>

#include "platform/win32/FileApi.h"
#include "platform/win32/PosixError.h"

namespace Posix {
namespace {

std::function<void(const std::string&, bool)> gTurnWatcher;

// How often a wait looks again whether the turn is free, or a stop signal came.
constexpr auto kLookAgain = std::chrono::milliseconds(10);

// Whether the open folder was taken away: no name leads to it any more.
bool Removed(int folder) {
    struct stat st {};
    return ::fstat(folder, &st) == 0 && st.st_nlink == 0;
}

}  // namespace

int CFolderTurn::OpenForTurn(int at, const char* name, bool followLink) {
    // A folder alone: whatever else stands under the name is not opened, and no open waits.
    return ::openat(at, name, O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC | (followLink ? 0 : O_NOFOLLOW));
}

bool CFolderTurn::TryTurn(int folder, const std::string& name) {
    if (gTurnWatcher) gTurnWatcher(name, false);
    if (Win32::TryLockNative(folder) == EWOULDBLOCK) return false;
    if (gTurnWatcher) gTurnWatcher(name, true);
    return true;
}

CFolderTurn::EResult CFolderTurn::Take(const std::string& folder, std::chrono::milliseconds longest,
                                       const std::function<void()>& waiting) {
    Release();
    const auto deadline = std::chrono::steady_clock::now() + longest;
    for (bool told = false;;) {
        const int fd = OpenForTurn(AT_FDCWD, folder.c_str(), true);
        if (fd < 0) {
            fError = errno;
            // A link in a loop or a file under the name is no folder: the folder is made again, and that tells.
            if (fError == ENOENT || fError == ENOTDIR || fError == ELOOP) return EResult::Gone;
            return fError == EACCES ? EResult::Unreadable : EResult::Failed;
        }
        if (TryTurn(fd, folder)) {
            // Taken, or on a file system without locks held without one. The holder may have taken
            // the folder away meanwhile, and another may stand under the name since.
            if (Win32::StillNamed(fd, AT_FDCWD, folder.c_str(), true)) {
                fFolder = fd;
                return EResult::Taken;
            }
            if (Removed(fd)) {
                ::close(fd);
                return EResult::Gone;
            }
            fFolder = fd;
            return EResult::Moved;
        }
        ::close(fd);
        if (!std::exchange(told, true) && waiting) waiting();
        if (Win32::StopSignalPending()) return EResult::Stopped;
        if (std::chrono::steady_clock::now() >= deadline) return EResult::TimedOut;
        std::this_thread::sleep_for(kLookAgain);
    }
}

void CFolderTurn::Release() {
    if (fFolder < 0) return;
    ::close(fFolder);
    fFolder = -1;
}

void Testing::SetTurnWatcher(std::function<void(const std::string& folder, bool locked)> watcher) {
    gTurnWatcher = std::move(watcher);
}

}  // namespace Posix
