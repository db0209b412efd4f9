#include <gtest/gtest.h>

#include <string>

#include "platform/sqlite/Sqlite.h"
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

}  // namespace
