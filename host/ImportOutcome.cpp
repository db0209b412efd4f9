#include "host/ImportOutcome.h"

#include <algorithm>

#include "host/AddInSession.h"
#include "host/HomeFolder.h"
#include "platform/win32/MessageBox.h"

namespace QMHost {
namespace {

using Platform::EImportFact;

// Every exit status: its name in both languages and, for the help, what it means in short. Its details
// stand in the user's guide, docs/exit-statuses.md, under the heading "Status N: <English name>", which
// the help names; the README's "Exit statuses" lists the same, a row a status.
const struct {
    int status;
    const char* english;
    const char* german;
    const char* detail;        // what it means, for the help
    const char* germanDetail;  // the same in German
} kStatuses[] = {
    {int(EImportOutcome::Done), "done", "abgeschlossen", "every chosen test was stored, or click ran",
     "jede gewählte Messung ist gespeichert, oder click ist gelaufen"},
    {int(EImportOutcome::DoneTestsLeftOut), "done, tests left out", "abgeschlossen, Messungen ausgelassen",
     "something was stored, but not all of it", "etwas ist gespeichert, aber nicht alles"},
    {int(EImportOutcome::Failed), "failed", "fehlgeschlagen", "a fault, and no test stored",
     "ein Fehler, keine Messung gespeichert"},
    {kUsageStatus, "usage error", "Aufruffehler", "qmhost cannot run as started; a line says why",
     "qmhost kann so nicht laufen; eine Zeile sagt, warum"},
    {int(EImportOutcome::NoInstrument), "no instrument found", "kein Messgerät gefunden",
     "no instrument answered on the ports searched", "an den durchsuchten Schnittstellen hat keines geantwortet"},
    {int(EImportOutcome::Cancelled), "cancelled by the user", "vom Benutzer abgebrochen",
     "a dialog or the search cancelled, or the input ended",
     "ein Dialog oder die Suche abgebrochen oder die Eingabe zu Ende"},
    {int(EImportOutcome::RolledBack), "database write rolled back", "Datenbank-Import rückgängig gemacht",
     "import only: the write failed, nothing of it is stored",
     "nur import: das Schreiben scheiterte, nichts davon ist gespeichert"},
    {int(EImportOutcome::NothingToImport), "nothing to import", "nichts zu importieren",
     "the chosen markers or nodes hold no test, and no fault occurred",
     "die gewählten Marker oder Knoten enthalten keine Messung, und es gab keinen Fehler"},
    {int(EImportOutcome::HungUp), "terminal closed", "Terminal geschlossen",
     "SIGHUP; the outcome line says what is saved", "SIGHUP; die Ergebniszeile sagt, was gespeichert ist"},
    {int(EImportOutcome::Interrupted), "interrupted", "unterbrochen",
     "Ctrl-C (SIGINT); the outcome line says what is saved",
     "Strg-C (SIGINT); die Ergebniszeile sagt, was gespeichert ist"},
    {int(EImportOutcome::Terminated), "terminated", "von außen beendet",
     "SIGTERM (kill, a stopped service, a shutdown); the outcome line says what is saved",
     "SIGTERM (kill, ein gestoppter Dienst, das Herunterfahren); die Ergebniszeile sagt, was gespeichert ist"},
};

// A warning or error icon: a failure the add-in reported without noting it, or one of the host's own.
bool FailureShown(const std::vector<CShownBox>& boxes) {
    return std::any_of(boxes.begin(), boxes.end(), [](const CShownBox& box) {
        const unsigned icon = box.type & 0xF0;
        return icon == MB_ICONERROR || icon == MB_ICONWARNING;
    });
}

std::string Line(const std::string& text, int status, TUiLanguage language) {
    return language == TUiLanguage::German ? "Ergebnis: " + text + " (Exit-Status " + std::to_string(status) + ")"
                                           : "outcome: " + text + " (exit status " + std::to_string(status) + ")";
}

bool Noted(const CImportSeen& seen, EImportFact fact) {
    return std::find(seen.facts.begin(), seen.facts.end(), fact) != seen.facts.end();
}

// "the module received 12 results"; count stands for the number where it is put in later.
std::string ReceivedWords(int results, bool german, const std::string& count = {}) {
    const std::string n = count.empty() ? std::to_string(results) : count;
    if (results == 0) return german ? "das Modul hat kein Ergebnis erhalten" : "the module received no result";
    if (results == 1) return german ? "das Modul hat 1 Ergebnis erhalten" : "the module received 1 result";
    return german ? "das Modul hat " + n + " Ergebnisse erhalten" : "the module received " + n + " results";
}

// "the import is saved in the database": what stands of an import on the menu road that committed.
std::string StoodWords(bool german) {
    return german ? "der Datenbank-Import ist gespeichert" : "the import is saved in the database";
}

}  // namespace

// First match wins. A rollback on the menu road that the user did not ask for (by backing out of
// the customer choice) and that no missing customer explains is the host's own record that the
// write did not stand. What is stored is
// the commit (menu) or the results in the module, which keeps what a hand-over gave it before it
// failed; a facility alone is no import, and the add-in commits none without a test. A fault or a
// failed hand-over beside a stored test is a done import with tests left out; without one it is a
// failure. A warning the add-in noted no fact for (a traffic log that cannot be made, a cache pair
// not kept) says nothing of what the import came to: only where no fact tells it, it is taken for a
// failure.
EImportOutcome ImportOutcome(const CImportSeen& seen) {
    // The add-in's export failed: whatever it noted or stored before, the import did not end as it
    // should, and nobody cancelled it.
    if (seen.exportFailed) return EImportOutcome::Failed;
    const auto noted = [&seen](EImportFact fact) { return Noted(seen, fact); };
    // The host's customer list had no customer to give: the add-in stored nothing, and nobody
    // cancelled.
    if (noted(EImportFact::NoCustomer)) return EImportOutcome::Failed;
    // A text the import needed was missing or unreadable: the add-in stored nothing, whatever it had
    // written before it found so.
    if (noted(EImportFact::TextMissing)) return EImportOutcome::Failed;
    const bool cancelled = noted(EImportFact::Cancelled);
    if (!seen.moduleRoad && seen.rolledBack > 0 && !cancelled) return EImportOutcome::RolledBack;
    if (noted(EImportFact::NoInstrument)) return EImportOutcome::NoInstrument;
    if (cancelled) return EImportOutcome::Cancelled;
    const bool handOverFailed = noted(EImportFact::HandOverFailed);
    const bool stored =
        seen.moduleRoad ? seen.moduleAnswer && seen.moduleResults > 0 : seen.committed > 0 && seen.rolledBack == 0;
    const bool fault = noted(EImportFact::Fault) || handOverFailed;
    if (stored)
        return fault || noted(EImportFact::Incomplete) ? EImportOutcome::DoneTestsLeftOut : EImportOutcome::Done;
    if (fault) return EImportOutcome::Failed;
    if (noted(EImportFact::NothingToImport)) return EImportOutcome::NothingToImport;
    if (FailureShown(seen.boxes)) return EImportOutcome::Failed;
    // The add-in ended quietly: the user closed a window.
    return EImportOutcome::Cancelled;
}

std::string OutcomeText(EImportOutcome outcome, TUiLanguage language) {
    for (const auto& entry : kStatuses)
        if (entry.status == int(outcome)) return language == TUiLanguage::German ? entry.german : entry.english;
    return OutcomeText(EImportOutcome::Failed, language);
}

std::string HandOverText(const CImportSeen& seen, TUiLanguage language) {
    if (!seen.moduleRoad || !Noted(seen, EImportFact::HandOverFailed)) return {};
    const bool german = language == TUiLanguage::German;
    const int n = seen.moduleResults;
    if (n == 0)
        return german ? "die Übergabe an das Modul brach vor dem ersten Ergebnis ab"
                      : "the hand-over to the module failed before its first result";
    return german ? "die Übergabe an das Modul brach nach " + std::to_string(n) +
                        (n == 1 ? " Ergebnis" : " Ergebnissen") + " ab"
                  : "the hand-over to the module failed after " + std::to_string(n) + (n == 1 ? " result" : " results");
}

std::string OutcomeLine(EImportOutcome outcome, TUiLanguage language, const std::string& detail) {
    return Line(OutcomeText(outcome, language) + (detail.empty() ? "" : ": " + detail), int(outcome), language);
}

std::string OutcomeLine(const CImportSeen& seen, TUiLanguage language) {
    const EImportOutcome outcome = ImportOutcome(seen);
    const bool german = language == TUiLanguage::German;
    // What stands of an import whose export failed after it stored something.
    if (seen.exportFailed && seen.moduleRoad && seen.moduleResults > 0)
        return Line(OutcomeText(outcome, language) + ", " + ReceivedWords(seen.moduleResults, german), int(outcome),
                    language);
    if (seen.exportFailed && !seen.moduleRoad && seen.committed > 0 && seen.rolledBack == 0)
        return Line(OutcomeText(outcome, language) + ", " + StoodWords(german), int(outcome), language);
    // Nobody cancelled: the input ended, or could not be read, at a dialog.
    if (outcome == EImportOutcome::Cancelled && Noted(seen, EImportFact::InputEnded))
        return Line(language == TUiLanguage::German ? "keine Eingabe mehr, Import abgebrochen"
                                                    : "input ended, import cancelled",
                    int(outcome), language);
    if (outcome == EImportOutcome::Failed && Noted(seen, EImportFact::NoCustomer))
        return Line(language == TUiLanguage::German ? "fehlgeschlagen, kein Kunde zur Auswahl in der Datenbank"
                                                    : "failed, no customer to choose in the database",
                    int(outcome), language);
    // Stored whole but for the instrument's identity: no test was left out.
    if (outcome == EImportOutcome::DoneTestsLeftOut && !Noted(seen, EImportFact::Fault) &&
        !Noted(seen, EImportFact::HandOverFailed))
        return Line(language == TUiLanguage::German ? "abgeschlossen, Angaben zum Messgerät unvollständig"
                                                    : "done, the instrument's identity incomplete",
                    int(outcome), language);
    return OutcomeLine(outcome, language, HandOverText(seen, language));
}

EImportOutcome ClickOutcome(int command, const std::vector<EImportFact>& facts) {
    const bool ended = std::find(facts.begin(), facts.end(), EImportFact::InputEnded) != facts.end();
    return command == kOptionsCommand && ended ? EImportOutcome::Cancelled : EImportOutcome::Done;
}

std::string ClickOutcomeLine(int command, const std::vector<EImportFact>& facts, TUiLanguage language) {
    const EImportOutcome outcome = ClickOutcome(command, facts);
    if (outcome == EImportOutcome::Done) return OutcomeLine(outcome, language);
    return Line(language == TUiLanguage::German ? "keine Eingabe mehr, Optionen nicht gespeichert"
                                                : "input ended, options not saved",
                int(outcome), language);
}

EImportOutcome StopOutcome(Posix::EStopSignal signal) {
    switch (signal) {
        case Posix::EStopSignal::HangUp:
            return EImportOutcome::HungUp;
        case Posix::EStopSignal::Terminate:
            return EImportOutcome::Terminated;
        case Posix::EStopSignal::Interrupt:
            break;
    }
    return EImportOutcome::Interrupted;
}

std::vector<std::string> StoppedLines(EImportOutcome stop, bool moduleRoad, TUiLanguage language) {
    const bool german = language == TUiLanguage::German;
    const std::string count = Posix::kStopCount;
    const std::vector<std::string> stood =
        moduleRoad
            ? std::vector<std::string>{ReceivedWords(0, german), ReceivedWords(1, german),
                                       ReceivedWords(2, german, count)}
            : std::vector<std::string>{german ? "nichts davon in der Datenbank" : "nothing of it in the database",
                                       StoodWords(german)};
    std::vector<std::string> lines;
    for (const std::string& what : stood)
        lines.push_back(Line(OutcomeText(stop, language) + ", " + what, int(stop), language));
    return lines;
}

std::size_t ReceivedCase(int results) { return std::size_t(std::clamp(results, 0, 2)); }

std::string ExitStatusList(TUiLanguage language) {
    const bool german = language == TUiLanguage::German;
    std::string list;
    for (const auto& entry : kStatuses) {
        const std::string status = std::to_string(entry.status);
        // The guide's heading is English in either language.
        const std::string heading = "Status " + status + ": " + entry.english;
        list += std::string(5 - status.size(), ' ') + status + "  " + (german ? entry.german : entry.english) + ": " +
                (german ? entry.germanDetail : entry.detail) +
                (german ? " (siehe „" + heading + "“)" : " (see \"" + heading + "\")") + "\n";
    }
    return list;
}

}  // namespace QMHost
