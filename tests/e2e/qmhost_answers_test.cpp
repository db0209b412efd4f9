// The user's answers to the add-in's dialogs, typed on qmhost's terminal under a German locale:
// Enter on the import form and No to the question its button asks, the customer list's cancel, and
// closing the connection hint's window. Each run checks the screen and what the database holds.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/posix/Process.h"
#include "tests/common/AddInWords.h"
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

    static inline const ks6test::CSampleDownload sample;
};

// Enter on the import form presses "Weiter" as its number (3) does: the button asks about the
// nodes without a type, and No leaves the form open, shown again. The second Weiter and Yes go on
// to a new facility, and every test of the download is stored.
TEST_F(QmHostAnswers, NoToTheImportFormsQuestionShowsTheFormAgain) {
    for (const std::string press : {"", "3"}) {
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
        EXPECT_EQ(Occurrences(out, kImportForm), 2u) << out;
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
    const std::size_t told =
        out.find("? Escape drückt in diesem Fenster keine Schaltfläche; \"x\" schließt es.\n", hint);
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
