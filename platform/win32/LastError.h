// The thread's last Win32 error and the error codes our Win32 layer sets.
#pragma once

#include "platform/win32/windef.h"

constexpr DWORD ERROR_SUCCESS = 0;
constexpr DWORD ERROR_FILE_NOT_FOUND = 2;
constexpr DWORD ERROR_PATH_NOT_FOUND = 3;
constexpr DWORD ERROR_TOO_MANY_OPEN_FILES = 4;
constexpr DWORD ERROR_ACCESS_DENIED = 5;
constexpr DWORD ERROR_INVALID_HANDLE = 6;
constexpr DWORD ERROR_NOT_ENOUGH_MEMORY = 8;
constexpr DWORD ERROR_NOT_SAME_DEVICE = 17;
constexpr DWORD ERROR_WRITE_PROTECT = 19;
constexpr DWORD ERROR_BAD_COMMAND = 22;
constexpr DWORD ERROR_WRITE_FAULT = 29;
constexpr DWORD ERROR_READ_FAULT = 30;
constexpr DWORD ERROR_GEN_FAILURE = 31;
constexpr DWORD ERROR_SHARING_VIOLATION = 32;
constexpr DWORD ERROR_LOCK_VIOLATION = 33;
constexpr DWORD ERROR_NOT_SUPPORTED = 50;
constexpr DWORD ERROR_DEV_NOT_EXIST = 55;
constexpr DWORD ERROR_FILE_EXISTS = 80;
constexpr DWORD ERROR_INVALID_PARAMETER = 87;
constexpr DWORD ERROR_BROKEN_PIPE = 109;
constexpr DWORD ERROR_DISK_FULL = 112;
constexpr DWORD ERROR_INSUFFICIENT_BUFFER = 122;
constexpr DWORD ERROR_INVALID_NAME = 123;
constexpr DWORD ERROR_SEEK_ON_DEVICE = 132;
constexpr DWORD ERROR_DIR_NOT_EMPTY = 145;
constexpr DWORD ERROR_BUSY = 170;
constexpr DWORD ERROR_ALREADY_EXISTS = 183;
constexpr DWORD ERROR_FILENAME_EXCED_RANGE = 206;
constexpr DWORD ERROR_FILE_TOO_LARGE = 223;
constexpr DWORD ERROR_MORE_DATA = 234;
constexpr DWORD ERROR_NO_MORE_ITEMS = 259;
constexpr DWORD ERROR_OPERATION_ABORTED = 995;
constexpr DWORD ERROR_TOO_MANY_LINKS = 1142;
constexpr DWORD ERROR_PRIVILEGE_NOT_HELD = 1314;
constexpr DWORD ERROR_TIMEOUT = 1460;

// This layer's own codes, for causes on this system that no Windows code tells (bit 29 marks a
// code that is not Windows's own). Under a name: a named pipe, a socket, a device or a folder, none
// of them a file; a symbolic link that leads in a loop or to nothing; a symbolic link where the file
// itself must stand (a file made new, or one SQLite opens beside its database).
constexpr DWORD ERROR_NAME_IS_PIPE = 0x20000001;
constexpr DWORD ERROR_NAME_IS_SOCKET = 0x20000002;
constexpr DWORD ERROR_NAME_IS_DEVICE = 0x20000003;
constexpr DWORD ERROR_LINK_LOOP = 0x20000004;
constexpr DWORD ERROR_LINK_LEADS_NOWHERE = 0x20000005;
// EPERM, and EAGAIN where it is no lock held by another.
constexpr DWORD ERROR_NOT_PERMITTED = 0x20000006;
constexpr DWORD ERROR_TEMPORARILY_UNAVAILABLE = 0x20000007;
constexpr DWORD ERROR_NAME_IS_LINK = 0x20000008;
constexpr DWORD ERROR_NAME_IS_FOLDER = 0x20000009;
// ENOTDIR: a file where the path needs a folder (Windows says ERROR_PATH_NOT_FOUND, "cannot find").
constexpr DWORD ERROR_PATH_PART_IS_FILE = 0x2000000A;
// A file where a folder itself must stand.
constexpr DWORD ERROR_NAME_IS_FILE = 0x2000000B;
// A named pipe, a socket or a device where a folder itself must stand.
constexpr DWORD ERROR_PIPE_NOT_FOLDER = 0x2000000C;
constexpr DWORD ERROR_SOCKET_NOT_FOLDER = 0x2000000D;
constexpr DWORD ERROR_DEVICE_NOT_FOLDER = 0x2000000E;
// A symbolic link where a folder itself must stand (a folder reached through no link).
constexpr DWORD ERROR_LINK_NOT_FOLDER = 0x2000000F;
// A file whose text is in a form that is not read (a settings file in UTF-32): it is never written over.
constexpr DWORD ERROR_UNREADABLE_TEXT_FORM = 0x20000010;
// A file that a save would replace, and whose owner or group this account cannot give the new one (a
// file of another account's that it may write through its group): the save fails, the file stays.
constexpr DWORD ERROR_OWNER_NOT_KEPT = 0x20000011;
// A file with a copy aside of this account's beside it or in the aside folder that a save cut off midway
// left and that the file cannot be matched with (InPlace.h, UnmatchedCopyStands): it is not written over.
constexpr DWORD ERROR_COPY_ASIDE_STANDS = 0x20000012;
// A file saved in place where something that is no copy of this file's stands under the name of its copy
// beside it and under that in the aside folder (or the file's folder refuses a new name).
constexpr DWORD ERROR_COPY_NAME_TAKEN = 0x20000013;
// A save in place whose file was replaced under its name (or taken away) while it wrote: what is under the
// name stays, and the bytes saved are kept under a name of their own (Win32::KeptSaveOf).
constexpr DWORD ERROR_SAVE_NAME_REPLACED = 0x20000020;
// Any other errno value n of a failed call: ERROR_ERRNO_BASE + n.
constexpr DWORD ERROR_ERRNO_BASE = 0x20010000;

DWORD GetLastError();
void SetLastError(DWORD code);
