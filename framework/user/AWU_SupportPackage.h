// The support package: a ZIP archive of the add-in's files on the user's desktop, announced by
// a prepared mail to the host maker's support.
#pragma once

#include <vector>

#include "platform/rtl/Strings.h"
#include "platform/vcl/Classes.h"
#include "platform/win32/windef.h"

namespace AWU {

class AAddIn;

// The host product's web site and mail addresses.
extern const char16_t kHostWebAddress[];
extern const char16_t kHostInfoMailAddress[];
extern const char16_t kHostSupportMailAddress[];

// What follows the first " - " of the add-in's caption, or the whole caption.
UnicodeString CaptionAfterDash(const UnicodeString& caption);

// The files of the package in order: the add-in's own, then settings, log and data file.
void CollectSupportFiles(AAddIn& addIn, Classes::TStrings& files);

// The desktop path of the package: module base name with its point, and "msf".
UnicodeString SupportFilePath(AAddIn& addIn);

// A listed file the package left out: its path, and why it could not be read (a Win32 code).
struct CUnreadFile {
    UnicodeString path;
    DWORD code;
};

enum class ESupportPackage {
    Written,        // at least one file stored, the archive completed and put in place
    NotWritten,     // the new package could not be made or put in place; the old one stays
    NothingStored,  // no listed file could be stored; the old package stays
    Failed,         // the archive could not be completed; the old package stays
};

// Writes the archive beside the package ("….new"), flushed to the disk, and renames it over the old
// one only when it is whole, keeping the old one's owner, group and mode; a package or a new file this
// account may not write is not replaced (NotWritten). Each existing file once by its name
// (case-sensitive), read from a copy in a folder of the package's own (Win32::CPrivateFolder, in the
// add-in's temporary folder), which goes with the copies before the call returns; where none can be
// made, from the file itself. Nothing is written outside the data folder. A file that cannot be
// opened (a pipe, device or folder under its name is never opened) is left out and added to unread
// with why; a file whose reading fails part way is added to unread too, and fails the package, as any
// other failure of the writer does. On NotWritten and Failed, cause is the line that tells the failed
// file operation, with the file and the system's reason in the user's language.
ESupportPackage WriteSupportPackage(const UnicodeString& supportFile, const Classes::TStrings& files,
                                    std::vector<CUnreadFile>& unread, UnicodeString& cause);

// The whole command: package, message, mail to the support. A package that is not written ends in
// the warning box of the about box, with the cause and the files left out unread; the previous
// package then stays.
void SendSupportPackage(AAddIn& addIn);

}  // namespace AWU
