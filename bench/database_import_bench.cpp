// The database import of N tests in qmhost, replayed from the cache pair a download of N tests
// writes, against its baseline: a plain SQLite insert of the same rows (every row of every table
// the import leaves, the same schema, its indexes included) in one transaction, one prepared
// statement per table. qmhost_cpu_s and qmhost_peak_MiB are the processor time and peak memory of
// the whole qmhost process (start, replay, import form, database import), as the system and
// time(1) report them; sqlite_cpu_s is the baseline's processor time, measured in the same run;
// ratio is the first over the last.
//
// BM_DatabaseImportHistory: the same replay of the sample store's 107 tests into the facility of a
// database that holds 1 report and into one that holds 1000 (the first report's rows copied with
// SQL), the two one after the other in each run: qmhost_cpu_s_1, qmhost_cpu_s_1000 and their
// ratio, which is 1 when the import costs the same whatever the history.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

#include "bench/BenchRoad.h"
#include "platform/posix/Process.h"
#include "platform/sqlite/Sqlite.h"

namespace {

namespace fs = std::filesystem;

// First-use window: OK; import form: Weiter, Yes to the nodes without a type; Yes to an existing
// facility, the first of the host's list (on a new database there is none: the add-in's hint, the
// first customer); the summary.
const std::string kAnswers = "\n\n\n\n\n\n\n\n";

// A qmhost home whose add-in replays the cache pair of n tests.
fs::path ReplayHome(const fs::path& home, unsigned n) {
    fs::create_directories(home / "UserData/Ini");
    std::ofstream(home / "UserData/Ini/ks6addin.ini", std::ios::binary)
        << "[COMMUNICATION]\r\nUsed port=2\r\n[IMPORT]\r\nData file mode=from\r\n";
    const fs::path cache = home / "UserData/Temp/KESTA_6XX-VELTRONA";
    fs::create_directories(cache);
    bench::WriteCachePair(cache, bench::StoreOf(n));
    return home;
}

struct TimedRun {
    double cpu = 0;
    long peakKiB = 0;
    std::string error;  // empty when qmhost imported
};

// qmhost's import in the home, run under time(1) for its peak memory: a child of this process
// would count this process's memory as its own peak until it has loaded its program.
TimedRun TimedImport(const fs::path& home) {
    const fs::path measured = home / "time.txt";
    const Posix::ProcessResult run =
        Posix::RunProcess("/usr/bin/time",
                          {"-f", "%M", "-o", measured.string(), std::string(KS6_BINARY_DIR) + "/qmhost", "--home",
                           home.string(), "import"},
                          kAnswers, std::chrono::minutes(10));
    TimedRun result;
    if (run.exitCode != 0 || run.output.find("Der Import ist abgeschlossen.") == std::string::npos) {
        const std::size_t tail = run.output.size() > 2000 ? run.output.size() - 2000 : 0;
        result.error = "qmhost did not import (exit code " + std::to_string(run.exitCode) + "): " + run.errors +
                       run.output.substr(tail);
        return result;
    }
    std::ifstream(measured) >> result.peakKiB;
    result.cpu = run.cpuSeconds;  // to the microsecond, time(1)'s own share (a millisecond) with it
    return result;
}

using Value = std::variant<std::monostate, std::int64_t, double, std::u16string>;

struct Table {
    std::string insert;
    std::vector<std::vector<Value>> rows;
};

// The schema and every row of the database, read ahead of the baseline's clock.
void ReadDatabase(const std::string& path, std::vector<std::string>& schema, std::vector<Table>& tables) {
    Sqlite::Database db(path);
    Sqlite::Statement objects =
        db.Prepare("SELECT type, name, sql FROM sqlite_master WHERE sql IS NOT NULL ORDER BY rowid");
    std::vector<std::string> names;
    while (objects.Step()) {
        schema.push_back(UnicodeString(objects.ColumnText16(2)).ToUtf8());
        if (UnicodeString(objects.ColumnText16(0)).ToUtf8() == "table")
            names.push_back(UnicodeString(objects.ColumnText16(1)).ToUtf8());
    }
    for (const std::string& name : names) {
        Sqlite::Statement rows = db.Prepare("SELECT * FROM \"" + name + "\" ORDER BY rowid");
        Table table;
        std::string marks;
        for (int i = 0; i < rows.ColumnCount(); ++i) marks += i ? ", ?" : "?";
        table.insert = "INSERT INTO \"" + name + "\" VALUES (" + marks + ")";
        while (rows.Step()) {
            std::vector<Value> row;
            for (int i = 0; i < rows.ColumnCount(); ++i) switch (rows.ColumnType(i)) {
                    case Sqlite::EType::Integer:
                        row.emplace_back(rows.ColumnInt64(i));
                        break;
                    case Sqlite::EType::Real:
                        row.emplace_back(rows.ColumnDouble(i));
                        break;
                    case Sqlite::EType::Null:
                        row.emplace_back();
                        break;
                    default:
                        row.emplace_back(rows.ColumnText16(i));
                }
            table.rows.push_back(std::move(row));
        }
        tables.push_back(std::move(table));
    }
}

// The plain insert of the rows into a new file of the same schema; its processor time.
double PlainInsert(const std::string& path, const std::vector<std::string>& schema, const std::vector<Table>& tables) {
    Sqlite::Database db(path);
    for (const std::string& sql : schema) db.Exec(sql);
    const double start = Posix::ThreadCpuSeconds();
    db.Exec("BEGIN");
    for (const Table& table : tables) {
        Sqlite::Statement insert = db.Prepare(table.insert);
        for (const std::vector<Value>& row : table.rows) {
            for (std::size_t i = 0; i < row.size(); ++i) {
                const int index = int(i) + 1;
                if (const auto* n = std::get_if<std::int64_t>(&row[i]))
                    insert.Bind(index, *n);
                else if (const auto* d = std::get_if<double>(&row[i]))
                    insert.Bind(index, *d);
                else if (const auto* s = std::get_if<std::u16string>(&row[i]))
                    insert.Bind(index, *s);
                else
                    insert.BindNull(index);
            }
            insert.Step();
            insert.Reset();
        }
    }
    db.Exec("COMMIT");
    return Posix::ThreadCpuSeconds() - start;
}

void BM_DatabaseImport(benchmark::State& state) {
    const unsigned n = unsigned(state.range(0));
    const fs::path root = fs::temp_directory_path() / ("ks6-dbbench-" + std::to_string(std::random_device{}()));
    double qmhostCpu = 0, sqliteCpu = 0;
    long peakKiB = 0;
    std::size_t rows = 0;
    for (auto _ : state) {
        fs::remove_all(root);
        const fs::path home = ReplayHome(root / "home", n);
        const TimedRun run = TimedImport(home);
        if (!run.error.empty()) {
            state.SkipWithError(run.error.c_str());
            break;
        }
        qmhostCpu += run.cpu;
        peakKiB = std::max(peakKiB, run.peakKiB);
        std::vector<std::string> schema;
        std::vector<Table> tables;
        ReadDatabase((home / "Database/qmhost.db").string(), schema, tables);
        rows = 0;
        for (const Table& table : tables) rows += table.rows.size();
        sqliteCpu += PlainInsert((root / "plain.db").string(), schema, tables);
    }
    fs::remove_all(root);
    const double runs = double(state.iterations());
    state.counters["qmhost_cpu_s"] = qmhostCpu / runs;
    state.counters["sqlite_cpu_s"] = sqliteCpu / runs;
    state.counters["ratio"] = qmhostCpu / sqliteCpu;
    state.counters["qmhost_peak_MiB"] = double(peakKiB) / 1024.0;
    state.counters["rows"] = double(rows);
    state.counters["tests"] = double(n);
}

BENCHMARK(BM_DatabaseImport)
    ->Arg(1000)
    ->Arg(5000)
    ->Iterations(1)
    ->Repetitions(3)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

// The one report of the database copied until it holds `reports`, as that many imports into its
// facility leave it: each copy with ids of its own (its result rows, groups and instruments
// shifted by the first report's count), the next report number, and the facility's and the
// generators' counters where the last import leaves them.
void CopyReport(const std::string& path, std::int64_t reports) {
    Sqlite::Database db(path);
    const auto one = [&db](const std::string& sql) {
        Sqlite::Statement statement = db.Prepare(sql);
        return statement.Step() ? statement.ColumnInt64(0) : 0;
    };
    if (one("SELECT count(*) FROM EI_TEST_REPORT") != 1 || one("SELECT max(K_ID) FROM EI_TEST_REPORT") != 1)
        throw std::runtime_error("the database holds no single report 1");
    const std::int64_t groups = one("SELECT max(K_ID) FROM EI_TRI_GROUP");
    const std::string copies = "WITH RECURSIVE copy(k) AS (SELECT 1 UNION ALL SELECT k + 1 FROM copy WHERE k < " +
                               std::to_string(reports - 1) + ") ";
    const struct {
        const char* table;
        std::map<std::string, std::string> shifted;  // column -> its value in copy k
    } tables[] = {
        {"EI_TEST_REPORT", {{"K_ID", "K_ID + k"}, {"F_NO", "CAST(K_ID + k AS TEXT)"}}},
        {"EI_TRI_GROUP", {{"K_TEST_REPORT_ID", "K_TEST_REPORT_ID + k"}}},
        {"EI_TRI_RESULT",
         {{"K_TEST_REPORT_ID", "K_TEST_REPORT_ID + k"}, {"K_GROUP_ID", "K_GROUP_ID + k * " + std::to_string(groups)}}},
        {"EI_USED_TEST_EQUIPMENT", {{"K_TEST_REPORT_ID", "K_TEST_REPORT_ID + k"}}},
    };
    db.Exec("BEGIN");
    for (const auto& [table, shifted] : tables) {
        const std::int64_t count = one(std::string("SELECT max(K_ID) FROM ") + table);
        Sqlite::Statement columns = db.Prepare(std::string("SELECT * FROM ") + table + " LIMIT 0");
        std::string names, values;
        for (int i = 0; i < columns.ColumnCount(); ++i) {
            const std::string name = columns.ColumnName(i);
            const auto found = shifted.find(name);
            names += (i ? ", " : "") + name;
            values += (i ? ", " : "") + (found != shifted.end() ? found->second
                                         : name == "K_ID"       ? "K_ID + k * " + std::to_string(count)
                                                                : name);
        }
        db.Exec(copies + "INSERT INTO " + table + " (" + names + ") SELECT " + values + " FROM copy CROSS JOIN " +
                table + " ORDER BY k, " + table + ".rowid");
        db.Exec(std::string("UPDATE QM_ID_GENERATOR SET F_NEXT = (SELECT max(K_ID) FROM ") + table +
                ") WHERE F_TABLE = '" + table + "'");
    }
    const std::string last = std::to_string(reports);
    db.Exec("UPDATE EI_FACILITY SET K_TEST_REPORT_ID = " + last + ", F_REPORT_NO_GEN = " + last);
    db.Exec("UPDATE QM_NUMBER_GENERATOR SET F_NEXT = " + last + " WHERE F_SCOPE = 'part2'");
    db.Exec("COMMIT");
}

// The databases of the history benchmark, made once: a replay home whose import made the first
// report, and copies of its database that hold 1 and 1000 reports.
struct History {
    fs::path root, home;
    std::map<std::int64_t, fs::path> databases;  // by reports held
    std::string error;

    History() : root(fs::temp_directory_path() / ("ks6-historybench-" + std::to_string(std::random_device{}()))) {
        home = ReplayHome(root / "home", 107);
        const TimedRun first = TimedImport(home);
        if (!first.error.empty()) {
            error = first.error;
            return;
        }
        try {
            for (std::int64_t reports : {1, 1000}) {
                const fs::path copy = root / ("history-" + std::to_string(reports) + ".db");
                fs::copy_file(home / "Database/qmhost.db", copy);
                if (reports > 1) CopyReport(copy.string(), reports);
                databases[reports] = copy;
            }
        } catch (const std::exception& failure) {
            error = std::string("cannot make the history: ") + failure.what();
        }
    }
    ~History() { fs::remove_all(root); }
    // The import into a fresh copy of the database that holds the reports.
    TimedRun ImportInto(std::int64_t reports) const {
        const fs::path database = home / "Database/qmhost.db";
        fs::remove(database.string() + "-journal");
        fs::copy_file(databases.at(reports), database, fs::copy_options::overwrite_existing);
        TimedRun run = TimedImport(home);
        Sqlite::Database db(database.string());
        Sqlite::Statement count = db.Prepare("SELECT count(*) FROM EI_TEST_REPORT");
        if (run.error.empty() && (!count.Step() || count.ColumnInt64(0) != reports + 1))
            run.error = "the import did not add one report to " + std::to_string(reports);
        return run;
    }
};

void BM_DatabaseImportHistory(benchmark::State& state) {
    static const History history;
    if (!history.error.empty()) {
        state.SkipWithError(history.error.c_str());
        return;
    }
    double cpu1 = 0, cpu1000 = 0;
    for (auto _ : state) {
        const TimedRun small = history.ImportInto(1), large = history.ImportInto(1000);
        if (!small.error.empty() || !large.error.empty()) {
            state.SkipWithError((small.error + large.error).c_str());
            break;
        }
        cpu1 += small.cpu;
        cpu1000 += large.cpu;
    }
    const double runs = double(state.iterations());
    state.counters["qmhost_cpu_s_1"] = cpu1 / runs;
    state.counters["qmhost_cpu_s_1000"] = cpu1000 / runs;
    state.counters["ratio"] = cpu1000 / cpu1;
}

BENCHMARK(BM_DatabaseImportHistory)->Iterations(1)->Repetitions(5)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace
