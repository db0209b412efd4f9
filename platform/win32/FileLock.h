// An exclusive lock on a lock file, between processes and between the threads of one process:
// what keeps two writers of the same files apart. The system drops it when its holder ends, also
// when the holder is killed; the lock file itself stays.
#pragma once

#include <functional>

#include "platform/rtl/Strings.h"
#include "platform/win32/windef.h"

namespace Win32 {

class CFileLock {
public:
    CFileLock() = default;
    ~CFileLock();
    CFileLock(const CFileLock&) = delete;
    CFileLock& operator=(const CFileLock&) = delete;

    // Opens the lock file, making it when it is missing, and takes its lock, waiting for it up to
    // timeoutMs while another holds it; onWait, when given, is called once as the wait begins.
    // False with the last error set: ERROR_LOCK_VIOLATION when the wait ran out, the open's error
    // when the file cannot be had (ERROR_NAME_IS_FOLDER for a folder under the name),
    // ERROR_ACCESS_DENIED when anything else that is no file has the name, the lock's own error
    // (ERROR_NOT_SUPPORTED, say) at once.
    bool Acquire(const UnicodeString& path, DWORD timeoutMs, const std::function<void()>& onWait = {});
    void Release();
    bool Held() const { return fd_ >= 0; }
    // After a failed Acquire: whether the lock file itself was had, so that the lock was what
    // failed.
    bool FileOpened() const { return opened_; }

private:
    int fd_ = -1;
    bool opened_ = false;
};

}  // namespace Win32
