// The run's start once the add-in has passed its handshake, as main runs it: qmhost's start in the
// data folder (Start), then the add-in's own ("AAddIn.Init").
#pragma once

#include <ostream>
#include <string>

#include "host/AddInSession.h"
#include "host/Start.h"

namespace QMHost {

// Starts qmhost in the data folder (Start, into started), then the add-in (CAddInSession::Init). 0
// where both got through; else the run's exit status, with why told: failed where the add-in's
// installation lacks a folder or file it reads (InstallationLack, told before anything is made), the
// start's, or failed where the
// add-in's start failed (an export of the add-in failed meanwhile, told by what failed and why:
// CAddInSession::TellExportFailure), where the add-in noted a file of its own missing as it started
// (EImportFact::FileMissing: a file of its numbered texts, named in its box), or where the data folder
// is no longer the one the start set up (StillTheStartedFolder, looked at once the add-in has
// started): the add-in reaches its files by their paths, so one moved away, replaced or removed since
// the start's last look leaves it without them. The add-in then runs no command.
int StartAddIn(CAddInSession& session, const CStartRequest& request, const CStartOutput& output, CStarted& started);

// Whether the data folder under its name (home) is still the one the start set up and held
// (CStarted::dataFolder); where it was moved away, replaced or removed since, tells so: that the add-in
// did not find its files where it missed one (missed), else that it found them, and that what it wrote
// after that went into the folder put under the name, or into none qmhost set up where no folder stands
// there now. True where none is held.
bool StillTheStartedFolder(const CStarted& started, const std::string& home, bool missed, std::ostream& errors);

}  // namespace QMHost
