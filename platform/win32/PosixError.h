// Win32 error code for a failed POSIX call on a native path (platform-internal).
#pragma once

#include <string>

#include "platform/win32/windef.h"

namespace Win32 {

// ENOENT gives ERROR_PATH_NOT_FOUND when the folder of the path is missing, else
// ERROR_FILE_NOT_FOUND; existingCode is the code for EEXIST.
DWORD ErrorFromErrno(int error, const std::string& nativePath, DWORD existingCode);

// Whether the native path names a file or folder without owner write permission.
bool IsReadOnlyNative(const std::string& nativePath);

}  // namespace Win32
