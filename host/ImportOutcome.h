// What an import came to, told only by what reaches the host: its record-object service's
// commits and rollbacks, the module's answer and results, and the message boxes the add-in showed.
// Each outcome is qmhost's exit status.
#pragma once

#include <string>
#include <vector>

#include "host/HostStandIn.h"

namespace QMHost {

enum class EImportOutcome {
    Done = 0,
    Failed = 1,
    NoInstrument = 3,
    Cancelled = 4,
    RolledBack = 5,
    NothingToImport = 6,
};

// qmhost's exit status for a usage error.
constexpr int kUsageStatus = 2;

// What the host saw during one import.
struct CImportSeen {
    int committed = 0;   // commits that went through the host's record-object service
    int rolledBack = 0;  // rollbacks the add-in asked the service for
    bool moduleRoad = false;
    bool moduleAnswer = false;  // "AM_InstallationTester.Import3" returned true
    int moduleResults = 0;      // results the host's module received
    std::vector<CShownBox> boxes;
};

// The add-in's own texts that tell two outcomes apart, the first line of each; empty when its
// numbered-text file lacks them (then no box matches).
struct CAddInTexts {
    std::string noInstrument;
    std::string nothingToImport;
};
// From the add-in's numbered-text file in the prepared data folder (code page 1252).
CAddInTexts ReadAddInTexts(const std::string& preparedHome);

EImportOutcome ImportOutcome(const CImportSeen& seen, const CAddInTexts& texts);
// "no instrument found", ...
const char* OutcomeText(EImportOutcome outcome);
// One line per exit status, for the help text.
std::string ExitStatusList();

}  // namespace QMHost
