#include "host/ImportOutcome.h"

#include <algorithm>

#include "host/AddInSession.h"
#include "host/HomeFolder.h"
#include "platform/win32/MessageBox.h"

namespace QMHost {
namespace {

using Platform::EImportFact;

// Every exit status: its name in both languages and what it means; the README's "Exit statuses"
// says the same.
const struct {
    int status;
    const char* english;
    const char* german;
    const char* detail;        // what it means, for the help
    const char* germanDetail;  // the same in German
} kStatuses[] = {
    {int(EImportOutcome::Done), "done", "abgeschlossen",
     "every chosen test arrived and was stored: import committed its database write, module-import handed "
     "the module its results; click ran (the options: the end of the input did not cancel them)",
     "jede gewählte Messung ist angekommen und gespeichert: import hat in die Datenbank geschrieben, "
     "module-import hat dem Modul seine Ergebnisse übergeben; click ist gelaufen (die Optionen: das Ende der "
     "Eingabe hat sie nicht abgebrochen)"},
    {int(EImportOutcome::DoneTestsLeftOut), "done, tests left out", "abgeschlossen, Messungen ausgelassen",
     "something was stored, but a transfer fault or a damaged cache left tests out, or the module's hand-over "
     "failed part way (the results handed over stay in the module; the outcome line says how many), or the "
     "module received every result, but the instrument's identity with them lacks a field that neither cache "
     "file's head gives (the outcome line then says so)",
     "etwas ist gespeichert, aber wegen eines Übertragungsfehlers oder beschädigter zwischengespeicherter "
     "Messdaten fehlen Messungen, oder die Übergabe an das Modul brach mittendrin ab (die übergebenen "
     "Ergebnisse bleiben im Modul; die Ergebniszeile sagt, wie viele), oder das Modul hat jedes Ergebnis "
     "erhalten, aber eine Angabe zum Messgerät fehlt, die der Kopf keiner der beiden zwischengespeicherten "
     "Dateien hergab (die Ergebniszeile sagt es dann)"},
    {int(EImportOutcome::Failed), "failed", "fehlgeschlagen",
     "a fault, and no test stored: the marker list unreadable, nothing arrived, no earlier download to replay, "
     "cache files whose heads name two downloads, a replay that pairs no test, a module hand-over that failed before "
     "its first result, a new facility for which the database holds no customer to choose, click with a command that "
     "no menu entry carries, an add-in that misses a file of its "
     "own as it starts or cannot read it (a file of its texts, named in its box with why: then no command runs), an "
     "import that needed a text that its file does not give or that cannot be read (named in a box), an export of "
     "the add-in that "
     "failed, whatever the error (its start, a menu command, OK in the options that saved nothing and a support "
     "package not made among them, the module's import: a line says what failed and why, and "
     "the outcome line what is saved of an import that stored something before), "
     "an installation of the add-in that lacks a folder or a file the add-in reads, or holds one damaged (emptied "
     "or cut short) or one that this account may not read (Data, Docs or IDS beside the library, told before "
     "anything is made), "
     "or qmhost could not open its database or set up, load or start the add-in (also where another program, "
     "perhaps another start of qmhost, held the data folder locked for {wait} seconds, or where the start finds a "
     "symbolic link below the data folder, up to its last look, under a folder or file that the start or the add-in "
     "uses or on the way to one)",
     "ein Fehler, keine Messung gespeichert: die Markerliste nicht lesbar, nichts angekommen, keine frühere "
     "Übertragung für einen Import ohne Messgerät, zwischengespeicherte Dateien, deren Köpfe zwei Übertragungen "
     "nennen, ein Import ohne Messgerät, der keine Messung sicher zuordnen kann, eine Übergabe an das Modul, die vor "
     "dem ersten Ergebnis "
     "scheiterte, eine neue Anlage, für die die Datenbank keinen Kunden zur Auswahl enthält, click mit einem Befehl, "
     "den kein Menüeintrag trägt, ein AddIn, dem beim Start eine eigene Datei "
     "fehlt oder das sie nicht lesen kann (eine Datei seiner Texte, in seiner Meldung mit dem Grund genannt; dann "
     "läuft kein Befehl), ein Import, der einen Text brauchte, den seine Datei nicht enthält oder der sich nicht "
     "lesen lässt (in einer Meldung genannt), eine Funktion des AddIns, "
     "die mit einem Fehler abbrach (sein Start, ein Menübefehl, darunter OK in den Optionen, das nichts "
     "speichern konnte, und die Supportdatei des Info-Fensters, die sich nicht erstellen ließ, der Import in das "
     "Modul: eine Zeile sagt, was "
     "scheiterte und warum, und die Ergebniszeile, was von einem Import gespeichert ist, der zuvor etwas gespeichert "
     "hatte), eine Installation des AddIns, der ein Ordner oder eine Datei fehlt, die das AddIn liest, oder die "
     "einen davon beschädigt (geleert oder abgeschnitten) oder für dieses Konto unlesbar enthält (Data, Docs oder "
     "IDS neben der Bibliothek; gemeldet, bevor etwas angelegt wird), oder qmhost konnte seine "
     "Datenbank nicht "
     "öffnen oder das AddIn nicht einrichten, laden oder starten (auch dann, wenn ein anderes Programm, vielleicht "
     "eine andere qmhost-Instanz, den Datenordner {wait} Sekunden lang gesperrt hielt, oder wenn der Start bis zu "
     "seiner letzten Prüfung unterhalb des Datenordners eine symbolische Verknüpfung an Stelle eines Ordners oder "
     "einer Datei findet, die der Start oder das AddIn verwendet, oder auf dem Weg dorthin)"},
    {kUsageStatus, "usage error", "Aufruffehler",
     "for a command line that qmhost cannot take (a port given twice to --port among them), and where qmhost has "
     "no data folder (no --home, HOME not set, empty or not an absolute path, and the account without a home "
     "folder) or one whose path the add-in cannot use as given (a backslash, bytes that are no UTF-8 text, too long "
     "for the database), a line on standard error says why, and the usage follows it; for a data folder this "
     "account may not read (qmhost locks the folder as it starts, and it needs to read the folder for that), the "
     "line names the folder and the command that lets the account read it (and write and search it, where it may "
     "not), and for a run as root in another account's data folder (or, where it is missing, in another account's "
     "folder above it, as sudo -E with the account's HOME runs it), the line names whose folder it is and how to run "
     "instead (sudo -u with the account, or a --home of root's own), nothing is made there; in both cases the "
     "outcome line follows instead of the usage",
     "bei einer Befehlszeile, die qmhost so nicht annehmen kann (darunter dieselbe Schnittstelle zweimal mit --port), "
     "und wenn qmhost keinen Datenordner hat (kein --home, HOME nicht gesetzt, leer oder kein absoluter Pfad, und "
     "das Konto ohne Home-Verzeichnis) oder einen, dessen Pfad das AddIn so nicht verwenden kann (ein Backslash, "
     "Bytes, die kein gültiger UTF-8-Text sind, zu lang für die Datenbank), sagt eine Zeile auf der "
     "Standardfehlerausgabe, warum, und danach folgt der Aufruf; bei einem Datenordner, den dieses Konto nicht "
     "lesen darf (qmhost sperrt den Ordner beim Start und muss ihn dafür lesen können), nennt die Zeile den Ordner "
     "und den Befehl, mit dem das Konto ihn lesen darf (und, wo ihm das fehlt, auch in ihn schreiben und ihn "
     "durchsuchen), und bei einem Lauf als root im Datenordner eines anderen Kontos (oder, wo er fehlt, in einem "
     "Ordner eines anderen Kontos darüber, wie sudo -E mit dem HOME des Kontos ihn startet) nennt die Zeile, wem "
     "der Ordner gehört und wie qmhost stattdessen zu starten ist (sudo -u mit dem Konto oder ein eigenes --home "
     "für root), und dort wird nichts angelegt; in beiden Fällen folgt statt des Aufrufs die Ergebniszeile"},
    {int(EImportOutcome::NoInstrument), "no instrument found", "kein Messgerät gefunden", nullptr, nullptr},
    {int(EImportOutcome::Cancelled), "cancelled by the user", "vom Benutzer abgebrochen",
     "a dialog was cancelled (also after a transfer warning), the instrument search was cancelled (1 or k Esc "
     "in its progress window), or the input ended at a dialog or could not be read (answers in UTF-16 or UTF-32 "
     "too; the outcome line then says \"input ended\"), at click 205's options too (they then saved nothing); "
     "nothing stored",
     "ein Dialog wurde abgebrochen (auch nach einer Warnung zur Übertragung), die Suche nach dem Messgerät "
     "wurde abgebrochen (1 oder k Esc in ihrem Fortschrittsfenster) oder die Eingabe endete an einem Dialog "
     "oder ließ sich nicht lesen (auch Antworten in UTF-16 oder UTF-32; die Ergebniszeile sagt dann „keine "
     "Eingabe mehr“), auch an den Optionen von click 205 (die dann nichts gespeichert haben); nichts gespeichert"},
    {int(EImportOutcome::RolledBack), "database write rolled back", "Datenbank-Import rückgängig gemacht",
     "import only: the write failed and nothing of it is stored",
     "nur import: das Schreiben ist gescheitert und nichts davon ist gespeichert"},
    {int(EImportOutcome::NothingToImport), "nothing to import", "nichts zu importieren",
     "the instrument, the chosen markers or the chosen nodes hold no test, and no fault occurred",
     "das Messgerät, die gewählten Marker oder die gewählten Knoten enthalten keine Messung, und kein Fehler "
     "ist aufgetreten"},
    {int(EImportOutcome::HungUp), "terminal closed", "Terminal geschlossen",
     "the terminal was closed or the session ended (SIGHUP); the outcome line says whether import's data is "
     "saved in the database, or how many results module-import handed the module",
     "das Terminal wurde geschlossen oder die Sitzung beendet (SIGHUP); die Ergebniszeile gibt an, ob der "
     "Datenbank-Import von import gespeichert ist oder wie viele Ergebnisse module-import dem Modul übergeben "
     "hat"},
    {int(EImportOutcome::Interrupted), "interrupted", "unterbrochen",
     "Ctrl-C (SIGINT); the outcome line says whether import's data is saved in the database, or how many "
     "results module-import handed the module",
     "Strg-C (SIGINT); die Ergebniszeile gibt an, ob der Datenbank-Import von import gespeichert ist oder wie "
     "viele Ergebnisse module-import dem Modul übergeben hat"},
    {int(EImportOutcome::Terminated), "terminated", "von außen beendet",
     "kill, a stopped service or the machine shutting down (SIGTERM); the outcome line says whether import's "
     "data is saved in the database, or how many results module-import handed the module",
     "kill, ein gestoppter Dienst oder das Herunterfahren des Rechners (SIGTERM); die Ergebniszeile gibt an, ob "
     "der Datenbank-Import von import gespeichert ist oder wie viele Ergebnisse module-import dem Modul "
     "übergeben hat"},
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
        const char* text = german ? entry.germanDetail : entry.detail;
        std::string detail = text ? text : "";
        // The longest wait for the start's turn, as the start waits.
        if (const std::size_t wait = detail.find("{wait}"); wait != std::string::npos)
            detail.replace(wait, 6, std::to_string(kLongestStartWait.count()));
        const std::string status = std::to_string(entry.status);
        list += std::string(5 - status.size(), ' ') + status + "  " + (german ? entry.german : entry.english) +
                (detail.empty() ? "" : ": " + detail) + "\n";
    }
    return list;
}

}  // namespace QMHost
