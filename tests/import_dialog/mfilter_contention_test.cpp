// The imports while another program holds the host's database file: a second SQLite connection of
// the test reads or writes beside the import.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "host/RoEntries.h"
#include "platform/sqlite/Sqlite.h"
#include "tests/import_dialog/ImportDialogFixture.h"
#include "tests/common/AddInWords.h"
#include "tests/common/HangLimit.h"
#include "tests/common/WriteProtection.h"

namespace {

using namespace std::chrono_literals;
using import_dialog_test::Stored;
using Rows = std::vector<std::vector<std::string>>;

// The wait of the imports that are to meet a lock they cannot outwait.
constexpr int kShortBusyTimeoutMs = 200;

class MFilterContention : public import_dialog_test::ImportDialogTest {
protected:
    // A database import of board UV1 with one measured value into a new facility of the first
    // customer; beforeOk runs as the user is about to close the dialog.
    void Import(const std::function<void()>& beforeOk = {}) {
        script = [&](TDLG_MFilter& f) {
            Item(f, u"UV1")->Text += u" [Verteiler]";
            if (beforeOk) beforeOk();
            Vcl::ScriptedFrontEnd::Click(*f.fB_OK);
        };
        user.QueueMessageBoxAnswer(IDNO);
        host.selectedRecord = 1;
        TDLG_MFilter f(nullptr);
        f.ExecuteDatabaseImport({{Stored(u"t1", {u"UV1"}, {{{u"Riso", 50000, u"0.5", u"MOhm"}}})}}, {});
    }
    std::u16string LastBox() const {
        return user.MessageBoxes().empty() ? std::u16string() : user.MessageBoxes().back().text.str();
    }
    bool Imported() const { return LastBox().starts_with(ks6test::words::kImportDone); }
    // The failure box: our warning first, then the host's line that names the database and the
    // reason, in the user's language; none of SQLite's own words.
    void ExpectFailureBox(const std::u16string& reason) const {
        const std::u16string box = LastBox();
        EXPECT_TRUE(box.starts_with(ks6test::words::kImportFailed)) << UnicodeString(box).ToUtf8();
        EXPECT_EQ(box.substr(box.rfind(u'\n') + 1), u"Der Zugriff auf die Datenbank „" +
                                                        UnicodeString::FromUtf8(database.Path()).str() +
                                                        u"“ ist gescheitert: " + reason)
            << UnicodeString(box).ToUtf8();
    }
    void SetUp() override {
        import_dialog_test::ImportDialogTest::SetUp();
        UiLanguage = TUiLanguage::German;
    }
    std::string Facilities() const { return database.Query("SELECT count(*) FROM EI_FACILITY")[0][0]; }
};

// A reader keeps the file shared while the import commits: the commit is refused and rolled back,
// so the import leaves no lock behind. Once the reader is done another connection writes, and the
// next import of the same process goes through.
TEST_F(MFilterContention, ARefusedCommitRollsBackAndReleasesTheLock) {
    const Rows before = database.Everything();
    database.Store().SetBusyTimeout(kShortBusyTimeoutMs);
    {
        Sqlite::Database reader(database.Path());
        reader.Exec("BEGIN");
        Sqlite::Statement read = reader.Prepare("SELECT count(*) FROM EI_FACILITY");
        ASSERT_TRUE(read.Step());
        read.Reset();
        Import();
        const auto& calls = host.Calls();
        EXPECT_TRUE(std::any_of(calls.begin(), calls.end(), [](const auto& call) { return call.method == "Commit"; }))
            << "the import did not get as far as its commit";
        EXPECT_EQ(database.Store().Depth(), 0);
        ExpectFailureBox(
            u"Ein anderes Programm hält die Datenbank gesperrt. Warten Sie, bis es fertig ist, oder beenden Sie es, "
            u"und importieren Sie dann erneut.");
        reader.Exec("COMMIT");
    }
    EXPECT_EQ(database.Everything(), before);

    Sqlite::Database writer(database.Path());
    writer.SetBusyTimeout(0);
    writer.Exec("INSERT INTO EI_TASK_KIND (K_ID, F_DSGN, F_CATEGORY) VALUES (90, 'x', 0)");
    Import();
    EXPECT_TRUE(Imported()) << UnicodeString(LastBox()).ToUtf8();
    EXPECT_EQ(Facilities(), "1");
}

// Another program starts writing as the user confirms the dialog and is done within the busy
// time-out: the import waits for it. The time-out is the hang limit here, so that the other
// program is done within it on any machine.
TEST_F(MFilterContention, AShortWriteLockIsWaitedFor) {
    database.Store().SetBusyTimeout(int(ks6test::kHangLimitMs));
    std::promise<void> locked;
    std::thread other;
    Import([&] {
        other = std::thread([&locked, path = database.Path()] {
            Sqlite::Database writer(path);
            writer.Exec("BEGIN IMMEDIATE; INSERT INTO EI_TASK_KIND (K_ID, F_DSGN, F_CATEGORY) VALUES (90, 'x', 0)");
            locked.set_value();
            std::this_thread::sleep_for(1s);
            writer.Exec("COMMIT");
        });
        locked.get_future().wait();
    });
    other.join();
    EXPECT_TRUE(Imported()) << UnicodeString(LastBox()).ToUtf8();
    EXPECT_EQ(Facilities(), "1");
    EXPECT_EQ(database.Query("SELECT F_DSGN FROM EI_TASK_KIND WHERE K_ID = 90"), (Rows{{"x"}}));
}

// A write lock held past the busy time-out: the user is told, nothing is written, and the import
// works again once the lock is gone.
TEST_F(MFilterContention, AWriteLockPastTheTimeOutTellsTheUser) {
    const Rows before = database.Everything();
    database.Store().SetBusyTimeout(kShortBusyTimeoutMs);
    {
        Sqlite::Database writer(database.Path());
        writer.Exec("BEGIN IMMEDIATE");
        Import();
        ExpectFailureBox(
            u"Ein anderes Programm hält die Datenbank gesperrt. Warten Sie, bis es fertig ist, oder beenden Sie es, "
            u"und importieren Sie dann erneut.");
        EXPECT_FALSE(Imported());
        writer.Exec("ROLLBACK");
    }
    EXPECT_EQ(database.Everything(), before);
    Import();
    EXPECT_TRUE(Imported()) << UnicodeString(LastBox()).ToUtf8();
}

TEST_F(MFilterContention, AWriteProtectedFileTellsTheUser) {
    const Rows before = database.Everything();
    ks6test::WriteProtection protection(database.Path());
    if (!protection.Holds()) GTEST_SKIP() << "the file cannot be write-protected here";
    {
        QMHost::CRoStore readOnly(database.Path(), QMHost::CSchema::Builtin());
        Import();
        // By its mode the account's own file says how to give the account its rights again; an immutable
        // file, which no permission mends, does not.
        ExpectFailureBox(u"Die Datenbankdatei ist schreibgeschützt." +
                         (protection.Immutable()
                              ? std::u16string()
                              : u" Die Datei gehört diesem Konto: Geben Sie dem Konto mit „chmod u+w " +
                                    UnicodeString::FromUtf8(database.Path()).str() + u"“ seine Rechte daran zurück."));
    }
    EXPECT_EQ(database.Everything(), before);
}

// Another results import stores each standard measuring definition in the moment between this one's
// look-up, which found none, and its insert: the same insert, from a connection that waits for no
// lock. This import's look-up took the write lock, so the other is held off until this import has
// stored the definition, and this import goes on to hand its results over.
std::string gOtherPath;
std::vector<std::string> gOtherRefused;
void AW_STDCALL ExecSqlBesideAnotherImport(AW::TLinkHandle db, const UnicodeString* statement, bool flag) {
    try {
        Sqlite::Database other(gOtherPath);
        other.SetBusyTimeout(0);
        other.Exec(statement->ToUtf8());
    } catch (const Sqlite::Error& error) {
        gOtherRefused.push_back(error.what());
    }
    QMHost::Ro::ExecSQL(db, statement, flag);
}

TEST_F(MFilterContention, ADefinitionAnotherImportStoresMeanwhileLetsTheResultsImportGoOn) {
    gOtherPath = database.Path();
    gOtherRefused.clear();
    host.Offer("_CRoDatabase", "ExecSQL", reinterpret_cast<void*>(&ExecSqlBesideAnotherImport));
    script = [](TDLG_MFilter& f) { Vcl::ScriptedFrontEnd::Click(*f.fB_OK); };
    import_dialog_test::TestModule module;
    TDLG_MFilter f(nullptr);
    f.ExecuteResultsImport(&module, 0, {{Stored(u"t1", {u"UV1"}, {{{u"Riso", 50000, u"0.5", u"MOhm"}}})}});
    EXPECT_EQ(LastBox(), u"");
    EXPECT_GT(host.ModuleResultCount(), 0);
    EXPECT_EQ(gOtherRefused, std::vector<std::string>(7, "database is locked"));
    EXPECT_EQ(database.Query("SELECT count(*) FROM LU_EI_STD_MEASURING"), (Rows{{"9"}}));
}

}  // namespace
