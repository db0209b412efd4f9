// FormatMessageW for system error texts: the wording of the Win32 error codes that this layer and
// the add-in meet, in the language of the user interface (English or German), as Windows gives
// them in the user's language, and of this layer's own codes (LastError.h). Other sources (module, string, inserts) are
// not offered. Beside it, the sentences this layer tells a failed file operation with.
#pragma once

#include <cstddef>
#include <string>
#include <system_error>

#include "platform/rtl/Strings.h"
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
// (ERROR_INVALID_PARAMETER). The language is always the user interface's.
DWORD FormatMessageW(DWORD flags, const void* source, DWORD messageId, DWORD languageId, LPWSTR buffer, DWORD size,
                     void* arguments);

namespace Win32 {

// The system's text of a Win32 error code without its line end; a code without text gives
// "System error. Code: N." ("Systemfehler. Code: N.").
UnicodeString SystemErrorText(DWORD code);

// The reason of a failed call of the C or C++ library (an errno value, a std::filesystem error) in
// the user's language: the text of the Win32 code it stands for (CodeFromErrno); the library's own
// words only for an error of another category.
UnicodeString ErrorCodeText(const std::error_code& error);

enum class FileAction { Create, Open, Write, Rename, Lock, Read };
// How many actions there are: Read stays the last.
constexpr std::size_t kFileActions = std::size_t(FileAction::Read) + 1;

// The line that tells a failed file operation: the action, the file (with its native path beside
// a drive path, NativePathNote), and the system's text of code, or where a folder on the file's way is
// missing because this account may not make it, that and whose folder is in the way
// (FileFailureReason, Ownership.h). English:
//   Cannot create file "C:\Temp\a.lock" (/home/user/drive_c/Temp/a.lock). Access is denied.
// German:
//   Die Datei „C:\Temp\a.lock“ (/home/user/drive_c/Temp/a.lock) lässt sich nicht anlegen: Zugriff verweigert.
// A rename names newPath too. Without advise, the line gives the system's text alone, for a caller that
// gives the advice (Advice.h) in a paragraph of its own.
UnicodeString FileErrorText(FileAction action, const UnicodeString& path, DWORD code,
                            const UnicodeString& newPath = UnicodeString(), bool advise = true);

// A command that a line suggests, its words ShellQuoted by the caller (platform/rtl/Strings.h), quoted as the language
// of the user interface quotes: "chmod u+rw /dev/ttyUSB0", „chmod u+rw /dev/ttyUSB0“.
std::string CommandQuoted(const std::string& command);

}  // namespace Win32
