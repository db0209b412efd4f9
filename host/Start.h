// qmhost's start in its data folder, once the add-in has loaded and passed its handshake: the turn on
// the folder, its layout, the log, the ports named, the add-in's files, the database and the last
// looks; a start that fails takes away what it made and says why.
#pragma once

#include <functional>
#include <memory>
#include <ostream>
#include <string>

#include "host/PortCheck.h"
#include "host/RoStore.h"
#include "platform/posix/Interrupt.h"
#include "platform/posix/LogFile.h"
#include "platform/win32/FileApi.h"
#include "platform/win32/windef.h"

namespace QMHost {

// What a start is given.
struct CStartRequest {
    std::string home;          // the data folder, an absolute path (HomeFolderPath)
    std::string note;          // added to a line that says the folder cannot be made (AccountHomeNote)
    std::string addInLibrary;  // whose shipped files are copied (InstallAddInData)
    CPortList ports;           // the --port given, named once the log is open (NameGivenPorts)
    // The data folder was found, not named with --home: a run as root names it once (RootDataFolderLine).
    bool found = false;
};

// Where a start writes.
struct CStartOutput {
    std::ostream& errors;     // the user's lines: standard error, and the log once it is open
    std::ostream& developer;  // the developer lines
    Posix::CLogFile& log;     // opened as the data folder's log (HostLogPath)
    // Called once the log is open, or told that it cannot be, before the start writes more.
    std::function<void()> logOpened;
};

// What a start hands the run.
struct CStarted {
    // 0 where the start got through; else the run's exit status, with why told.
    int status = 0;
    // Open where the start got through.
    std::unique_ptr<CRoStore> database;
    // Where the start failed, the stop signals stay held back until this goes, once the caller has
    // told the outcome: a signal that comes meanwhile ends the run with that outcome's status.
    std::unique_ptr<Posix::CStopHold> held;
    // Where the start got through, the data folder it set up, held open: a later look tells whether it
    // is still the one under its name (StillTheStartedFolder, host/AddInStart.h).
    Win32::CHeldFolder dataFolder;
};

// Makes the data folder where it is missing, then takes its turn on it (TakeStartTurn) before it makes
// anything in it and keeps it until it has made all the run needs, the database open and the folders
// looked at once more (StillAsSetUp), or taken away again what it made (the folders, Application.ini,
// the log, the add-in's files where there were none), once it has told why: two starts on one data
// folder never find, use or take away what the other is making. The stop signals are held back
// meanwhile, so that nothing made goes unrecorded; each wait of the start ends as soon as one comes,
// and it is asked for between the steps: what was made is taken away before the signal's line. The
// status is the outcome's: failed, or a usage error where the account may not read the folder.
CStarted Start(const CStartRequest& request, const CStartOutput& output);

// Why the log cannot be opened or written, with the system's reason (after where, the path of the
// folder on the way it tells of, where there is one).
std::string LogFailure(const std::string& log, DWORD code, const std::string& where = {});

}  // namespace QMHost
