/*
 * Judges finished imports from plain data. Menu builds a CImportSeen for the menu road, Module
 * starts from Menu and adds the module's answer and result count, and ExportFailed marks either
 * one afterwards. The functions under test turn that record into an outcome, a line in English or
 * German, or an exit status, and the tables compare the result with literal text, so a change of
 * wording has to be made here as well. Clicks and signals are checked the same way from a command
 * number or a signal. The last test instead reads the guide and the README from the source folder
 * and compares them with the help's list.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "host/ImportOutcome.h"
#include "platform/win32/MessageBox.h"

namespace {

using Fact = Platform::EImportFact;
using QMHost::CImportSeen;
using QMHost::CShownBox;
using QMHost::EImportOutcome;

const CShownBox kTransferWarning{"Bei der Übertragung der Messdaten ist ein Fehler aufgetreten.",
                                 MB_OK | MB_ICONWARNING};
// Beside no fact and no commit this box alone makes the outcome Failed; the same zero counts
// without a box give Cancelled.
const CShownBox kCommandError{"qmhost: no database is open", MB_OK | MB_ICONERROR};
const CShownBox kSummary{"Der Import ist abgeschlossen.", MB_OK | MB_ICONINFORMATION};
// Unlike the error box, this warning leaves the outcome to the facts: beside NothingToImport the
// result stays NothingToImport and does not become Failed.
const CShownBox kLogWarning{"Das Übertragungsprotokoll lässt sich nicht anlegen: ...", MB_OK | MB_ICONWARNING};

// Leaves moduleRoad and exportFailed at their defaults; Module and ExportFailed set them on top.
// The facts keep their order and their repeats, so a row can hold NoCustomer twice. The vectors
// come by value and are moved in, which lets the rows pass brace lists.
CImportSeen Menu(int committed, int rolledBack, std::vector<Fact> facts, std::vector<CShownBox> boxes = {}) {
    CImportSeen seen;
    seen.committed = committed;
    seen.rolledBack = rolledBack;
    seen.facts = std::move(facts);
    seen.boxes = std::move(boxes);
    return seen;
}

// The two transaction counts come last and default to 0 because on this road the result count says
// what was stored: Module(true, 0, {Fact::NothingToImport}, 7) has seven commits and still counts
// as nothing to import.
CImportSeen Module(bool answer, int results, std::vector<Fact> facts, int committed = 0, int rolledBack = 0) {
    CImportSeen seen = Menu(committed, rolledBack, std::move(facts));
    // The flag decides which count is believed. After a failed export, Menu(1, 0, ...) is told as
    // saved in the database, while Module(false, 0, {}, 7) is told as failed with nothing added.
    seen.moduleRoad = true;
    seen.moduleAnswer = answer;
    seen.moduleResults = results;
    return seen;
}

// The rows fix which sign wins when several are present. On the menu road a rollback outweighs a
// commit, Cancelled outweighs an earlier Fault, and a Fault outweighs NothingToImport. On the
// module road one or more results mean done, with tests left out if a Fault, HandOverFailed or
// Incomplete stands beside them; with 0 results the facts decide. A new rule needs a row for each
// sign it can meet.
TEST(ImportOutcome, TellsEachOutcomeFromTheFactsAndWhatTheHostSaw) {
    const struct {
        const char* label;
        CImportSeen seen;
        EImportOutcome outcome;
    } cases[] = {
        {"committed", Menu(1, 0, {}, {kSummary}), EImportOutcome::Done},
        {"committed beside a fault", Menu(1, 0, {Fact::Fault}), EImportOutcome::DoneTestsLeftOut},
        {"a rollback outweighs a commit before it", Menu(1, 1, {}), EImportOutcome::RolledBack},
        {"rolled back after a fault", Menu(0, 1, {Fact::Fault}), EImportOutcome::RolledBack},
        {"rolled back: the user chose no customer", Menu(0, 1, {Fact::Cancelled}), EImportOutcome::Cancelled},
        {"rolled back: no customer to choose", Menu(0, 1, {Fact::NoCustomer, Fact::NoCustomer}),
         EImportOutcome::Failed},
        {"rolled back: a text the import needed missing", Menu(0, 1, {Fact::TextMissing}, {kCommandError}),
         EImportOutcome::Failed},
        {"no instrument", Menu(0, 0, {Fact::NoInstrument}), EImportOutcome::NoInstrument},
        {"nothing to import", Menu(0, 0, {Fact::NothingToImport}), EImportOutcome::NothingToImport},
        {"nothing to import after a fault", Menu(0, 0, {Fact::Fault, Fact::NothingToImport}), EImportOutcome::Failed},
        {"a fault, nothing stored", Menu(0, 0, {Fact::Fault}), EImportOutcome::Failed},
        {"cancelled after a fault", Menu(0, 0, {Fact::Fault, Fact::Cancelled}), EImportOutcome::Cancelled},
        {"a failure box no fact speaks of", Menu(0, 0, {}, {kCommandError}), EImportOutcome::Failed},
        {"nothing to import beside a warning no fact speaks of", Menu(0, 0, {Fact::NothingToImport}, {kLogWarning}),
         EImportOutcome::NothingToImport},
        {"quiet, nothing stored", Menu(0, 0, {}), EImportOutcome::Cancelled},
        {"module: results", Module(true, 3, {}), EImportOutcome::Done},
        {"module: results beside a fault", Module(true, 3, {Fact::Fault}), EImportOutcome::DoneTestsLeftOut},
        {"module: a hand-over failed part way", Module(true, 3, {Fact::HandOverFailed}),
         EImportOutcome::DoneTestsLeftOut},
        {"module: results, the instrument's identity incomplete", Module(true, 3, {Fact::Incomplete}),
         EImportOutcome::DoneTestsLeftOut},
        {"module: no result, the identity incomplete", Module(true, 0, {Fact::Incomplete, Fact::NothingToImport}),
         EImportOutcome::NothingToImport},
        {"module: a hand-over failed before its first result", Module(true, 0, {Fact::HandOverFailed}),
         EImportOutcome::Failed},
        {"module: a failed hand-over rolled back", Module(true, 0, {Fact::HandOverFailed}, 2, 1),
         EImportOutcome::Failed},
        {"module: its commits alone store nothing", Module(true, 0, {Fact::NothingToImport}, 7),
         EImportOutcome::NothingToImport},
        {"module: a text missing, nothing handed over", Module(true, 0, {Fact::TextMissing}), EImportOutcome::Failed},
        {"module: answered false, cancelled", Module(false, 0, {Fact::Cancelled}), EImportOutcome::Cancelled},
        {"module: answered false, no instrument", Module(false, 0, {Fact::NoInstrument}), EImportOutcome::NoInstrument},
        {"module: answered false after a fault", Module(false, 0, {Fact::Fault}), EImportOutcome::Failed},
    };
    // EXPECT_EQ lets the loop go on after a mismatch, so one run shows each wrong row, and the
    // label tells which one it was.
    for (const auto& c : cases) EXPECT_EQ(QMHost::ImportOutcome(c.seen), c.outcome) << c.label;
}

// Takes its argument by value and hands back the marked copy, so it can wrap a call of Menu or
// Module inside a table row and leave the other fields as they were built.
CImportSeen ExportFailed(CImportSeen seen) {
    seen.exportFailed = true;
    return seen;
}

// The export the host called failed (its line told what and why): the import failed, whatever the
// add-in noted or stored before, never done and never the user's cancel; the outcome line says what
// stands of what was stored.
TEST(ImportOutcome, AnExportThatFailedFailsTheImport) {
    // Status 1 stands in each row; only the words before it vary. A commit on the menu road adds
    // that the import is saved, 1 result on the module road takes the singular, 68 take the
    // plural, and 0 results add nothing even beside 7 commits.
    const struct {
        const char* label;
        CImportSeen seen;
        std::string english, german;
    } cases[] = {
        {"quiet, nothing stored", ExportFailed(Menu(0, 0, {})), "outcome: failed (exit status 1)",
         "Ergebnis: fehlgeschlagen (Exit-Status 1)"},
        {"after a cancel", ExportFailed(Menu(0, 1, {Fact::Cancelled})), "outcome: failed (exit status 1)",
         "Ergebnis: fehlgeschlagen (Exit-Status 1)"},
        {"after the input ended", ExportFailed(Menu(0, 0, {Fact::InputEnded, Fact::Cancelled})),
         "outcome: failed (exit status 1)", "Ergebnis: fehlgeschlagen (Exit-Status 1)"},
        {"after nothing to import", ExportFailed(Menu(0, 0, {Fact::NothingToImport})),
         "outcome: failed (exit status 1)", "Ergebnis: fehlgeschlagen (Exit-Status 1)"},
        {"after no instrument", ExportFailed(Menu(0, 0, {Fact::NoInstrument})), "outcome: failed (exit status 1)",
         "Ergebnis: fehlgeschlagen (Exit-Status 1)"},
        {"after a rollback", ExportFailed(Menu(0, 1, {})), "outcome: failed (exit status 1)",
         "Ergebnis: fehlgeschlagen (Exit-Status 1)"},
        {"after a commit", ExportFailed(Menu(1, 0, {}, {kSummary})),
         "outcome: failed, the import is saved in the database (exit status 1)",
         "Ergebnis: fehlgeschlagen, der Datenbank-Import ist gespeichert (Exit-Status 1)"},
        {"module: nothing received", ExportFailed(Module(false, 0, {})), "outcome: failed (exit status 1)",
         "Ergebnis: fehlgeschlagen (Exit-Status 1)"},
        {"module: its commits alone store nothing", ExportFailed(Module(false, 0, {}, 7)),
         "outcome: failed (exit status 1)", "Ergebnis: fehlgeschlagen (Exit-Status 1)"},
        {"module: one result received", ExportFailed(Module(false, 1, {Fact::HandOverFailed})),
         "outcome: failed, the module received 1 result (exit status 1)",
         "Ergebnis: fehlgeschlagen, das Modul hat 1 Ergebnis erhalten (Exit-Status 1)"},
        {"module: results received", ExportFailed(Module(true, 68, {})),
         "outcome: failed, the module received 68 results (exit status 1)",
         "Ergebnis: fehlgeschlagen, das Modul hat 68 Ergebnisse erhalten (Exit-Status 1)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(QMHost::ImportOutcome(c.seen), EImportOutcome::Failed);
        // The line is made from the whole CImportSeen and not from the outcome: Failed is the same
        // value in each row and could not tell a saved import from one that stored nothing.
        EXPECT_EQ(QMHost::OutcomeLine(c.seen, TUiLanguage::English), c.english);
        EXPECT_EQ(QMHost::OutcomeLine(c.seen, TUiLanguage::German), c.german);
    }
}

// OutcomeLine is called in two forms. Given an outcome, it uses that outcome's fixed words and an
// optional detail from the caller; given a CImportSeen, it finds both the outcome and the detail
// itself.
TEST(ImportOutcome, TheOutcomeLineFollowsTheLanguage) {
    using QMHost::OutcomeLine;
    EXPECT_EQ(OutcomeLine(EImportOutcome::NoInstrument, TUiLanguage::English),
              "outcome: no instrument found (exit status 3)");
    EXPECT_EQ(OutcomeLine(EImportOutcome::NoInstrument, TUiLanguage::German),
              "Ergebnis: kein Messgerät gefunden (Exit-Status 3)");
    EXPECT_EQ(OutcomeLine(EImportOutcome::DoneTestsLeftOut, TUiLanguage::English),
              "outcome: done, tests left out (exit status 7)");
    // A failed hand-over says how many results reached the module.
    const auto handOver = [](int results, TUiLanguage language) {
        // HandOverText needs the fact as well as the count, so the lambda builds a full module
        // record; the language is passed once here and once more to OutcomeLine, and the two have
        // to agree.
        return QMHost::HandOverText(Module(true, results, {Fact::HandOverFailed}), language);
    };
    // The detail goes after a colon and before the exit status. With 9 results it reads "failed
    // after 9 results"; a count of 1 takes the singular, as the German line below shows.
    EXPECT_EQ(OutcomeLine(EImportOutcome::DoneTestsLeftOut, TUiLanguage::English, handOver(9, TUiLanguage::English)),
              "outcome: done, tests left out: the hand-over to the module failed after 9 results (exit status 7)");
    EXPECT_EQ(OutcomeLine(EImportOutcome::DoneTestsLeftOut, TUiLanguage::German, handOver(1, TUiLanguage::German)),
              "Ergebnis: abgeschlossen, Messungen ausgelassen: die Übergabe an das Modul brach nach 1 Ergebnis ab "
              "(Exit-Status 7)");
    // Zero has words of its own, "before the first result", instead of a count of 0.
    EXPECT_EQ(handOver(0, TUiLanguage::German), "die Übergabe an das Modul brach vor dem ersten Ergebnis ab");
    // Nine results without HandOverFailed give an empty text: the fact, not the count, decides
    // whether there is anything to say.
    EXPECT_EQ(QMHost::HandOverText(Module(true, 9, {}), TUiLanguage::English), "") << "no hand-over failed";

    // From what the host saw: status 7 without a test left out does not say that tests were.
    EXPECT_EQ(OutcomeLine(Module(true, 9, {Fact::HandOverFailed, Fact::Incomplete}), TUiLanguage::English),
              "outcome: done, tests left out: the hand-over to the module failed after 9 results (exit status 7)");
    // Incomplete stands alone here, so its own words appear. Beside HandOverFailed, as in the case
    // above, the words about the hand-over win and the identity is not mentioned.
    EXPECT_EQ(OutcomeLine(Module(true, 9, {Fact::Incomplete}), TUiLanguage::German),
              "Ergebnis: abgeschlossen, Angaben zum Messgerät unvollständig (Exit-Status 7)");
    EXPECT_EQ(OutcomeLine(Module(true, 9, {Fact::Incomplete}), TUiLanguage::English),
              "outcome: done, the instrument's identity incomplete (exit status 7)");
    EXPECT_EQ(OutcomeLine(Menu(1, 0, {}), TUiLanguage::English), "outcome: done (exit status 0)");

    // Nobody cancelled where the input ended at a dialog; an import stored before it stays done.
    EXPECT_EQ(OutcomeLine(Menu(0, 1, {Fact::InputEnded, Fact::Cancelled}), TUiLanguage::German),
              "Ergebnis: keine Eingabe mehr, Import abgebrochen (Exit-Status 4)");
    // InputEnded is enough by itself for status 4; the fact Cancelled need not stand beside it as
    // it does in the menu case above.
    EXPECT_EQ(OutcomeLine(Module(false, 0, {Fact::InputEnded}), TUiLanguage::English),
              "outcome: input ended, import cancelled (exit status 4)");
    EXPECT_EQ(OutcomeLine(Menu(1, 0, {Fact::InputEnded}), TUiLanguage::English), "outcome: done (exit status 0)");
    // Nor where the database held no customer for a new facility.
    EXPECT_EQ(OutcomeLine(Menu(0, 1, {Fact::NoCustomer}), TUiLanguage::German),
              "Ergebnis: fehlgeschlagen, kein Kunde zur Auswahl in der Datenbank (Exit-Status 1)");
    EXPECT_EQ(OutcomeLine(Menu(0, 1, {Fact::NoCustomer}), TUiLanguage::English),
              "outcome: failed, no customer to choose in the database (exit status 1)");
}

// A click is done; the options' dialog cancelled by the end of the input saved nothing, which is told
// as input that ended. Another dialog that the end of the input closes (the about box) had nothing to
// save.
TEST(ImportOutcome, OptionsThatTheEndOfInputCancelledAreNoneDone) {
    // The same fact, InputEnded, gives Cancelled for command 205 and Done for command 201, so the
    // command number decides whether the end of the input counts. No commit or result count takes
    // part in judging a click.
    const struct {
        int command;
        std::vector<Fact> facts;
        EImportOutcome outcome;
        std::string english, german;
    } cases[] = {
        {205, {}, EImportOutcome::Done, "outcome: done (exit status 0)", "Ergebnis: abgeschlossen (Exit-Status 0)"},
        {205,
         {Fact::InputEnded},
         EImportOutcome::Cancelled,
         "outcome: input ended, options not saved (exit status 4)",
         "Ergebnis: keine Eingabe mehr, Optionen nicht gespeichert (Exit-Status 4)"},
        {201,
         {Fact::InputEnded},
         EImportOutcome::Done,
         "outcome: done (exit status 0)",
         "Ergebnis: abgeschlossen (Exit-Status 0)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        EXPECT_EQ(QMHost::ClickOutcome(c.command, c.facts), c.outcome);
        EXPECT_EQ(QMHost::ClickOutcomeLine(c.command, c.facts, TUiLanguage::English), c.english);
        EXPECT_EQ(QMHost::ClickOutcomeLine(c.command, c.facts, TUiLanguage::German), c.german);
    }
}

// A signal's lines by case: the menu road's say whether the write is saved, the module road's how
// many results the module received (the handler puts the count in).
TEST(ImportOutcome, ASignalsLinesSayWhatEachRoadStored) {
    using QMHost::StoppedLines;
    // StoppedLines gives the lines for all cases of one road at once, and the caller picks one by
    // its index. With false, for the menu road, index 0 says that nothing was stored and index 1
    // that the import is saved.
    EXPECT_EQ(
        StoppedLines(EImportOutcome::Interrupted, false, TUiLanguage::English),
        (std::vector<std::string>{"outcome: interrupted, nothing of it in the database (exit status 130)",
                                  "outcome: interrupted, the import is saved in the database (exit status 130)"}));
    EXPECT_EQ(StoppedLines(EImportOutcome::Terminated, false, TUiLanguage::German)[0],
              "Ergebnis: von außen beendet, nichts davon in der Datenbank (Exit-Status 143)");
    // The third line carries this marker where the number belongs. The expected text is built from
    // the constant, so the test holds whatever the marker's characters are.
    const std::string count = Posix::kStopCount;
    EXPECT_EQ(StoppedLines(EImportOutcome::HungUp, true, TUiLanguage::English),
              (std::vector<std::string>{
                  "outcome: terminal closed, the module received no result (exit status 129)",
                  "outcome: terminal closed, the module received 1 result (exit status 129)",
                  "outcome: terminal closed, the module received " + count + " results (exit status 129)"}));
    EXPECT_EQ(StoppedLines(EImportOutcome::Interrupted, true, TUiLanguage::German),
              (std::vector<std::string>{
                  "Ergebnis: unterbrochen, das Modul hat kein Ergebnis erhalten (Exit-Status 130)",
                  "Ergebnis: unterbrochen, das Modul hat 1 Ergebnis erhalten (Exit-Status 130)",
                  "Ergebnis: unterbrochen, das Modul hat " + count + " Ergebnisse erhalten (Exit-Status 130)"}));
    // Ties kWriteStoodCase to the order of the lines: it has to stay the index of the line for a
    // saved import. Swapping the two lines without changing the constant would report the opposite
    // of what happened.
    EXPECT_EQ(StoppedLines(EImportOutcome::Interrupted, false, TUiLanguage::English)[QMHost::kWriteStoodCase],
              "outcome: interrupted, the import is saved in the database (exit status 130)");
    for (const auto& [results, line] : std::vector<std::pair<int, std::size_t>>{{0, 0}, {1, 1}, {2, 2}, {4711, 2}})
        EXPECT_EQ(QMHost::ReceivedCase(results), line) << results;
}

// A run ended by a signal has the status a shell gives for it (128 + its number).
TEST(ImportOutcome, ASignalsOutcomeHasTheShellsStatus) {
    // The outcome's integer value is itself the exit status, so the enumerators for signals must
    // keep the numbers that StopStatus computes.
    for (const auto signal : {Posix::EStopSignal::Interrupt, Posix::EStopSignal::HangUp, Posix::EStopSignal::Terminate})
        EXPECT_EQ(int(QMHost::StopOutcome(signal)), Posix::StopStatus(signal));
    // Interrupt is signal 2, hang-up 1 and terminate 15, which gives 128 + 2 = 130, 128 + 1 = 129
    // and 128 + 15 = 143.
    EXPECT_EQ(Posix::StopStatus(Posix::EStopSignal::Interrupt), 130);
    EXPECT_EQ(Posix::StopStatus(Posix::EStopSignal::HangUp), 129);
    EXPECT_EQ(Posix::StopStatus(Posix::EStopSignal::Terminate), 143);
}

// The help's list, the README's table of exit statuses and the user's guide say the same, row for row:
// each row of the table links the guide's heading that the help's line names.
TEST(ImportOutcome, TheReadmeAndTheGuideListTheExitStatusesOfTheHelp) {
    // The guide's headings by their anchors, as GitHub makes them (lowercase, blanks made '-', other
    // punctuation dropped).
    std::map<std::string, std::string> headings;
    // If the guide cannot be opened, the map stays empty and the first table row fails at the
    // check for its anchor.
    std::ifstream guide(std::string(KS6_SOURCE_DIR) + "/docs/exit-statuses.md");
    for (std::string line; std::getline(guide, line);)
        if (line.starts_with("#")) {
            // Cuts the leading '#' signs and the blank after them. "## Status 7: done, tests left
            // out" leaves "Status 7: done, tests left out", whose anchor becomes
            // "status-7-done-tests-left-out", without the colon and the comma.
            const std::string heading = line.substr(line.find(' ') + 1);
            std::string anchor;
            // Works byte by byte. The casts to unsigned char are needed because isalnum and
            // tolower are undefined for negative values, which the bytes of a non-ASCII letter can
            // have where char is signed.
            for (const char c : heading)
                if (c == ' ')
                    anchor += '-';
                else if (std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_')
                    anchor += char(std::tolower(static_cast<unsigned char>(c)));
            headings[anchor] = heading;
        }
    std::ifstream readme(std::string(KS6_SOURCE_DIR) + "/README.md");
    std::string line;
    // Leaves the stream just behind the section's heading. If the heading is renamed, this reads
    // to the end of the file and no rows are collected.
    while (std::getline(readme, line) && line != "## Exit statuses") {
    }
    std::vector<std::string> rows;
    // Stops at the next heading, so tables of later sections stay out. Only lines that begin with
    // a linked cell count, which passes over the table's header and separator.
    while (std::getline(readme, line) && !line.starts_with("#"))
        if (line.starts_with("| [")) {
            // "| [7](docs/exit-statuses.md#status-7-...) | done, ... |" as the help prints it:
            // "    7  done, ... (see "Status 7: done, tests left out")"; code marks aside.
            const std::string status = line.substr(3, line.find(']') - 3);
            const std::size_t hash = line.find("docs/exit-statuses.md#"), close = line.find(')');
            ASSERT_NE(hash, std::string::npos) << line;
            // 22 is the length of "docs/exit-statuses.md#"; the anchor runs from there to the
            // closing parenthesis of the link. Moving the guide means changing this number along
            // with the searched text.
            const std::string anchor = line.substr(hash + 22, close - hash - 22);
            // Has to stop the test here: the lookup with [] further down would otherwise add an
            // empty heading for an unknown anchor.
            ASSERT_TRUE(headings.contains(anchor)) << "docs/exit-statuses.md has no heading #" << anchor;
            std::string meaning = line.substr(line.find(" | ", close) + 3);
            // Searches from the end, so only the bar that closes the row is cut and a bar inside
            // the meaning would stay.
            meaning = meaning.substr(0, meaning.rfind(" |"));
            std::erase(meaning, '`');
            // Pads the status to five columns as the help does: "7" gets four blanks and "130"
            // gets two.
            rows.push_back(std::string(5 - status.size(), ' ') + status + "  " + meaning + " (see \"" +
                           headings[anchor] + "\")");
        }
    std::vector<std::string> help;
    std::istringstream list(QMHost::ExitStatusList(TUiLanguage::English));
    while (std::getline(list, line)) help.push_back(line);
    // Comparing whole vectors also checks the order and the number of rows, so a status added to
    // the help alone, or to the README alone, fails here.
    EXPECT_EQ(rows, help);
    // Under a German locale the help lists them in German, in plain words, naming the same headings.
    EXPECT_NE(QMHost::ExitStatusList(TUiLanguage::German)
                  .find("    7  abgeschlossen, Messungen ausgelassen: etwas ist gespeichert, aber nicht alles (siehe "
                        "„Status 7: done, tests left out“)\n"),
              std::string::npos);
}

}  // namespace
