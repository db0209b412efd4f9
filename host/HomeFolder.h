// The host's data folder: drive C: of the add-in, with the host's Application.ini, its database
// (Database/qmhost.db), the add-in's settings file, its download cache and its log.
#pragma once

#include <ostream>
#include <string>

namespace QMHost {

// Win32::XdgDataHome() + "/qmhost" ($XDG_DATA_HOME/qmhost when it is absolute, else
// ~/.local/share/qmhost, the home folder from HOME when it is absolute or else from the password
// database); empty when there is none: then only --home names one.
std::string DefaultHomeFolder();

// The folder as an absolute path, without making anything; empty with a message when it has no
// name or the current folder cannot be found.
std::string HomeFolderPath(const std::string& home, std::ostream& errors);
// Creates the folder layout for C: mapped to the folder and the host program placed at
// C:\Bin\qmhost.exe, so that every folder the add-in derives lies inside; an Application.ini that
// points the user data at C:\UserData\ is written only when there is none. Returns the absolute
// folder, empty with a message when it cannot be made (or has no name); nothing is made outside it.
std::string PrepareHomeFolder(const std::string& home, std::ostream& errors);
// Copies the files that ship beside the add-in's library into the prepared folder, replacing
// older copies: Data and Docs into the add-in folder C:\AddIns\, IDS (the framework's and base
// library's texts) into the host's C:\ProgramData\IDS\. A folder the library lacks copies
// nothing; false with a message when a copy fails.
bool InstallAddInData(const std::string& preparedHome, const std::string& addInLibrary, std::ostream& errors);
// qmhost's own log in the folder, C:\Log\qmhost.log: its warnings, failures and each run's outcome.
std::string HostLogPath(const std::string& preparedHome);
// The host program's place inside the folder.
std::string HostProgramPath(const std::string& preparedHome);

}  // namespace QMHost
