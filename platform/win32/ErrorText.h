// FormatMessageW for system error texts: the English wording of the Win32 error codes that
// this layer and the add-in meet. Other sources (module, string, inserts) are not offered.
#pragma once

#include "platform/win32/windef.h"

constexpr DWORD FORMAT_MESSAGE_IGNORE_INSERTS = 0x00000200;
constexpr DWORD FORMAT_MESSAGE_FROM_SYSTEM = 0x00001000;

constexpr WORD LANG_NEUTRAL = 0x00;
constexpr WORD SUBLANG_DEFAULT = 0x01;
constexpr DWORD MAKELANGID(WORD primary, WORD sub) { return DWORD(sub) << 10 | primary; }

constexpr DWORD ERROR_MR_MID_NOT_FOUND = 317;

// Copies the system text of messageId (ending with "\r\n") into buffer and returns its length
// without the zero. Returns 0 and sets the last error for an unknown code
// (ERROR_MR_MID_NOT_FOUND), a too small buffer (ERROR_INSUFFICIENT_BUFFER) or other flags
// (ERROR_INVALID_PARAMETER).
DWORD FormatMessageW(DWORD flags, const void* source, DWORD messageId, DWORD languageId, LPWSTR buffer, DWORD size,
                     void* arguments);
