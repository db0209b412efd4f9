#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "platform/sqlite/Sqlite.h"
#include "platform/win32/LastError.h"
#include "tests/common/DeepFolder.h"
#include "tests/common/Files.h"
#include "tests/common/TempFolder.h"

namespace {

class SqliteTest : public testing::Test {
protected:
    SqliteTest() { db.Exec("CREATE TABLE T (a INTEGER); INSERT INTO T VALUES (1), (2), (3);"); }

    ks6test::TempFolder folder{"ks6-sqlite-"};
    Sqlite::Database db{folder / "t.db"};
};

// A statement text is prepared once and reused; a reused statement starts over, with no rows
// and no bindings left from its last use.
TEST_F(SqliteTest, AReusedStatementStartsAfresh) {
    const std::string sql = "SELECT count(*), ? FROM T WHERE a >= ?";
    {
        Sqlite::Statement first = db.Prepare(sql);
        first.Bind(1, std::string("x")).Bind(2, std::int64_t(2));
        ASSERT_TRUE(first.Step());
        EXPECT_EQ(first.ColumnInt64(0), 2);
    }
    Sqlite::Statement again = db.Prepare(sql);
    again.Bind(2, std::int64_t(1));
    ASSERT_TRUE(again.Step());
    EXPECT_EQ(again.ColumnInt64(0), 3);
    EXPECT_EQ(again.ColumnType(1), Sqlite::EType::Null);
}

TEST_F(SqliteTest, StatementsOfOneTextRunSideBySide) {
    const std::string sql = "SELECT a FROM T ORDER BY a";
    Sqlite::Statement outer = db.Prepare(sql);
    std::string pairs;
    while (outer.Step()) {
        Sqlite::Statement inner = db.Prepare(sql);
        while (inner.Step()) pairs += std::to_string(outer.ColumnInt64(0)) + std::to_string(inner.ColumnInt64(0)) + " ";
    }
    EXPECT_EQ(pairs, "11 12 13 21 22 23 31 32 33 ");
}

TEST_F(SqliteTest, AStatementOnAChangedTableSeesTheChange) {
    const std::string sql = "SELECT * FROM T";
    {
        Sqlite::Statement before = db.Prepare(sql);
        EXPECT_EQ(before.ColumnCount(), 1);
    }
    db.Exec("ALTER TABLE T ADD COLUMN b TEXT");
    Sqlite::Statement after = db.Prepare(sql);
    ASSERT_TRUE(after.Step());
    EXPECT_EQ(after.ColumnCount(), 2);
    EXPECT_THROW(db.Prepare("SELECT nothing FROM T"), Sqlite::Error);
}

// The file layer follows no symbolic link under the database's name, whatever it leads to (a
// database, by a relative link beside it too), nor one under a name beside it: the open is refused
// with the name and what stands there, and nothing is opened, made or written where the link points.
TEST_F(SqliteTest, ALinkUnderTheDatabasesNameOrBesideItIsRefused) {
    namespace fs = std::filesystem;
    const std::string path = folder / "t.db";
    const std::string link = folder / "link.db";
    const std::string gone = folder / "gone";
    const auto refusal = [](const std::string& name) {
        try {
            Sqlite::Database opened(name);
            opened.Exec("CREATE TABLE U (a INTEGER)");
        } catch (const Sqlite::Error& error) {
            EXPECT_EQ(error.Fault(), Sqlite::EFault::NotAFile) << error.what();
            return std::pair{error.RefusedFile(), error.RefusedCode()};
        }
        return std::pair{std::string(), 0u};
    };

    const std::string database = ks6test::FileBytes(path);
    const struct {
        std::string target;
        unsigned code;
    } links[] = {{path, ERROR_NAME_IS_LINK},
                 {"t.db", ERROR_NAME_IS_LINK},
                 {gone, ERROR_LINK_LEADS_NOWHERE},
                 {link, ERROR_LINK_LOOP}};
    for (const auto& l : links) {
        SCOPED_TRACE(l.target);
        fs::create_symlink(l.target, link);
        EXPECT_EQ(refusal(link), (std::pair{link, l.code}));
        fs::remove(link);
    }
    EXPECT_EQ(ks6test::FileBytes(path), database);

    std::ofstream(folder / "elsewhere") << "a file of its own";
    for (const std::string suffix : {"-journal", "-wal", "-shm"}) {
        SCOPED_TRACE(suffix);
        fs::create_symlink(folder / "elsewhere", path + suffix);
        EXPECT_EQ(refusal(path), (std::pair{path + suffix, ERROR_NAME_IS_LINK}));
        fs::remove(path + suffix);
        fs::create_symlink(gone, path + suffix);
        EXPECT_EQ(refusal(path), (std::pair{path + suffix, ERROR_LINK_LEADS_NOWHERE}));
        fs::remove(path + suffix);
    }
    EXPECT_EQ(ks6test::FileBytes(folder / "elsewhere"), "a file of its own");
    EXPECT_FALSE(fs::exists(gone));
}

// SQLite opens a database by its full path name, with every symbolic link on the way followed: a
// short path through a link to a deep folder is as long as the deep one, and cannot be opened when
// that is too long. FullPathname measures it before anything is made, however long it is.
TEST_F(SqliteTest, TheFullPathNameFollowsTheLinksOnTheWay) {
    namespace fs = std::filesystem;
    // A folder whose database, t.db, has a path one byte longer than SQLite opens.
    std::string deep = fs::canonical(folder.Path()).string();
    const std::size_t longest = Sqlite::LongestDatabasePath() - std::string("/t.db").size();
    for (std::size_t left; (left = longest + 1 - deep.size()) > 0;)
        deep += "/" + std::string(left > 150 ? 100 : left - 1, 'd');
    fs::create_directories(deep);
    fs::create_symlink(deep, folder / "deep");
    fs::create_symlink(fs::path(deep).parent_path(), folder / "shallower");
    const std::string tooLong = folder / "deep/t.db";
    EXPECT_EQ(Sqlite::FullPathname(tooLong).path, deep + "/t.db");
    EXPECT_EQ(Sqlite::FullPathname(tooLong).path.size(), Sqlite::LongestDatabasePath() + 1);
    EXPECT_THROW(Sqlite::Database{tooLong}, Sqlite::Error);
    // One folder up the same name fits; folders not made yet count as they are named.
    const std::string fits = fs::path(deep).parent_path() / "t.db";
    EXPECT_EQ(Sqlite::FullPathname(folder / "shallower/t.db").path, fits);
    Sqlite::Database{folder / "shallower/t.db"}.Exec("CREATE TABLE U (a INTEGER)");
    EXPECT_TRUE(fs::is_regular_file(fits));
    EXPECT_EQ(Sqlite::FullPathname(folder / "deep/new/t.db").path, deep + "/new/t.db");
    // Without a full path name: a file on the way.
    EXPECT_EQ(Sqlite::FullPathname(fits + "/t.db").path, "");
    EXPECT_FALSE(Sqlite::FullPathname(fits + "/t.db").tooLong);
    EXPECT_FALSE(fs::exists(deep + "/t.db"));
}

// A wait for another connection's lock ends where it is given up, asked every few milliseconds,
// long before its time is up; without, it ends at its time. The given-up wait's time is a few
// seconds, hundreds of asks: a wait that goes on past the third ends there, counted as more asks.
TEST_F(SqliteTest, AWaitForALockEndsWhereItIsGivenUp) {
    constexpr int kGivenUpWaitMs = 5000;
    Sqlite::Database other(folder / "t.db");
    other.Exec("BEGIN EXCLUSIVE");
    for (const bool givenUp : {true, false}) {
        SCOPED_TRACE(givenUp ? "given up" : "at its time");
        int asked = 0;
        db.SetBusyTimeout(givenUp ? kGivenUpWaitMs : 30, [&] { return ++asked == 3 && givenUp; });
        try {
            db.Exec("BEGIN IMMEDIATE");
            ADD_FAILURE() << "the lock was had";
        } catch (const Sqlite::Error& error) {
            EXPECT_EQ(error.Fault(), Sqlite::EFault::Busy);
        }
        EXPECT_TRUE(givenUp ? asked == 3 : asked >= 1) << asked << " times asked";
    }
}

// A short path whose links lead to one longer than the system looks at has no full path name, as
// SQLite resolves none that long: that is told apart from the other causes of none (links in a loop,
// a name longer than its file system allows), up to the byte.
TEST_F(SqliteTest, APathTheLinksMakeLongerThanTheSystemLooksAtIsToldApart) {
    namespace fs = std::filesystem;
    const std::size_t bound = Sqlite::kLongestSystemPath;
    // Below a link to a folder 100 bytes short of the bound, a name that fills the path up to it.
    fs::create_directories(folder / "e");
    fs::create_directories(folder / "d");
    ks6test::DeepFolder edge(folder / "e", bound - 100);
    fs::create_symlink("e/" + edge.Relative(), folder / "edge");
    ks6test::DeepFolder deep(folder / "d", bound + 5);
    fs::create_symlink("d/" + deep.Relative(), folder / "deep");
    fs::create_symlink("loop2", folder / "loop1");
    fs::create_symlink("loop1", folder / "loop2");
    const std::string upToTheBound(99, 'n');
    const struct {
        std::string path;
        std::string full;  // empty: none
        bool tooLong;
    } cases[] = {
        {folder / ("edge/" + upToTheBound), edge.Path() + "/" + upToTheBound, false},
        {folder / ("edge/" + upToTheBound + "n"), "", true},
        {folder / "deep/t.db", "", true},
        {folder / "loop1/t.db", "", false},
        {folder / (std::string(300, 'n') + "/t.db"), "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.substr(folder.Native().size()));
        const Sqlite::CFullPathname full = Sqlite::FullPathname(c.path);
        EXPECT_EQ(full.path, c.full);
        EXPECT_EQ(full.path.size(), c.full.empty() ? 0 : bound);
        EXPECT_EQ(full.tooLong, c.tooLong);
    }
    EXPECT_THROW(Sqlite::Database{folder / "deep/t.db"}, Sqlite::Error);
    EXPECT_EQ(deep.Strays(), std::vector<std::string>{}) << "nothing is made there";
}

}  // namespace
