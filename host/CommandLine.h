// qmhost's command line: its options and commands with their help in the user's language, and the
// checks of what they are given, before anything else is done.
#pragma once

#include <optional>
#include <string>

#include "host/PortCheck.h"

namespace QMHost {

// What a run does once the add-in has started: nothing more, or one of the commands.
enum class ERunCommand { None, Click, Import, ModuleImport };

// The command line, read and checked.
struct CCommandLine {
    ERunCommand command = ERunCommand::None;
    std::string addIn;       // the add-in library
    std::string home;        // the data folder: --home, else the one found (DefaultHomeFolder)
    std::string homeNote;    // where the folder was found in the account's home folder, what its failure adds
    bool homeFound = false;  // the data folder was found (no --home given)
    CPortList ports;         // --port, each port once
    bool unattended = false, verbose = false, trace = false;
    int kind = 0;         // module-import's --kind
    int menuCommand = 0;  // click's command
};

// Reads the command line into line and checks it; each --fail is armed (ArmFault). Where the run ends
// here, the status it ends with: 0 after the help or the version, kUsageStatus after a usage error,
// told on standard error with the usage of the command given.
std::optional<int> ReadCommandLine(int argc, char** argv, CCommandLine& line);

// Whether the arguments name the module's import, read before the command line is: a stop signal
// then ends the run with that road's line.
bool ModuleImportNamed(int argc, char** argv);

}  // namespace QMHost
