// The data folder's layout in one place, and the start's looks at it: whether the folder it holds is
// still the data folder, whether a symbolic link stands where the layout has a folder or a file, and
// its last look before it lets its turn go.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "host/HomeFolder.h"

namespace QMHost {

// The folders a start makes below the data folder, by their paths there, each before the folders in it.
std::vector<std::string> StartFolders();
// Whether the path below the data folder ("Log/qmhost.log"; empty for the data folder itself) is one
// the start or the add-in uses, or a folder on the way to one: the data folder, the folders the start
// makes and those the add-in makes below UserData, the files of the layout (the settings, the logs, the
// download cache's), the database and the files beside it, and the folders the add-in's files are
// copied into with all in them.
bool UsedBelowTheDataFolder(const std::string& path);
// The line that tells that the data folder was moved away, replaced or removed while the start set it
// up.
std::string MovedAwayLine(const std::string& home);
// Whether the folder the start holds (made holds it) is still the data folder under its name; where
// it was moved away, replaced or removed since, tells so (unless a stop signal waits, whose own line
// tells why the start ends). The look that finds the folder moved tells it, and the start ends there,
// whatever the folder does after.
bool StillTheDataFolder(const CMadeAtStart& made, const std::string& home, std::ostream& errors);
// Whether no symbolic link stands below the data folder that made holds where a folder or a file of
// its layout belongs, or on the way there: the folders the add-in makes below UserData (Ini, FormIni,
// Log, Temp and the download cache's folder) and the files the start and the add-in write by their
// names (Application.ini, qmhost's log, the add-in's settings, its traffic log, the download cache's
// files and its lock), each looked at through the folder held, through no link
// (Posix::CMadeFiles::LinkAmong). The start's own folders need no look: it made them through no link.
// Where one stands, whatever it leads to, tells which and what to do instead. What is missing is no
// matter: the add-in makes it.
bool NoLinkInTheLayout(const CMadeAtStart& made, std::ostream& errors);
// The start's last look, before it lets its turn go: StillTheDataFolder, whether each folder below the
// data folder that the start reached (Posix::CMadeFiles::ChangedBelow) is still the one it reached
// under its name, and no symbolic link (a folder that the start did not make and neither the start
// nor the add-in uses, a user's or another program's, is no matter where it is gone, replaced by
// another or may no longer be searched: only a symbolic link in its place is; one of theirs that may no
// longer be searched is told as such), and whether a symbolic link was put meanwhile where a folder
// or a file of the layout belongs (as NoLinkInTheLayout looks) or under a file the start wrote
// (Application.ini, its log, the add-in's copies: Posix::CMadeFiles::Written); where one is not, tells
// which, as StillTheDataFolder tells. A look that fails for want of descriptors or memory is told as
// such, with what to do, and ends the start too. False without a line where a stop signal ended the
// look.
bool StillAsSetUp(const CMadeAtStart& made, const std::string& home, std::ostream& errors);

}  // namespace QMHost
