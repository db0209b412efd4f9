// A folder of the process's own for copies that no other account may read and that do not outlive
// their use.
#pragma once

#include <string>

#include "platform/rtl/Strings.h"
#include "platform/win32/windef.h"

namespace Win32 {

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
    // Copies the plain file at the Windows path from (a symbolic link to one followed) into the
    // folder under the name, made new there (CopyFileNative), with the file's modification and
    // access times. ERROR_SUCCESS, else the code of what failed, with sourceFailed true where the file
    // copied could not be looked at, opened or read.
    DWORD Copy(const UnicodeString& from, const UnicodeString& name, bool& sourceFailed) const;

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
