// The database import of N tests in qmhost, replayed from the cache pair a download of N tests
// writes, against its baseline: a plain SQLite insert of the same rows (every row of every table
// the import leaves, the same schema) in one transaction, one prepared statement per table.
// qmhost_cpu_s and qmhost_peak_MiB are the processor time and peak memory of the whole qmhost
// process (start, replay, import form, database import), as time(1) reports them; sqlite_cpu_s
// is the baseline's processor time, measured in the same run; ratio is the first over the last.
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <variant>
#include <vector>

#include "bench/BenchRoad.h"
#include "platform/posix/Process.h"
#include "platform/sqlite/Sqlite.h"

namespace {

namespace fs = std::filesystem;

// First-use window: OK; import form: Weiter, Yes to the nodes without a type; no existing
// facility; the add-in's hint, the first customer; the summary.
const std::string kAnswers = "\n\n\n\n\n\n\n\n";

// A qmhost home whose add-in replays the cache pair of n tests.
fs::path ReplayHome(const fs::path& root, unsigned n) {
    const fs::path home = root / "home";
    fs::create_directories(home / "UserData/Ini");
    std::ofstream(home / "UserData/Ini/ks6addin.ini", std::ios::binary)
        << "[COMMUNICATION]\r\nUsed port=2\r\n[IMPORT]\r\nData file mode=from\r\n";
    const fs::path cache = home / "UserData/Temp/KESTA_6XX-VELTRONA";
    fs::create_directories(cache);
    bench::WriteCachePair(cache, bench::StoreOf(n));
    return home;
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
        const fs::path home = ReplayHome(root, n);
        // qmhost runs under time(1): a child of this process would count this process's memory
        // as its own peak until it has loaded its program.
        const fs::path measured = root / "time.txt";
        const Posix::ProcessResult run =
            Posix::RunProcess("/usr/bin/time",
                              {"-f", "%U %S %M", "-o", measured.string(), std::string(KS6_BINARY_DIR) + "/qmhost",
                               "--home", home.string(), "import"},
                              kAnswers, std::chrono::minutes(10));
        if (run.exitCode != 0 || run.output.find("Der Import ist abgeschlossen.") == std::string::npos) {
            const std::size_t tail = run.output.size() > 2000 ? run.output.size() - 2000 : 0;
            const std::string error = "qmhost did not import (exit code " + std::to_string(run.exitCode) +
                                      "): " + run.errors + run.output.substr(tail);
            state.SkipWithError(error.c_str());
            break;
        }
        double user = 0, system = 0;
        long peak = 0;
        std::ifstream(measured) >> user >> system >> peak;
        qmhostCpu += user + system;
        peakKiB = std::max(peakKiB, peak);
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

}  // namespace
