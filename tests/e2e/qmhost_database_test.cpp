#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "host/HostSchema.h"
#include "host/RecordObjects.h"
#include "host/RoStore.h"
#include "platform/posix/Process.h"
#include "platform/sqlite/Sqlite.h"
#include "tests/common/HangLimit.h"
#include "tests/common/SqlRows.h"
#include "tests/common/TempFolder.h"
#include "tests/e2e/AsUser.h"
#include "tests/e2e/SampleDownload.h"

namespace {

const std::string kBin = KS6_BINARY_DIR;

TEST(QmHostDatabase, HandshakeHandsOverTheRecordObjectClassesAndTheDatabaseIsMadeOnce) {
    ks6test::TempFolder home("qmhost-home-");
    Posix::ProcessResult first = Posix::RunProcess(kBin + "/qmhost", {"--home", home.Path().string(), "--verbose"});
    ASSERT_EQ(first.exitCode, 0) << first.output << first.errors;
    const std::string path = (home.Path() / "Database/qmhost.db").string();
    EXPECT_NE(first.output.find("database: " + path + " (new)"), std::string::npos) << first.output;
    EXPECT_NE(first.output.find(", 21 classes)"), std::string::npos) << first.output;
    EXPECT_NE(first.output.find("record objects: database definition 11000, version 110"), std::string::npos)
        << first.output;

    // A plain SQLite file: tables and columns by the host's names, seeded once.
    {
        Sqlite::Database db(path);
        Sqlite::Statement kinds = db.Prepare("SELECT F_DSGN FROM EI_TASK_KIND WHERE F_CATEGORY = 0 ORDER BY K_ID");
        ASSERT_TRUE(kinds.Step());
        EXPECT_EQ(kinds.ColumnText16(0), u"Erstpr\u00FCfung");
        db.Exec("DELETE FROM EI_TASK_KIND WHERE K_ID = 1");
    }
    Posix::ProcessResult second = Posix::RunProcess(kBin + "/qmhost", {"--home", home.Path().string(), "--verbose"});
    ASSERT_EQ(second.exitCode, 0) << second.errors;
    EXPECT_EQ(second.output.find("(new)"), std::string::npos) << second.output;
    Sqlite::Database db(path);
    Sqlite::Statement count = db.Prepare("SELECT count(*) FROM EI_TASK_KIND");
    ASSERT_TRUE(count.Step());
    EXPECT_EQ(count.ColumnInt64(0), 4);
}

// A database folder this account may not write, with no database in it yet: the start names the
// folder's lack, whose it is where another account's, and the command that mends it, and ends with
// status 1, leaving the folder as it was.
TEST(QmHostDatabase, AFolderWhereTheDatabaseCannotBeMadeIsToldWithWhoseAndWhatToDo) {
    if (!ks6test::CanRunAsUser()) GTEST_SKIP() << "no way to run qmhost where file permissions hold";
    namespace fs = std::filesystem;
    for (const bool others : {false, true}) {
        if (others && ::geteuid() != 0) continue;  // only root gives a folder to another account
        SCOPED_TRACE(others ? "another account's folder of mode 755" : "the account's own folder of mode 555");
        ks6test::TempFolder home("qmhost-home-");
        ASSERT_EQ(Posix::RunProcess(kBin + "/qmhost", {"--home", home.Native(), "--unattended"}).exitCode, 0);
        const fs::path folder = home.Path() / "Database";
        fs::remove(folder / "qmhost.db");
        if (others) {
            ASSERT_EQ(::chown(folder.c_str(), 4321, 4321), 0);
        }
        fs::permissions(folder, others ? fs::perms(0755) : fs::perms(0555));
        std::vector<std::string> command = ks6test::AsUser();
        command.insert(command.end(), {"env", "LC_ALL=", "LC_MESSAGES=", "LANG=de_DE.UTF-8", kBin + "/qmhost", "--home",
                                       home.Native(), "--unattended"});
        const Posix::ProcessResult run =
            Posix::RunProcess(command.front(), {command.begin() + 1, command.end()}, "", ks6test::kHangLimit);
        fs::permissions(folder, fs::perms::owner_all);
        EXPECT_EQ(run.exitCode, 1) << run.output << run.errors;
        // Root gives a folder away: the account that takes it is root.
        const std::string mend =
            others ? " Der Ordner gehört dem Konto 4321 und der Gruppe 4321: Übergeben Sie ihn samt Inhalt mit „sudo "
                     "chown -R root: " +
                         folder.string() + "“ diesem Konto und seiner Gruppe."
                   : " Der Ordner gehört diesem Konto: Geben Sie dem Konto mit „chmod u+w " + folder.string() +
                         "“ seine Rechte daran zurück.";
        EXPECT_EQ(run.errors, "qmhost: die Datenbank " + (folder / "qmhost.db").string() +
                                  " lässt sich nicht öffnen: Der Ordner der Datenbank ist schreibgeschützt: Dort lässt "
                                  "sich die Datenbank nicht anlegen." +
                                  mend + "\n");
        EXPECT_TRUE(fs::is_empty(folder));
    }
}

TEST(QmHostDatabase, HelpSaysWhereTheDatabaseLives) {
    Posix::ProcessResult run = Posix::RunProcess(kBin + "/qmhost", {"--help"});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_NE(run.output.find("<home>/Database/qmhost.db"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("--fail"), std::string::npos) << run.output;
}

TEST(QmHostDatabase, OptionsDialogListsTheSeededTaskKinds) {
    ks6test::TempFolder home("qmhost-home-");
    Posix::ProcessResult run =
        Posix::RunProcess(kBin + "/qmhost", {"--home", home.Path().string(), "--unattended", "click", "205"});
    ASSERT_EQ(run.exitCode, 0) << run.output << run.errors;
    const std::size_t first = run.output.find(
        "Erstpr\xC3\xBC"
        "fung");
    const std::size_t second = run.output.find(
        "Wiederholungspr\xC3\xBC"
        "fung");
    EXPECT_NE(first, std::string::npos) << run.output;
    EXPECT_NE(second, std::string::npos) << run.output;
    EXPECT_LT(first, second);
    EXPECT_EQ(run.output.find("Interne Kontrolle"), std::string::npos);  // an internal kind is not offered
}

// The options dialog lists the kinds through a cursor; a failing Open1 leaves the list empty and
// the run goes on.
TEST(QmHostDatabase, FaultSwitchReachesTheAddIn) {
    ks6test::TempFolder home("qmhost-home-");
    Posix::ProcessResult run = Posix::RunProcess(kBin + "/qmhost", {"--home", home.Path().string(), "--unattended",
                                                                    "--fail", "_CRoCursor.Open1:1", "click", "205"});
    ASSERT_EQ(run.exitCode, 0) << run.output << run.errors;
    EXPECT_EQ(run.output.find("Wiederholungspr\xC3\xBC"
                              "fung"),
              std::string::npos)
        << run.output;
}

// A data folder that replays the sample download into a database holding the rows that sql makes;
// Import runs the replay's import in German on the answers given.
struct CListsHome {
    explicit CListsHome(const char* sql) {
        sample.WriteHome(home.Path(), true);
        std::filesystem::create_directories(home.Path() / "Database");
        QMHost::CRoStore(database, QMHost::CSchema::Builtin());
        Sqlite::Database(database).Exec(sql);
    }
    Posix::ProcessResult Import(const std::string& answers, const std::vector<std::string>& options = {}) const {
        std::vector<std::string> arguments{"LC_ALL=",        "LC_MESSAGES=", "LANG=de_DE.UTF-8",
                                           kBin + "/qmhost", "--home",       home.Native()};
        arguments.insert(arguments.end(), options.begin(), options.end());
        arguments.push_back("import");
        return Posix::RunProcess("env", arguments, answers, ks6test::kHangLimit);
    }
    const ks6test::CSampleDownload sample;
    ks6test::TempFolder home{"qmhost-lists-"};
    const std::string database = QMHost::DatabasePath(home.Native());
};

// The lists of real imports (replays, in German) where the numbers in them differ from the places:
// customer 1 deleted, customers 2 and 3 added, facility numbers that begin at 1 for each customer.
// The row typed picks what the screen shows in that row. A facility whose customer is gone says so,
// stands after the others and is passed over by the unattended mode; picked by its row, the
// summary says in words that it has no customer.
TEST(QmHostDatabase, AListTakesTheRowShownAndAFacilityWithoutACustomerSaysSo) {
    const CListsHome lists(
        "INSERT INTO CUSTOMER (CUST_ID, F_ACRONYM, F_NAME, F_ZIP, F_CITY) VALUES"
        " (2, 'KRANZ', 'Elektro Kranz KG', '80331', 'München'), (3, 'WEISS', 'Hausverwaltung Weiß', '80333', "
        "'München');"
        "INSERT INTO EI_FACILITY (K_ID, K_CUSTOMER_ID, F_NO, F_DSGN) VALUES"
        " (10, 1, '1', 'Altbau'), (20, 3, '1', 'Verwaltung'), (30, 3, '2', 'Tiefgarage');"
        "DELETE FROM CUSTOMER WHERE CUST_ID = 1");
    const std::string& database = lists.database;
    const auto import = [&](const std::string& answers, const std::vector<std::string>& options) {
        const Posix::ProcessResult run = lists.Import(answers, options);
        EXPECT_FALSE(run.timedOut);
        EXPECT_EQ(run.exitCode, 0) << run.output << run.errors;
        return run.output;
    };
    const std::string facilities =
        "host: Anlagen (Zeile: Anlagennummer | Bezeichnung | Kunde | Ort der Anlage):\n"
        "  1: 1 | Verwaltung | Hausverwaltung Weiß (Kundennummer 3, 80333 München) | -\n"
        "  2: 2 | Tiefgarage | Hausverwaltung Weiß (Kundennummer 3, 80333 München) | -\n"
        "  3: 1 | Altbau | (kein Kunde) | -\n";
    const std::string enters(12, '\n');
    const struct {
        const char* label;
        std::string answers;
        std::vector<std::string> options;
        std::string shown, summary;
    } runs[] = {
        {"unattended",
         "",
         {"--unattended"},
         facilities + "host: gewählt: 1 | Verwaltung | Hausverwaltung Weiß (Kundennummer 3, 80333 München) | -\n",
         "Anlage: \"1\" (Kunde: \"WEISS\") (vorhanden)"},
        // The first-use window, Weiter, Yes to the nodes without a type, Yes to an existing facility.
        {"the facility without a customer",
         "\n\n\n\n3\n" + enters,
         {},
         facilities +
             "host: Zeile (Eingabetaste: 1, 0: neue Anlage)? 3\nhost: gewählt: 1 | Altbau | (kein Kunde) | -\n",
         "Anlage: \"1\" (ohne Kunden) (vorhanden)"},
        // No to an existing facility, Enter on the customer hint.
        {"a customer",
         "\n\n\nn\n\n2\n" + enters,
         {},
         "host: Kunden (Zeile: Kundennummer | Name | Ort):\n"
         "  1: 2 | Elektro Kranz KG | 80331 München\n"
         "  2: 3 | Hausverwaltung Weiß | 80333 München\n"
         "host: Zeile (Eingabetaste: 1, 0: Import abbrechen)? 2\n"
         "host: gewählt: 3 | Hausverwaltung Weiß | 80333 München\n",
         "Anlage: \"3\" (Kunde: \"WEISS\") (neu angelegt)"},
    };
    for (const auto& run : runs) {
        SCOPED_TRACE(run.label);
        const std::string output = import(run.answers, run.options);
        EXPECT_NE(output.find(run.shown), std::string::npos) << output;
        EXPECT_NE(output.find(run.summary), std::string::npos) << output;
    }
    EXPECT_EQ(ks6test::SqlRows(database,
                               "SELECT f.F_DSGN, f.K_CUSTOMER_ID, f.F_NO, count(r.K_ID) FROM EI_FACILITY f"
                               " LEFT JOIN EI_FACILITY_TREE t ON t.K_FACILITY_ID = f.K_ID"
                               " LEFT JOIN EI_TEST_REPORT r ON r.K_FACILITY_TREE_ID = t.K_ID"
                               " GROUP BY f.K_ID ORDER BY f.K_ID"),
              (std::vector<std::vector<std::string>>{{"Altbau", "1", "1", "1"},
                                                     {"Verwaltung", "3", "1", "1"},
                                                     {"Tiefgarage", "3", "2", "0"},
                                                     {"NULL", "3", "3", "1"}}));
}

// A real import's lists show their rows as they read: text stored in code page 1252 as written,
// facilities alike to the eye with their record numbers, customers of one name in one town with
// their streets, a customer with a short name alone by it, and a customer without a number named
// after the list. The customer picked by its row takes the new facility, under the short name shown.
TEST(QmHostDatabase, TheListsShowTheirRowsAsTheyRead) {
    const CListsHome lists(
        "DELETE FROM CUSTOMER;"
        "INSERT INTO CUSTOMER (CUST_ID, F_ACRONYM, F_NAME, F_STREET, F_ZIP, F_CITY) VALUES"
        " (2, 'MUELLER', CAST(X'4DFC6C6C6572' AS TEXT), NULL, '50667', CAST(X'4BF66C6E' AS TEXT)),"
        " (3, 'KRANZ', 'Elektro Kranz KG', 'Lindenweg 4', '80331', 'München'),"
        " (4, 'KRANZ2', 'Elektro Kranz KG', 'Hauptstraße 1', '80331', 'München'),"
        " (14, 'NURKURZ', NULL, NULL, NULL, NULL), ('', 'LEER', 'Leer KG', NULL, NULL, NULL);"
        "INSERT INTO EI_FACILITY (K_ID, K_CUSTOMER_ID, F_NO, F_DSGN) VALUES"
        " (20, 2, '1', 'Küche'), (30, 2, '1', 'Ku' || char(776) || 'che')");
    // The first-use window, Weiter, Yes to the nodes without a type, Yes to an existing facility,
    // none of the facilities (a new one), Enter on the customer hint, the customer of row 4.
    const Posix::ProcessResult run = lists.Import("\n\n\n\n0\n\n4\n" + std::string(12, '\n'));
    EXPECT_FALSE(run.timedOut);
    EXPECT_EQ(run.exitCode, 0) << run.output << run.errors;
    EXPECT_NE(run.output.find("host: Anlagen (Zeile: Anlagennummer | Bezeichnung | Kunde | Ort der Anlage):\n"
                              "  1: 1 | Küche | Müller (Kundennummer 2, 50667 Köln) | - (Datensatz 20)\n"
                              "  2: 1 | Ku\u0308che | Müller (Kundennummer 2, 50667 Köln) | - (Datensatz 30)\n"
                              "host: Zeile (Eingabetaste: 1, 0: neue Anlage)? 0\n"),
              std::string::npos)
        << run.output;
    EXPECT_NE(run.output.find("host: Kunden (Zeile: Kundennummer | Name | Ort):\n"
                              "  1: 2 | Müller | 50667 Köln\n"
                              "  2: 3 | Elektro Kranz KG | Lindenweg 4, 80331 München\n"
                              "  3: 4 | Elektro Kranz KG | Hauptstraße 1, 80331 München\n"
                              "  4: 14 | NURKURZ | -\n"
                              "host: Der Kunde „- | Leer KG | -“ steht nicht zur Auswahl: Er hat keine Kundennummer "
                              "(CUST_ID in der Tabelle CUSTOMER), an der das AddIn ihn erkennen könnte.\n"),
              std::string::npos)
        << run.output;
    EXPECT_NE(run.output.find("host: gewählt: 14 | NURKURZ | -\n"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("(Kunde: \"NURKURZ\") (neu angelegt)"), std::string::npos) << run.output;
    EXPECT_EQ(ks6test::SqlRows(lists.database, "SELECT K_CUSTOMER_ID FROM EI_FACILITY WHERE K_ID NOT IN (20, 30)"),
              (std::vector<std::vector<std::string>>{{"14"}}));
}

}  // namespace
