// A folder of the process's own for copies that no other account may read and that do not outlive
// their use; a turn on the folder it is made in, so that two processes that make copies there and put
// the same file in place go one after the other; and the files copied, reached through no symbolic
// link.
#pragma once

#include <functional>
#include <string>

#include "platform/rtl/Strings.h"
#include "platform/win32/FileApi.h"
#include "platform/win32/windef.h"

namespace Win32 {

// Opens the plain file at the Windows path to be read, reached from its drive's folder through no
// symbolic link: each folder on the way opened with O_NOFOLLOW, the file's kind looked at first through
// no link (so that a link, a named pipe, a device or a folder under its name is never opened) and again
// on the file opened (O_NOFOLLOW | O_NONBLOCK), so that nothing put under the name in between is read.
// Links above the drive's folder are the machine's and followed. ERROR_SUCCESS with the file held,
// else why not: what stands under the name (ERROR_NAME_IS_LINK for a symbolic link, wherever it leads;
// ERROR_NAME_IS_PIPE ...), ERROR_LINK_NOT_FOLDER where a symbolic link stands on the way, ERROR_FILE_NOT_FOUND,
// ERROR_PATH_NOT_FOUND, else the system's reason (ERROR_ACCESS_DENIED).
DWORD OpenWithoutLinks(const UnicodeString& path, CHeldFolder& file);

namespace Testing {
// Called by OpenWithoutLinks between its look at the file and its open, with the file's native path:
// where another could put something else under the name. Empty: none.
void SetOpenWatcher(std::function<void(const std::string& nativePath)> watcher);
}  // namespace Testing

// A turn on a folder: an exclusive lock (flock) on the folder itself, opened to be read, reached from
// its drive's folder through no symbolic link. The system lets go of it when the process ends, however
// it ends; a process's two turns on one folder exclude each other as two processes' do.
class CFolderLock {
public:
    CFolderLock() = default;
    ~CFolderLock() { Release(); }
    CFolderLock(const CFolderLock&) = delete;
    CFolderLock& operator=(const CFolderLock&) = delete;

    // Waits for the turn on the folder at the Windows path up to timeoutMs while another holds it;
    // onWait, when given, is called once as the wait begins. On a file system without locks the folder
    // is held without one. ERROR_SUCCESS when it is had; ERROR_LOCK_VIOLATION when the wait ran out;
    // else why the folder could not be opened or locked (ERROR_LINK_NOT_FOLDER where a symbolic link
    // stands on the way or under its name, ERROR_PATH_NOT_FOUND, ERROR_ACCESS_DENIED where the account
    // may not read it, as a lock needs).
    DWORD Acquire(const UnicodeString& folder, DWORD timeoutMs, const std::function<void()>& onWait = {});
    void Release();
    bool Held() const { return fFolder >= 0; }

private:
    int fFolder = -1;
};

class CPrivateFolder {
public:
    CPrivateFolder() = default;
    // Takes the folder away with what is in it (Remove).
    ~CPrivateFolder();
    CPrivateFolder(const CPrivateFolder&) = delete;
    CPrivateFolder& operator=(const CPrivateFolder&) = delete;

    // Makes the folder new in the folder at the Windows path, under the stem, a point and a number (the
    // process's, then the next where that name stands), by an exclusive create (mkdir), mode 0700
    // whatever the umask. The folder it is made in is reached from its drive's folder through no
    // symbolic link (O_NOFOLLOW, a part at a time), and the folder made is held open: everything done
    // in it later goes through it, never by its path looked up again. False with the last error set
    // (ERROR_LINK_NOT_FOLDER where a symbolic link stands on the way), nothing made then.
    bool Make(const UnicodeString& in, const UnicodeString& stem);
    bool Made() const { return fFolder >= 0; }

    // The Windows path of the name in the folder through the folder held (Z:\proc\self\fd\N\name,
    // NameThrough), so that a file opened by it is opened there, wherever the folder is now.
    UnicodeString PathOf(const UnicodeString& name) const;
    // Copies the plain file held open (OpenWithoutLinks) into the folder under the name, made new there
    // (CopyFileNative, from the file's name through its descriptor), with the file's modification and
    // access times. ERROR_SUCCESS, else the code of what failed, with sourceFailed true where the file
    // copied could not be read.
    DWORD Copy(const CHeldFolder& file, const UnicodeString& name, bool& sourceFailed) const;

    // Takes away every file in the folder and the folder itself, through the folders held, where its
    // name still leads to it.
    void Remove();

private:
    int fAbove = -1;   // the folder it was made in (O_PATH)
    int fFolder = -1;  // the folder made, open to be read
    std::string fName;
    std::string fNative;  // its path, for a system without /proc
};

}  // namespace Win32
