// The host's data folder: drive C: of the add-in, with the host's Application.ini, its database
// (Database/qmhost.db), the add-in's settings file, its download cache and its log.
#pragma once

#include <ostream>
#include <string>

#include "platform/win32/FilePaths.h"

namespace QMHost {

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
// Creates the folder layout for C: mapped to the folder and the host program placed at
// C:\Bin\qmhost.exe, so that every folder the add-in derives lies inside; an Application.ini that
// points the user data at C:\UserData\ is written only when there is none, whole or not at all.
// Returns the absolute folder, empty with a message (note added to its line) when it cannot be
// made (or has no name); nothing is made outside it. A symbolic link on the path that leads nowhere
// is named as such.
std::string PrepareHomeFolder(const std::string& home, std::ostream& errors, const std::string& note = {});
// Copies the files that ship beside the add-in's library into the prepared folder, replacing
// older copies: Data and Docs into the add-in folder C:\AddIns\, IDS (the framework's and base
// library's texts) into the host's C:\ProgramData\IDS\. A folder the library lacks copies
// nothing; false with a message (the file and the system's reason) when a copy fails.
bool InstallAddInData(const std::string& preparedHome, const std::string& addInLibrary, std::ostream& errors);
// qmhost's own log in the folder, C:\Log\qmhost.log: its warnings, failures and each run's outcome.
std::string HostLogPath(const std::string& preparedHome);
// The host program's place inside the folder.
std::string HostProgramPath(const std::string& preparedHome);

}  // namespace QMHost
