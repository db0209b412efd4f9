// The host's database failing, with real SQLite connections: the store tells each failure by its
// cause in the user's language and names the database; SQLite's own words go to the store's log.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <memory>
#include <new>
#include <sstream>
#include <string>
#include <utility>

#include <poll.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "host/HostSchema.h"
#include "host/RoStore.h"
#include "platform/posix/Interrupt.h"
#include "platform/rtl/SysUtils.h"
#include "platform/sqlite/Sqlite.h"
#include "tests/common/AwaitSleep.h"
#include "tests/common/Files.h"
#include "tests/common/HangLimit.h"
#include "tests/common/HeldLock.h"
#include "tests/common/SqlRows.h"
#include "tests/common/TempFolder.h"
#include "tests/common/UiLanguageGuard.h"

namespace {

namespace fs = std::filesystem;

class StoreFailures : public testing::Test {
protected:
    std::unique_ptr<QMHost::CRoStore> Open() {
        return std::make_unique<QMHost::CRoStore>(path, QMHost::CSchema::Builtin(), true, &log);
    }
    // The reason the user reads when the calls fail, after checking the whole line; empty when
    // they do not fail.
    std::string Reason(const std::function<void()>& calls) const {
        try {
            calls();
            return "";
        } catch (const QMHost::EStoreFailure& failure) {
            const std::string line = UiLanguage == TUiLanguage::German
                                         ? "Der Zugriff auf die Datenbank „" + path + "“ ist gescheitert: "
                                         : "Access to the database \"" + path + "\" failed: ";
            EXPECT_EQ(std::string(failure.what()), line + failure.reason);
            return failure.reason;
        }
    }

    ks6test::TempFolder folder{"qmhost-store-"};
    const std::string path = folder / "qmhost.db";
    std::ostringstream log;
};

// Another program's write lock past the busy time-out, met at the transaction's first write, and a
// file grown to SQLite's limit of its size: each in the user's words, and the engine's own in the
// log. The transaction refused its write is rolled back with nothing stored, and the next one writes.
TEST_F(StoreFailures, ALockAndAFullFileAreToldInTheUsersLanguage) {
    const auto store = Open();
    store->SetBusyTimeout(50);
    const QMHost::CClassDef& customer = *store->Schema().Class(QMHost::kCustomerClass);
    const auto insertCustomer = [&] { store->Insert(customer, {std::int64_t(2), u"NEU"}); };
    const auto before = ks6test::SqlEveryRow(path);
    {
        Sqlite::Database other(path);
        other.Exec("BEGIN IMMEDIATE; INSERT INTO QM_NUMBER_GENERATOR VALUES ('other', 1, 1)");
        store->Begin();
        EXPECT_EQ(store->Rows(customer).size(), 1u) << "read beside the other program's lock";
        UiLanguage = TUiLanguage::German;
        EXPECT_EQ(Reason([&] { store->NextNumber("facility", 1); }),
                  "Ein anderes Programm hält die Datenbank gesperrt. Warten Sie, bis es fertig ist, oder beenden Sie "
                  "es, und importieren Sie dann erneut.");
        UiLanguage = TUiLanguage::English;
        EXPECT_EQ(Reason(insertCustomer),
                  "Another program holds the database locked. Wait until it is done, or end it, then import again.");
        store->Rollback();
        other.Exec("ROLLBACK");
    }
    EXPECT_NE(log.str().find("database: " + path + ": database is locked"), std::string::npos) << log.str();
    EXPECT_EQ(ks6test::SqlEveryRow(path), before);
    store->Begin();
    insertCustomer();
    store->Commit();
    EXPECT_EQ(ks6test::SqlRows(path, "SELECT CUST_ID, F_ACRONYM FROM CUSTOMER ORDER BY CUST_ID"),
              (std::vector<std::vector<std::string>>{{"1", "MUSTER"}, {"2", "NEU"}}));

    UiLanguage = TUiLanguage::German;
    const std::string pages = ks6test::SqlRows(path, "PRAGMA page_count").at(0).at(0);
    store->Exec(UnicodeString::FromUtf8("PRAGMA max_page_count = " + pages).str());
    store->Begin();
    EXPECT_EQ(Reason([&] {
                  store->Exec(
                      u"WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 100000) "
                      u"INSERT INTO QM_NUMBER_GENERATOR SELECT 'x', i, 0 FROM n");
              }),
              "Auf dem Datenträger ist nicht genügend Speicherplatz vorhanden.");
    store->Rollback();
    EXPECT_NE(log.str().find("database or disk is full"), std::string::npos) << log.str();
    EXPECT_EQ(ks6test::SqlRows(path, "SELECT count(*) FROM QM_NUMBER_GENERATOR"),
              (std::vector<std::vector<std::string>>{{"0"}}));
}

// Another process's lock, found where it holds the database now, is told with that process: another
// qmhost by that name, any other program by its own, each with its process number.
TEST_F(StoreFailures, ALockOfAnotherProcessIsToldWithThatProcess) {
    if (!std::ifstream("/proc/locks").is_open()) GTEST_SKIP() << "no /proc/locks here";
    const auto store = Open();
    store->SetBusyTimeout(0);
    const QMHost::CClassDef& customer = *store->Schema().Class(QMHost::kCustomerClass);
    const struct {
        const char* program;
        TUiLanguage language;
        std::string reason;  // N stands for the process number
    } cases[] = {
        {"qmhost", TUiLanguage::English,
         "Another qmhost (process N) holds the database locked. Wait until it is done, or end it, then import again."},
        {"qmhost", TUiLanguage::German,
         "Eine andere qmhost-Instanz (Prozess N) hält die Datenbank gesperrt. Warten Sie, bis sie fertig ist, oder "
         "beenden Sie sie, und importieren Sie dann erneut."},
        {"sqlite3", TUiLanguage::English,
         "Another program (sqlite3, process N) holds the database locked. Wait until it is done, or end it, then "
         "import again."},
        {"sqlite3", TUiLanguage::German,
         "Ein anderes Programm (sqlite3, Prozess N) hält die Datenbank gesperrt. Warten Sie, bis es fertig ist, oder "
         "beenden Sie es, und importieren Sie dann erneut."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reason);
        const ks6test::LockHolder holder(path, ks6test::LockHolder::Kind::Posix, c.program);
        const UiLanguageGuard language(c.language);
        std::string reason = c.reason;
        reason.replace(reason.find('N'), 1, std::to_string(holder.Pid()));
        store->Begin();
        EXPECT_EQ(Reason([&] { store->Insert(customer, {std::int64_t(2), u"NEU"}); }), reason);
        store->Rollback();
    }
}

// A lock that kept the start from opening the database says to start qmhost again once it is gone; one
// met as the add-in uses the open database, to import again. Before, neither said what to do.
TEST_F(StoreFailures, ALockSaysWhatToDoWhereItWasMet) {
    const Sqlite::Error locked("database is locked", Sqlite::EFault::Busy);
    const struct {
        TUiLanguage language;
        bool opening;
        const char* then;
    } cases[] = {
        {TUiLanguage::English, true, "Wait until it is done, or end it, then start qmhost again."},
        {TUiLanguage::English, false, "Wait until it is done, or end it, then import again."},
        {TUiLanguage::German, true,
         "Warten Sie, bis es fertig ist, oder beenden Sie es, und starten Sie qmhost dann erneut."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.then);
        const UiLanguageGuard language(c.language);
        const std::string reason = QMHost::EStoreFailure(path, locked, c.opening).reason;
        EXPECT_TRUE(reason.ends_with(std::string(". ") + c.then)) << reason;
    }
}

// The database file renamed or removed while the store has it open: a write is told as what happened
// and what to do, not as a write-protected file, and the file moved away keeps what it held.
TEST_F(StoreFailures, ADatabaseMovedAwayWhileOpenIsToldAsSuch) {
    const std::string moved = folder / "moved.db";
    const struct {
        const char* label;
        TUiLanguage language;
        std::function<void()> away;
        std::string reason;
    } cases[] = {
        {"renamed", TUiLanguage::German, [&] { fs::rename(path, moved); },
         "Die Datenbankdatei wurde verschoben oder entfernt, während qmhost sie verwendete; deshalb lässt sich "
         "nichts mehr in sie schreiben. Legen Sie die Datei wieder unter ihrem Namen ab, und starten Sie qmhost dann "
         "erneut (ohne sie legt qmhost eine neue an)."},
        {"removed", TUiLanguage::English, [&] { fs::remove(path); },
         "The database file was moved or removed while qmhost used it, so nothing more can be written to it. Put the "
         "file back under its name, then start qmhost again (without it, qmhost makes a new one)."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        for (const auto& entry : fs::directory_iterator(folder.Path())) fs::remove(entry.path());
        const auto store = Open();
        const QMHost::CClassDef& customer = *store->Schema().Class(QMHost::kCustomerClass);
        const auto before = ks6test::SqlEveryRow(path);
        store->Begin();
        EXPECT_EQ(store->Rows(customer).size(), 1u);
        c.away();
        const UiLanguageGuard language(c.language);
        EXPECT_EQ(Reason([&] { store->Insert(customer, {std::int64_t(2), u"NEU"}); }), c.reason);
        store->Rollback();
        if (fs::exists(moved)) {
            EXPECT_EQ(ks6test::SqlEveryRow(moved), before);
        }
    }
}

// Memory that the open database finds none of is the process's lack like any other: the call raises
// std::bad_alloc, which the add-in hands on to its export's guard as a lack of memory, and SQLite's
// words go to the log. The transaction is rolled back whole afterwards. Before, it was a failure of the
// database ("Not enough memory resources ..."), which the add-in told in a box and rolled back (status
// 5), without a word of the process's limit.
TEST_F(StoreFailures, NoMemoryForAnOpenDatabaseIsALackOfMemory) {
    const auto store = Open();
    const QMHost::CClassDef& customer = *store->Schema().Class(QMHost::kCustomerClass);
    const auto before = ks6test::SqlEveryRow(path);
    store->Begin();
    // The hard limit lowers the soft one with it, which would make SQLite spill every page to the file
    // for the tests after this one: both are put back.
    const sqlite3_int64 heap = sqlite3_hard_heap_limit64(-1);
    const sqlite3_int64 softHeap = sqlite3_soft_heap_limit64(-1);
    sqlite3_hard_heap_limit64(1);
    EXPECT_THROW((store->Insert(customer, {std::int64_t(2), u"NEU"})), std::bad_alloc);
    sqlite3_hard_heap_limit64(heap);
    sqlite3_soft_heap_limit64(softHeap);
    store->Rollback();
    EXPECT_NE(log.str().find("database: " + path + ": out of memory"), std::string::npos) << log.str();
    EXPECT_EQ(ks6test::SqlEveryRow(path), before);
}

// A transaction takes the write lock at its first write, not before: what it reads first, at a
// savepoint too, holds no lock, so another program writes and commits meanwhile without waiting (in
// rollback journal mode a read left open would hold that commit up; in WAL mode it would refuse this
// transaction's write after another's). The transaction then writes, with a savepoint rolled back,
// and commits: the rows of both programs are stored, and the file is whole.
TEST_F(StoreFailures, ATransactionHoldsNoLockUntilItsFirstWrite) {
    using Rows = std::vector<std::vector<std::string>>;
    for (const std::string journal : {"delete", "wal"}) {
        SCOPED_TRACE(journal);
        for (const auto& entry : fs::directory_iterator(folder.Path())) fs::remove(entry.path());
        const auto store = Open();
        const QMHost::CClassDef& customer = *store->Schema().Class(QMHost::kCustomerClass);
        Sqlite::Database other(path);
        other.SetBusyTimeout(0);  // any lock of the store's fails its write at once
        other.Exec("PRAGMA journal_mode = " + journal);

        store->Begin();
        const std::vector<std::int64_t> rows = store->Rows(customer);
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(store->Read(customer, rows[0]).at(1), QMHost::CValue(u"MUSTER"));
        store->Begin();
        EXPECT_EQ(store->Count(customer, 0, std::int64_t(1)), 1);
        EXPECT_NO_THROW(
            other.Exec("BEGIN; UPDATE CUSTOMER SET F_NAME = 'Anders KG' WHERE CUST_ID = 1; "
                       "INSERT INTO CUSTOMER (CUST_ID, F_ACRONYM) VALUES (2, 'ANDERS'); COMMIT"));
        store->Insert(customer, {std::int64_t(3), u"WEG"});
        store->Rollback();
        EXPECT_EQ(store->NextId(customer, 0), 3);
        store->Insert(customer, {std::int64_t(3), u"NEU"});
        store->Commit();

        EXPECT_EQ(ks6test::SqlRows(path, "PRAGMA integrity_check"), (Rows{{"ok"}}));
        EXPECT_EQ(ks6test::SqlRows(path, "SELECT CUST_ID, F_ACRONYM, F_NAME FROM CUSTOMER ORDER BY CUST_ID"),
                  (Rows{{"1", "MUSTER", "Anders KG"}, {"2", "ANDERS", "NULL"}, {"3", "NEU", "NULL"}}));
        EXPECT_EQ(ks6test::SqlRows(path, "SELECT F_NEXT FROM QM_ID_GENERATOR WHERE F_TABLE = 'CUSTOMER'"),
                  (Rows{{"3"}}));
    }
}

// The write lock that TakeWriteLock took goes again where nothing was written: another program
// writes meanwhile, and the transaction goes on. Where the transaction has written under the lock,
// by any of the store's writes, the lock stays, the log says so, and the write is stored at the
// commit; it was once rolled back, the transaction going on and committing nothing.
TEST_F(StoreFailures, TheWriteLockGoesOnlyWhereTheTransactionHasNotWritten) {
    using Rows = std::vector<std::vector<std::string>>;
    const auto store = Open();
    const QMHost::CClassDef& customer = *store->Schema().Class(QMHost::kCustomerClass);
    Sqlite::Database other(path);
    other.SetBusyTimeout(0);
    const auto otherWrites = [&](int n) {
        try {
            other.Exec("INSERT INTO QM_NUMBER_GENERATOR VALUES ('other', " + std::to_string(n) + ", 0)");
            return true;
        } catch (const Sqlite::Error&) {
            return false;
        }
    };
    store->Begin();
    store->TakeWriteLock();
    EXPECT_FALSE(otherWrites(1));
    EXPECT_TRUE(store->LetWriteLockGo());
    EXPECT_FALSE(store->WriteLocked());
    EXPECT_TRUE(otherWrites(1)) << "nothing written, the lock is gone";
    store->Insert(customer, {std::int64_t(2), u"NEU"});
    store->Commit();
    EXPECT_EQ(ks6test::SqlRows(path, "SELECT CUST_ID FROM CUSTOMER ORDER BY CUST_ID"), (Rows{{"1"}, {"2"}}));

    const struct {
        const char* write;
        std::function<void()> calls;
        const char* stored;  // a query whose one row the write made "1"
    } writes[] = {
        {"Insert",
         [&] {
             store->Insert(customer, {std::int64_t(3), u"DRITTE"});
         },
         "SELECT count(*) FROM CUSTOMER WHERE CUST_ID = 3"},
        {"Update",
         [&] {
             store->Update(customer, store->Find(customer, {0}, {std::int64_t(1)}), {2}, {{}, {}, u"X"});
         },
         "SELECT count(*) FROM CUSTOMER WHERE F_NAME = 'X'"},
        {"Delete", [&] { store->Delete(customer, store->Find(customer, {0}, {std::int64_t(2)})); },
         "SELECT count(*) = 0 FROM CUSTOMER WHERE CUST_ID = 2"},
        {"NextNumber", [&] { store->NextNumber("report", 9); },
         "SELECT F_NEXT FROM QM_NUMBER_GENERATOR WHERE F_SCOPE = 'report' AND K_OWNER_ID = 9"},
        {"NextId", [&] { store->NextId(customer, 0); },
         "SELECT count(*) FROM QM_ID_GENERATOR WHERE F_TABLE = 'CUSTOMER'"},
        {"Exec", [&] { store->Exec(u"INSERT INTO QM_NUMBER_GENERATOR VALUES ('exec', 1, 0)"); },
         "SELECT count(*) FROM QM_NUMBER_GENERATOR WHERE F_SCOPE = 'exec'"},
    };
    for (const auto& w : writes) {
        SCOPED_TRACE(w.write);
        log.str("");
        store->Begin();
        store->TakeWriteLock();
        w.calls();
        EXPECT_FALSE(store->LetWriteLockGo());
        EXPECT_TRUE(store->WriteLocked());
        EXPECT_EQ(log.str(),
                  "database: " + path + ": the write lock stays until the transaction ends: it has written\n");
        EXPECT_FALSE(otherWrites(2)) << "the lock stays";
        store->Commit();
        EXPECT_EQ(ks6test::SqlRows(path, w.stored), (Rows{{"1"}}));
    }
}

// A named pipe under the database's name or under a file beside it (its journal, its WAL, its
// shared memory) is never opened, and never deleted: a journal SQLite finds it reads back, and a
// pipe would hold it for ever. The store names the pipe, and the pipe stays.
TEST_F(StoreFailures, APipeUnderTheDatabaseOrAFileBesideItIsNamedAndNeverOpened) {
    UiLanguage = TUiLanguage::German;
    for (const std::string suffix : {"", "-journal", "-wal", "-shm"}) {
        SCOPED_TRACE("qmhost.db" + suffix);
        for (const auto& entry : fs::directory_iterator(folder.Path())) fs::remove(entry.path());
        if (suffix.empty()) {
            ASSERT_TRUE(ks6test::MakePipe(path));
        } else {
            Open();
            // The shared memory is opened only for a database in WAL mode.
            if (suffix == "-shm") Sqlite::Database(path).Exec("PRAGMA journal_mode = WAL");
            ASSERT_TRUE(ks6test::MakePipe(path + suffix));
        }
        auto opened = std::async(std::launch::async, [&] { return Reason([&] { Open()->Begin(); }); });
        if (opened.wait_for(ks6test::kHangLimit) != std::future_status::ready) {
            ADD_FAILURE() << "the store waits on the pipe";
            ks6test::FreePipe(path + suffix);
        }
        // A file beside the database is named; the database is named by the line already.
        EXPECT_EQ(opened.get(), (suffix.empty() ? "" : path + suffix + ": ") +
                                    "Unter dem Namen steht eine benannte Pipe, keine Datei.");
        EXPECT_TRUE(fs::is_fifo(path + suffix));
    }
}

// A database that cannot be seeded (the files may grow by a few pages only, as on a full disk) leaves
// nothing where this run made it: it is seeded under a name of its own and put in place whole, so the
// next start makes and seeds it rather than take an empty file for one made earlier. An empty file
// that was there before (another program's) stays.
TEST_F(StoreFailures, ADatabaseThatCannotBeSeededLeavesNothingWhereThisRunMadeIt) {
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    const auto seedOnAFullDisk = [&] {
        rlimit small = saved;
        small.rlim_cur = 16 * 1024;
        ::setrlimit(RLIMIT_FSIZE, &small);
        const std::string reason = Reason([&] { Open(); });
        ::setrlimit(RLIMIT_FSIZE, &saved);
        return reason;
    };
    EXPECT_FALSE(seedOnAFullDisk().empty());
    EXPECT_TRUE(fs::is_empty(folder.Path()));
    std::ofstream{path};
    EXPECT_FALSE(seedOnAFullDisk().empty());
    EXPECT_EQ(std::vector<fs::path>(fs::directory_iterator(folder.Path()), {}), std::vector<fs::path>{path});
    std::signal(SIGXFSZ, previousHandler);
    Open();
    EXPECT_NE(ks6test::SqlRows(path, "SELECT count(*) FROM sqlite_master").at(0).at(0), "0") << "seeded now";
}

// A database that another program makes while this run seeds its own is the one opened (and seeded,
// being without tables), never replaced or taken away; this run did not make it.
TEST_F(StoreFailures, ADatabaseAnotherProgramMakesMeanwhileIsOpenedNotReplaced) {
    bool made = false;
    QMHost::Testing::SetSeedingWatcher([this, &made] {
        if (std::exchange(made, true)) return;
        Sqlite::Database(path).Exec("PRAGMA user_version = 42");
    });
    const auto store = Open();
    QMHost::Testing::SetSeedingWatcher(nullptr);
    EXPECT_FALSE(store->Created());
    EXPECT_EQ(ks6test::SqlRows(path, "PRAGMA user_version"), (std::vector<std::vector<std::string>>{{"42"}}));
    EXPECT_EQ(ks6test::SqlRows(path, "SELECT F_DSGN FROM EI_TASK_KIND WHERE K_ID = 5"),
              (std::vector<std::vector<std::string>>{{"Torvane"}}));
    EXPECT_EQ(std::vector<fs::path>(fs::directory_iterator(folder.Path()), {}), std::vector<fs::path>{path});
}

// A folder, a named pipe or a symbolic link under a name beside a database still to be made fails the
// open as it fails beside one made earlier, by that name and its cause, and before the database is
// made: no database that nobody used and no file under the name it is seeded by are left.
TEST_F(StoreFailures, ARefusedNameBesideADatabaseStillToBeMadeLeavesNoDatabase) {
    const struct {
        const char* kind;
        std::function<bool(const std::string&)> make;
        std::string cause;
    } kinds[] = {
        {"a folder", [](const std::string& name) { return fs::create_directory(name); },
         "There is a folder under the name, not a file."},
        {"a named pipe", [](const std::string& name) { return ks6test::MakePipe(name); },
         "The name stands for a named pipe, not a file."},
        {"a symbolic link",
         [this](const std::string& name) {
             fs::create_symlink(folder / "target", name);
             return true;
         },
         "The name is a symbolic link that leads nowhere: what it points to does not exist. Below the data folder "
         "qmhost follows no symbolic link. Put the file itself there, or name another data folder with --home."},
    };
    UiLanguage = TUiLanguage::English;
    for (const std::string suffix : {"-journal", "-wal", "-shm"})
        for (const auto& kind : kinds) {
            SCOPED_TRACE(std::string(kind.kind) + " under qmhost.db" + suffix);
            for (const auto& entry : fs::directory_iterator(folder.Path())) fs::remove_all(entry.path());
            const std::string name = path + suffix;
            ASSERT_TRUE(kind.make(name));
            EXPECT_EQ(Reason([&] { Open(); }), name + ": " + kind.cause);
            EXPECT_EQ(std::vector<fs::path>(fs::directory_iterator(folder.Path()), {}), std::vector<fs::path>{name});
        }
}

// Another program holds the database locked and begins writing while a start waits for it (its
// journal made then), until the start gives up (a stop signal held back ends the wait at once): the
// start leaves the journal and the database alone, so that the other program's end, a crash before
// its commit or the commit, leaves a sound database with what it had, or with the write.
TEST_F(StoreFailures, AnotherProgramsWriteOutlivesAStartThatGivesUpWaitingForIt) {
    Open();
    const auto before = ks6test::SqlEveryRow(path);
    for (const bool commits : {false, true}) {
        SCOPED_TRACE(commits ? "the other program commits" : "the other program crashes");
        int toWriter[2], fromWriter[2];
        ASSERT_EQ(::pipe(toWriter), 0);
        ASSERT_EQ(::pipe(fromWriter), 0);
        const auto say = [](int fd, char what) { return ::write(fd, &what, 1) == 1; };
        const auto heard = [](int fd) {
            char what = 0;
            pollfd p{fd, POLLIN, 0};
            return ::poll(&p, 1, int(ks6test::kHangLimitMs)) == 1 && ::read(fd, &what, 1) == 1 ? what : '\0';
        };
        const pid_t writer = ::fork();
        ASSERT_GE(writer, 0);
        if (writer == 0) {
            Sqlite::Database theirs(path);
            theirs.Exec("PRAGMA cache_size = 1; BEGIN EXCLUSIVE");
            say(fromWriter[1], 'L');
            if (heard(toWriter[0]) != 'W') ::_exit(90);
            theirs.Exec(
                "CREATE TABLE junk (x); WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 300) "
                "INSERT INTO junk SELECT randomblob(3000) FROM n");
            say(fromWriter[1], 'J');
            if (heard(toWriter[0]) != 'E') ::_exit(91);
            if (!commits) ::_exit(0);  // as killed: nothing rolled back
            try {
                theirs.Exec("COMMIT");
            } catch (const Sqlite::Error&) {
                ::_exit(1);
            }
            ::_exit(0);
        }
        ASSERT_EQ(heard(fromWriter[0]), 'L');
        const pid_t start = ::fork();
        ASSERT_GE(start, 0);
        if (start == 0) {
            Posix::ExitOnStopSignals("", {});
            const Posix::CStopHold hold(true);
            try {
                QMHost::CRoStore store(path, QMHost::CSchema::Builtin());
            } catch (const QMHost::EStoreFailure&) {
                Posix::StopIfPending();
                ::_exit(1);
            }
            ::_exit(0);
        }
        ks6test::AwaitSleep(start);
        ASSERT_TRUE(say(toWriter[1], 'W'));
        ASSERT_EQ(heard(fromWriter[0]), 'J');
        ASSERT_TRUE(fs::exists(path + "-journal"));
        ::kill(start, SIGTERM);
        int status = 0;
        ASSERT_TRUE(ks6test::WaitForChild(start, status));
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 128 + SIGTERM) << "status " << status;
        EXPECT_TRUE(fs::exists(path + "-journal")) << "the other program's journal stays";
        ASSERT_TRUE(say(toWriter[1], 'E'));
        ASSERT_TRUE(ks6test::WaitForChild(writer, status));
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
        for (int fd : {toWriter[0], toWriter[1], fromWriter[0], fromWriter[1]}) ::close(fd);

        EXPECT_EQ(ks6test::SqlRows(path, "PRAGMA integrity_check"), (std::vector<std::vector<std::string>>{{"ok"}}));
        if (commits) {
            EXPECT_EQ(ks6test::SqlRows(path, "SELECT count(*) FROM junk"),
                      (std::vector<std::vector<std::string>>{{"300"}}));
            Sqlite::Database(path).Exec("DROP TABLE junk");
        }
        EXPECT_EQ(ks6test::SqlEveryRow(path), before);
    }
}

// A stop signal (SIGTERM, Ctrl-C) that comes while a first start seeds the database it makes waits
// until the seeding is done and the database in place: no empty database, no journal and no file
// under the name it was seeded by are left for a later start. A child process is stopped from inside
// the seeding, where a signal from outside would come by chance.
TEST_F(StoreFailures, AStopSignalDuringTheSeedingLeavesNoEmptyDatabase) {
    const std::string reference = folder / "reference.db";
    QMHost::CRoStore(reference, QMHost::CSchema::Builtin());
    for (const int signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signal);
        fs::remove(path);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            Posix::ExitOnStopSignals("", {});
            QMHost::Testing::SetSeedingWatcher([signal] { ::raise(signal); });
            QMHost::CRoStore store(path, QMHost::CSchema::Builtin());
            ::_exit(0);
        }
        int status = 0;
        ASSERT_TRUE(ks6test::WaitForChild(child, status))
            << "the child ran past the hang limit, or it cannot be waited for";
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 128 + signal) << "status " << status;
        EXPECT_EQ(std::vector<fs::path>(fs::directory_iterator(folder.Path()), {}).size(), 2u)
            << "the database and the reference alone";
        EXPECT_EQ(ks6test::SqlEveryRow(path), ks6test::SqlEveryRow(reference)) << "a database seeded whole";
    }
}

// A symbolic link under the database's name or a name beside it is refused when the database is
// opened, whatever it leads to, with what to do instead: under the database's name as a link, beside
// it by its cause and with its name. Nothing is made or written where it points.
TEST_F(StoreFailures, ALinkUnderTheDatabaseOrAFileBesideItIsToldByItsCause) {
    UiLanguage = TUiLanguage::German;
    const std::string nowhere =
        "Der Name ist eine symbolische Verknüpfung, die ins Leere führt: Ihr Ziel gibt es nicht.";
    const std::string loop = "Eine symbolische Verknüpfung auf dem Pfad führt im Kreis und nie zu einer Datei.";
    const std::string link = "Unter dem Namen steht eine symbolische Verknüpfung, nicht die Datei selbst.";
    const std::string instead =
        " Unterhalb des Datenordners folgt qmhost keiner symbolischen Verknüpfung. Legen "
        "Sie die Datei selbst dort ab, oder geben Sie mit --home einen anderen Datenordner an.";
    const fs::path elsewhere = folder / "elsewhere";
    const fs::path target = folder / "target";
    for (const std::string suffix : {"", "-journal", "-wal", "-shm"})
        for (const std::string kind : {"nowhere", "loop", "plain file"}) {
            SCOPED_TRACE("qmhost.db" + suffix + ", a link " + kind);
            for (const auto& entry : fs::directory_iterator(folder.Path())) fs::remove_all(entry.path());
            fs::create_directories(elsewhere);
            // A database of its own elsewhere, or a plain file beside where the link is.
            const fs::path plain = suffix.empty() ? elsewhere / "qmhost.db" : elsewhere / "file";
            if (suffix.empty())
                QMHost::CRoStore(plain.string(), QMHost::CSchema::Builtin(), true, &log);
            else
                std::ofstream(plain) << "a file of its own";
            const std::string before = ks6test::FileBytes(plain);
            if (!suffix.empty()) Open();
            const fs::path name = path + suffix;
            fs::create_symlink(kind == "nowhere" ? target : kind == "loop" ? name : plain, name);

            const std::string reason = Reason([&] { Open()->Begin(); });
            const std::string cause = suffix.empty() || kind == "plain file" ? link
                                      : kind == "nowhere"                    ? nowhere
                                                                             : loop;
            EXPECT_EQ(reason, (suffix.empty() ? "" : name.string() + ": ") + cause + instead);
            EXPECT_EQ(ks6test::FileBytes(plain), before);
            EXPECT_FALSE(fs::exists(target));
            EXPECT_TRUE(fs::is_symlink(name));
        }
}

}  // namespace
