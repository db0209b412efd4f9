// What an import came to, told by what the host knows for certain: the facts the add-in noted
// (platform/ImportFacts.h), its record-object service's commits and rollbacks, and the module's
// answer and results. Each outcome is qmhost's exit status.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "host/HostStandIn.h"
#include "platform/ImportFacts.h"
#include "platform/posix/Interrupt.h"
#include "platform/rtl/SysUtils.h"

namespace QMHost {

enum class EImportOutcome {
    Done = 0,
    Failed = 1,
    NoInstrument = 3,
    Cancelled = 4,
    RolledBack = 5,
    NothingToImport = 6,
    DoneTestsLeftOut = 7,
    // Ended from outside by a signal, with the status a shell gives (128 + its number).
    HungUp = 129,       // SIGHUP
    Interrupted = 130,  // SIGINT, Ctrl-C
    Terminated = 143,   // SIGTERM
};

// qmhost's exit status for a usage error.
constexpr int kUsageStatus = 2;

// What the host saw during one import.
struct CImportSeen {
    int committed = 0;   // commits that went through the host's record-object service (savepoints too)
    int rolledBack = 0;  // rollbacks the add-in asked the service for
    bool moduleRoad = false;
    bool moduleAnswer = false;  // "AM_InstallationTester.Import3" returned true
    int moduleResults = 0;      // results the host's module received
    std::vector<Platform::EImportFact> facts;
    std::vector<CShownBox> boxes;
    bool exportFailed = false;  // the export the host called failed (its line told what and why)
};

EImportOutcome ImportOutcome(const CImportSeen& seen);
// "no instrument found", "kein Messgerät gefunden", ...
std::string OutcomeText(EImportOutcome outcome, TUiLanguage language);
// What a failed hand-over left in the module, for the outcome line: "the hand-over to the module
// failed after 9 results"; empty when no hand-over failed.
std::string HandOverText(const CImportSeen& seen, TUiLanguage language);
// The run's last line: "outcome: no instrument found (exit status 3)", in German
// "Ergebnis: kein Messgerät gefunden (Exit-Status 3)"; a detail follows the outcome after ": ".
std::string OutcomeLine(EImportOutcome outcome, TUiLanguage language, const std::string& detail = {});
// The same for what the host saw, with its outcome (ImportOutcome) and what a failed hand-over
// left in the module; status 7 with no test left out, only the instrument's identity incomplete,
// says that instead. An export that failed after something was stored says what stands: the database
// write, or the results the module received.
std::string OutcomeLine(const CImportSeen& seen, TUiLanguage language);
// The outcome of a click of the menu command that ran: done, or for the options (kOptionsCommand),
// cancelled where the end of the input cancelled their dialog (EImportFact::InputEnded), so that a
// script can tell that they saved nothing.
EImportOutcome ClickOutcome(int command, const std::vector<Platform::EImportFact>& facts);
// Its line: "outcome: done (exit status 0)", "outcome: input ended, options not saved (exit status 4)".
std::string ClickOutcomeLine(int command, const std::vector<Platform::EImportFact>& facts, TUiLanguage language);
// The outcome of a run ended by the signal; its status is the one a shell gives.
EImportOutcome StopOutcome(Posix::EStopSignal signal);
// The lines of a run ended by a signal (HungUp, Interrupted, Terminated), by case
// (Posix::SetStopCase). The menu road's say whether the import's data is saved in the database: case 0
// "outcome: interrupted, nothing of it in the database (exit status 130)", then kWriteStoodCase.
// The module road's say how many results the module received (ReceivedCase): "outcome:
// interrupted, the module received 12 results (exit status 130)"; the count is Posix::kStopCount.
std::vector<std::string> StoppedLines(EImportOutcome stop, bool moduleRoad, TUiLanguage language);
constexpr std::size_t kWriteStoodCase = 1;
std::size_t ReceivedCase(int results);
// One line per exit status, for the help text.
std::string ExitStatusList(TUiLanguage language);

}  // namespace QMHost
