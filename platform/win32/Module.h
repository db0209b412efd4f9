// Module handles and file names of loaded libraries (Win32 subset).
#pragma once

#include <string>

#include "platform/win32/windef.h"

constexpr DWORD GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS = 0x4;
constexpr DWORD GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT = 0x2;

// With GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, `name` is an address inside the module.
// Other uses are not supported and fail with ERROR_INVALID_PARAMETER semantics (FALSE).
BOOL GetModuleHandleExW(DWORD flags, LPCWSTR name, HMODULE* module);

// The module's full file name as a Windows path (Z:\ is the Linux root), truncated to `size`
// characters with a terminating zero. Returns the length written, 0 on failure.
DWORD GetModuleFileNameW(HMODULE module, LPWSTR fileName, DWORD size);

namespace Win32 {
// The file the main program reports as its own (GetModuleFileNameW with no module), for a host
// that lays out an installation elsewhere; empty restores the real one.
void SetProcessImagePath(const std::string& nativePath);
}  // namespace Win32
