// The host database failing under a real qmhost import (a replay of the whole sample store): a
// pipe under the database's name or a name beside it, a full disk, a write-protected file or
// folder, another program's lock. Each is told on the screen in the user's language with the
// database's path, SQLite's own words go to qmhost's log, nothing already stored is lost, and the
// exit status says what happened. An import that waits for its user holds no lock that another
// writer meets, also where the list of customers asks again, and a customer another program deleted
// meanwhile is told as such, and so is a database without a customer. Every run has a time limit.
#include <gtest/gtest.h>

#include <pwd.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "host/HostSchema.h"
#include "host/RecordObjects.h"
#include "host/RoStore.h"
#include "platform/posix/Process.h"
#include "platform/sqlite/Sqlite.h"
#include "tests/common/AddInWords.h"
#include "tests/common/Files.h"
#include "tests/common/HangLimit.h"
#include "tests/common/HeldInput.h"
#include "tests/common/SqlRows.h"
#include "tests/common/TempFolder.h"
#include "tests/e2e/AsUser.h"
#include "tests/e2e/SampleDownload.h"

namespace {

namespace fs = std::filesystem;
using Rows = std::vector<std::vector<std::string>>;

const std::string kBin = KS6_BINARY_DIR;
// Ample on a loaded machine; a run held by a pipe fails the test here.
using ks6test::kHangLimit;
// Enough Enters for every dialog of a replay into the database and the boxes after it.
const std::string kReplayAnswers(12, '\n');
// A full disk, in the German of the system's text, wherever it strikes.
const std::string kDiskFull = "Auf dem Datenträger ist nicht genügend Speicherplatz vorhanden.";

std::vector<std::string> Locale(bool german) {
    return {"env", "LC_ALL=", "LC_MESSAGES=", german ? "LANG=de_DE.UTF-8" : "LANG=C"};
}

// What a run shows the user: its standard output and its standard error.
std::string Screen(const Posix::ProcessResult& run) { return run.output + run.errors; }

// Each facility with its customer, its report and how many tests the report holds.
Rows FacilitiesAndReports(const std::string& database) {
    return ks6test::SqlRows(database,
                            "SELECT f.F_NO, f.K_CUSTOMER_ID, r.F_NO, (SELECT count(DISTINCT F_GROUPING_NO) FROM "
                            "EI_TRI_RESULT WHERE K_TEST_REPORT_ID = r.K_ID) FROM EI_FACILITY f "
                            "JOIN EI_FACILITY_TREE t ON t.K_FACILITY_ID = f.K_ID "
                            "JOIN EI_TEST_REPORT r ON r.K_FACILITY_TREE_ID = t.K_ID ORDER BY f.F_NO");
}

class DatabaseFailure : public testing::Test {
protected:
    // A home whose imports replay the sample store, with its database made and seeded.
    std::unique_ptr<ks6test::TempFolder> NewHome() const {
        auto home = std::make_unique<ks6test::TempFolder>("qmhost-db-failure-");
        sample.WriteHome(home->Path(), true);
        fs::create_directories(home->Path() / "Database");
        QMHost::CRoStore(Database(*home), QMHost::CSchema::Builtin());
        return home;
    }
    static std::string Database(const ks6test::TempFolder& home) { return QMHost::DatabasePath(home.Native()); }

    // qmhost's import of the replay in the home; before: what runs qmhost (as a user, say).
    static Posix::ProcessResult Import(const fs::path& home, bool german, std::vector<std::string> before = {}) {
        std::vector<std::string> command = Locale(german);
        command.insert(command.begin(), before.begin(), before.end());
        command.insert(command.end(), {kBin + "/qmhost", "--home", home.string(), "import"});
        const std::string program = command.front();
        command.erase(command.begin());
        return Posix::RunProcess(program, command, kReplayAnswers, kHangLimit);
    }

    // qmhost's import of the replay into a new facility, in German, with its input held open: the
    // answers up to the customer question (the first-use window, Weiter, Yes to the nodes without a
    // type, No to an existing facility, the customer hint); there atTheQuestion types the rest.
    static Posix::ProcessResult ImportToTheCustomerQuestion(const fs::path& home, ks6test::HeldInput& input,
                                                            const std::function<bool()>& atTheQuestion) {
        std::vector<std::string> command = Locale(true);
        command.insert(command.end(), {kBin + "/qmhost", "--home", home.string(), "import"});
        return input.Run(command.front(), {command.begin() + 1, command.end()}, "\n\n\nn\n\n", kHangLimit,
                         atTheQuestion, SIGKILL);
    }

    static void ExpectOutcome(const Posix::ProcessResult& run, bool german, int status) {
        ASSERT_FALSE(run.timedOut) << Screen(run);
        EXPECT_EQ(run.exitCode, status) << Screen(run);
        const std::string line = german ? (status == 5 ? "Ergebnis: Datenbank-Import rückgängig gemacht (Exit-Status 5)"
                                           : status == 0 ? "Ergebnis: abgeschlossen (Exit-Status 0)"
                                                         : "Ergebnis: fehlgeschlagen (Exit-Status 1)")
                                        : (status == 5   ? "outcome: database write rolled back (exit status 5)"
                                           : status == 0 ? "outcome: done (exit status 0)"
                                                         : "outcome: failed (exit status 1)");
        EXPECT_NE(run.output.find(line), std::string::npos) << Screen(run);
    }

    const ks6test::CSampleDownload sample;
};

// A named pipe under the database or a file beside it: SQLite reads a journal it finds back and
// would wait on the pipe for ever. The run names the pipe and ends with status 1; the pipe stays.
TEST_F(DatabaseFailure, APipeUnderTheDatabaseOrAFileBesideItEndsTheRunWithItsName) {
    for (const std::string suffix : {"", "-journal", "-wal", "-shm"}) {
        SCOPED_TRACE("qmhost.db" + suffix);
        const auto home = NewHome();
        const std::string database = Database(*home);
        if (suffix.empty()) fs::remove(database);
        // The shared memory is opened only for a database in WAL mode.
        if (suffix == "-shm") Sqlite::Database(database).Exec("PRAGMA journal_mode = WAL");
        const Rows before = suffix.empty() ? Rows() : ks6test::SqlEveryRow(database);
        ASSERT_TRUE(ks6test::MakePipe(database + suffix));

        const Posix::ProcessResult run = Import(home->Path(), true);
        ExpectOutcome(run, true, 1);
        const std::string named = suffix.empty() ? "" : database + suffix + ": ";
        EXPECT_NE(Screen(run).find("qmhost: die Datenbank " + database + " lässt sich nicht öffnen: " + named +
                                   "Unter dem Namen steht eine benannte Pipe, keine Datei."),
                  std::string::npos)
            << Screen(run);
        EXPECT_TRUE(fs::is_fifo(database + suffix));
        fs::remove(database + suffix);
        if (!suffix.empty()) {
            EXPECT_EQ(ks6test::SqlEveryRow(database), before);
        }
    }
}

// A symbolic link under the database or a file beside it, whatever it leads to (under the database's
// name a database of its own too): the run ends at its start, before any dialog, with status 1, its
// name, its cause and what to do instead, and nothing is made or changed where it points.
TEST_F(DatabaseFailure, ALinkUnderTheDatabaseOrAFileBesideItEndsTheRunAtItsStart) {
    const std::string nowhere =
        "Der Name ist eine symbolische Verknüpfung, die ins Leere führt: Ihr Ziel gibt es nicht.";
    const std::string loop = "Eine symbolische Verknüpfung auf dem Pfad führt im Kreis und nie zu einer Datei.";
    const std::string itself = "Unter dem Namen steht eine symbolische Verknüpfung, nicht die Datei selbst.";
    const std::string instead =
        " Unterhalb des Datenordners folgt qmhost keiner symbolischen Verknüpfung. Legen "
        "Sie die Datei selbst dort ab, oder geben Sie mit --home einen anderen Datenordner an.";
    for (const std::string suffix : {"", "-journal", "-wal", "-shm"})
        for (const std::string kind : {"to nothing", "in a loop", "to a plain file"}) {
            SCOPED_TRACE("qmhost.db" + suffix + ", a link " + kind);
            const auto home = NewHome();
            const std::string database = Database(*home);
            const fs::path elsewhere = home->Path() / "elsewhere";
            const fs::path target = home->Path() / "target";
            fs::create_directories(elsewhere);
            // Under the database's name, the seeded database moved elsewhere; beside it, a file.
            const fs::path plain = elsewhere / (suffix.empty() ? "qmhost.db" : "file");
            if (suffix.empty())
                fs::rename(database, plain);
            else
                std::ofstream(plain) << "a file of its own";
            const std::string bytes = ks6test::FileBytes(plain);
            const Rows before = ks6test::SqlEveryRow(suffix.empty() ? plain.string() : database);
            const std::string name = database + suffix;
            fs::create_symlink(kind == "to nothing" ? target : kind == "in a loop" ? fs::path(name) : plain, name);

            const Posix::ProcessResult run = Import(home->Path(), true);
            ExpectOutcome(run, true, 1);
            const std::string cause = suffix.empty() || kind == "to a plain file" ? itself
                                      : kind == "to nothing"                      ? nowhere
                                                                                  : loop;
            EXPECT_EQ(run.errors, "qmhost: die Datenbank " + database + " lässt sich nicht öffnen: " +
                                      (suffix.empty() ? "" : name + ": ") + cause + instead + "\n");
            EXPECT_EQ(run.output, "Ergebnis: fehlgeschlagen (Exit-Status 1)\n") << "no dialog before";
            EXPECT_EQ(ks6test::FileBytes(plain), bytes);
            EXPECT_FALSE(fs::exists(target));
            EXPECT_TRUE(fs::is_symlink(name));
            // Nothing stored: the database as it was, read once the link is gone.
            fs::remove(name);
            EXPECT_EQ(ks6test::SqlEveryRow(suffix.empty() ? plain.string() : database), before);
        }
}

// A write that cannot be done: the add-in's box names the database and tells why in the user's
// language, the import is rolled back whole (status 5), and SQLite's words are in the log only.
struct WriteCase {
    const char* label;
    bool german;
    std::string reason;  // the line's end on the screen
    std::string engine;  // SQLite's words, in the log only
};

void ExpectToldAndRolledBack(const WriteCase& c, const Posix::ProcessResult& run, const std::string& database,
                             const fs::path& home, const Rows& before) {
    SCOPED_TRACE(c.label);
    const std::string line = c.german ? "Der Zugriff auf die Datenbank „" + database + "“ ist gescheitert: "
                                      : "Access to the database \"" + database + "\" failed: ";
    EXPECT_NE(run.output.find("Der Import ist fehlgeschlagen. Es wurde nichts in die Datenbank übernommen."),
              std::string::npos)
        << Screen(run);
    EXPECT_NE(run.output.find(line + c.reason), std::string::npos) << Screen(run);
    EXPECT_EQ(Screen(run).find(c.engine), std::string::npos) << Screen(run);
    EXPECT_NE(ks6test::FileBytes(home / "Log/qmhost.log").find("database: " + database + ": " + c.engine),
              std::string::npos);
    EXPECT_EQ(ks6test::SqlEveryRow(home / "Database/qmhost.db"), before);
}

TEST_F(DatabaseFailure, AWriteThatCannotBeDoneIsToldByItsCauseAndRolledBack) {
    // The lock is this program's, named where /proc tells who holds it.
    std::string name;
    std::getline(std::ifstream("/proc/self/comm"), name);
    const bool found = std::ifstream("/proc/locks").is_open();
    const std::string pid = std::to_string(::getpid());
    const WriteCase locked{"locked", true,
                           found ? "Ein anderes Programm (" + name + ", Prozess " + pid +
                                       ") hält die Datenbank gesperrt. Warten Sie, bis es fertig ist, oder beenden Sie "
                                       "es, und importieren Sie dann erneut."
                                 : "Ein anderes Programm hält die Datenbank gesperrt. Warten Sie, bis es fertig ist, "
                                   "oder beenden Sie es, und importieren Sie dann erneut.",
                           "database is locked"};
    const WriteCase lockedEnglish{
        "locked, English", false,
        found ? "Another program (" + name + ", process " + pid +
                    ") holds the database locked. Wait until it is done, or end it, then import again."
              : "Another program holds the database locked. Wait until it is done, or end it, then import again.",
        "database is locked"};
    for (const WriteCase& c : {locked, lockedEnglish}) {
        const auto home = NewHome();
        const Rows before = ks6test::SqlEveryRow(Database(*home));
        Sqlite::Database other(Database(*home));
        other.Exec("BEGIN IMMEDIATE");
        const Posix::ProcessResult run = Import(home->Path(), c.german);
        other.Exec("ROLLBACK");
        ExpectOutcome(run, c.german, 5);
        ExpectToldAndRolledBack(c, run, Database(*home), home->Path(), before);
    }

    if (!ks6test::CanRunAsUser()) GTEST_SKIP() << "no way to run qmhost as a user";
    // The account's own file or folder, with the command that gives the account its rights again.
    for (const bool isFile : {true, false}) {
        const auto home = NewHome();
        const std::string protect = isFile ? Database(*home) : (home->Path() / "Database").string();
        const WriteCase told{
            isFile ? "a write-protected file" : "a write-protected folder", true,
            std::string(isFile ? "Die Datenbankdatei ist schreibgeschützt. Die Datei"
                               : "Der Ordner der Datenbank ist schreibgeschützt: Dort lässt sich keine Journaldatei "
                                 "anlegen. Der Ordner") +
                " gehört diesem Konto: Geben Sie dem Konto mit „chmod u+w " + protect + "“ seine Rechte daran zurück.",
            "attempt to write a readonly database"};
        const WriteCase* c = &told;
        const Rows before = ks6test::SqlEveryRow(Database(*home));
        const fs::perms writable = fs::status(protect).permissions();
        fs::permissions(protect, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                        fs::perm_options::remove);
        const Posix::ProcessResult run = Import(home->Path(), c->german, ks6test::AsUser());
        fs::permissions(protect, writable);
        ExpectOutcome(run, c->german, 5);
        ExpectToldAndRolledBack(*c, run, Database(*home), home->Path(), before);
    }
}

// A file the database needs whose permissions keep this account out: a journal left beside the
// database (empty, as a crash or another account's sqlite3 leaves it) that the account may not write or
// read, the database file or its folder another account's. The import is rolled back (status 5), or the
// start fails (status 1, a database the account may not read); the line names the file, what the
// account may not do there, whose it is where another's, and the command that mends it. The file keeps
// its bytes, its owner and its mode: neither qmhost nor SQLite takes it away or changes it.
TEST_F(DatabaseFailure, AFileTheDatabaseNeedsThatKeepsTheAccountOutIsNamedWithWhoseAndWhatToDo) {
    if (!ks6test::CanRunAsUser()) GTEST_SKIP() << "no way to run qmhost where file permissions hold";
    constexpr unsigned kOther = 4321;
    const std::string other = std::to_string(kOther);
    // This account as the take-over names it.
    const std::string me = ::getpwuid(::geteuid()) ? ::getpwuid(::geteuid())->pw_name : std::to_string(::geteuid());
    const std::string readOnly = "attempt to write a readonly database";
    // {J} stands for the journal's path, {D} for the database's, {F} for its folder's.
    const struct {
        const char* label;
        char file;    // 'J', 'D' or 'F'
        bool others;  // another account's (root alone can give it one)
        fs::perms mode;
        bool german;
        int status;
        std::string reason;
        std::string engine;  // SQLite's words, in the log only
    } cases[] = {
        {"an empty journal of mode 444", 'J', false, fs::perms(0444), true, 5,
         "Die Journaldatei {J} der Datenbank ist schreibgeschützt. Die Datei gehört diesem Konto: Geben Sie dem Konto "
         "mit „chmod u+w {J}“ seine Rechte daran zurück.",
         "disk I/O error"},
        {"an empty journal of mode 000", 'J', false, fs::perms::none, false, 5,
         "This account may neither read nor write the database's journal {J}. The file is this account's: give the "
         "account its rights to it back with \"chmod u+rw {J}\".",
         "unable to open database file"},
        {"another account's empty journal of mode 644", 'J', true, fs::perms(0644), true, 5,
         "Die Journaldatei {J} der Datenbank ist schreibgeschützt. Die Datei gehört dem Konto " + other +
             " und der Gruppe " + other + ": Übergeben Sie sie mit „sudo chown " + me +
             ": {J}“ diesem Konto und seiner Gruppe.",
         "disk I/O error"},
        {"another account's empty journal of mode 400", 'J', true, fs::perms(0400), false, 5,
         "This account may neither read nor write the database's journal {J}. The file belongs to the account " +
             other + " and the group " + other + ": give it to this account and its group with \"sudo chown " + me +
             ": {J} && chmod u+w {J}\".",
         "unable to open database file"},
        {"another account's database of mode 644", 'D', true, fs::perms(0644), true, 5,
         "Die Datenbankdatei ist schreibgeschützt. Die Datei gehört dem Konto " + other + " und der Gruppe " + other +
             ": Übergeben Sie sie mit „sudo chown " + me + ": {D}“ diesem Konto und seiner Gruppe.",
         readOnly},
        {"another account's database of mode 600", 'D', true, fs::perms(0600), true, 1,
         "Dieses Konto darf die Datenbankdatei weder lesen noch schreiben. Die Datei gehört dem Konto " + other +
             " und der Gruppe " + other + ": Übergeben Sie sie mit „sudo chown " + me +
             ": {D}“ diesem Konto und seiner Gruppe.",
         "unable to open database file"},
        {"another account's folder of mode 755", 'F', true, fs::perms(0755), true, 5,
         "Der Ordner der Datenbank ist schreibgeschützt: Dort lässt sich keine Journaldatei anlegen. Der Ordner "
         "gehört dem Konto " +
             other + " und der Gruppe " + other + ": Übergeben Sie ihn samt Inhalt mit „sudo chown -R " + me +
             ": {F}“ diesem Konto und seiner Gruppe.",
         readOnly},
    };
    for (const auto& c : cases) {
        if (c.others && ::geteuid() != 0) continue;
        SCOPED_TRACE(c.label);
        const auto home = NewHome();
        const std::string database = Database(*home);
        const Rows before = ks6test::SqlEveryRow(database);
        const std::string folder = (home->Path() / "Database").string();
        const std::string journal = database + "-journal";
        const std::string file = c.file == 'J' ? journal : c.file == 'D' ? database : folder;
        if (file == journal) std::ofstream{journal};
        if (c.others) {
            ASSERT_EQ(::chown(file.c_str(), kOther, kOther), 0);
        }
        fs::permissions(file, c.mode);
        struct stat was {};
        ASSERT_EQ(::stat(file.c_str(), &was), 0);

        const Posix::ProcessResult run = Import(home->Path(), c.german, ks6test::AsUser());
        ExpectOutcome(run, c.german, c.status);
        struct stat is {};
        ASSERT_EQ(::stat(file.c_str(), &is), 0) << "the file stays";
        EXPECT_EQ(is.st_mode, was.st_mode);
        EXPECT_EQ(is.st_uid, was.st_uid);
        EXPECT_EQ(is.st_gid, was.st_gid);
        EXPECT_EQ(is.st_size, was.st_size);
        fs::permissions(file, fs::perms::owner_all);
        std::string reason = c.reason;
        for (const auto& [mark, path] :
             {std::pair<std::string, std::string>{"{J}", journal}, {"{D}", database}, {"{F}", folder}})
            for (std::size_t at; (at = reason.find(mark)) != std::string::npos;) reason.replace(at, mark.size(), path);
        if (c.status == 5)
            ExpectToldAndRolledBack({c.label, c.german, reason, c.engine}, run, database, home->Path(), before);
        else
            EXPECT_EQ(run.errors, "qmhost: die Datenbank " + database + " lässt sich nicht öffnen: " + reason + "\n");
    }
}

// The database file renamed or removed while an import waits at the customer question: the import's
// write is told as what happened and what to do, not as a write-protected file, and rolled back (status
// 5); the file renamed keeps what it held, and nothing is made under its name.
TEST_F(DatabaseFailure, ADatabaseMovedAwayDuringAnImportIsToldAsSuch) {
    for (const bool removed : {false, true}) {
        SCOPED_TRACE(removed ? "removed" : "renamed");
        const auto home = NewHome();
        const std::string database = Database(*home);
        const std::string moved = database + ".moved";
        const Rows before = ks6test::SqlEveryRow(database);
        ks6test::HeldInput input;
        ASSERT_TRUE(input.Ready());
        bool asked = false;
        const auto atTheCustomerQuestion = [&] {
            if (asked || !input.Output().ends_with("Zeile (Eingabetaste: 1, 0: Import abbrechen)? ")) return false;
            asked = true;
            if (removed)
                fs::remove(database);
            else
                fs::rename(database, moved);
            input.Type(kReplayAnswers);  // the first customer, and the boxes after the write
            return false;
        };
        const Posix::ProcessResult run = ImportToTheCustomerQuestion(home->Path(), input, atTheCustomerQuestion);
        ASSERT_TRUE(asked) << Screen(run);
        ExpectOutcome(run, true, 5);
        EXPECT_NE(run.output.find("Der Zugriff auf die Datenbank „" + database +
                                  "“ ist gescheitert: Die Datenbankdatei wurde verschoben oder entfernt, während "
                                  "qmhost sie verwendete; deshalb lässt sich nichts mehr in sie schreiben. Legen Sie "
                                  "die Datei wieder unter ihrem Namen ab, und starten Sie qmhost dann erneut (ohne "
                                  "sie legt qmhost eine neue an)."),
                  std::string::npos)
            << Screen(run);
        EXPECT_FALSE(fs::exists(database));
        if (!removed) {
            EXPECT_EQ(ks6test::SqlEveryRow(moved), before);
        }
    }
}

// An import that waits at the customer question (a new facility) holds no lock on the database:
// meanwhile another program writes and commits, as the sqlite3 shell does with a busy time-out of
// 3 s, and a second qmhost imports the same download into a facility of its own, each without
// meeting a lock. Then the waiting import goes on and commits: its facility takes the next number,
// and the database holds the rows of all three, whole.
TEST_F(DatabaseFailure, AnImportWaitingAtTheCustomerQuestionHoldsNoLock) {
    const auto home = NewHome();
    const std::string database = Database(*home);
    ks6test::HeldInput input;
    ASSERT_TRUE(input.Ready());
    bool asked = false;
    std::string refused;
    Posix::ProcessResult second;
    const auto atTheCustomerQuestion = [&] {
        if (asked || !input.Output().ends_with("Zeile (Eingabetaste: 1, 0: Import abbrechen)? ")) return false;
        asked = true;
        try {
            Sqlite::Database other(database);
            other.SetBusyTimeout(3000);
            other.Exec(
                "BEGIN; UPDATE CUSTOMER SET F_NAME = 'Anders KG' WHERE CUST_ID = 1; "
                "INSERT INTO CUSTOMER (CUST_ID, F_ACRONYM) VALUES (2, 'ANDERS'); COMMIT");
        } catch (const Sqlite::Error& error) {
            refused = error.what();
        }
        second = Import(home->Path(), true);
        input.Type(kReplayAnswers);  // the first customer, and the boxes after the write
        return false;
    };
    const Posix::ProcessResult run = ImportToTheCustomerQuestion(home->Path(), input, atTheCustomerQuestion);
    ASSERT_TRUE(asked) << Screen(run);
    EXPECT_EQ(refused, "") << "the other program's write";
    ExpectOutcome(second, true, 0);
    ExpectOutcome(run, true, 0);
    EXPECT_NE(run.output.find("Anlage: \"2\" (Kunde: \"MUSTER\") (neu angelegt)"), std::string::npos) << run.output;
    EXPECT_EQ(ks6test::SqlRows(database, "PRAGMA integrity_check"), (Rows{{"ok"}}));
    EXPECT_EQ(ks6test::SqlRows(database, "SELECT CUST_ID, F_ACRONYM, F_NAME FROM CUSTOMER ORDER BY CUST_ID"),
              (Rows{{"1", "MUSTER", "Anders KG"}, {"2", "ANDERS", "NULL"}}));
    const std::string tests = std::to_string(sample.headers.size());
    EXPECT_EQ(FacilitiesAndReports(database), (Rows{{"1", "1", "1", tests}, {"2", "1", "2", tests}}));
}

// The customer the user picks was deleted by another program while the question waited: the list
// says so, shows the customers as they stand now and asks again, and holds no lock while it does:
// another program writes meanwhile without waiting, and a second qmhost imports the same download
// into a facility of its own. Then the import goes on with the customer picked, instead of ending as if
// the user had cancelled, and commits whole.
TEST_F(DatabaseFailure, ACustomerDeletedWhileTheUserChoosesIsToldAndAskedAgainWithoutALock) {
    const auto home = NewHome();
    const std::string database = Database(*home);
    Sqlite::Database(database).Exec(
        "INSERT INTO CUSTOMER (CUST_ID, F_ACRONYM, F_NAME) VALUES (2, 'ANDERS', 'Anders KG')");
    ks6test::HeldInput input;
    ASSERT_TRUE(input.Ready());
    const std::string question = "Zeile (Eingabetaste: 1, 0: Import abbrechen)? ";
    std::size_t asked = 0;
    std::string refused = "not asked again";
    Posix::ProcessResult second;
    const auto atTheCustomerQuestion = [&] {
        const std::string shown = input.Output();
        std::size_t questions = 0;
        for (std::size_t at = shown.find(question); at != std::string::npos; at = shown.find(question, at + 1))
            ++questions;
        if (!shown.ends_with(question) || questions == asked) return false;
        if (++asked == 1) {
            Sqlite::Database(database).Exec("DELETE FROM CUSTOMER WHERE CUST_ID = 1");
            input.Type("1\n");  // the customer deleted
            return false;
        }
        try {
            Sqlite::Database other(database);
            other.SetBusyTimeout(0);
            other.Exec("INSERT INTO CUSTOMER (CUST_ID, F_ACRONYM) VALUES (3, 'DRITTE')");
            refused.clear();
        } catch (const Sqlite::Error& error) {
            refused = error.what();
        }
        second = Import(home->Path(), true);
        // The first customer left, and the boxes after the write.
        input.Type("\n" + kReplayAnswers);
        return false;
    };
    const Posix::ProcessResult run = ImportToTheCustomerQuestion(home->Path(), input, atTheCustomerQuestion);
    ASSERT_EQ(asked, 2u) << Screen(run);
    EXPECT_EQ(refused, "") << "the other program's write while the list asks again";
    ExpectOutcome(second, true, 0);
    ExpectOutcome(run, true, 0);
    EXPECT_NE(run.output.find("1\nhost: Ein anderes Programm hat den Kunden „1 | Musterkunde GmbH | 12345 "
                              "Musterstadt“ inzwischen gelöscht; bitte wählen Sie erneut.\n"
                              "host: Kunden (Zeile: Kundennummer | Name | Ort):\n"
                              "  1: 2 | Anders KG | -\n"
                              "host: " +
                              question + "\nhost: gewählt: 2 | Anders KG | -\n"),
              std::string::npos)
        << run.output;
    EXPECT_NE(run.output.find("Anlage: \"2\" (Kunde: \"ANDERS\") (neu angelegt)"), std::string::npos) << run.output;
    EXPECT_EQ(ks6test::SqlRows(database, "PRAGMA integrity_check"), (Rows{{"ok"}}));
    EXPECT_EQ(ks6test::SqlRows(database, "SELECT CUST_ID, F_ACRONYM FROM CUSTOMER ORDER BY CUST_ID"),
              (Rows{{"2", "ANDERS"}, {"3", "DRITTE"}}));
    const std::string tests = std::to_string(sample.headers.size());
    EXPECT_EQ(FacilitiesAndReports(database), (Rows{{"1", "2", "1", tests}, {"2", "2", "2", tests}}));
}

// No customer to make a new facility for: none in the database, or another program deleted every one
// while the question waited. The list says so and how to add one, the add-in stores nothing and says
// that the import failed, and the run ends as failed, not as cancelled by the user.
TEST_F(DatabaseFailure, NoCustomerForANewFacilityIsToldAndTheRunFails) {
    const std::string question = "Zeile (Eingabetaste: 1, 0: Import abbrechen)? ";
    for (const bool meanwhile : {false, true}) {
        SCOPED_TRACE(meanwhile ? "every customer deleted while the question waited" : "none in the database");
        const auto home = NewHome();
        const std::string database = Database(*home);
        if (!meanwhile) Sqlite::Database(database).Exec("DELETE FROM CUSTOMER");
        Rows before = ks6test::SqlEveryRow(database);
        ks6test::HeldInput input;
        ASSERT_TRUE(input.Ready());
        bool typed = false;
        const auto atTheCustomerList = [&] {
            const std::string shown = input.Output();
            if (typed || !(meanwhile ? shown.ends_with(question) : shown.find("host: Kunden (") != std::string::npos))
                return false;
            typed = true;
            if (meanwhile) {
                Sqlite::Database(database).Exec("DELETE FROM CUSTOMER");
                before = ks6test::SqlEveryRow(database);
            }
            // The first customer (gone by then), and the box after it.
            input.Type(std::string(meanwhile ? "1\n" : "") + "\n\n");
            return false;
        };
        const Posix::ProcessResult run = ImportToTheCustomerQuestion(home->Path(), input, atTheCustomerList);
        ASSERT_TRUE(typed) << Screen(run);
        ASSERT_FALSE(run.timedOut) << Screen(run);
        EXPECT_EQ(run.exitCode, 1) << Screen(run);
        EXPECT_NE(
            run.output.find(
                "host: Kunden (Zeile: Kundennummer | Name | Ort):\n"
                "host: Die Datenbank enthält keinen Kunden zur Auswahl, daher lässt sich für den "
                "Import keine neue Anlage anlegen. Tragen Sie einen Kunden in die Tabelle CUSTOMER der Datenbank " +
                database + " ein "),
            std::string::npos)
            << run.output;
        EXPECT_TRUE(run.output.ends_with(
            "\nErgebnis: fehlgeschlagen, kein Kunde zur Auswahl in der Datenbank (Exit-Status 1)\n"))
            << run.output;
        // The add-in's box says what the outcome line says: failed, not cancelled.
        EXPECT_NE(run.output.find(
                      UnicodeString(std::u16string(ks6test::words::kImportFailed) + ks6test::words::kNoCustomerToChoose)
                          .ToUtf8()),
                  std::string::npos)
            << run.output;
        EXPECT_EQ(run.output.find("abgebrochen"), std::string::npos) << run.output;
        EXPECT_EQ(ks6test::SqlEveryRow(database), before);
    }
}

// qmhost on a full disk: the home on a small file system of its own (tmpfs in a user and mount
// namespace, util-linux unshare) that holds the staged home and free bytes more (a whole number of
// pages). What qmhost leaves there is copied back to the staged home when it ends.
Posix::ProcessResult OnAFullDisk(const fs::path& staged, const fs::path& mount, const std::string& command,
                                 unsigned freeKiB = 64) {
    // $0: the mount point, $1: the staged home, $2: the free KiB, then the command.
    const std::string script =
        "staged=$1\n"
        "free=$2\n"
        "shift 2\n"
        "mount -t tmpfs -o size=4m tmpfs \"$0\" && cp -a \"$staged/.\" \"$0/\" || exit 90\n"
        "dd if=/dev/zero of=\"$0/filler\" bs=4k 2>/dev/null\n"
        "truncate -s -\"$free\"K \"$0/filler\" || exit 91\n"
        "\"$@\"\n"
        "status=$?\n"
        "rm -f \"$0/filler\" && cp -a \"$0/.\" \"$staged/\" || exit 92\n"
        "exit $status\n";
    std::vector<std::string> arguments{
        "--user",        "--map-root-user",      "--mount", "sh", "-c", script, mount.string(),
        staged.string(), std::to_string(freeKiB)};
    const std::vector<std::string> qmhost = Locale(true);
    arguments.insert(arguments.end(), qmhost.begin(), qmhost.end());
    arguments.insert(arguments.end(), {kBin + "/qmhost", "--home", mount.string(), command});
    return Posix::RunProcess("unshare", arguments, kReplayAnswers, kHangLimit);
}

bool CanMountAFullDisk() {
    return Posix::RunProcess("unshare", {"--user", "--map-root-user", "--mount", "true"}).exitCode == 0;
}

TEST_F(DatabaseFailure, AFullDiskIsToldAsSuch) {
    if (!CanMountAFullDisk()) GTEST_SKIP() << "no user and mount namespace here";
    const auto staged = NewHome();
    const Rows before = ks6test::SqlEveryRow(Database(*staged));
    const ks6test::TempFolder mount("qmhost-full-disk-");
    const Posix::ProcessResult run = OnAFullDisk(staged->Path(), mount.Path(), "import");
    ExpectOutcome(run, true, 5);
    ExpectToldAndRolledBack({"a full disk", true, kDiskFull, "database or disk is full"}, run,
                            QMHost::DatabasePath(mount.Native()), staged->Path(), before);
}

// The first start on a full disk cannot seed the database: the user is told so (status 1), and
// neither an empty database nor its journal is left behind for a later start to take for one made.
TEST_F(DatabaseFailure, AFirstStartOnAFullDiskLeavesNoDatabase) {
    if (!CanMountAFullDisk()) GTEST_SKIP() << "no user and mount namespace here";
    const ks6test::TempFolder staged("qmhost-first-start-"), mount("qmhost-full-disk-");
    // The data folder as a start lays it out, without its database.
    const Posix::ProcessResult laidOut =
        Posix::RunProcess(kBin + "/qmhost", {"--home", staged.Native(), "--unattended"}, "", kHangLimit);
    ASSERT_EQ(laidOut.exitCode, 0) << Screen(laidOut);
    fs::remove(staged.Path() / "Database/qmhost.db");

    const Posix::ProcessResult run = OnAFullDisk(staged.Path(), mount.Path(), "--unattended");
    ExpectOutcome(run, true, 1);
    EXPECT_NE(run.errors.find("qmhost: die Datenbank " + QMHost::DatabasePath(mount.Native()) +
                              " lässt sich nicht öffnen: " + kDiskFull),
              std::string::npos)
        << Screen(run);
    EXPECT_TRUE(fs::is_empty(staged.Path() / "Database")) << "the database this start made is gone";
}

// A first start into an empty data folder on a disk that is full (0 bytes free) or nearly full (24 KiB,
// less than the add-in's files): the full disk is named, with the file or folder it stopped (status
// 1), and the data folder is left as empty as it was: no folder, no Application.ini, no copy of the
// add-in's files, whole or cut short, and no log.
TEST_F(DatabaseFailure, AFirstStartOnAFullDiskNamesTheFullDisk) {
    if (!CanMountAFullDisk()) GTEST_SKIP() << "no user and mount namespace here";
    for (const unsigned freeKiB : {0u, 24u}) {
        SCOPED_TRACE(std::to_string(freeKiB) + " KiB free");
        const ks6test::TempFolder staged("qmhost-first-start-"), mount("qmhost-full-disk-");
        const Posix::ProcessResult run = OnAFullDisk(staged.Path(), mount.Path(), "--unattended", freeKiB);
        ExpectOutcome(run, true, 1);
        // The copy that fills the disk names its file, one of those in the add-in's folder Data.
        const std::string failed =
            freeKiB == 0 ? "qmhost: die Datei " + mount.Native() +
                               "/ProgramData/Product/Application.ini lässt sich nicht schreiben: "
                         : "qmhost: die AddIn-Datei lässt sich nicht nach " + mount.Native() + "/AddIns/Data/";
        EXPECT_TRUE(run.errors.starts_with(failed)) << run.errors;
        EXPECT_TRUE(run.errors.ends_with((freeKiB == 0 ? "" : " kopieren: ") + kDiskFull + "\n")) << run.errors;
        EXPECT_EQ(std::count(run.errors.begin(), run.errors.end(), '\n'), 1) << run.errors;
        std::vector<fs::path> left(fs::recursive_directory_iterator(staged.Path()), {});
        EXPECT_EQ(left, std::vector<fs::path>{}) << "the start takes away what it made";
    }
}

// The database's folder on a file system mounted read-only (a bind mount of its own in a user and
// mount namespace, util-linux unshare): the import's write is told as such, not as a write-protected
// file whose permissions a chmod would mend, and rolled back (status 5).
TEST_F(DatabaseFailure, AReadOnlyFileSystemIsToldAsSuch) {
    if (!CanMountAFullDisk()) GTEST_SKIP() << "no user and mount namespace here";
    const auto home = NewHome();
    const std::string database = Database(*home);
    const Rows before = ks6test::SqlEveryRow(database);
    const std::string folder = (home->Path() / "Database").string();
    std::vector<std::string> arguments{"--user",
                                       "--map-root-user",
                                       "--mount",
                                       "sh",
                                       "-c",
                                       "mount --bind \"$0\" \"$0\" && mount -o remount,bind,ro \"$0\" || exit 90\n"
                                       "exec \"$@\"",
                                       folder};
    const std::vector<std::string> qmhost = Locale(true);
    arguments.insert(arguments.end(), qmhost.begin(), qmhost.end());
    arguments.insert(arguments.end(), {kBin + "/qmhost", "--home", home->Native(), "import"});
    const Posix::ProcessResult run = Posix::RunProcess("unshare", arguments, kReplayAnswers, kHangLimit);
    ExpectOutcome(run, true, 5);
    ExpectToldAndRolledBack(
        {"a read-only file system", true,
         "Das Dateisystem, auf dem die Datenbank liegt, ist schreibgeschützt eingehängt: Dort lässt sich nichts "
         "schreiben, gleich welche Rechte die Datei hat. Hängen Sie es zum Schreiben ein, oder geben Sie mit --home "
         "einen anderen Datenordner an.",
         "attempt to write a readonly database"},
        run, database, home->Path(), before);
}

}  // namespace
