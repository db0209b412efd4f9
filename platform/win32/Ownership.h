// Who owns a folder or a file, and what that leaves this account to do there: a run as root in
// another account's data folder, the owner's rights on a file the start copies. What the account can do
// about a file or folder it is kept from is Advice.h's.
#pragma once

#include <string>

#include "platform/rtl/Strings.h"
#include "platform/win32/Advice.h"
#include "platform/win32/windef.h"

namespace Win32 {

// Whether the process runs as root (its effective user 0), whom file permissions do not hold back.
bool RunsAsRoot();

// Whether the file or folder at the Windows path (a symbolic link followed) is this account's own: its
// owner is the process's effective user. False where nothing is there or it cannot be looked at.
bool OwnsFile(const UnicodeString& windowsPath);

// The nearest of the native path and the folders above it that exists, symbolic links followed (where
// a folder made at the path would be made), with its owner, group and mode; an empty path where none can
// be told.
struct COwned {
    std::string path;
    long long owner = -1;
    long long group = -1;
    unsigned mode = 0;  // the file's type and permission bits, as stat gives them
};
COwned NearestThere(const std::string& nativePath);
// The same of the folder or file open as the descriptor (O_PATH will do), under the path given.
COwned OwnedThere(int descriptor, const std::string& path);

// Gives the plain file at the native path, where it is this account's own, its owner's read and write
// where its mode lacks them, and keeps the rest of the mode; another account's file stays as it is, its
// owner's bits being its owner's. The file is reached through no symbolic link (ERROR_NAME_IS_LINK).
// ERROR_SUCCESS where it is another's or has them now, else the code of what failed.
DWORD LetOwnerReadAndWrite(const std::string& nativePath);

// The name of the account that owns what stands under the Windows path (a symbolic link not followed),
// its number where the password database has none; empty where nothing is there.
UnicodeString OwnerName(const UnicodeString& windowsPath);

// Takes away the plain file under the Windows path as a dead writer's leftover, whoever made it and
// whatever its mode, where its folder lets this account (asking the fault switch's Delete first).
// ERROR_SUCCESS where it is gone or nothing was there; ERROR_ACCESS_DENIED where the folder keeps this
// account from it (no write in the folder, or a sticky folder and the file another account's); where
// anything but a plain file stands there, why it is not one (PlainOrAbsent without followLink), and it
// stays.
DWORD TakeAwayLeftover(const UnicodeString& windowsPath);

}  // namespace Win32
