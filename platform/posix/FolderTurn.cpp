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

std::function<void(const std::string&)> gTurnWatcher;

// How often a wait looks again whether the turn is free, or a stop signal came.
constexpr auto kLookAgain = std::chrono::milliseconds(10);

// A folder alone: whatever else stands under the name is not opened, and no open waits.
int OpenFolder(const std::string& folder) {
    return ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC);
}

}  // namespace

CFolderTurn::EResult CFolderTurn::Take(const std::string& folder, std::chrono::milliseconds longest,
                                       const std::function<void()>& waiting) {
    Release();
    const auto deadline = std::chrono::steady_clock::now() + longest;
    for (bool told = false;;) {
        const int fd = OpenFolder(folder);
        if (fd < 0) {
            fError = errno;
            // A link in a loop or a file under the name is no folder: the folder is made again, and that tells.
            if (fError == ENOENT || fError == ENOTDIR || fError == ELOOP) return EResult::Gone;
            return fError == EACCES ? EResult::Unreadable : EResult::Failed;
        }
        if (gTurnWatcher) gTurnWatcher(folder);
        const int error = Win32::TryLockNative(fd);
        // The holder may have taken the folder away, and another may stand under the name since.
        if (error != EWOULDBLOCK && Win32::StillNamed(fd, AT_FDCWD, folder.c_str(), true)) {
            // Taken, or on a file system without locks held without one.
            fFolder = fd;
            return EResult::Taken;
        }
        ::close(fd);
        if (error != EWOULDBLOCK) continue;  // no longer the folder under the name: the one there now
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

void Testing::SetTurnWatcher(std::function<void(const std::string& folder)> watcher) {
    gTurnWatcher = std::move(watcher);
}

}  // namespace Posix
