// Windows path texts inside the add-in, native paths at I/O: Z:\ is the Linux root, other
// drive letters map to folders the host configures (C: to a per-user data folder by default).
#pragma once

#include <string>

#include "platform/rtl/Strings.h"
#include "platform/rtl/SysUtils.h"

namespace Win32 {

// Native path for a Windows path. "\" and "/" both separate folders; a path without drive
// ("\x" or "/x") lies on Z:, a relative path stays relative. A drive with no folder, or a
// UNC name, gives an empty text.
std::string NativePath(const UnicodeString& windowsPath);

// Windows path for a native path: an absolute path becomes Z:\...; a relative one only
// gets its separators turned.
UnicodeString WindowsPath(const std::string& nativePath);

// The native path as the user is told it beside a Windows path on a mapped drive: " (/home/user/
// drive_c/Temp/a.lock)" for "C:\Temp\a.lock". Empty where the Windows path shows where the file is
// (on Z:, without drive, relative) and for a drive that is not mapped.
UnicodeString NativePathNote(const UnicodeString& windowsPath);
// The same on any drive, Z: too, whose paths a user of this machine does not read as its own either:
// " (/home/me/texts/a.ids)" for "Z:\home\me\texts\a.ids". For the lines that name a file of texts.
UnicodeString NativePlaceNote(const UnicodeString& windowsPath);

// Maps a drive letter (either case) to a native folder; an empty folder removes the mapping.
// Z: always stays the root.
void SetDriveFolder(char16_t drive, const std::string& nativeFolder);
// The folder of a drive letter; empty when the drive is not mapped.
std::string DriveFolder(char16_t drive);

// name inside the native folder, joined by one "/" whatever the folder ends with: "/" and
// ".local/share" give "/.local/share".
std::string JoinNativePath(const std::string& folder, const std::string& name);

// Gives the home folder of the process's account in the password database; empty without one.
using TAccountHome = std::string (*)();

// The user's data folder by the XDG base-directory rules, the one place that decides it:
// $XDG_DATA_HOME when it is an absolute path, else $HOME/.local/share when HOME is an absolute
// path, else the account's home folder + "/.local/share" (joined by JoinNativePath, so that the
// root as the home folder gives "/.local/share"); empty when none of them gives one. An
// empty or relative XDG_DATA_HOME or HOME counts as not set. lookup gives the environment's
// values (null: the process environment), accountHome the account's home folder (null: the real
// user's, when it is an absolute path).
std::string XdgDataHome(TLookupEnvironment lookup = nullptr, TAccountHome accountHome = nullptr);
// The same folder with where it came from: qmhost tells the user which variable it took, or that
// the account's home folder stood in for HOME.
enum class EDataHomeSource { None, XdgDataHome, Home, AccountHome };
struct CDataHome {
    std::string folder;  // empty with None
    EDataHomeSource source = EDataHomeSource::None;
    std::string home;  // the home folder taken: HOME or the account's (empty for the others)
};
CDataHome FindXdgDataHome(TLookupEnvironment lookup = nullptr, TAccountHome accountHome = nullptr);
// The default folder of C:: XdgDataHome() + "/ks6addin/drive_c"; empty without it, so C: is not
// mapped and the file layer refuses every path on it (ERROR_PATH_NOT_FOUND).
std::string DefaultCDriveFolder(TLookupEnvironment lookup = nullptr, TAccountHome accountHome = nullptr);

}  // namespace Win32
