// Win32 error code for a failed POSIX call on a native path (platform-internal).
#pragma once

#include <cerrno>
#include <cstddef>
#include <string>

#include "platform/win32/FileApi.h"
#include "platform/win32/windef.h"

namespace Win32 {

// Whether a call failed for want of the process's own means: descriptors or memory (EMFILE, ENFILE,
// ENOMEM), not for anything another program did.
inline bool OwnLack(int error) { return error == EMFILE || error == ENFILE || error == ENOMEM; }

// The Win32 code an errno value stands for, one of its own for each reason the user is told
// (access denied, not found, disk full, read-only file system, a folder, busy, not permitted, a
// link in a loop ...); ERROR_ERRNO_BASE + the value for one without (LastError.h), ERROR_SUCCESS
// for 0. EAGAIN is a resource temporarily unavailable: a lock held by another is its caller's to
// tell.
DWORD CodeFromErrno(int error);

// What stands under a name where a plain file must stand, by its kind (the st_mode of stat): a
// folder, a named pipe, a socket or a device (ERROR_NAME_IS_...); ERROR_ACCESS_DENIED for any other
// kind, ERROR_SUCCESS for a plain file. With folder, where a folder must stand: a plain file, a
// named pipe, a socket or a device, each "not a folder" (ERROR_NAME_IS_FILE, ERROR_..._NOT_FOLDER),
// ERROR_SUCCESS for a folder. A symbolic link (the st_mode of lstat) is ERROR_NAME_IS_LINK, and with
// folder ERROR_LINK_NOT_FOLDER.
DWORD KindCode(unsigned mode, bool folder = false);

// What stands under the name in the folder (a descriptor, or AT_FDCWD for a path; the folder itself
// for an empty name): its identity and its kind (st_mode). With followLink a symbolic link counts as
// what it leads to, else as itself. False, with errno set, where nothing does.
bool IdentityOf(int folder, const char* name, CIdentity& what, bool followLink = false, unsigned* mode = nullptr);

// Whether the name in the folder (a descriptor, or AT_FDCWD for a path) still leads to the open file
// or folder: nothing else has been put under the name since it was opened (the same identity). With
// followLink a symbolic link under the name counts as what it leads to, else as itself.
bool StillNamed(int fd, int folder, const char* name, bool followLink = false);

// The same for a call on a native path: ENOENT gives ERROR_LINK_LEADS_NOWHERE for a symbolic link
// whose target is missing, ERROR_PATH_NOT_FOUND when the folder of the path is missing, else
// ERROR_FILE_NOT_FOUND; existingCode is the code for EEXIST; what a pipe, a socket or a device
// gives for a file's call (ENXIO, ENODEV, ESPIPE, EINVAL) is told by its kind; ELOOP from a
// symbolic link that leads to something (refused by O_NOFOLLOW) is ERROR_NAME_IS_LINK.
DWORD ErrorFromErrno(int error, const std::string& nativePath, DWORD existingCode);
// The same for a read that failed: an input or output error there is the device's read fault
// (ERROR_READ_FAULT), where CodeFromErrno gives the write fault.
DWORD ReadErrorFromErrno(int error, const std::string& nativePath);

// ERROR_SUCCESS when the native path names a plain file (also through a symbolic link) or nothing;
// else why no file may be opened there: what stands there (KindCode), or the error of a symbolic
// link that leads nowhere or round in a loop. Without followLink a symbolic link to a plain file is
// refused too (ERROR_NAME_IS_LINK): for a file opened with O_NOFOLLOW, or made new.
DWORD PlainOrAbsentNative(const std::string& nativePath, bool followLink = true);

// What stands under the name in the folder (a descriptor), a symbolic link looked at itself, as
// COpenFolder::FileKind tells it: ERROR_SUCCESS for a plain file, ERROR_FILE_NOT_FOUND for nothing.
DWORD FileKindAt(int folder, const char* name);

// Takes the open file's lock (flock; a reader's shared one where shared) without waiting: a lock of the open file, so
// two opens in one process exclude each other as two processes do. 0 when it is had, else the errno of the attempt
// (EWOULDBLOCK: another holds it).
int TryLockNative(int fd, bool shared = false);

// Opens a native path (flags of open(2)) without ever waiting on a pipe or device. With plainOnly
// anything but a plain file, or nothing where a file is made, is refused (PlainOrAbsentNative; with
// O_NOFOLLOW a symbolic link too), looked at before the open and again on the open file, so that
// nothing put under the name in between is read or written. Gives the descriptor, or -1 with the
// last error set; existingCode is the code for EEXIST.
int OpenNative(const std::string& nativePath, int flags, unsigned mode, bool plainOnly, DWORD existingCode);

// The file a symbolic link under the native path leads to, else the path itself.
std::string LinkTargetNative(const std::string& nativePath);

// Whether the native path names a file or folder without owner write permission.
bool IsReadOnlyNative(const std::string& nativePath);

// Why this account may not put a file of its own in place of the plain file under the name in the
// folder (a descriptor, or AT_FDCWD for a path): ERROR_ACCESS_DENIED where the file is read-only (its
// owner may not write it, for root too) or where the system says that this account may not write it,
// whatever makes it so (owner, group, mode: faccessat with AT_EACCESS); ERROR_WRITE_PROTECT on a
// read-only file system. ERROR_SUCCESS where it may, or where no plain file is under the name.
DWORD ReplaceRefusedAt(int folder, const char* name);

// Gives the open file (a descriptor, one opened with O_PATH too) the owner, the group and the
// permission bits (mode & 07777) of the file it is to replace, owner and group first, so that the
// mode is set last: only what differs is changed. ERROR_SUCCESS; ERROR_OWNER_NOT_KEPT where this
// account may not give the file that owner or group; else the system's reason.
DWORD TakeOwnerAndMode(int fd, unsigned owner, unsigned group, unsigned mode);

// Writes all size bytes to the descriptor, the fault switch asked before each write (FileFaults.h).
// Gives the bytes written: fewer only on a failure, with the last error set (a write that takes
// nothing is a full disk).
std::size_t WriteNative(int fd, const void* data, std::size_t size, const std::string& nativePath);

// A file's written contents to the disk (fsync); false with the last error set.
bool FlushNative(int fd, const std::string& nativePath);
// The entries of the folder that holds the path to the disk, after a rename there. A failure
// is not reported, as SQLite does not report it: the rename it follows stands either way.
void FlushFolderOf(const std::string& nativePath);
// The same for the folder under the name in the folder at (a descriptor, or AT_FDCWD; "." for that
// folder itself), folderPath in the fault switch's words.
void FlushFolderAt(int at, const char* name, const std::string& folderPath);

}  // namespace Win32
