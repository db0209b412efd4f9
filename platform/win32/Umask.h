// The process's file mode creation mask (umask), taken in one place: the mode a file made new gets
// where the layer sets it itself rather than leave it to the create.
#pragma once

#include <string>

#include "platform/win32/windef.h"

namespace Win32 {

// The umask as it stands now, read without changing it, for this thread or any other: the "Umask:"
// line of /proc/self/status. Where the system gives no such line (no /proc, a kernel before 4.7), by
// umask(2) itself, set back at once.
unsigned ProcessUmask();

// The mode of a file made new: 0666 less the umask.
unsigned NewFileMode();

// Gives the plain file at the native path, a symbolic link under its name refused (ERROR_NAME_IS_LINK),
// the mode of a file made new (NewFileMode). ERROR_SUCCESS, else the code of what failed.
DWORD GiveNewFileMode(const std::string& nativePath);

}  // namespace Win32
