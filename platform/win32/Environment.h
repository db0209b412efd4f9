// The process environment as the add-in sees it on Windows: the per-user and system folders
// (USERPROFILE, APPDATA, LOCALAPPDATA, PUBLIC, ProgramData, SystemRoot, windir) are Windows
// paths on the mapped drives; every other name comes from the process environment.
// Names are compared without case.
#pragma once

#include "platform/rtl/Strings.h"
#include "platform/win32/windef.h"

// Replaces each %NAME% by its value; unknown names stay as written. Returns the size needed
// including the zero (the text is only written when it fits), 0 on failure.
DWORD ExpandEnvironmentStringsW(LPCWSTR source, LPWSTR destination, DWORD size);
// The length of the value, or the size needed with the zero when the buffer is too small;
// 0 with ERROR_ENVVAR_NOT_FOUND when the name is not set.
DWORD GetEnvironmentVariableW(LPCWSTR name, LPWSTR buffer, DWORD size);

constexpr DWORD ERROR_ENVVAR_NOT_FOUND = 203;

namespace Win32 {
// The user's profile folder: C:\users\ and the login name.
UnicodeString UserProfileFolder();
}  // namespace Win32
