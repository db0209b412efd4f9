// Files a program makes itself on native paths, told by the Win32 code of what failed
// (Win32::SystemErrorText gives its text in the user's language: a full disk is told as such, not
// as a short copy). Only plain files are read, written or replaced: a named pipe, a device or a
// symbolic link in a loop or to nothing under a name is never opened. The file layer's fault switch
// (platform/win32/FileFaults.h) reaches every write, flush and rename.
#pragma once

#include <string>

#include "platform/win32/windef.h"

namespace Posix {

// Writes bytes as the file at path, whole or not at all: first into path + ".new", made by an
// exclusive create that follows no link (a plain file left there by a run that was stopped goes
// first), flushed to the disk, then renamed over path and the folder flushed. ERROR_SUCCESS, else
// the code of what failed; nothing is then left under either name, and a file under path stays as
// it was.
DWORD WriteWholeFile(const std::string& path, const std::string& bytes);

// Copies the plain file from to the path to (a file there is replaced, with from's permissions
// for a new one). ERROR_SUCCESS, else the code of what failed.
DWORD CopyPlainFile(const std::string& from, const std::string& to);

}  // namespace Posix
