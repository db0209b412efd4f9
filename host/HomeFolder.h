// The host's data folder: drive C: of the add-in, with the host's Application.ini, its database
// (Database/qmhost.db), the add-in's settings file, its download cache and its log.
#pragma once

#include <chrono>
#include <functional>
#include <ostream>
#include <string>
#include <system_error>
#include <vector>

#include "host/OwnLack.h"
#include "platform/posix/FolderTurn.h"
#include "platform/posix/MadeFiles.h"
#include "platform/win32/FilePaths.h"

namespace QMHost {

// What a start makes in the data folder, in the order it made it: each folder made where none was
// (the data folder and the folders above it too) and each file made where none was, each reached
// through the folder it was made in. A start that fails takes it away again, so that it leaves
// nothing; nothing that was there before is recorded. From the start's turn on, what it makes in the
// data folder is made in the folder the turn holds (Posix::CMadeFiles::Hold).
using CMadeAtStart = Posix::CMadeFiles;

// Win32::FindXdgDataHome() + "/qmhost" ($XDG_DATA_HOME/qmhost when it is absolute, else
// ~/.local/share/qmhost, the home folder from HOME when it is absolute or else from the password
// database), with where it came from; an empty folder when there is none: then only --home names
// one. lookup and accountHome as for Win32::FindXdgDataHome.
Win32::CDataHome DefaultHomeFolder(TLookupEnvironment lookup = nullptr, Win32::TAccountHome accountHome = nullptr);

// Why the add-in cannot use the data folder at the path as it is given, said as the line that
// refuses it at the start before anything is made (a usage error); empty when it can. The add-in
// reaches the folder by Windows paths of UTF-8 text (the host program's place, Z:\...\Bin\qmhost.exe):
// a backslash in the path would be a folder separator there, and bytes that are not UTF-8 another
// name. SQLite opens no database whose path, with its symbolic links followed (Sqlite::FullPathname),
// is longer than Sqlite::LongestDatabasePath. from names where a folder qmhost found came from
// (Win32::EDataHomeSource::None for --home).
std::string UnusableHomeFolder(const std::string& home, Win32::EDataHomeSource from = Win32::EDataHomeSource::None);

// What a failure to make a data folder found in the account's home folder adds: that HOME was
// not usable, so the password database's home folder stood in, and that --home names another;
// empty for a folder found otherwise.
std::string AccountHomeNote(const Win32::CDataHome& found);

// The folder as an absolute path, without making anything; empty with a message when it has no
// name or the current folder cannot be found.
std::string HomeFolderPath(const std::string& home, std::ostream& errors);
// The longest a start waits for its turn on the data folder: a start takes well below a second but
// for a wait for the database's lock.
constexpr std::chrono::seconds kLongestStartWait(30);
enum class EStartTurn {
    Taken,
    Failed,   // told; what was made taken away, or left to the process that holds the folder
    Refused,  // told, a usage error: the account may not read the folder, so no turn can be taken there, or
              // qmhost runs as root in another account's folder
};
// Makes the absolute data folder and the folders above it that are missing (recorded in made), then
// waits for the start's turn on it (Posix::CFolderTurn), at most longest, telling at once on errors
// that it waits; a folder taken away meanwhile is made again, also once when the wait is over. Once
// the turn is had, made holds the folder the turn locked. Failed where the folder cannot be made (told,
// note added to its line, and the folders made taken away again), where the folder locked was moved or
// replaced meanwhile (told as StillTheDataFolder tells it; made holds it, and Undo takes away what
// was made),
// where the wait ended without the turn (told where it gave up) or a stop signal came while it waited:
// what was made is then left to the process that holds the folder. Refused, told with what to change,
// where the account may not read the folder: the folders made on the way are taken away again; and
// where qmhost runs as root (Win32::RunsAsRoot) and the folder belongs to another account, looked at
// before anything is made (where it is missing, the nearest folder above it that exists) and once
// more on the folder the turn locked: nothing is made there, or what was made is taken away again.
EStartTurn TakeStartTurn(Posix::CFolderTurn& turn, const std::string& home, CMadeAtStart& made, std::ostream& errors,
                         const std::string& note = {},
                         std::chrono::milliseconds longest = std::chrono::milliseconds(kLongestStartWait));
// The line a run as root tells once its log is open: that it uses root's data folder home, so that what
// it stores goes there, not into another account's.
std::string RootDataFolderLine(const std::string& home);
// Tells why the start ends ("qmhost: " and the line), where no stop signal waits: its own line tells
// why then.
void TellWhyItEnds(const std::string& line, std::ostream& errors);
// Creates the folder layout for C: mapped to the folder and the host program placed at
// C:\Bin\qmhost.exe, so that every folder the add-in derives lies inside; an Application.ini that
// points the user data at C:\UserData\ is written only when there is none, whole or not at all.
// Returns the absolute folder, empty with a message (note added to its line) when it cannot be
// made (or has no name); nothing is made outside it but the folders above it that are missing.
// Each folder and file it makes is recorded in made. A symbolic link on the path that leads
// nowhere is named as such. Where made holds the data folder, the temporary names that killed
// writers left below it are taken away first, and what a save in place that was cut off kept aside is
// put back, each told on errors (Win32::RemoveEndedTempsBelow; each folder it reaches recorded in made),
// and where the folder made holds is moved away meanwhile, it writes nothing more and gives an empty
// folder (told by StillTheDataFolder).
std::string PrepareHomeFolder(const std::string& home, CMadeAtStart& made, std::ostream& errors,
                              const std::string& note = {});
// Copies the files that ship beside the add-in's library (ShippedFolders) into the prepared folder,
// each whole or not at all, replacing older copies, and each of the account's own with its owner's read
// and write, whatever the shipped file's mode (Win32::LetOwnerReadAndWrite): Data and Docs into the
// add-in folder C:\AddIns\, IDS (the framework's and base library's texts) into the host's
// C:\ProgramData\IDS\. A folder the library lacks copies nothing; false with a message (the file and the
// system's reason; a folder of the installation that cannot be listed, as the installation's) when a
// copy fails or the folder made holds was moved away meanwhile (looked at before each file; none is
// copied after that), without one where a stop signal waits (a copy gives up then,
// Win32::CopyFileNative). Each folder it makes and each file it copies where none was is recorded in made.
bool InstallAddInData(const std::string& preparedHome, const std::string& addInLibrary, CMadeAtStart& made,
                      std::ostream& errors);
// qmhost's own log in the folder, C:\Log\qmhost.log: its warnings, failures and each run's outcome.
std::string HostLogPath(const std::string& preparedHome);
// The host program's place inside the folder.
std::string HostProgramPath(const std::string& preparedHome);

}  // namespace QMHost
