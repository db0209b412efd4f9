// The user's answers to the add-in's dialogs, typed on qmhost's terminal under a German locale:
// Enter on the import form and No to the question its button asks, the customer list's cancel, rows
// of the host's lists that would read alike or that cannot be offered, answers with Windows line
// ends, a button's or a check box's number that an entry has too, and closing the connection hint's
// window. Each run checks the screen and what the database or the settings hold.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/posix/Process.h"
#include "platform/sqlite/Sqlite.h"
#include "simulator/Simulator.h"
#include "tests/common/AddInWords.h"
#include "tests/common/Files.h"
#include "tests/common/HangLimit.h"
#include "tests/common/SqlRows.h"
#include "tests/common/TempFolder.h"
#include "tests/e2e/SampleDownload.h"

namespace {

namespace fs = std::filesystem;
using Rows = std::vector<std::vector<std::string>>;

const std::string kBin = KS6_BINARY_DIR;
using ks6test::kHangLimit;
// The tests' own processes run under LC_ALL=C; empty variables count as unset.
const std::vector<std::string> kGerman{"LC_ALL=", "LC_MESSAGES=", "LANG=de_DE.UTF-8"};

const std::string kImportForm = "== Datenimport ==";
const std::string kUntyped = UnicodeString(ks6test::words::kUntypedNodes).ToUtf8();
const std::string kDone = "Der Import ist abgeschlossen.";

std::size_t Occurrences(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

class QmHostAnswers : public testing::Test {
protected:
    // A home whose cache folder holds the pair of a download of the whole sample store; with
    // replay, its imports replay the pair, without it they download.
    static std::unique_ptr<ks6test::TempFolder> NewHome(bool replay) {
        auto home = std::make_unique<ks6test::TempFolder>("qmhost-answers-");
        sample.WriteHome(home->Path(), replay);
        return home;
    }
    static Posix::ProcessResult Import(const ks6test::TempFolder& home, const std::string& answers) {
        std::vector<std::string> command = kGerman;
        command.insert(command.end(), {kBin + "/qmhost", "--home", home.Native(), "import"});
        return Posix::RunProcess("env", command, answers, kHangLimit);
    }
    static Rows Query(const ks6test::TempFolder& home, const std::string& sql) {
        return ks6test::SqlRows((home.Path() / "Database/qmhost.db").string(), sql);
    }
    static Rows Everything(const ks6test::TempFolder& home) {
        return ks6test::SqlEveryRow((home.Path() / "Database/qmhost.db").string());
    }
    // What a run stored: test reports, and the tests with result rows.
    static Rows Stored(const ks6test::TempFolder& home) {
        return Query(home,
                     "SELECT (SELECT count(*) FROM EI_TEST_REPORT), (SELECT count(*) FROM EI_FACILITY),"
                     " (SELECT count(DISTINCT F_GROUPING_NO) FROM EI_TRI_RESULT)");
    }

    // The home's database, made by a first start (which shows the read-me), for rows of the test's own.
    static std::string MadeDatabase(const ks6test::TempFolder& home) {
        std::vector<std::string> command = kGerman;
        command.insert(command.end(), {kBin + "/qmhost", "--home", home.Native()});
        const Posix::ProcessResult start = Posix::RunProcess("env", command, "\n", kHangLimit);
        EXPECT_EQ(start.exitCode, 0) << start.output << start.errors;
        return (home.Path() / "Database/qmhost.db").string();
    }
    // The rows of the list whose head starts so, as shown the first time.
    static std::vector<std::string> ListRows(const std::string& out, const std::string& head) {
        std::vector<std::string> rows;
        std::size_t at = out.find(head);
        if (at == std::string::npos) return rows;
        for (at = out.find('\n', at) + 1; out.compare(at, 2, "  ") == 0; at = out.find('\n', at) + 1)
            rows.push_back(out.substr(at, out.find('\n', at) - at));
        return rows;
    }

    static inline const ks6test::CSampleDownload sample;
};

// Enter on the import form presses "Weiter" as its number (3) does, typed twice as the tree has an
// entry 3 too: the button asks about the nodes without a type, and No leaves the form open, shown
// again. The second Weiter and Yes go on to a new facility, and every test of the download is stored.
TEST_F(QmHostAnswers, NoToTheImportFormsQuestionShowsTheFormAgain) {
    for (const std::string press : {"", "3\n3"}) {
        SCOPED_TRACE(press.empty() ? "Enter" : "Weiter by its number");
        const auto home = NewHome(true);
        // The first-use window; Weiter, No; Weiter, Yes; No to an existing facility, the customer
        // hint, the first customer, the summary.
        const Posix::ProcessResult run = Import(*home, "\n" + press + "\nn\n" + press + "\nj\nn\n\n\n\n");
        ASSERT_FALSE(run.timedOut) << run.output;
        EXPECT_EQ(run.exitCode, 0) << run.output << run.errors;
        EXPECT_NE(run.output.find("Ergebnis: abgeschlossen (Exit-Status 0)"), std::string::npos) << run.output;
        const std::string& out = run.output;
        const std::size_t first = out.find(kImportForm), asked = out.find(kUntyped, first),
                          again = out.find(kImportForm, asked), askedAgain = out.find(kUntyped, again),
                          done = out.find(kDone, askedAgain);
        ASSERT_NE(done, std::string::npos) << out;
        // Each hint shows the form again too.
        EXPECT_EQ(Occurrences(out, kImportForm), press.empty() ? 2u : 4u) << out;
        EXPECT_EQ(out.find("-> geschlossen"), std::string::npos) << out;
        EXPECT_EQ(Stored(*home), (Rows{{"1", "1", std::to_string(sample.headers.size())}}));
    }
}

// "0: Import abbrechen" at the customer list: the write is rolled back, the box says that nothing
// was stored and names no facility or tree, and the run ends as cancelled by the user. What an
// earlier import stored stays as it was.
TEST_F(QmHostAnswers, CancelAtTheCustomerListStoresNothingAndSaysSo) {
    const auto home = NewHome(true);
    const Posix::ProcessResult first = Import(*home, std::string(9, '\n'));
    ASSERT_EQ(first.exitCode, 0) << first.output << first.errors;
    const Rows before = Everything(*home);
    ASSERT_EQ(Stored(*home), (Rows{{"1", "1", std::to_string(sample.headers.size())}}));

    // The first-use window, Weiter, Yes to the nodes without a type; Yes to an existing facility
    // and 0 for a new one, or No; the customer hint; 0 at the customer list; the box.
    for (const std::string facility : {"\n0\n", "n\n"}) {
        SCOPED_TRACE(facility == "n\n" ? "a new facility" : "none of the facilities");
        const Posix::ProcessResult run = Import(*home, "\n\n\n" + facility + "\n0\n\n");
        ASSERT_FALSE(run.timedOut) << run.output;
        EXPECT_EQ(run.exitCode, 4) << run.output << run.errors;
        const std::string& out = run.output;
        EXPECT_NE(out.find("Ergebnis: vom Benutzer abgebrochen (Exit-Status 4)"), std::string::npos) << out;
        const std::size_t list = out.find("0: Import abbrechen)?");
        ASSERT_NE(list, std::string::npos) << out;
        EXPECT_NE(out.find("\n" + UnicodeString(ks6test::words::kImportCancelled).ToUtf8() + "\n", list),
                  std::string::npos)
            << out;
        for (const char* summary : {"Der Import ist abgeschlossen", "(vorhanden)", "(neu angelegt)", "Anlage:"})
            EXPECT_EQ(out.find(summary, list), std::string::npos) << summary << " in\n" << out;
        EXPECT_EQ(Everything(*home), before);
    }
}

// Two customers of one name, in Hamburg and in Berlin, each with a facility the add-in made (number 1,
// no designation, no place of its own): each row of the facility list names its customer's number and
// place, no two rows read alike, and the row that names Berlin takes the report into Berlin's facility.
TEST_F(QmHostAnswers, FacilitiesOfTwoCustomersOfOneNameAreToldApart) {
    const auto home = NewHome(true);
    Sqlite::Database(MadeDatabase(*home))
        .Exec(
            "INSERT INTO CUSTOMER (CUST_ID, F_ACRONYM, F_NAME, F_ZIP, F_CITY) VALUES"
            " (2, 'MÜLLER', 'Müller Elektro GmbH', '10115', 'Berlin'),"
            " (3, 'MÜLLER', 'Müller Elektro GmbH', '20095', 'Hamburg');"
            "INSERT INTO EI_FACILITY (K_ID, K_CUSTOMER_ID, F_NO) VALUES (10, 3, '1'), (11, 2, '1')");
    // The first-use window, Weiter, Yes to the nodes without a type, Yes to an existing facility, its
    // row, the summary.
    const Posix::ProcessResult run = Import(*home, "\n\n\nj\n2\n\n");
    ASSERT_FALSE(run.timedOut) << run.output;
    EXPECT_EQ(run.exitCode, 0) << run.output << run.errors;
    const std::vector<std::string> rows = ListRows(run.output, "host: Anlagen (");
    ASSERT_EQ(rows.size(), 2u) << run.output;
    EXPECT_NE(rows[0].substr(5), rows[1].substr(5)) << run.output;
    EXPECT_NE(rows[0].find("Hamburg"), std::string::npos) << run.output;
    EXPECT_NE(rows[1].find("Berlin"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("host: gewählt: " + rows[1].substr(5) + "\n"), std::string::npos) << run.output;
    EXPECT_EQ(Query(*home,
                    "SELECT t.K_FACILITY_ID FROM EI_TEST_REPORT r JOIN EI_FACILITY_TREE t ON r.K_FACILITY_TREE_ID = "
                    "t.K_ID"),
              (Rows{{"11"}}));
}

// A customer numbered 0 (made with sqlite3) is not offered at the customer list, as the add-in reads
// 0 as no choice and would tell the pick as the user's cancel; a line says so and what to do. Enter
// takes the first customer offered, and the import is done.
TEST_F(QmHostAnswers, ACustomerNumberedZeroIsNotOfferedAndALineSaysWhy) {
    const auto home = NewHome(true);
    Sqlite::Database(MadeDatabase(*home))
        .Exec("INSERT INTO CUSTOMER (CUST_ID, F_ACRONYM, F_NAME) VALUES (0, 'NULL', 'Null GmbH')");
    // The first-use window, Weiter, Yes to the nodes without a type, No to an existing facility, the
    // customer hint, Enter at the customer list, the summary.
    const Posix::ProcessResult run = Import(*home, "\n\n\nn\n\n\n\n");
    ASSERT_FALSE(run.timedOut) << run.output;
    EXPECT_EQ(run.exitCode, 0) << run.output << run.errors;
    EXPECT_EQ(ListRows(run.output, "host: Kunden ("),
              (std::vector<std::string>{"  1: 1 | Musterkunde GmbH | 12345 Musterstadt"}))
        << run.output;
    EXPECT_NE(run.output.find("  1: 1 | Musterkunde GmbH | 12345 Musterstadt\n"
                              "host: Der Kunde „0 | Null GmbH | -“ steht nicht zur Auswahl: Die Kundennummer 0 "
                              "bedeutet für das AddIn keine Auswahl.\n"
                              "host: Um ihn zu wählen, geben Sie ihm eine andere Nummer (den Befehl für sqlite3 nennt "
                              "docs/customers.md im Abschnitt „Customers the lists do not offer“).\n"),
              std::string::npos)
        << run.output;
    EXPECT_NE(run.output.find("Ergebnis: abgeschlossen (Exit-Status 0)"), std::string::npos) << run.output;
    EXPECT_EQ(Query(*home, "SELECT K_CUSTOMER_ID FROM EI_FACILITY"), (Rows{{"1"}}));
}

// A file of answers saved with Windows line ends, or as "UTF-8 mit BOM": the CR before each line end
// and the mark before the first answer are no part of an answer, at the add-in's dialogs as at the
// host's lists, and the import runs as with plain answers: no hint, every test stored.
TEST_F(QmHostAnswers, AnswersWithWindowsLineEndsOrAMarkOfUtf8AreTaken) {
    // The first-use window, Weiter by its number (twice, as the tree has an entry 3), Yes to the
    // nodes without a type, No to an existing facility, the customer hint, customer 1, the summary.
    const std::vector<std::string> answers{"", "3", "3", "j", "n", "", "1", ""};
    const struct {
        const char* label;
        const char* mark;
        const char* end;
    } cases[] = {
        {"Windows line ends", "", "\r\n"},
        {"UTF-8 with its mark", "\xEF\xBB\xBF", "\n"},
        {"UTF-8 with its mark and Windows line ends", "\xEF\xBB\xBF", "\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const auto home = NewHome(true);
        std::string typed = c.mark;
        for (const std::string& answer : answers) typed += answer + c.end;
        const Posix::ProcessResult run = Import(*home, typed);
        ASSERT_FALSE(run.timedOut) << run.output;
        EXPECT_EQ(run.exitCode, 0) << run.output << run.errors;
        EXPECT_NE(run.output.find("Ergebnis: abgeschlossen (Exit-Status 0)"), std::string::npos) << run.output;
        EXPECT_EQ(Occurrences(run.output, "\n? "), 1u) << "no hint but Weiter's number's: " << run.output;
        EXPECT_EQ(run.output.find('\r'), std::string::npos) << run.output;
        EXPECT_EQ(run.output.find("\xEF\xBB\xBF"), std::string::npos) << run.output;
        EXPECT_EQ(Stored(*home), (Rows{{"1", "1", std::to_string(sample.headers.size())}}));
    }
}

// Answers saved in UTF-16 or UTF-32 (as an editor's "Unicode"), in either byte order, with their mark or
// without, with Windows line ends or LF alone: no line of them answers anything, Enter, the first answer,
// neither. The first dialog is cancelled as at the end of the input, after a line that names their form
// and what to do; nothing is stored and the run ends as one whose input ended. Before, answers in little
// endian without their mark and with LF alone pressed the first dialog's default button on the line end
// of Enter, which stood alone before its zero byte.
TEST_F(QmHostAnswers, AnswersInUtf16OrUtf32AreNamedAndAnswerNothing) {
    const std::vector<std::string> answers{"", "3", "3", "j", "n", "", "1", ""};
    const std::string utf32Little("\xFF\xFE\0\0", 4), utf32Big("\0\0\xFE\xFF", 4);
    const struct {
        const char* label;
        const char* form;
        std::string mark;
        std::size_t unit;  // bytes of a character
        bool bigEndian;
        const char* lineEnd;
    } cases[] = {
        {"UTF-16 little endian with its mark, CR LF", "UTF-16", "\xFF\xFE", 2, false, "\r\n"},
        {"UTF-16 big endian without, CR LF", "UTF-16", "", 2, true, "\r\n"},
        {"UTF-32 little endian with its mark, CR LF", "UTF-32", utf32Little, 4, false, "\r\n"},
        {"UTF-16 little endian with its mark, LF", "UTF-16", "\xFF\xFE", 2, false, "\n"},
        {"UTF-16 little endian without, LF", "UTF-16", "", 2, false, "\n"},
        {"UTF-16 big endian with its mark, LF", "UTF-16", "\xFE\xFF", 2, true, "\n"},
        {"UTF-16 big endian without, LF", "UTF-16", "", 2, true, "\n"},
        {"UTF-32 little endian with its mark, LF", "UTF-32", utf32Little, 4, false, "\n"},
        {"UTF-32 little endian without, LF", "UTF-32", "", 4, false, "\n"},
        {"UTF-32 big endian with its mark, LF", "UTF-32", utf32Big, 4, true, "\n"},
        {"UTF-32 big endian without, LF", "UTF-32", "", 4, true, "\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const auto home = NewHome(true);
        std::string typed = c.mark;
        for (const std::string& answer : answers)
            for (const char ch : answer + c.lineEnd) {
                std::string unit(c.unit, '\0');
                unit[c.bigEndian ? c.unit - 1 : 0] = ch;
                typed += unit;
            }
        const Posix::ProcessResult run = Import(*home, typed);
        ASSERT_FALSE(run.timedOut) << run.output;
        EXPECT_EQ(run.exitCode, 4) << run.output << run.errors;
        EXPECT_NE(run.output.find("\n? Die Antworten sind in " + std::string(c.form) +
                                  " gespeichert und lassen sich deshalb nicht lesen. Speichern Sie sie in UTF-8 oder "
                                  "ANSI (Codepage 1252), und starten Sie qmhost erneut mit ihnen. Von der Eingabe "
                                  "wird nichts mehr gelesen.\n-> keine Eingabe mehr: "),
                  std::string::npos)
            << run.output;
        EXPECT_EQ(Occurrences(run.output, "\n? "), 1u) << "no other hint: " << run.output;
        // At the first dialog: nothing was pressed before.
        EXPECT_EQ(run.output.substr(0, run.output.find("\n? ")).find("\n-> "), std::string::npos) << run.output;
        EXPECT_NE(run.output.find("Ergebnis: keine Eingabe mehr, Import abgebrochen (Exit-Status 4)"),
                  std::string::npos)
            << run.output;
        EXPECT_EQ(Stored(*home), (Rows{{"0", "0", "0"}}));
    }
}

// A button's number typed alone where a list or the pages show an entry of that number too: "2" at
// the marker filter, meant for marker 2 or [Weiter >], and "1" in the options (qmhost click 205), meant
// for the task kind list's entry 1 or [OK]. The hint says what each does and presses nothing; the entry
// typed then goes to its list, and the number typed again at once presses the button.
TEST_F(QmHostAnswers, AButtonsNumberThatAnEntryHasTooIsAskedAboutFirst) {
    Sim::Simulator sim(Sim::LoadStore(std::string(KS6_SOURCE_DIR) + "/examples/sample_store.json"),
                       Sim::Options{0, {}});
    sim.Start();
    const std::string filterHint =
        "? „2“ allein würde [Weiter >] drücken. „4 2“ hakt Eintrag 2 an oder ab. Geben Sie „2“ noch einmal ein, um "
        "[Weiter >] zu drücken.\n";
    const std::string optionsHint =
        "? „1“ allein würde [OK] drücken. „4 1“ zeigt Seite 1. „5 1“ wählt Eintrag 1. Geben Sie „1“ noch einmal ein, "
        "um [OK] zu drücken.\n";
    const std::string first = "Erstprüfung", preset = "Torvane";
    // The marker filter comes after the first-use window and the connection hint; the import of a
    // marker goes on with Weiter, Yes to the nodes without a type, Yes to an existing facility (none:
    // a new one), the customer hint, the first customer and the summary.
    const struct {
        const char* label;
        std::vector<std::string> command;
        std::string answers;
        const std::string& hint;
        int status;
        int tests;                // tests stored
        const std::string* kind;  // the task kind the options hold then
    } cases[] = {
        {"2 at the marker filter, then marker 2", {"import"}, "\n\n2\n4 2\n\n\n\n\n\n\n\n", filterHint, 0, 5, nullptr},
        {"2 at the marker filter, twice", {"import"}, "\n\n2\n2\n\n", filterHint, 6, 0, nullptr},
        {"1 in the options, then the task kind 1 and Enter",
         {"click", "205"},
         "\n1\n5 1\n\n",
         optionsHint,
         0,
         0,
         &first},
        {"1 in the options, twice, after the task kind 1",
         {"click", "205"},
         "\n5 1\n1\n1\n",
         optionsHint,
         0,
         0,
         &first},
        {"1 in the options, and the input ends", {"click", "205"}, "\n5 1\n1\n", optionsHint, 4, 0, &preset},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const auto home = NewHome(false);
        std::vector<std::string> command = kGerman;
        command.insert(command.end(),
                       {kBin + "/qmhost", "--home", home->Native(), "--port", "COM3=" + sim.DevicePath()});
        command.insert(command.end(), c.command.begin(), c.command.end());
        const Posix::ProcessResult run = Posix::RunProcess("env", command, c.answers, kHangLimit);
        ASSERT_FALSE(run.timedOut) << run.output;
        EXPECT_EQ(run.exitCode, c.status) << run.output << run.errors;
        EXPECT_EQ(Occurrences(run.output, c.hint), 1u) << run.output;
        EXPECT_EQ(Occurrences(run.output, "\n? "), 1u) << "no other hint: " << run.output;
        if (!c.kind) {
            EXPECT_EQ(Stored(*home), (Rows{{c.tests ? "1" : "0", c.tests ? "1" : "0", std::to_string(c.tests)}}));
            continue;
        }
        // The options as they open again: "<5> Auswahl: <the task kind> („5 1“ wählt Eintrag 1)".
        command.resize(command.size() - c.command.size());
        command.insert(command.end(), {"click", "205"});
        const std::string shown = Posix::RunProcess("env", command, "\n", kHangLimit).output;
        EXPECT_NE(shown.find("<5> Auswahl: " + *c.kind + " („5 1“ wählt Eintrag 1)\n"), std::string::npos) << shown;
    }
}

// With six task kinds in the host's table, "6" in the options may mean the task kind list's entry 6
// or the check box <6> "Allgemeine Prüfpunkte in neue Prüfberichte einfügen": the hint says what
// each does and ticks nothing off, the entry typed then goes to the list, and "6" again at once
// unticks the box. OK saves what the dialog then holds; the choice's label names the kind chosen
// before what to type.
TEST_F(QmHostAnswers, ACheckBoxsNumberThatATaskKindHasTooIsAskedAboutFirst) {
    const std::string hint =
        "? „6“ allein würde den Haken bei „Allgemeine Prüfpunkte in neue Prüfberichte einfügen“ entfernen. „5 6“ "
        "wählt Eintrag 6. Geben Sie „6“ noch einmal ein, um den Haken zu entfernen.\n";
    const struct {
        const char* label;
        std::string answers;
        std::string kind;  // the options' task kind then
        const char* general;
    } cases[] = {
        {"6, then Enter", "\n6\n\n", "Torvane", "1"},
        {"6, then the task kind 6", "\n6\n5 6\n\n", "Sichtprüfung", "1"},
        {"6 twice", "\n6\n6\n\n", "Torvane", "0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        ks6test::TempFolder home("qmhost-answers-");
        std::vector<std::string> command = kGerman;
        command.insert(command.end(), {kBin + "/qmhost", "--home", home.Native()});
        // The first start makes the database; each start shows the read-me first.
        const Posix::ProcessResult start = Posix::RunProcess("env", command, "\n", kHangLimit);
        ASSERT_EQ(start.exitCode, 0) << start.output << start.errors;
        Sqlite::Database((home.Path() / "Database/qmhost.db").string())
            .Exec(
                "INSERT INTO EI_TASK_KIND (K_ID, F_DSGN, F_CATEGORY) VALUES (6, 'Abnahmeprüfung', 0), "
                "(7, 'Sichtprüfung', 0)");
        command.insert(command.end(), {"click", "205"});
        const Posix::ProcessResult run = Posix::RunProcess("env", command, c.answers, kHangLimit);
        ASSERT_FALSE(run.timedOut) << run.output;
        EXPECT_EQ(run.exitCode, 0) << run.output << run.errors;
        EXPECT_NE(run.output.find("<5> Auswahl: Torvane („5 1“ wählt Eintrag 1)\n"), std::string::npos) << run.output;
        EXPECT_NE(run.output.find("\n    6. Sichtprüfung\n"), std::string::npos) << run.output;
        EXPECT_EQ(Occurrences(run.output, hint), 1u) << run.output;
        EXPECT_EQ(Occurrences(run.output, "\n? "), 1u) << "no other hint: " << run.output;
        const std::string saved = ks6test::FileBytes(home.Path() / "UserData/Ini/ks6addin.ini");
        EXPECT_NE(saved.find("\r\nAddGeneralTest=" + std::string(c.general) + "\r\n"), std::string::npos) << saved;
        // The options as they open again.
        const std::string shown = Posix::RunProcess("env", command, "", kHangLimit).output;
        EXPECT_NE(shown.find("<5> Auswahl: " + c.kind + " („5 1“ wählt Eintrag 1)\n"), std::string::npos) << shown;
        EXPECT_NE(shown.find(std::string("<6> [") + (c.general[0] == '1' ? "x" : " ") + "] Allgemeine Prüfpunkte"),
                  std::string::npos)
            << shown;
    }
}

// The connection hint has no cancel button, and Escape does nothing on it, as on the real form:
// the terminal says so and shows it again. "x" closes its window as the close box does, which
// declines: no instrument is searched for and nothing is stored.
TEST_F(QmHostAnswers, XClosesTheConnectionHint) {
    const auto home = NewHome(false);
    // The first-use window, then Escape and "x" on the hint.
    const Posix::ProcessResult run = Import(*home, "\nk Esc\nx\n");
    ASSERT_FALSE(run.timedOut) << run.output;
    EXPECT_EQ(run.exitCode, 4) << run.output << run.errors;
    const std::string& out = run.output;
    const std::size_t hint = out.find("== Hinweis ==");
    const std::size_t told = out.find("? Escape drückt in diesem Fenster keine Schaltfläche; „x“ schließt es.\n", hint);
    ASSERT_NE(told, std::string::npos) << out;
    const std::size_t again = out.find("== Hinweis ==", told);
    ASSERT_NE(again, std::string::npos) << out;
    EXPECT_NE(out.find("-> geschlossen\n", again), std::string::npos) << out;
    EXPECT_EQ(out.find("Suche Messgerät"), std::string::npos) << out;
    EXPECT_EQ(out.find("-> [Weiter]"), std::string::npos) << out;
    EXPECT_NE(out.find("Ergebnis: vom Benutzer abgebrochen (Exit-Status 4)"), std::string::npos) << out;
    EXPECT_EQ(Stored(*home), (Rows{{"0", "0", "0"}}));
}

}  // namespace
