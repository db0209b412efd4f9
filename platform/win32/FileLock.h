// An exclusive lock on a lock file, between processes and between the threads of one process:
// what keeps two writers of the same files apart. The system drops it when its holder ends, also
// when the holder is killed; the lock file itself stays.
#pragma once

#include <functional>
#include <string>

#include "platform/rtl/Strings.h"
#include "platform/win32/OpenFolder.h"
#include "platform/win32/windef.h"

namespace Win32 {

class CFileLock {
public:
    CFileLock() = default;
    ~CFileLock();
    CFileLock(const CFileLock&) = delete;
    CFileLock& operator=(const CFileLock&) = delete;

    // Opens the lock file, making it when it is missing, and takes its lock, waiting for it up to
    // timeoutMs while another holds it; onWait, when given, is called once as the wait begins. Only a
    // plain file is opened, or made where nothing is, and never through a symbolic link under its
    // name. False with the last error set: ERROR_LOCK_VIOLATION when the wait ran out; what stands
    // under the name where it is no plain file (COpenFolder::FileKind: ERROR_NAME_IS_FOLDER for a
    // folder, ERROR_NAME_IS_LINK or ERROR_LINK_LEADS_NOWHERE for a symbolic link); the open's error
    // when the file cannot be had; the lock's own error (ERROR_NOT_SUPPORTED, say) at once.
    bool Acquire(const UnicodeString& path, DWORD timeoutMs, const std::function<void()>& onWait = {});
    // The same for the lock file under the name in the folder opened.
    bool Acquire(const COpenFolder& folder, const UnicodeString& name, DWORD timeoutMs,
                 const std::function<void()>& onWait = {});
    void Release();
    bool Held() const { return fd_ >= 0; }
    // After a failed Acquire: whether the lock file itself was had, so that the lock was what
    // failed.
    bool FileOpened() const { return opened_; }

private:
    // The lock file under the name in the folder (a descriptor, or AT_FDCWD for a native path).
    bool AcquireAt(int folder, const std::string& name, const std::string& native, DWORD timeoutMs,
                   const std::function<void()>& onWait);

    int fd_ = -1;
    bool opened_ = false;
};

}  // namespace Win32
