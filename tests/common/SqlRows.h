// The rows of a query on an SQLite file, read the way a user's sqlite3 shell would: each row as
// its columns' texts, "NULL" for a null.
#pragma once

#include <string>
#include <vector>

#include "platform/rtl/Strings.h"
#include "platform/sqlite/Sqlite.h"

namespace ks6test {

inline std::vector<std::vector<std::string>> SqlRows(const std::string& path, const std::string& sql) {
    Sqlite::Database db(path);
    Sqlite::Statement statement = db.Prepare(sql);
    std::vector<std::vector<std::string>> rows;
    while (statement.Step()) {
        std::vector<std::string> row;
        for (int i = 0; i < statement.ColumnCount(); ++i)
            row.push_back(statement.ColumnType(i) == Sqlite::EType::Null ? "NULL"
                                                                          : UnicodeString(statement.ColumnText16(i)).ToUtf8());
        rows.push_back(row);
    }
    return rows;
}

}  // namespace ks6test
