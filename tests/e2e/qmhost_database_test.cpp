#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/posix/Process.h"
#include "platform/sqlite/Sqlite.h"
#include "tests/common/TempFolder.h"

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

}  // namespace
