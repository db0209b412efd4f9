// The support package: a ZIP archive of the add-in's files on the user's desktop, announced by
// a prepared mail to the host maker's support.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "framework/user/AWU_AddIn.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/SysUtils.h"
#include "platform/vcl/Classes.h"
#include "platform/win32/windef.h"

namespace AWU {

// The host product's web site and mail addresses.
extern const char16_t kHostWebAddress[];
extern const char16_t kHostInfoMailAddress[];
extern const char16_t kHostSupportMailAddress[];

// A package that was not made: its box has told the user why; Message says so in one line, for whoever
// asked (the about box's command fails with it).
class ESupportPackageNotMade : public Sysutils::Exception {
public:
    using Sysutils::Exception::Exception;
};

// What follows the first " - " of the add-in's caption, or the whole caption.
UnicodeString CaptionAfterDash(const UnicodeString& caption);

// The files of the package in order: the add-in's own, then settings, log and data file; and what keeps
// the add-in's own as they are until it is let go (AAddIn::HoldSupportFiles), or none.
std::unique_ptr<ASupportFilesHold> CollectSupportFiles(AAddIn& addIn, Classes::TStrings& files);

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

// Lists the files and gives what keeps them as they are while they are copied (CollectSupportFiles).
using TSupportFiles = std::function<std::unique_ptr<ASupportFilesHold>(Classes::TStrings& files)>;

// Writes the archive beside the package ("….new"), flushed to the disk, and renames it over the old
// one (MoveFileExW) only when it is whole, keeping the old one's owner, group and mode; a package or a
// new file this account may not write is not replaced (NotWritten). One package at a time: each first
// takes the turn on the add-in's temporary folder (Win32::CFolderLock, reached through no symbolic
// link), waiting for another holder up to kLongestPackageWait, which a window says at once; a package
// that cannot have it is NotWritten, with why, and touches nothing. Under the turn a plain file under the
// new file's name is a stopped package's, and goes whoever made it and whatever its mode
// (Win32::TakeAwayLeftover); where its folder keeps this account from taking it away, the package is
// NotWritten, its line saying what the file is and whose, with the folder's advice. The new file is
// made readable and writable by its owner alone (0600), and gets its final mode only when whole, just
// before it is put in place: the old package's, else 0666 less the umask (Win32::NewFileMode). The
// files are listed once the turn is had.
// Each existing file once by its name (case-sensitive), opened through no symbolic link and only where
// it is a plain file (Win32::OpenWithoutLinks), and copied into a folder of the package's own
// (Win32::CPrivateFolder, in the add-in's temporary folder), all before what holds them is let go; the
// package reads the copies, which go with their folder before the call returns, and where a copy
// cannot be made, the file held open. Nothing is written outside the data folder. A file that cannot be
// opened (a symbolic link, a pipe, a device or a folder under its name, or on its way, is never opened)
// is left out and added to unread with why; a file whose reading fails part way is added to unread too,
// and fails the package, as any other failure of the writer does. On NotWritten and Failed, cause is
// the line that tells why: the failed file operation, with the file and the system's reason in the
// user's language, and whose file or folder kept this account out with the command that mends it.
ESupportPackage WriteSupportPackage(const UnicodeString& supportFile, const TSupportFiles& listed,
                                    std::vector<CUnreadFile>& unread, UnicodeString& cause);
// The same for files listed already, of which nothing is held.
ESupportPackage WriteSupportPackage(const UnicodeString& supportFile, const Classes::TStrings& files,
                                    std::vector<CUnreadFile>& unread, UnicodeString& cause);

// How long a package waits for another that holds the turn: 30 seconds, as a start waits for another.
constexpr unsigned kLongestPackageWait = 30000;

// The whole command: package, message, mail to the support. The box that tells the package made names
// its place on this machine. A package that is not made, on any road, ends in the warning box of the
// about box, with the cause and the files left out unread (the previous package then stays), and then
// in ESupportPackageNotMade, which the about box's command lets pass to its caller; so does a lack of
// memory.
void SendSupportPackage(AAddIn& addIn);

namespace Testing {
// How long a package waits for the turn, in milliseconds; 0 restores kLongestPackageWait.
void SetPackageWait(unsigned milliseconds);
}  // namespace Testing

}  // namespace AWU
