// A folder opened once by its Windows path, whose files are looked at, renamed and deleted by their
// names in it, relative to the folder opened (fstatat, renameat, unlinkat): never through a path
// looked up again, and never through a symbolic link under a name.
#pragma once

#include <string>

#include "platform/rtl/Strings.h"
#include "platform/win32/windef.h"

namespace Win32 {

class COpenFolder {
public:
    COpenFolder() = default;
    ~COpenFolder();
    COpenFolder(const COpenFolder&) = delete;
    COpenFolder& operator=(const COpenFolder&) = delete;

    // Opens the folder at the path (with a trailing "\" or without), for its names alone. False with
    // the last error a file in it would meet: ERROR_PATH_NOT_FOUND where no folder is there,
    // ERROR_PATH_PART_IS_FILE where a file is, else the system's reason.
    bool Open(const UnicodeString& path);
    // The descriptor of the folder, -1 before Open: for the layer's own calls (CFileLock).
    int Descriptor() const { return fFolder; }
    // The native path of a name in the folder, as it was opened: for the fault switch and the texts.
    std::string NativeOf(const UnicodeString& name) const;

    // What stands under the name, a symbolic link looked at itself: ERROR_SUCCESS for a plain file,
    // ERROR_FILE_NOT_FOUND for nothing; else why no file may be read or written there, as
    // PlainOrAbsent without followLink tells it: ERROR_NAME_IS_LINK for a symbolic link to a plain
    // file, ERROR_LINK_LEADS_NOWHERE or ERROR_LINK_LOOP for one that leads nowhere or round in a loop,
    // what stands there or at the end of a link for anything else (ERROR_NAME_IS_FOLDER ...).
    DWORD FileKind(const UnicodeString& name) const;
    // Why a file of this account's may not be put in place of the plain file under the name: as
    // ReplaceRefusedAt (PosixError.h) tells it, ERROR_ACCESS_DENIED for a read-only file or one this
    // account may not write; ERROR_SUCCESS where it may, or no plain file is there.
    DWORD ReplaceRefused(const UnicodeString& name) const;
    // Gives the plain file under from all that the plain file under of has beyond its bytes, where one is
    // there: its owner, group, mode, extended attributes and ACL (TakeAllOf, InPlace.h), so that it may
    // replace that file with nothing taken from its owner. ERROR_SUCCESS, else why not
    // (ERROR_OWNER_NOT_KEPT where this account cannot give it that owner, group or ACL).
    DWORD TakeOwnerAndModeOf(const UnicodeString& from, const UnicodeString& of) const;
    // Renames the plain file under from to the name to, where a plain file this account may replace
    // (ReplaceRefused) or nothing stands there, and flushes the folder after it, as MoveFileExW with
    // MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH does; each asks the fault switch
    // (FileFaults.h). The file renamed takes all the file it replaces has (TakeOwnerAndModeOf); where it
    // cannot (ERROR_OWNER_NOT_KEPT) or that file has another hard link, and from is a file this account may
    // write, the bytes of from are written into the file under to in place instead, which is cut there
    // and flushed, and from then goes
    // (WriteOverInPlace, InPlace.h): a write stopped midway is finished by doing it again, so a caller
    // keeps from until it has. FALSE with the last error set: what stands under either name where it is
    // none of these (FileKind; ERROR_FILE_NOT_FOUND where nothing is under from), ERROR_ACCESS_DENIED
    // for a file under to that may not be replaced, else the system's reason; nothing is renamed then
    // (in place, the file under to may hold part of the bytes of from, which is still there).
    BOOL MoveFile(const UnicodeString& from, const UnicodeString& to) const;
    // Deletes the plain file under the name, as DeleteFileW does, asking the fault switch. FALSE with
    // the last error set: what stands there where it is no plain file (FileKind), ERROR_ACCESS_DENIED
    // for a read-only file, else the system's reason; nothing is deleted then.
    BOOL DeleteFile(const UnicodeString& name) const;

private:
    void Close();

    int fFolder = -1;
    // Without a trailing "/".
    std::string fNative;
};

}  // namespace Win32
