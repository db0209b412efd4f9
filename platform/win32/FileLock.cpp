#include "platform/win32/FileLock.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "platform/win32/FileFaults.h"
#include "platform/win32/FilePaths.h"
#include "platform/win32/LastError.h"
#include "platform/win32/PosixError.h"

namespace Win32 {
namespace {

std::atomic<unsigned> gWaiters{0};

bool Fail(DWORD code) {
    SetLastError(code);
    return false;
}

// flock: a lock of the open file, so two opens in one process exclude each other as two processes do.
bool TryLock(int fd) {
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0)
        if (errno != EINTR) return false;
    return true;
}

}  // namespace

CFileLock::~CFileLock() { Release(); }

bool CFileLock::Acquire(const UnicodeString& path, DWORD timeoutMs) {
    Release();
    const std::string native = NativePath(path);
    if (native.empty()) return Fail(ERROR_PATH_NOT_FOUND);
    if (FileOperationFails(FileOperation::Lock, native)) return Fail(ERROR_LOCK_VIOLATION);
    // Read access is enough for the lock, so a lock file without write permission serves too.
    const int fd = ::open(native.c_str(), O_RDONLY | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0666);
    if (fd < 0) return Fail(ErrorFromErrno(errno, native, ERROR_ALREADY_EXISTS));
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return Fail(ERROR_ACCESS_DENIED);
    }
    if (!TryLock(fd)) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        ++gWaiters;
        bool got = false;
        while (!got && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            got = TryLock(fd);
        }
        --gWaiters;
        if (!got) {
            ::close(fd);
            return Fail(ERROR_LOCK_VIOLATION);
        }
    }
    fd_ = fd;
    return true;
}

void CFileLock::Release() {
    if (fd_ < 0) return;
    ::close(fd_);  // drops the lock
    fd_ = -1;
}

unsigned FileLockWaiters() { return gWaiters; }

}  // namespace Win32
