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
            row.push_back(statement.ColumnType(i) == Sqlite::EType::Null
                              ? "NULL"
                              : UnicodeString(statement.ColumnText16(i)).ToUtf8());
        rows.push_back(row);
    }
    return rows;
}

// Every row of every table of the file, each led by its table's name: for comparing whole databases.
inline std::vector<std::vector<std::string>> SqlEveryRow(const std::string& path) {
    std::vector<std::vector<std::string>> all;
    for (const auto& table : SqlRows(path, "SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name"))
        for (auto row : SqlRows(path, "SELECT * FROM \"" + table[0] + "\" ORDER BY rowid")) {
            row.insert(row.begin(), table[0]);
            all.push_back(row);
        }
    return all;
}

}  // namespace ks6test
