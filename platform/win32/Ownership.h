// Who owns a folder or a file, and what that leaves this account to do there: a run as root in
// another account's data folder, a folder this account may not make anything in, the owner's rights
// on a file the start copies.
#pragma once

#include <string>

#include "platform/rtl/Strings.h"
#include "platform/win32/windef.h"

namespace Win32 {

// Whether the process runs as root (its effective user 0), whom file permissions do not hold back.
bool RunsAsRoot();

// Whether the file or folder at the Windows path (a symbolic link followed) is this account's own: its
// owner is the process's effective user. False where nothing is there or it cannot be looked at.
bool OwnsFile(const UnicodeString& windowsPath);

// The user number that owns the folder or file open as the descriptor (O_PATH will do); -1 where it
// cannot be told.
long long OwnerOf(int descriptor);

// The nearest of the native path and the folders above it that exists, symbolic links followed (where
// a folder made at the path would be made), with its owner; an empty path where none can be told.
struct COwned {
    std::string path;
    long long owner = -1;
};
COwned NearestThere(const std::string& nativePath);

// Gives the plain file at the native path its owner's read and write where its mode lacks them, and
// keeps the rest of the mode; the file is reached through no symbolic link (ERROR_NAME_IS_LINK).
// ERROR_SUCCESS where it has them now, else the code of what failed.
DWORD LetOwnerReadAndWrite(const std::string& nativePath);

// Why this account could not make the folder at the native path for want of rights, where the folder in
// the way lies in within or is within itself: the nearest folder above it that exists, which this
// account may not write in or search, named with its owner and the command that mends it ("chmod
// u+wx F" where it is the account's own, else "sudo chown -R ACCOUNT F" to make it the account's), in the
// language of the user interface, beginning with a blank; empty where no such folder is found.
UnicodeString FolderInTheWayNote(const std::string& nativeFolder, const std::string& within);

// Whose the plain file at the native path is, where it is another account's and code tells that this
// account was kept from it (ERROR_ACCESS_DENIED, ERROR_OWNER_NOT_KEPT), with the command that gives it to
// this account, in the language of the user interface, beginning with a blank; empty otherwise, and for
// root, whom no owner keeps out.
UnicodeString OwnerNote(const std::string& nativePath, DWORD code);

// The reason a file at the Windows path could not be made or opened, for code: the system's text,
// with OwnerNote where another account's file kept this account out; but where a folder on its way is missing
// (ERROR_PATH_NOT_FOUND) because this account may not make it in the data folder (drive C:), that the folder is missing
// and cannot be made, with the system's text of access denied and FolderInTheWayNote.
UnicodeString FileFailureReason(const UnicodeString& windowsPath, DWORD code);

}  // namespace Win32
