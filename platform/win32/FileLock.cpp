#include "platform/win32/FileLock.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>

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

}  // namespace

CFileLock::~CFileLock() { Release(); }

bool CFileLock::Acquire(const UnicodeString& path, DWORD timeoutMs, const std::function<void()>& onWait) {
    Release();
    opened_ = false;
    const std::string native = NativePath(path);
    if (native.empty()) return Fail(ERROR_PATH_NOT_FOUND);
    return AcquireAt(AT_FDCWD, native, native, timeoutMs, onWait);
}

bool CFileLock::Acquire(const COpenFolder& folder, const UnicodeString& name, DWORD timeoutMs,
                        const std::function<void()>& onWait) {
    Release();
    opened_ = false;
    if (folder.Descriptor() < 0) return Fail(ERROR_PATH_NOT_FOUND);
    return AcquireAt(folder.Descriptor(), name.ToUtf8(), folder.NativeOf(name), timeoutMs, onWait);
}

bool CFileLock::AcquireAt(int folder, const std::string& name, const std::string& native, DWORD timeoutMs,
                          const std::function<void()>& onWait) {
    // Only a plain file is opened, or made where nothing is, and never through a symbolic link: a
    // device is not opened at all, and a link that leads nowhere makes no file where it points.
    if (const DWORD kind = FileKindAt(folder, name.c_str()); kind != ERROR_SUCCESS && kind != ERROR_FILE_NOT_FOUND)
        return Fail(kind);
    // Read access is enough for the lock, so a lock file without write permission serves too.
    const int fd = ::openat(folder, name.c_str(), O_RDONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
    if (fd < 0) {
        const int error = errno;
        // A symbolic link put under the name since the look: told by what it is.
        const DWORD kind = error == ELOOP ? FileKindAt(folder, name.c_str()) : DWORD(ERROR_SUCCESS);
        return Fail(kind != ERROR_SUCCESS && kind != ERROR_FILE_NOT_FOUND
                        ? kind
                        : ErrorFromErrno(error, native, ERROR_ALREADY_EXISTS));
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return Fail(KindCode(st.st_mode));
    }
    opened_ = true;
    // The file layer's fault switch may fail the first attempt, as another holder by default.
    int error = FileFault(FileOperation::Lock, native);
    if (error == 0) error = TryLockNative(fd);
    if (error == EWOULDBLOCK) {
        if (onWait) try {
                onWait();
            } catch (...) {
                ::close(fd);
                throw;
            }
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (error == EWOULDBLOCK && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            error = TryLockNative(fd);
        }
    }
    if (error != 0) {
        ::close(fd);
        // Only another holder is waited for; any other failure is told at once.
        return Fail(error == EWOULDBLOCK ? ERROR_LOCK_VIOLATION : ErrorFromErrno(error, native, ERROR_ALREADY_EXISTS));
    }
    fd_ = fd;
    return true;
}

int TryLockNative(int fd, bool shared) {
    while (::flock(fd, (shared ? LOCK_SH : LOCK_EX) | LOCK_NB) != 0)
        if (errno != EINTR) return errno;
    return 0;
}

void CFileLock::Release() {
    if (fd_ < 0) return;
    ::close(fd_);  // drops the lock
    fd_ = -1;
}

}  // namespace Win32
