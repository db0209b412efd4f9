// The import road in subprocesses, as a user runs it: ks6sim with the sample store on a
// pseudo-terminal, qmhost clicking the import entry (command 204) with the user's answers on its
// standard input; then the replay of the cache pair, and a line that goes down mid-download.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "BTL/UTL_STR_UtilitiesW.h"
#include "instrument/KS6_Driver.h"
#include "instrument/import/DecodeStoredTest.h"
#include "platform/posix/Process.h"
#include "platform/sqlite/Sqlite.h"
#include "platform/win32/Environment.h"
#include "simulator/Store.h"
#include "tests/common/SqlRows.h"
#include "tests/common/TempFolder.h"
#include "tests/common/CacheBlocks.h"
#include "tests/common/Files.h"
#include "tests/common/HangLimit.h"
#include "tests/common/HeldInput.h"
#include "tests/common/LayoutTables.h"
#include "tests/common/AddInWords.h"
#include "tests/e2e/AsUser.h"

namespace {

namespace fs = std::filesystem;

const std::string kBin = KS6_BINARY_DIR;
const std::string kStore = std::string(KS6_SOURCE_DIR) + "/examples/sample_store.json";
using ks6test::kHangLimit;

// Enter on the first-use window and the connection hint; "Alles auswählen" (control 3) in the
// marker filter, typed twice as marker 3 has that number too, then Enter there, in the import form, on the question
// about the nodes without a type, on the facility question, the customer hint and the customer list (no facility to
// choose on the first run); the input ends at the summary, which has only OK.
const std::string kAnswers = "\n\n3\n3\n\n\n\n\n\n\n";

const char kCacheFolder[] = "UserData/Temp/KESTA_6XX-VELTRONA";
const char kHeaderFile[] = "KESTA_6XX-VELTRONA_Header_data";
const char kMeasureFile[] = "KESTA_6XX-VELTRONA_Measure_data";

// The records of a cache file: the blocks after its head, the first of which is their count.
std::vector<std::string> CacheRecords(const std::string& file) {
    const std::string head = std::string(65, '~') + "\r\n", sep = "\r\n" + std::string(65, '-') + "\r\n";
    std::size_t at = file.find(head);
    if (at == std::string::npos) return {};
    std::vector<std::string> blocks;
    for (at += head.size(); at < file.size();) {
        const std::size_t end = file.find(sep, at);
        if (end == std::string::npos) break;
        blocks.push_back(file.substr(at, end - at));
        at = end + sep.size();
    }
    if (blocks.empty() || blocks[0] != std::to_string(blocks.size() - 1)) return {};
    blocks.erase(blocks.begin());
    return blocks;
}

// The items of the import form's tree as the terminal first printed them, without their numbers.
std::vector<std::string> ImportedItems(const std::string& output) {
    const std::size_t form = output.find("== Datenimport ==");
    std::vector<std::string> items;
    if (form == std::string::npos) return items;
    std::istringstream lines(output.substr(form));
    // The text after a line's leading blanks, digits and ". ", or none when the line is not numbered.
    const auto itemText = [](const std::string& line) -> std::optional<std::string> {
        std::size_t at = line.find_first_not_of(" \t");
        const std::size_t digits = at == std::string::npos ? at : line.find_first_not_of("0123456789", at);
        if (digits == std::string::npos || digits == at || line.compare(digits, 2, ". ") != 0) return std::nullopt;
        return line.substr(digits + 2);
    };
    std::string line;
    std::getline(lines, line);  // the caption
    std::getline(lines, line);  // the tree's own line
    while (std::getline(lines, line))
        if (const auto item = itemText(line))
            items.push_back(*item);
        else
            break;
    return items;
}

// The test leaves among them: items without a check image, "Data" aside.
std::size_t TestLeaves(const std::vector<std::string>& items) {
    return std::size_t(std::count_if(items.begin(), items.end(), [](const std::string& item) {
        return item != "Data" && !item.starts_with("[x] ") && !item.starts_with("[ ] ");
    }));
}

// The measured result rows of each test report in the database, oldest report first; a row
// without the running number of its test, which a test left out before it would shift.
std::vector<std::multiset<std::vector<std::string>>> MeasuredRowsByReport(const fs::path& home) {
    const std::string db = (home / "Database/qmhost.db").string();
    std::vector<std::multiset<std::vector<std::string>>> reports;
    for (const auto& report : ks6test::SqlRows(db, "SELECT K_ID FROM EI_TEST_REPORT ORDER BY K_ID")) {
        const auto rows =
            ks6test::SqlRows(db,
                             "SELECT F_TREE_PART_NO, F_ITEM_NO, F_DATE, F_TIME, F_DSGN, F_VALUE, F_UNIT, F_COMMENT, "
                             "F_STD_MEASURING FROM EI_TRI_RESULT WHERE F_CATEGORY = 3 AND K_TEST_REPORT_ID = " +
                                 report[0]);
        reports.emplace_back(rows.begin(), rows.end());
    }
    return reports;
}

bool Includes(const std::multiset<std::vector<std::string>>& all, const std::multiset<std::vector<std::string>>& part) {
    return std::includes(all.begin(), all.end(), part.begin(), part.end());
}

// What the user must never meet: a text missing from its file, a box or form without caption, a
// button without caption, Rich Text shown as markup.
void ExpectEveryTextShown(const std::string& output) {
    for (const char* flaw : {"is missing", "==  ==", "[]", "\\rtf", "Missing Infofile"})
        EXPECT_EQ(output.find(flaw), std::string::npos) << flaw << " in\n" << output;
}

// ks6sim with a store on a pseudo-terminal of its own, stopped when the test leaves.
class Instrument {
public:
    explicit Instrument(std::vector<std::string> extra = {}, const std::string& store = kStore)
        : process_(kBin + "/ks6sim", Arguments(store, std::move(extra))) {
        if (!process_.ReadLine(device_, kHangLimit)) device_.clear();
    }
    const std::string& Device() const { return device_; }

private:
    static std::vector<std::string> Arguments(const std::string& store, std::vector<std::string> extra) {
        // Unpaced: the road is the same, the tests need not wait for the line.
        std::vector<std::string> arguments{store, "--baud", "0"};
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        return arguments;
    }
    Posix::BackgroundProcess process_;
    std::string device_;
};

Posix::ProcessResult Import(const fs::path& home, const std::string& device, const std::string& answers) {
    std::vector<std::string> arguments{"--home", home.string()};
    if (!device.empty()) arguments.insert(arguments.end(), {"--port", "COM3=" + device});
    arguments.push_back("import");
    return Posix::RunProcess(kBin + "/qmhost", arguments, answers, kHangLimit);
}

void SetDataFileMode(const fs::path& home, const std::string& mode) {
    const fs::path ini = home / "UserData/Ini/ks6addin.ini";
    const std::string text = ks6test::FileBytes(ini);
    ASSERT_NE(text.find("Data file mode="), std::string::npos) << text;
    const std::size_t key = text.find("Data file mode=") + std::string("Data file mode=").size();
    std::size_t end = key;
    while (end < text.size() && text[end] >= 'a' && text[end] <= 'z') ++end;
    std::ofstream(ini, std::ios::binary | std::ios::trunc) << text.substr(0, key) + mode + text.substr(end);
}

// A home for qmhost whose add-in looks for the instrument on the simulator's port (COM3) only: the
// machine's own serial ports would each cost the identification's time-out.
std::unique_ptr<ks6test::TempFolder> NewHome(const char* prefix) {
    auto home = std::make_unique<ks6test::TempFolder>(prefix);
    fs::create_directories(home->Path() / "UserData/Ini");
    std::ofstream(home->Path() / "UserData/Ini/ks6addin.ini", std::ios::binary) << "[COMMUNICATION]\r\nUsed port=2\r\n";
    return home;
}

// One live import of the whole sample store, shared by the tests; each works on a copy of its home.
class ImportRoad : public testing::Test {
protected:
    static void SetUpTestSuite() {
        imported = NewHome("qmhost-road-");
        Instrument instrument;
        ASSERT_FALSE(instrument.Device().empty()) << "ks6sim did not start";
        run = Import(imported->Path(), instrument.Device(), kAnswers);
    }
    static void TearDownTestSuite() { imported.reset(); }

    // A home like the one the import left.
    void CopyImportedHome() { fs::copy(imported->Path(), home.Path(), fs::copy_options::recursive); }
    static fs::path Cache(const fs::path& root, const char* file) { return root / kCacheFolder / file; }

    static inline std::unique_ptr<ks6test::TempFolder> imported;
    static inline Posix::ProcessResult run;
    static inline const std::string transferWarning = UnicodeString(ks6test::words::kTransferFault).ToUtf8();
    static inline const std::string damagedCacheWarning = UnicodeString(ks6test::words::kDamagedCache).ToUtf8();
    static inline const std::string testsLeftOut = "Ausgelassene Messungen: ";
    static inline const std::string nothingToImport = UnicodeString(ks6test::words::kNothingToImport).ToUtf8();
    ks6test::TempFolder home{"qmhost-road-copy-"};
};

TEST_F(ImportRoad, ImportsEveryTestOfTheChosenMarkersAndCachesTheirRecords) {
    ASSERT_FALSE(run.timedOut) << run.output;
    ASSERT_EQ(run.exitCode, 0) << run.output << run.errors;
    EXPECT_NE(ks6test::FileBytes(imported->Path() / "Log/qmhost.log").find("import: command 204"), std::string::npos);
    ExpectEveryTextShown(run.output);

    // Every marker was offered; every test with its values reached the import form.
    const Sim::Store store = Sim::LoadStore(kStore);
    std::vector<std::string> headers, data;
    for (const Sim::Marker& marker : store.markers) {
        // The store holds the marker texts as the instrument sends them, in code page 1252.
        const std::string text = UnicodeString(AnsiString(marker.text)).ToUtf8();
        EXPECT_NE(run.output.find(text + " (" + std::to_string(marker.tests.size()) + " Messung)"), std::string::npos)
            << text;
        for (const Sim::StoredTest& test : marker.tests) {
            headers.push_back(test.header);
            data.push_back(test.data);
        }
    }
    // Every test reached the import form, as a leaf of the structure tree.
    EXPECT_EQ(TestLeaves(ImportedItems(run.output)), headers.size()) << run.output;

    // The cache pair holds the instrument's records unchanged, in download order.
    EXPECT_EQ(CacheRecords(ks6test::FileBytes(Cache(imported->Path(), kHeaderFile))), headers);
    EXPECT_EQ(CacheRecords(ks6test::FileBytes(Cache(imported->Path(), kMeasureFile))), data);
    EXPECT_NE(ks6test::FileBytes(Cache(imported->Path(), kHeaderFile)).find("Typ:\t\tKESTA640"), std::string::npos);
}

TEST_F(ImportRoad, DataFileModeFromReplaysTheCacheWithoutTheInstrument) {
    ASSERT_EQ(run.exitCode, 0) << run.output << run.errors;
    CopyImportedHome();
    SetDataFileMode(home.Path(), "from");

    // No instrument and no answers: the first-use window closes, the import form shows the
    // replayed tests and the end of the input cancels it (status 4, cancelled by the user).
    const Posix::ProcessResult replay = Import(home.Path(), "", "");
    ASSERT_FALSE(replay.timedOut) << replay.output;
    ASSERT_EQ(replay.exitCode, 4) << replay.output << replay.errors;
    EXPECT_EQ(replay.output.find("== Hinweis =="), std::string::npos) << "no live download: " << replay.output;
    const std::vector<std::string> items = ImportedItems(replay.output);
    EXPECT_FALSE(items.empty()) << replay.output;
    EXPECT_EQ(items, ImportedItems(run.output));
}

// The README's steps for a replay, carried out on the terminal: the options (command 205), the page
// "Kommunikation" (4 1), F10 for the data file modes, "from" (6 4) and OK; the next import then
// replays the last download without the instrument and stores it.
TEST_F(ImportRoad, TheReadmesReplayStepsWorkOnTheTerminal) {
    ASSERT_EQ(run.exitCode, 0) << run.output << run.errors;
    CopyImportedHome();
    // Enter first closes the first-use window, which this home still shows.
    const Posix::ProcessResult options = Posix::RunProcess(
        kBin + "/qmhost", {"--home", home.Path().string(), "click", "205"}, "\n4 1\nk F10\n6 4\n\n", kHangLimit);
    ASSERT_EQ(options.exitCode, 0) << options.output << options.errors;
    EXPECT_NE(options.output.find("    4. (*) from\n"), std::string::npos) << options.output;
    EXPECT_NE(ks6test::FileBytes(home.Path() / "UserData/Ini/ks6addin.ini").find("Data file mode=from"),
              std::string::npos);

    // Weiter, Yes to the nodes without a type, Yes to the facility, the first facility, OK.
    const Posix::ProcessResult replay = Import(home.Path(), "", "\n\n\n\n\n");
    ASSERT_FALSE(replay.timedOut) << replay.output;
    ASSERT_EQ(replay.exitCode, 0) << replay.output << replay.errors;
    EXPECT_EQ(replay.output.find("== Hinweis =="), std::string::npos) << "no live download: " << replay.output;
    EXPECT_EQ(ImportedItems(replay.output), ImportedItems(run.output));
    EXPECT_NE(replay.output.find("Der Import ist abgeschlossen."), std::string::npos) << replay.output;
    const auto reports =
        ks6test::SqlRows((home.Path() / "Database/qmhost.db").string(), "SELECT count(*) FROM EI_TEST_REPORT");
    EXPECT_EQ(reports, (std::vector<std::vector<std::string>>{{"2"}}));
}

// The result rows of the last test report, without their keys, sorted.
std::vector<std::vector<std::string>> LastReportRows(const fs::path& home) {
    auto rows = ks6test::SqlRows(
        (home / "Database/qmhost.db").string(),
        "SELECT F_GENERAL, F_TREE_PART_NO, F_GROUPING_NO, F_ITEM_NO, F_DATE, F_TIME, F_CATEGORY, F_DSGN, F_VAR_NAME, "
        "F_VALUE_TYPE, F_VALUE, F_UNIT, F_ANSWER, F_COMMENT FROM EI_TRI_RESULT "
        "WHERE K_TEST_REPORT_ID = (SELECT max(K_ID) FROM EI_TEST_REPORT)");
    std::sort(rows.begin(), rows.end());
    return rows;
}

// Cache pairs damaged by editing the pair of a real import, among them each case a user met. A
// replay stores only rows that the whole pair's replay stores for the same test and tells the user
// once how many tests it left out (the tests the pair names less those stored, never more than the
// download held, "?" where nothing tells); the traffic log says truly where the pair deviates.
// Where a block was lost or gained at a place nothing tells, no pair of that file is certain:
// nothing is stored, the user reads at once that there is nothing to import (no form), and the
// status is 1; so it is where a head names no moment. Heads that name two downloads are no pair: the
// user is told so, nothing is stored (status 1). Line ends and NUL bytes after the last record, an
// empty block after the header file's, and a damaged label whose field the other head gives cost
// nothing: all is stored, status 0, and only the log names them. A number of tests left out that no
// whole file bears out is told as a lower bound.
TEST_F(ImportRoad, ADamagedCacheReplaysOnlyTestsOfTheWholePair) {
    ASSERT_EQ(run.exitCode, 0) << run.output << run.errors;
    CopyImportedHome();
    SetDataFileMode(home.Path(), "from");
    const std::string answers = "\n\n\n\n\n\n\n\n";
    const auto replay = [&](const fs::path& root) {
        const Posix::ProcessResult result = Import(root, "", answers);
        EXPECT_FALSE(result.timedOut) << result.output;
        return result;
    };
    const std::string header = ks6test::FileBytes(Cache(home.Path(), kHeaderFile));
    const std::string measure = ks6test::FileBytes(Cache(home.Path(), kMeasureFile));
    const std::size_t stored = CacheRecords(header).size();
    ASSERT_GT(stored, 60u);

    ks6test::TempFolder wholeHome("qmhost-road-whole-");
    fs::copy(home.Path(), wholeHome.Path(), fs::copy_options::recursive);
    const Posix::ProcessResult whole = replay(wholeHome.Path());
    ASSERT_EQ(whole.exitCode, 0) << whole.output << whole.errors;
    const auto wholeRows = LastReportRows(wholeHome.Path());
    ASSERT_FALSE(wholeRows.empty());

    using Damage = std::function<std::string(std::string)>;
    // Record k of a file is block k (block 0 is the count); its separator ends the block.
    const auto separator = [](std::size_t record, std::size_t place, std::size_t erase, std::string insert) -> Damage {
        return [=](std::string file) {
            return file.replace(ks6test::CacheBlockSpans(file)[record].second - 69 + place, erase, insert);
        };
    };
    const auto separatorByte = [&](std::size_t record, std::size_t place) { return separator(record, place, 1, "x"); };
    const auto removed = [](std::size_t record) -> Damage {
        return [=](std::string file) {
            const auto [begin, end] = ks6test::CacheBlockSpans(file)[record];
            return file.erase(begin, end - begin);
        };
    };
    const auto repeated = [](std::size_t record) -> Damage {
        return [=](std::string file) {
            const auto [begin, end] = ks6test::CacheBlockSpans(file)[record];
            return file.insert(begin, file.substr(begin, end - begin));
        };
    };
    const auto cutInside = [](std::size_t record) -> Damage {
        return [=](std::string file) {
            const auto [begin, end] = ks6test::CacheBlockSpans(file)[record];
            return file.substr(0, (begin + end) / 2);
        };
    };
    const auto count = [](std::string text) -> Damage {
        return [=](std::string file) {
            const auto [begin, end] = ks6test::CacheBlockSpans(file)[0];
            return file.replace(begin, end - 69 - begin, text);
        };
    };
    const auto appended = [](std::string tail) -> Damage { return [=](std::string file) { return file + tail; }; };
    const auto both = [](Damage first, Damage second) -> Damage {
        return [=](std::string file) { return second(first(file)); };
    };
    // The last digit of the year in the head's date: another day's download.
    const Damage otherDay = [](std::string file) {
        const std::size_t at = file.find(" / ", file.find("\tDate/Time:\t")) - 1;
        file[at] = file[at] == '9' ? '0' : char(file[at] + 1);
        return file;
    };
    const Damage typeLabel = [](std::string file) { return file.replace(file.find("\tTyp:") + 3, 1, "q"); };
    // A digit of the head's time made a letter: the head names no moment.
    const Damage noMoment = [](std::string file) {
        return file.replace(file.find(':', file.find("\tDate/Time:\t") + 12) + 1, 1, "x");
    };
    // The head's date and time line with another value, or with blanks doubled around its "/".
    const auto dated = [](std::string value) -> Damage {
        return [=](std::string file) {
            const std::size_t at = file.find("\tDate/Time:\t") + 12;
            return file.replace(at, file.find("\r\n", at) - at, value);
        };
    };
    const Damage secondDate = [](std::string file) {
        const std::size_t at = file.find("\tVersion ");
        return file.insert(at, "\tDate/Time:\t05.03.2026 / 11:00:00\r\n");
    };
    const Damage dateBlanks = [](std::string file) {
        return file.replace(file.find(" / ", file.find("\tDate/Time:\t")), 3, "  /  ");
    };
    // No file at all.
    const std::string kMissing = "(missing)";
    const Damage missing = [&kMissing](std::string) { return kMissing; };
    const std::string block = "\r\n" + std::string(65, '-') + "\r\n";
    const Damage none;
    const std::string all = std::to_string(stored), boxes = testsLeftOut;
    const struct {
        const char* label;
        Damage header, measure;
        std::size_t kept;    // the leading tests still paired
        std::string box;     // the box's words after its text: the tests left out; empty for no box
        std::string logged;  // a line of the traffic log
    } cases[] = {
        {"a separator byte of the measure file changed", none, separatorByte(10, 30), 9,
         boxes + std::to_string(stored - 9), "Cache file: the separator after record 10 is damaged"},
        {"a separator byte of the header file changed", separatorByte(30, 0), none, 29,
         boxes + std::to_string(stored - 29), "Cache file: the separator after record 30 is damaged"},
        {"a dash dropped from the header file's separator after record 54", separator(54, 40, 1, ""), none, 53,
         boxes + std::to_string(stored - 53), "Cache file: the separator after record 54 is damaged"},
        {"a record block removed from the measure file", none, removed(10), 0, boxes + all,
         "whole records where its count names " + all + ", and it ends after a separator: a record is missing"},
        {"the header file lacking its last block", removed(stored), none, 0, boxes + all,
         "a record is missing or its count is wrong"},
        {"the measure file cut inside record 50", none, cutInside(50), 49, boxes + std::to_string(stored - 49),
         "49 of its " + all + " records whole, then it is cut short"},
        {"the header file's count changed", count("200"), none, 0, boxes + "mindestens " + all,
         "Cache files disagree: 200 header records"},
        {"the measure file's last record repeated and its count one up", none,
         both(repeated(stored), count(std::to_string(stored + 1))), 0, boxes + "mindestens " + all,
         "Cache files disagree"},
        {"the measure file's last record removed and its count one down", none,
         both(removed(stored), count(std::to_string(stored - 1))), 0,
         boxes + "mindestens " + std::to_string(stored - 1), "Cache files disagree"},
        {"both date lines with blanks doubled", dateBlanks, dateBlanks, 0, boxes + all,
         "its date and time line is not as written"},
        {"heads of 5 March and 5 April, five minutes apart if read month first", dated("05.03.2026 / 23:58:00"),
         dated("05.04.2026 / 00:03:00"), 0, UnicodeString(ks6test::words::kCacheOfTwoDownloads).ToUtf8(),
         "Cache files are of two downloads: the header file's head names \"05.03.2026 / 23:58:00 / "},
        {"the header file's count 1x7", count("1x7"), none, 0, boxes + all, "Cache file's count block is no number"},
        {"the header file's count 0", count("0"), none, 0, boxes + all,
         "Cache file holds " + all + " records where its count names 0"},
        {"the header file's count 0 and the file cut inside record 1", both(count("0"), cutInside(1)), none, 0,
         boxes + all, "Cache file holds its 0 records, then "},
        {"both counts one down and the header file cut inside record 54",
         both(count(std::to_string(stored - 1)), cutInside(54)), count(std::to_string(stored - 1)), 0,
         boxes + "mindestens 54", "Cache file holds " + all + " records where its count names"},
        {"a second date and time line in the measure file's head, an hour later", none, secondDate, 0, boxes + all,
         "Cache file head damaged: its date and time line is not as written"},
        {"header record 1 repeated, then the file cut inside its last record", both(repeated(1), cutInside(stored + 1)),
         none, 0, boxes + all, "bytes of another: a record was gained or its count is wrong"},
        {"measure record 1 repeated, then the file cut inside its last record", none,
         both(repeated(1), cutInside(stored + 1)), 0, boxes + all, "a record was gained or its count is wrong"},
        {"measure record 7 repeated and a dash added to the separator after record 4", none,
         both(repeated(7), separator(4, 40, 0, "-")), 0, boxes + all,
         "records where its count names " + all + ": a record was gained or its count is wrong"},
        {"a byte dropped from the separator after the header count, a record repeated",
         both(repeated(60), separator(0, 40, 1, "")), none, 0, boxes + all,
         "Cache file: the separator after its record count is damaged"},
        {"measure record 30 removed and 16 NUL bytes appended", none,
         both(removed(30), appended(std::string(16, '\0'))), 0, boxes + all,
         "and 16 bytes of line ends and NUL bytes: a record is missing"},
        {"header record 1 repeated, the measure count one up", repeated(1), count(std::to_string(stored + 1)), 0,
         boxes + "?", "Cache files disagree"},
        {"both counts one up", count(std::to_string(stored + 1)), count(std::to_string(stored + 1)), 0, boxes + "?",
         "a record is missing or its count is wrong"},
        {"the header file of another day's download", otherDay, none, 0,
         UnicodeString(ks6test::words::kCacheOfTwoDownloads).ToUtf8(), "Cache files are of two downloads"},
        {"the label \"Typ\" of the header file made \"Tyq\"", typeLabel, none, stored, "",
         "Cache file head not as written, which costs no record: the line Typ, whose field is read from the other "
         "file"},
        {"a digit of the header file's time no digit", noMoment, none, 0, boxes + all,
         "Cache file head damaged: its date and time line is not as written"},
        {"the header file's count one up and the file cut inside record 54, no measure file",
         both(count(std::to_string(stored + 1)), cutInside(54)), missing, 0, boxes + "mindestens 54",
         "53 of its " + std::to_string(stored + 1) + " records whole, then it is cut short"},
        {"a line end after the header file's last record", appended("\r\n"), none, stored, "",
         "Cache file holds 2 bytes after its last record, which make no record"},
        {"NUL bytes after the measure file's last record", none, appended(std::string(7, '\0')), stored, "",
         "Cache file holds 7 bytes after its last record"},
        {"an empty block after the header file's last record", appended(block), none, stored, "",
         "Cache file holds an empty block after its last record"},
        {"both files cut inside record 2", cutInside(2), cutInside(2), 1, boxes + std::to_string(stored - 1),
         "1 of its " + all + " records whole, then it is cut short"},
        {"both files cut inside record 54", cutInside(54), cutInside(54), 53, boxes + std::to_string(stored - 53),
         "53 of its " + all + " records whole, then it is cut short"},
        {"record 3 removed and a separator byte after record 9 changed in the measure file", none,
         both(removed(3), separatorByte(8, 30)), 0, boxes + all, "a record is missing or its count is wrong"},
    };
    const std::string twoDownloads = UnicodeString(ks6test::words::kCacheOfTwoDownloads).ToUtf8();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        ks6test::TempFolder damaged("qmhost-road-damaged-");
        fs::copy(home.Path(), damaged.Path(), fs::copy_options::recursive);
        for (const auto& [damage, file, bytes] :
             {std::tuple(c.header, kHeaderFile, &header), std::tuple(c.measure, kMeasureFile, &measure)}) {
            if (!damage) continue;
            const std::string damagedBytes = damage(*bytes);
            if (damagedBytes == kMissing)
                fs::remove(Cache(damaged.Path(), file));
            else
                std::ofstream(Cache(damaged.Path(), file), std::ios::binary | std::ios::trunc) << damagedBytes;
        }

        const Posix::ProcessResult result = replay(damaged.Path());
        const bool refused = c.box == twoDownloads;
        EXPECT_EQ(result.exitCode, c.box.empty() ? 0 : c.kept > 0 ? 7 : 1) << result.output << result.errors;
        ExpectEveryTextShown(result.output);
        // The box, once, with what it says: how many tests were left out, or that the files are no pair.
        const std::string box = "== QUILLMARK ==\n" + (refused ? c.box : damagedCacheWarning + "\n\n" + c.box) + "\n";
        if (c.box.empty()) {
            EXPECT_EQ(result.output.find(damagedCacheWarning), std::string::npos) << result.output;
        } else {
            const std::size_t shown = result.output.find(box);
            EXPECT_NE(shown, std::string::npos) << result.output;
            EXPECT_EQ(result.output.find(refused ? twoDownloads : damagedCacheWarning, shown + box.size()),
                      std::string::npos)
                << "told once";
            EXPECT_EQ(result.output.find(refused ? damagedCacheWarning : twoDownloads), std::string::npos);
        }
        EXPECT_EQ(TestLeaves(ImportedItems(result.output)), c.kept) << result.output;
        const std::string log = ks6test::FileBytes(damaged.Path() / "UserData/Log/ks6addin.log");
        EXPECT_NE(log.find(c.logged), std::string::npos) << log;
        for (const char* untrue : {"no data record", "no header record", "the others lost", "without a record count"})
            EXPECT_EQ(log.find(untrue), std::string::npos) << untrue << " in\n" << log;
        const auto rows = LastReportRows(damaged.Path());
        if (c.kept == 0) {
            // No form without a test: the word that there is nothing to import comes at once.
            EXPECT_EQ(result.output.find("== Datenimport =="), std::string::npos) << result.output;
            EXPECT_EQ(result.output.find(nothingToImport) != std::string::npos, !refused) << result.output;
            EXPECT_EQ(ks6test::SqlRows((damaged.Path() / "Database/qmhost.db").string(),
                                       "SELECT count(*) FROM EI_TEST_REPORT"),
                      (std::vector<std::vector<std::string>>{{"1"}}))
                << "the live import's report alone";
            continue;
        }
        ASSERT_FALSE(rows.empty());
        // The rows carry their test's running number: a reading under another test would not be found.
        EXPECT_TRUE(std::includes(wholeRows.begin(), wholeRows.end(), rows.begin(), rows.end()))
            << "every stored row is a row of the whole pair's replay for the same test";
        if (c.kept == stored) {
            EXPECT_EQ(rows, wholeRows);
        }
    }
}

// A download writes one moment into both heads, in the order of its locale: the pair replays whole
// under any locale, also where the locale's order reads no day of the calendar in it. Heads whose
// dates differ in form are two downloads.
TEST_F(ImportRoad, AGenuinePairReplaysUnderAnyLocale) {
    ASSERT_EQ(run.exitCode, 0) << run.output << run.errors;
    CopyImportedHome();
    SetDataFileMode(home.Path(), "from");
    const auto results = [](const fs::path& root) {
        return ks6test::SqlRows((root / "Database/qmhost.db").string(), "SELECT count(*) FROM EI_TRI_RESULT")[0][0];
    };
    const std::string before = results(home.Path());
    const auto dated = [](std::string file, const std::string& value) {
        const std::size_t at = file.find("\tDate/Time:\t") + 12;
        return file.replace(at, file.find("\r\n", at) - at, value);
    };
    const struct {
        std::vector<std::string> environment;
        const char *headerDate, *measureDate;
        int status;
    } cases[] = {
        {{"LANG=en_GB.UTF-8"}, "12/14/2026 / 11:50:58", "12/14/2026 / 11:50:58", 0},
        {{"LANG=en_US.UTF-8"}, "14/12/2026 / 11:50:58", "14/12/2026 / 11:50:58", 0},
        {{"LANG=de_DE.UTF-8", "LC_TIME=en_GB.UTF-8"}, "12/14/2026 / 11:50:58", "12/14/2026 / 11:50:58", 0},
        {{"LANG=en_GB.UTF-8"}, "05.03.2026 / 10:20:30", "05/03/2026 / 10:25:00", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.environment.back() + ": " + c.headerDate + ", " + c.measureDate);
        ks6test::TempFolder replayed("qmhost-road-locale-");
        fs::copy(home.Path(), replayed.Path(), fs::copy_options::recursive);
        for (const auto& [file, date] :
             {std::pair(kHeaderFile, c.headerDate), std::pair(kMeasureFile, c.measureDate)}) {
            const fs::path path = Cache(replayed.Path(), file);
            const std::string bytes = dated(ks6test::FileBytes(path), date);
            std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
        }
        std::vector<std::string> arguments{"LC_ALL=", "LC_TIME=", "LC_NUMERIC=", "LC_MESSAGES="};
        arguments.insert(arguments.end(), c.environment.begin(), c.environment.end());
        arguments.insert(arguments.end(), {kBin + "/qmhost", "--home", replayed.Path().string(), "import"});
        const Posix::ProcessResult result = Posix::RunProcess("env", arguments, "\n\n\n\n\n\n\n\n", kHangLimit);
        ASSERT_FALSE(result.timedOut) << result.output;
        EXPECT_EQ(result.exitCode, c.status) << result.output << result.errors;
        EXPECT_EQ(result.output.find(damagedCacheWarning), std::string::npos) << result.output;
        const bool two =
            result.output.find(UnicodeString(ks6test::words::kCacheOfTwoDownloads).ToUtf8()) != std::string::npos;
        EXPECT_EQ(two, c.status != 0) << result.output;
        EXPECT_EQ(std::stoi(results(replayed.Path())) - std::stoi(before), c.status == 0 ? std::stoi(before) : 0);
    }
}

// The label "Typ" damaged in both heads: the user hears that the instrument's type could not be read,
// and what lacks it. The database takes nothing from the heads: every row is stored, status 0. The
// module receives the instrument's identity without its type beside every result: the outcome line
// says that the identity is incomplete (status 7), not that tests were left out.
TEST_F(ImportRoad, AnInstrumentFieldNeitherHeadGivesIsToldWithWhatLacksIt) {
    ASSERT_EQ(run.exitCode, 0) << run.output << run.errors;
    CopyImportedHome();
    SetDataFileMode(home.Path(), "from");
    for (const char* file : {kHeaderFile, kMeasureFile}) {
        std::string bytes = ks6test::FileBytes(Cache(home.Path(), file));
        bytes.replace(bytes.find("\tTyp:") + 3, 1, "q");
        std::ofstream(Cache(home.Path(), file), std::ios::binary | std::ios::trunc) << bytes;
    }
    const std::string unread =
        UTL::ReplaceFirst(ks6test::words::kUnreadInstrumentFields, u"%FIELDS%", u"„Typ“").ToUtf8() + "\n";

    const Posix::ProcessResult menu = Import(home.Path(), "", "\n\n\n\n\n\n\n\n");
    ASSERT_FALSE(menu.timedOut) << menu.output;
    EXPECT_EQ(menu.exitCode, 0) << menu.output << menu.errors;
    EXPECT_NE(menu.output.find(unread + UnicodeString(ks6test::words::kNothingLacksUnreadFields).ToUtf8()),
              std::string::npos)
        << menu.output;
    EXPECT_EQ(menu.output.find(damagedCacheWarning), std::string::npos) << menu.output;
    EXPECT_EQ(TestLeaves(ImportedItems(menu.output)), TestLeaves(ImportedItems(run.output)));

    const Posix::ProcessResult module = Posix::RunProcess(
        kBin + "/qmhost", {"--home", home.Path().string(), "module-import", "--kind", "0"}, "\n\n\n\n\n\n", kHangLimit);
    ASSERT_FALSE(module.timedOut) << module.output;
    EXPECT_EQ(module.exitCode, 7) << module.output << module.errors;
    EXPECT_NE(module.output.find(unread + UnicodeString(ks6test::words::kModuleIdentityIncomplete).ToUtf8()),
              std::string::npos)
        << module.output;
    EXPECT_NE(module.output.find("outcome: done, the instrument's identity incomplete (exit status 7)"),
              std::string::npos)
        << module.output;
    EXPECT_EQ(module.output.find(damagedCacheWarning), std::string::npos) << module.output;
}

// A store whose test keeps only the first 3 bytes of its data record (marker B's first test, code 5,
// whose whole record gives 200 mA and three more values), as the instrument may store it. The
// download stores what the value builder makes of it (the test current 0, as the references have
// it), shows nothing about it and ends with status 0; the traffic log has one line with the record's
// length and the length its layout reads. The replay of its cache pair, on the menu road and on the
// module road, does the same.
TEST(ShortRecord, IsStoredAsItArrivedAndNamedInTheLogOnly) {
    const auto home = NewHome("qmhost-short-");
    std::string store = ks6test::FileBytes(kStore);
    const std::size_t data = store.find("\"data\": \"", store.find("\"number\": 5,")) + 9;
    store.erase(data + 8, store.find('"', data) - data - 8);  // "11 00 00"
    const fs::path storeFile = home->Path() / "short_store.json";
    std::ofstream(storeFile, std::ios::binary) << store;
    const std::string db = (home->Path() / "Database/qmhost.db").string();
    const auto test5 = [&](int report) {
        return ks6test::SqlRows(db,
                                "SELECT F_DSGN, F_VALUE, F_UNIT FROM EI_TRI_RESULT WHERE F_GROUPING_NO = 5 AND "
                                "K_TEST_REPORT_ID = " +
                                    std::to_string(report) + " ORDER BY F_ITEM_NO");
    };
    const std::vector<std::vector<std::string>> asStored{{"Prüfwert", "0", "mA"}};
    // Nothing is told, and the log names the test once.
    const auto toldNowhereButTheLog = [&](const Posix::ProcessResult& run, const std::string& logged) {
        EXPECT_EQ(run.exitCode, 0) << run.output << run.errors;
        EXPECT_EQ(run.output.find("== QUILLMARK ==\n" + UnicodeString(ks6test::words::kTransferFault).ToUtf8()),
                  std::string::npos)
            << run.output;
        EXPECT_EQ(run.output.find(UnicodeString(ks6test::words::kDamagedCache).ToUtf8()), std::string::npos);
        EXPECT_EQ(run.output.find("unvollständig"), std::string::npos) << run.output;
        EXPECT_EQ(run.output.find("Ausgelassene Messungen"), std::string::npos) << run.output;
        const std::string log = ks6test::FileBytes(home->Path() / "UserData/Log/ks6addin.log");
        const std::size_t at = log.find(logged);
        EXPECT_NE(at, std::string::npos) << log;
        EXPECT_EQ(log.find(logged, at + 1), std::string::npos) << "one line";
    };
    {
        Instrument instrument({}, storeFile.string());
        ASSERT_FALSE(instrument.Device().empty()) << "ks6sim did not start";
        const Posix::ProcessResult run = Import(home->Path(), instrument.Device(), kAnswers);
        ASSERT_FALSE(run.timedOut) << run.output;
        toldNowhereButTheLog(run, "Test 5 of marker B: data record of 3 bytes, its layout reads 29");
        EXPECT_EQ(test5(1), asStored);
    }
    SetDataFileMode(home->Path(), "from");
    const Posix::ProcessResult replay = Import(home->Path(), "", std::string(9, '\n'));
    ASSERT_FALSE(replay.timedOut) << replay.output;
    toldNowhereButTheLog(replay, "Stored test 5: data record of 3 bytes, its layout reads 29");
    EXPECT_EQ(test5(2), asStored);
    const Posix::ProcessResult module =
        Posix::RunProcess(kBin + "/qmhost", {"--home", home->Path().string(), "module-import", "--kind", "2"},
                          std::string(9, '\n'), kHangLimit);
    ASSERT_FALSE(module.timedOut) << module.output;
    EXPECT_EQ(module.exitCode, 0) << module.output << module.errors;
    EXPECT_EQ(module.output.find("unvollständig"), std::string::npos) << module.output;
    EXPECT_NE(module.output.find("outcome: done (exit status 0)"), std::string::npos) << module.output;
}

// A whole marker left out is named in German whatever its count: its only test, or all of a number
// the instrument did not tell. A store of two markers, "Küche" (A) with one test and "Flur" (B) with
// two; the list of "Küche" is refused, and its count too.
TEST(LeftOutMarker, IsNamedInGermanForOneTestAndForACountNotKnown) {
    const Sim::Store sample = Sim::LoadStore(kStore);
    const auto hex = [](const std::string& bytes) {
        std::string text;
        for (const char c : bytes) UTL::AppendHexByte(text, static_cast<unsigned char>(c));
        return text;
    };
    const auto test = [&](unsigned number, const Sim::StoredTest& stored) {
        return "{\"number\": " + std::to_string(number) + ", \"header\": \"" + hex(stored.header) + "\", \"data\": \"" +
               hex(stored.data) + "\"}";
    };
    const std::vector<Sim::StoredTest>& tests = sample.markers[0].tests;
    const auto home = NewHome("qmhost-marker-words-");
    const fs::path storeFile = home->Path() / "two_markers.json";
    std::ofstream(storeFile, std::ios::binary)
        << "{\"identity\": {\"model\": \"" + sample.identity.model + "\", \"serial\": \"" + sample.identity.serial +
               "\", \"firmware\": \"" + sample.identity.firmware +
               "\"}, \"markers\": [{\"letter\": \"A\", \"text\": \"Küche\", \"tests\": [" + test(1, tests[0]) +
               "]}, {\"letter\": \"B\", \"text\": \"Flur\", \"tests\": [" + test(2, tests[1]) + ", " +
               test(3, tests[2]) + "]}]}";
    const struct {
        std::vector<std::string> faults;
        const char* told;
    } cases[] = {
        {{"--fault", "nak@list:A"},
         "Ausgelassene Messungen: 1\nMarker „Küche“: seine einzige Messung (die Liste der Messungen war nicht "
         "lesbar)\n"},
        {{"--fault", "nak@count:A", "--fault", "nak@list:A"},
         "Ausgelassene Messungen: ?\nMarker „Küche“: alle Messungen, Anzahl unbekannt (die Liste der Messungen war "
         "nicht lesbar)\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.faults.back());
        fs::remove_all(home->Path() / "Database");
        Instrument instrument(c.faults, storeFile.string());
        ASSERT_FALSE(instrument.Device().empty()) << "ks6sim did not start";
        const Posix::ProcessResult run = Import(home->Path(), instrument.Device(), kAnswers + "\n");
        ASSERT_FALSE(run.timedOut) << run.output;
        EXPECT_EQ(run.exitCode, 7) << run.output << run.errors;
        EXPECT_NE(run.output.find(UnicodeString(ks6test::words::kTransferFaultWentOn).ToUtf8() + "\n\n" + c.told),
                  std::string::npos)
            << run.output;
        EXPECT_EQ(ks6test::SqlRows((home->Path() / "Database/qmhost.db").string(),
                                   "SELECT count(DISTINCT F_GROUPING_NO) FROM EI_TRI_RESULT WHERE F_CATEGORY = 3"),
                  (std::vector<std::vector<std::string>>{{"2"}}))
            << "the tests of Flur";
    }
}

// What a download of every marker of the store brings when the line goes down at test `test`
// (from 0) of marker `marker` (from 0): the tests that arrive whole, and what the warning names.
struct CLostLine {
    std::size_t arrived = 0;
    std::vector<KS6::CDriver::CLeftOut> leftOut;
};
CLostLine LostLine(const Sim::Store& store, std::size_t marker, std::size_t test) {
    using LeftOut = KS6::CDriver::CLeftOut;
    CLostLine lost;
    for (std::size_t m = 0; m < store.markers.size(); ++m) {
        const Sim::Marker& each = store.markers[m];
        const UnicodeString name(AnsiString(each.text));
        if (m > marker) {
            lost.leftOut.push_back(LeftOut::UnreachedMarker(name, int(each.tests.size())));
            continue;
        }
        for (std::size_t t = 0; t < each.tests.size(); ++t) {
            if (m == marker && t >= test)
                lost.leftOut.push_back(LeftOut::Test(name, int(each.tests[t].number)));
            else
                ++lost.arrived;
        }
    }
    return lost;
}

// The line goes down in the middle of a marker and between two: the tests that arrived whole reach
// the import form and are stored, each row a row of the whole import; the warning names every test
// that did not come; the previous cache pair stays (it stands for every chosen marker or none), and
// the traffic log says why.
TEST_F(ImportRoad, ALineLostMidDownloadKeepsWhatArrivedAndNamesTheRest) {
    ASSERT_EQ(run.exitCode, 0) << run.output << run.errors;
    const Sim::Store store = Sim::LoadStore(kStore);
    // Marker B's first test follows marker A's.
    const std::string markerBFirstHeader = "header:" + std::to_string(store.markers[0].tests.size() + 1);
    const struct {
        const char* where;
        std::string closeAfter;    // the last request answered, as ks6sim aims at it
        std::size_t marker, test;  // the test the line goes down on (from 0)
        const char* named;         // a line of the warning, as the user reads it
    } cases[] = {
        {"on the header of marker A's third test", "data:2", 0, 2, "Marker „UV Erdgeschoss“, Messung 3"},
        {"on the data of marker B's first test", markerBFirstHeader, 1, 0,
         "Marker „Netzanalyse“: alle 38 Messungen (die Übertragung wurde vorher unterbrochen)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.where);
        fs::remove_all(home.Path());
        CopyImportedHome();
        const std::string header = ks6test::FileBytes(Cache(home.Path(), kHeaderFile));
        const std::string measure = ks6test::FileBytes(Cache(home.Path(), kMeasureFile));
        const CLostLine expected = LostLine(store, c.marker, c.test);
        ASSERT_GT(expected.arrived, 0u);

        Instrument instrument({"--close-after", c.closeAfter});
        ASSERT_FALSE(instrument.Device().empty()) << "ks6sim did not start";
        // One Enter more, for the warning; the facility is the one the whole import made.
        const Posix::ProcessResult cut = Import(home.Path(), instrument.Device(), kAnswers + "\n");
        ASSERT_FALSE(cut.timedOut) << cut.output;
        EXPECT_EQ(cut.exitCode, 7) << "done, tests left out: " << cut.output << cut.errors;
        EXPECT_NE(cut.output.find("outcome: done, tests left out (exit status 7)"), std::string::npos);

        // The warning, titled with the host's application title, counts and names what did not come.
        const std::string warning = transferWarning + KS6::LeftOutText(expected.leftOut).ToUtf8();
        EXPECT_NE(cut.output.find("== QUILLMARK ==\n" + warning + "\n<1> [OK]"), std::string::npos) << warning << "\n"
                                                                                                    << cut.output;
        EXPECT_NE(cut.output.find(c.named), std::string::npos) << cut.output;
        ExpectEveryTextShown(cut.output);
        EXPECT_EQ(TestLeaves(ImportedItems(cut.output)), expected.arrived) << cut.output;

        // Stored: the rows of the tests that arrived, each one a row of the whole import.
        const auto reports = MeasuredRowsByReport(home.Path());
        ASSERT_EQ(reports.size(), 2u);
        EXPECT_FALSE(reports[1].empty());
        EXPECT_LT(reports[1].size(), reports[0].size());
        EXPECT_TRUE(Includes(reports[0], reports[1]));
        const auto tests =
            ks6test::SqlRows((home.Path() / "Database/qmhost.db").string(),
                             "SELECT count(DISTINCT F_GROUPING_NO) FROM EI_TRI_RESULT WHERE F_CATEGORY = 3 AND "
                             "K_TEST_REPORT_ID = (SELECT max(K_ID) FROM EI_TEST_REPORT)");
        EXPECT_EQ(tests, (std::vector<std::vector<std::string>>{{std::to_string(expected.arrived)}}));

        EXPECT_EQ(ks6test::FileBytes(Cache(home.Path(), kHeaderFile)), header);
        EXPECT_EQ(ks6test::FileBytes(Cache(home.Path(), kMeasureFile)), measure);
        const std::string log = ks6test::FileBytes(home.Path() / "UserData/Log/ks6addin.log");
        EXPECT_NE(log.find("Download cache not written: the download broke off"), std::string::npos);
    }
}

// A count or a text of the marker list that did not come: the marker filter and the progress show
// the count as unknown, never as 0, and a marker without its text by its letter; the traffic log
// names the failed request, and the import is whole.
TEST_F(ImportRoad, AMarkerWhoseCountOrTextDidNotComeIsShownAsUnknown) {
    ASSERT_EQ(run.exitCode, 0) << run.output << run.errors;
    const struct {
        const char* fault;  // marker A's count or text
        const char* entry;
        const char* logged;
    } cases[] = {
        {"nak@count:A", "UV Erdgeschoss (? Messung)", "Marker A: number of tests not read"},
        {"nak@text:A", "A (4 Messung)", "Marker A: text not read"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fault);
        fs::remove_all(home.Path());
        CopyImportedHome();
        Instrument instrument({"--fault", c.fault});
        ASSERT_FALSE(instrument.Device().empty()) << "ks6sim did not start";
        const Posix::ProcessResult faulty = Import(home.Path(), instrument.Device(), kAnswers);
        ASSERT_FALSE(faulty.timedOut) << faulty.output;
        EXPECT_EQ(faulty.exitCode, 0) << faulty.output << faulty.errors;

        // In the filter, before and after "Alles auswählen", and as the phase of the download.
        const std::string entry = c.entry;
        EXPECT_NE(faulty.output.find("1. [ ] " + entry + "\n"), std::string::npos) << faulty.output;
        EXPECT_NE(faulty.output.find("1. [x] " + entry + "\n"), std::string::npos) << faulty.output;
        EXPECT_NE(faulty.output.find("\n" + entry + "\n["), std::string::npos) << faulty.output;
        EXPECT_EQ(faulty.output.find("(0 Messung)"), std::string::npos) << faulty.output;
        ExpectEveryTextShown(faulty.output);

        const auto reports = MeasuredRowsByReport(home.Path());
        ASSERT_EQ(reports.size(), 2u);
        EXPECT_EQ(reports[1], reports[0]) << "every test arrived";
        const std::string log = ks6test::FileBytes(home.Path() / "UserData/Log/ks6addin.log");
        EXPECT_NE(log.find(c.logged), std::string::npos);
    }
}

// ---- The cache folder's lock and the causes the user reads

const char kLockFile[] = "KESTA_6XX-VELTRONA.lock";
const char kWaitWords[] = "Warten auf einen anderen Import dieses Datenordners";

// qmhost in the home under a German locale (LANG=de_DE.UTF-8) or C, its output written to `out`
// as it comes. asUser: as a user for whom file permissions hold; root runs it without the rights
// that let it past them (util-linux setpriv).
Posix::ProcessResult RunQmHost(const fs::path& home, const std::vector<std::string>& command,
                               const std::string& answers, bool german, const fs::path& out, bool asUser = false) {
    std::vector<std::string> arguments{"-c",
                                       "exec \"$@\" > \"$0\"",
                                       out.string(),
                                       "env",
                                       "LC_ALL=",
                                       "LC_MESSAGES=",
                                       german ? "LANG=de_DE.UTF-8" : "LANG=C"};
    if (asUser) {
        const std::vector<std::string> user = ks6test::AsUser();
        arguments.insert(arguments.end(), user.begin(), user.end());
    }
    arguments.insert(arguments.end(), {kBin + "/qmhost", "--home", home.string()});
    arguments.insert(arguments.end(), command.begin(), command.end());
    return Posix::RunProcess("/bin/sh", arguments, answers, kHangLimit);
}

std::string StoredResults(const fs::path& home) {
    return ks6test::SqlRows((home / "Database/qmhost.db").string(), "SELECT count(*) FROM EI_TRI_RESULT")[0][0];
}

// The lock file as the user reads it: the add-in's drive path, then its place on this machine.
std::string ShownLockFile(const fs::path& home) {
    return "C:\\UserData\\Temp\\KESTA_6XX-VELTRONA\\KESTA_6XX-VELTRONA.lock (" +
           (home / kCacheFolder / kLockFile).string() + ")";
}

// Another import holds the cache folder's lock (util-linux flock, the lock the add-in takes) until
// qmhost's output in `out` says that it waits for it, for the hang limit at most; it leaves `seen`
// when it read that while it held the lock.
class OtherImport {
public:
    OtherImport(const fs::path& home, const fs::path& out, const fs::path& seen)
        : process_("/usr/bin/flock", {(home / kCacheFolder / kLockFile).string(), "/bin/sh", "-c",
                                      "echo held; i=0; while [ $i -lt $4 ]; do "
                                      "if grep -q \"$1\" \"$2\" 2>/dev/null; then : > \"$3\"; exit 0; fi; "
                                      "sleep 0.05; i=$((i + 1)); done",
                                      "other-import", kWaitWords, out.string(), seen.string(),
                                      std::to_string(std::chrono::seconds(kHangLimit).count() * 20)}) {
        std::string line;
        held_ = process_.ReadLine(line, kHangLimit) && line == "held";
    }
    bool Held() const { return held_; }

private:
    Posix::BackgroundProcess process_;
    bool held_ = false;
};

// While another import holds the cache folder, each road says at once that it waits for it, naming
// the lock file and the longest wait: the download on its progress window, the replay, the
// module's replay and the support package (the about box's e-mail picture, "E-Mail - Support
// data") on a window of their own. Once the other lets go, each goes on as always.
TEST_F(ImportRoad, AWaitForTheCacheFolderIsToldAsItBeginsOnEveryRoad) {
    ASSERT_EQ(run.exitCode, 0) << run.output << run.errors;
    const unsigned long results = std::stoul(StoredResults(imported->Path()));
    const std::vector<std::string> records = CacheRecords(ks6test::FileBytes(Cache(imported->Path(), kMeasureFile)));
    Instrument instrument;
    ASSERT_FALSE(instrument.Device().empty()) << "ks6sim did not start";
    enum Road { kDownload, kReplay, kModuleReplay, kSupportPackage };
    const struct {
        Road road;
        std::vector<std::string> command;
        std::string answers;
        const char* after;  // what shows that it went on after the wait
    } roads[] = {
        {kDownload, {"--port", "COM3=" + instrument.Device(), "import"}, kAnswers, "== Datenimport =="},
        {kReplay, {"import"}, "\n\n\n\n\n\n", "== Datenimport =="},
        {kModuleReplay, {"module-import", "--kind", "0"}, "\n\n\n\n\n\n", "== Datenimport =="},
        {kSupportPackage, {"click", "201"}, "\n4\n2\n\n\n", ") wurde auf dem Desktop angelegt."},
    };
    for (const auto& road : roads) {
        SCOPED_TRACE(road.command.back());
        std::unique_ptr<ks6test::TempFolder> home = NewHome("qmhost-wait-");
        if (road.road != kDownload)
            fs::copy(imported->Path(), home->Path(),
                     fs::copy_options::recursive | fs::copy_options::overwrite_existing);
        if (road.road == kReplay || road.road == kModuleReplay) SetDataFileMode(home->Path(), "from");
        fs::create_directories(home->Path() / kCacheFolder);
        ks6test::TempFolder scratch("qmhost-wait-output-");
        const fs::path out = scratch.Path() / "out", seen = scratch.Path() / "seen";
        OtherImport other(home->Path(), out, seen);
        ASSERT_TRUE(other.Held()) << "the other import did not take the lock";

        const Posix::ProcessResult waited = RunQmHost(home->Path(), road.command, road.answers, true, out);
        const std::string output = ks6test::FileBytes(out);
        ASSERT_FALSE(waited.timedOut) << output;
        EXPECT_TRUE(fs::exists(seen)) << "the wait was not told while the other held the lock:\n" << output;
        const std::string told =
            std::string(kWaitWords) + ", höchstens 30 Sekunden. Sperrdatei: " + ShownLockFile(home->Path());
        const std::size_t at = output.find(told);
        ASSERT_NE(at, std::string::npos) << output;
        EXPECT_NE(output.find(road.after, at), std::string::npos) << output;
        EXPECT_EQ(waited.exitCode, 0) << output << waited.errors;
        switch (road.road) {
            case kDownload:
            case kReplay:
                // Every test stored, as many result rows as the first import made.
                EXPECT_EQ(std::stoul(StoredResults(home->Path())), (road.road == kReplay ? 2 : 1) * results);
                EXPECT_NE(output.find("Ergebnis: abgeschlossen (Exit-Status 0)"), std::string::npos) << output;
                break;
            case kModuleReplay:
                EXPECT_NE(ks6test::FileBytes(home->Path() / "Log/qmhost.log").find("module results"),
                          std::string::npos);
                EXPECT_NE(output.find("Ergebnis: abgeschlossen (Exit-Status 0)"), std::string::npos) << output;
                break;
            case kSupportPackage: {
                // On the desktop of C:\users\<login>.
                std::string desktop = Win32::UserProfileFolder().ToUtf8().substr(3) + "/Desktop/ks6addin.msf";
                std::replace(desktop.begin(), desktop.end(), '\\', '/');
                EXPECT_NE(ks6test::FileBytes(home->Path() / desktop).find(kMeasureFile), std::string::npos)
                    << "the package holds the pair";
                break;
            }
        }
        EXPECT_EQ(CacheRecords(ks6test::FileBytes(Cache(home->Path(), kMeasureFile))), records);
    }
}

// The cache folder cannot be had for another reason than another import, which is told at once,
// never waited for: on the download road the tests arrive and are stored (status 0), and the user
// reads that they were not kept for a later import, with what could not be done with which file,
// where it lies on this machine, and why; the replay road stores nothing (status 1) and says that the
// replay cannot run, and why (a folder under the lock file's name too). Each cause in the user's
// language: German under LANG=de_DE.UTF-8, English under LANG=C; the add-in's own words are German.
TEST_F(ImportRoad, ACacheFolderThatCannotBeHadIsToldAtOnceInTheUsersLanguage) {
    ASSERT_EQ(run.exitCode, 0) << run.output << run.errors;
    if (!ks6test::CanRunAsUser()) GTEST_SKIP() << "no way to run qmhost as a user";
    const std::string results = StoredResults(imported->Path());
    Instrument instrument;
    ASSERT_FALSE(instrument.Device().empty()) << "ks6sim did not start";
    const std::string lead =
        "Die Messungen wurden übertragen, aber nicht für einen späteren Import ohne Messgerät gespeichert.";
    const std::string replayLead = UnicodeString(ks6test::words::kReplayNotPossible).ToUtf8();
    const std::string lock = "C:\\UserData\\Temp\\KESTA_6XX-VELTRONA\\KESTA_6XX-VELTRONA.lock";
    enum Setup { kReadOnlyFolder, kFileForTheFolder, kUnreadableLockFile, kFolderForTheLockFile };
    // clang-format off
    const struct {
        const char* label;
        Setup setup;
        bool german;
        int status;
        std::string action, reason;  // the cause line around the lock file
    } cases[] = {
        {"a cache folder without write access", kReadOnlyFolder, true, 0,
         "Die Datei „" + lock + "“ ", " lässt sich nicht anlegen: Zugriff verweigert."},
        {"a cache folder without write access, LANG=C", kReadOnlyFolder, false, 0,
         "Cannot create file \"" + lock + "\" ", ". Access is denied."},
        {"a file where the cache folder should be", kFileForTheFolder, true, 0,
         "Die Datei „" + lock + "“ ", " lässt sich nicht anlegen: Ein Teil des Pfades ist eine Datei, kein Ordner."},
        {"a lock file that cannot be opened, replay", kUnreadableLockFile, true, 1,
         "Die Datei „" + lock + "“ ", " lässt sich nicht öffnen: Zugriff verweigert."},
        {"a lock file that cannot be opened, replay, LANG=C", kUnreadableLockFile, false, 1,
         "Cannot open file \"" + lock + "\" ", ". Access is denied."},
        {"a folder under the lock file's name, replay", kFolderForTheLockFile, true, 1,
         "Im Ordner der zwischengespeicherten Messdaten lässt sich der Name\n" + lock + " ",
         "\nnicht verwenden: Unter dem Namen steht ein Ordner, keine Datei."},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        std::unique_ptr<ks6test::TempFolder> home = NewHome("qmhost-cause-");
        const fs::path folder = home->Path() / kCacheFolder;
        const bool replay = c.setup == kUnreadableLockFile || c.setup == kFolderForTheLockFile;
        if (replay) {
            fs::copy(imported->Path(), home->Path(),
                     fs::copy_options::recursive | fs::copy_options::overwrite_existing);
            SetDataFileMode(home->Path(), "from");
            if (c.setup == kFolderForTheLockFile) {
                fs::remove(folder / kLockFile);
                fs::create_directory(folder / kLockFile);
            } else {
                fs::permissions(folder / kLockFile, fs::perms::none);
            }
        } else if (c.setup == kReadOnlyFolder) {
            fs::create_directories(folder);
            fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);
        } else {
            fs::create_directories(folder.parent_path());
            std::ofstream(folder) << "not a folder";
        }
        ks6test::TempFolder scratch("qmhost-cause-output-");
        const std::vector<std::string> command =
            replay ? std::vector<std::string>{"import"}
                   : std::vector<std::string>{"--port", "COM3=" + instrument.Device(), "import"};
        const Posix::ProcessResult told =
            RunQmHost(home->Path(), command, replay ? "\n\n" : kAnswers + "\n", c.german, scratch.Path() / "out", true);
        const std::string output = ks6test::FileBytes(scratch.Path() / "out");
        ASSERT_FALSE(told.timedOut) << output;
        EXPECT_EQ(told.exitCode, c.status) << output << told.errors;

        const std::string cause = c.action + "(" + (folder / kLockFile).string() + ")" + c.reason;
        EXPECT_NE(output.find((replay ? replayLead : lead) + "\n\n" + cause), std::string::npos) << output;
        EXPECT_EQ(output.find(kWaitWords), std::string::npos) << "no wait: " << output;
        EXPECT_EQ(output.find(transferWarning), std::string::npos) << "no transfer fault: " << output;
        EXPECT_EQ(output.find(UnicodeString(ks6test::words::kTransferFaultWentOn).ToUtf8()), std::string::npos)
            << "no transfer fault: " << output;
        const std::string outcome =
            c.german ? (c.status == 0 ? "Ergebnis: abgeschlossen (Exit-Status 0)"
                                      : "Ergebnis: fehlgeschlagen (Exit-Status 1)")
                     : (c.status == 0 ? "outcome: done (exit status 0)" : "outcome: failed (exit status 1)");
        EXPECT_NE(output.find(outcome), std::string::npos) << output;
        for (const char* foreign : c.german ? std::vector<const char*>{"Cannot ", "Access is denied", "outcome:"}
                                            : std::vector<const char*>{"lässt sich", "Zugriff", "Ergebnis:"})
            EXPECT_EQ(output.find(foreign), std::string::npos) << foreign << " in\n" << output;
        // Every test arrived and is stored on the download road; the replay stores nothing.
        EXPECT_EQ(StoredResults(home->Path()), results);
        if (!replay) {
            EXPECT_FALSE(fs::exists(Cache(home->Path(), kMeasureFile)));
        }
        fs::permissions(replay ? folder / kLockFile : folder, fs::perms::owner_all);
    }
}

// What an import came to, as qmhost's exit status, on both roads, each row from a real fault of
// ks6sim, of the host, or a user action; each run starts from a new home. What the run stored is
// counted: a facility alone is never written. (Done is asserted by the roads' own tests.)
TEST(QmHostOutcome, EachOutcomeHasItsExitStatus) {
    const Sim::Store store = Sim::LoadStore(kStore);
    // The line goes down on the data request of marker B's first test (see the lost-line test above).
    const std::string midDownload = "header:" + std::to_string(store.markers[0].tests.size() + 1);
    const std::string onlyMarkerA = "\n\n4 1\n\n";
    // The left-out test of "checksum@data:2": marker A's second test, its data record.
    const std::string markerA = UnicodeString(AnsiString(store.markers[0].text)).ToUtf8();
    const std::string leftOut = "Ausgelassene Messungen: 1\nMarker „" + markerA + "“, Messung " +
                                std::to_string(store.markers[0].tests[1].number);
    const std::string noCache = UnicodeString(ks6test::words::kNoEarlierDownload).ToUtf8();
    const std::string searching = "Suche Messgerät an COM 3\n";
    // clang-format off
    const struct {
        const char* label;
        std::vector<std::string> instrument, qmhost;
        std::string answers;
        int status;
        const char* outcome;
        int reports;         // test reports stored (one per import)
        std::string shown;   // what the user read besides
        bool replay = false; // data file mode "from"
        const char* logged = ""; // a line of qmhost's log
        // A line typed once the screen shows the text (without one, the input ends then); the
        // input is held open until then.
        std::string whenShown = {};
        const char* typed = nullptr;
    } cases[] = {
        {"an instrument that never answers", {"--fault", "silence"}, {"--unattended", "import"}, "", 3,
         "no instrument found", 0, ""},
        // "1" alone, which marker 1 has too, presses Abbrechen only when typed again.
        {"Abbrechen in the marker filter", {}, {"import"}, "\n\n1\n1\n", 4, "cancelled by the user", 0,
         "\"1\" alone would press [Abbrechen]. \"4 1\" ticks or unticks entry 1. Type \"1\" again to press "
         "[Abbrechen]."},
        {"Abbrechen in the marker filter, module road", {}, {"module-import"}, "\n\n1\n1\n", 4,
         "cancelled by the user", 0, ""},
        {"1 typed at the marker filter, then marker A's entry", {}, {"import"}, "\n\n1\n4 1\n\n\n\n\n\n\n\n", 0, "done",
         1, "> 4 1\n"},
        // The add-in rolls its transaction back and says nothing failed.
        {"no customer chosen for the new facility", {}, {"import"}, "\n\n3\n3\n\n\n\n\n\n0\n", 4,
         "cancelled by the user", 0, ""},
        {"a commit that fails", {}, {"--fail", "_CRoDatabase.Commit:1", "import"}, kAnswers, 5,
         "database write rolled back", 0, ""},
        {"a line lost mid-download, then Abbrechen in the import form", {"--close-after", midDownload}, {"import"},
         "\n\n3\n3\n\n\n2\n2\n", 4, "cancelled by the user", 0, ""},
        {"no marker ticked, module road", {}, {"--unattended", "module-import"}, "", 6, "nothing to import", 0, ""},
        // Marker A, then its installation unticked in the import form (tree entry 2), Weiter and
        // Yes to the nodes without a type: no facility is written for nothing.
        {"every node unticked", {}, {"import"}, onlyMarkerA + "1 2\n\n\n\n", 6, "nothing to import", 0, ""},
        {"the only marker ticked loses its list", {"--fault", "nak@list:A"}, {"import"},
         onlyMarkerA + "\n\n\n\n\n\n", 1, "failed", 0, ""},
        {"the only marker ticked loses its list, module road", {"--fault", "nak@list:A"}, {"module-import"},
         onlyMarkerA + "\n\n", 1, "failed", 0, ""},
        {"every chosen test left out", {"--fault", "nak@header"}, {"import"}, onlyMarkerA + "\n\n\n\n\n\n", 1,
         "failed", 0, ""},
        {"the marker list unreadable", {"--fault", "nak@markers"}, {"import"}, kAnswers, 1, "failed", 0, ""},
        // The results handed over before the failure stay in the module.
        {"the module's hand-over fails part way", {}, {"--fail", "CM_PwrInstTester.AddResult:5", "module-import"},
         kAnswers, 7, "done, tests left out: the hand-over to the module failed after 4 results", 0, "", false,
         "host: 4 module results, then the hand-over failed"},
        {"the module's hand-over fails at its first result", {},
         {"--fail", "CM_PwrInstTester.AddResult:1", "module-import"}, kAnswers, 1,
         "failed: the hand-over to the module failed before its first result", 0, "", false,
         "host: 0 module results, then the hand-over failed"},
        // The module refuses a value group or an extra value field: what it received before stays.
        {"the module refuses a value group", {}, {"--fail", "CM_PwrInstTester.NewValueGroupFor:1", "module-import"},
         kAnswers, 7, "done, tests left out: the hand-over to the module failed after 219 results", 0, "", false,
         "host: 219 module results, then the hand-over failed"},
        {"the module refuses an extra value field", {},
         {"--fail", "CM_PwrInstTester.DefExtraValueField:1", "module-import"}, kAnswers, 7,
         "done, tests left out: the hand-over to the module failed after 2 results", 0, "", false,
         "host: 2 module results, then the hand-over failed"},
        {"the module's import fails", {}, {"--fail", "_CRoDatabase.Commit:1", "module-import"}, kAnswers, 1,
         "failed: the hand-over to the module failed before its first result", 0, ""},
        {"a test left out, the others stored", {"--fault", "checksum@data:2"}, {"import"}, kAnswers + "\n", 7,
         "done, tests left out", 1, leftOut},
        {"a replay without an earlier download", {}, {"import"}, kAnswers, 1, "failed", 0, noCache, true},
        // The silent port holds the search for seconds: the cancel typed meanwhile ends it quietly.
        {"a cancel during the instrument search", {"--fault", "silence"}, {"import"}, "\n\n", 4,
         "cancelled by the user", 0, "1\n-> [Abbrechen]\n", false, "", searching, "1\n"},
        // The end of the input cancels no search: the box that follows is cancelled.
        {"the input ends during the instrument search", {"--fault", "silence"}, {"import"}, "\n\n", 3,
         "no instrument found", 0, "-> input ended: [OK]", false, "", searching},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const auto home = NewHome("qmhost-outcome-");
        if (c.replay)
            std::ofstream(home->Path() / "UserData/Ini/ks6addin.ini", std::ios::app | std::ios::binary)
                << "[IMPORT]\r\nData file mode=from\r\n";
        Instrument instrument(c.instrument);
        ASSERT_FALSE(instrument.Device().empty()) << "ks6sim did not start";
        std::vector<std::string> arguments{"--home", home->Path().string(), "--port", "COM3=" + instrument.Device()};
        arguments.insert(arguments.end(), c.qmhost.begin(), c.qmhost.end());
        Posix::ProcessResult run;
        if (c.whenShown.empty()) {
            run = Posix::RunProcess(kBin + "/qmhost", arguments, c.answers, kHangLimit);
        } else {
            ks6test::HeldInput input;
            ASSERT_TRUE(input.Ready());
            bool typed = false;
            const auto typeOnceShown = [&] {
                if (!typed && input.Output().find(c.whenShown) != std::string::npos) {
                    if (c.typed)
                        input.Type(c.typed);
                    else
                        input.End();
                    typed = true;
                }
                return false;
            };
            run = input.Run(kBin + "/qmhost", arguments, c.answers, kHangLimit, typeOnceShown, SIGKILL);
            EXPECT_TRUE(typed) << run.output;
        }
        ASSERT_FALSE(run.timedOut) << run.output;
        EXPECT_EQ(run.exitCode, c.status) << run.output << run.errors;
        const std::string line =
            std::string("outcome: ") + c.outcome + " (exit status " + std::to_string(c.status) + ")";
        EXPECT_NE(run.output.find(line), std::string::npos) << run.output;
        const std::string log = ks6test::FileBytes(home->Path() / "Log/qmhost.log");
        EXPECT_NE(log.find(line), std::string::npos);
        EXPECT_NE(log.find(c.logged), std::string::npos) << log;
        EXPECT_NE(run.output.find(c.shown), std::string::npos) << run.output;
        const std::string db = (home->Path() / "Database/qmhost.db").string();
        EXPECT_EQ(ks6test::SqlRows(db, "SELECT count(*) FROM EI_TEST_REPORT"),
                  (std::vector<std::vector<std::string>>{{std::to_string(c.reports)}}));
        EXPECT_EQ(ks6test::SqlRows(db, "SELECT count(*) FROM EI_FACILITY"),
                  (std::vector<std::vector<std::string>>{{std::to_string(c.reports)}}))
            << "a facility only with its report";
    }
}

// The settings file as users leave it: saved by an editor in UTF-8; a file in code page 1252 with one
// line a script wrote in UTF-8; a byte-order mark before code page 1252; a line that reads in neither
// form (named at the start, its entry read as the default, the line kept as it is); a host task kind
// that code page 1252 cannot hold, chosen in the options dialog. The dialog shows the task kind as
// written, the report stores it with the general test rows of its kind, and the add-in's saves keep
// every other line readable.
TEST(SettingsAsWritten, TheTaskKindReachesTheDialogAndTheReportAsWritten) {
    // The instrument on COM3, the first-use window never shown.
    const std::string head = "[COMMUNICATION]\r\nUsed port=2\r\n[STANDARD]\r\nShow first use dialog=never\r\n";
    const std::string changed =
        "Pr\xC3\xBC"
        "fung nach \xC3\x84nderung";
    const std::string repeated =
        "Wiederholungspr\xC3\xBC"
        "fung";
    const std::string isolation =
        "Isolationspr\xC3\xBC"
        "fung \xE2\x89\xA5 1 M\xCE\xA9";
    const std::string forRepeated = "; f\xFCr die Wiederholung\r\n";  // code page 1252
    const std::string marked = "\xEF\xBB\xBF[COMMUNICATION]\r\nMax. ports number=30\r\nUsed port=24\r\n";
    const struct {
        const char* what;
        std::string ini;       // as the user left it
        std::string hostKind;  // a task kind added to the host's table first
        std::string choice;    // answers to the options dialog, before the one that shows the choice
        const char* port;      // the instrument's
        std::string taskKind;  // shown, stored and saved (UTF-8)
        int generalRows;
        std::string saved;  // in the file after the import
        std::string told;   // the line named at the first start
    } cases[] = {
        // clang-format off
        {"an editor saved it in UTF-8", head + "[SPECIFIC]\r\nTaskKind=" + changed + "\r\n", "", "", "COM3",
         changed, 0, "\r\nTaskKind=" + changed + "\r\n", ""},
        {"a script wrote one line in UTF-8", head + "[SPECIFIC]\r\n" + forRepeated + "TaskKind=" + repeated + "\r\n",
         "", "", "COM3", repeated, 6, "; f\xC3\xBCr die Wiederholung\r\nTaskKind=" + repeated + "\r\n", ""},
        {"a byte-order mark before code page 1252",
         marked + "[STANDARD]\r\nShow first use dialog=never\r\n[SPECIFIC]\r\n" + forRepeated +
             "TaskKind=Wiederholungspr\xFC" "fung\r\n",
         "", "", "COM25", repeated, 6, marked, ""},
        {"a line in neither form", head + "[SPECIFIC]\r\nTaskKind=Wiederholungspr\x81" "fung\r\n", "", "", "COM3",
         "Torvane", 6, "\r\nTaskKind=Wiederholungspr\x81" "fung\r\n", "Zeile 6"},
        {"a task kind code page 1252 cannot hold, chosen in the dialog", head, isolation, "5 5\n1\n1\n", "COM3",
         isolation, 0, "\r\nTaskKind=" + isolation + "\r\n", ""},
        // clang-format on
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ks6test::TempFolder home("qmhost-settings-as-written-");
        const fs::path ini = home.Path() / "UserData/Ini/ks6addin.ini";
        fs::create_directories(ini.parent_path());
        std::ofstream(ini, std::ios::binary) << c.ini;
        Instrument instrument;
        ASSERT_FALSE(instrument.Device().empty()) << "ks6sim did not start";
        std::string shown;
        const auto qmhost = [&](const std::vector<std::string>& command, const std::string& answers) {
            std::vector<std::string> arguments{
                "LC_ALL=", "LC_MESSAGES=", "LANG=de_DE.UTF-8", kBin + "/qmhost",
                "--home",  home.Native(),  "--port",           std::string(c.port) + "=" + instrument.Device()};
            arguments.insert(arguments.end(), command.begin(), command.end());
            const Posix::ProcessResult run = Posix::RunProcess("env", arguments, answers, kHangLimit);
            shown += run.output;
            return run;
        };
        if (!c.hostKind.empty()) {
            ASSERT_EQ(qmhost({}, "").exitCode, 0) << shown;
            Sqlite::Database((home.Path() / "Database/qmhost.db").string())
                .Exec("INSERT INTO EI_TASK_KIND VALUES (6, '" + c.hostKind + "', 0)");
        }
        if (!c.choice.empty()) {
            ASSERT_EQ(qmhost({"click", "205"}, c.choice).exitCode, 0) << shown;
        }
        // The options dialog as it opens, cancelled.
        const Posix::ProcessResult options = qmhost({"click", "205"}, "");
        // "<5> Auswahl: <the chosen entry> („5 1“ wählt Eintrag 1)"
        const std::size_t choice = options.output.rfind("<5> Auswahl"), shownAt = options.output.find(": ", choice) + 2;
        ASSERT_NE(choice, std::string::npos) << options.output;
        EXPECT_EQ(options.output.substr(shownAt, options.output.find('\n', choice) - shownAt),
                  c.taskKind + " („5 1“ wählt Eintrag 1)");
        if (!c.told.empty()) {
            const std::string file = "C:\\UserData\\Ini\\ks6addin.ini";
            EXPECT_NE(
                shown.find("== QUILLMARK ==\nIn der Datei\n" + file + "\nl\xC3\xA4sst sich eine Zeile nicht lesen."),
                std::string::npos)
                << shown;
            EXPECT_NE(
                shown.find("\nGrund: " + c.told + " der Datei \xE2\x80\x9E" + file + "\xE2\x80\x9C (" + ini.string() +
                           ") l\xC3\xA4sst sich weder als UTF-8 noch als Codepage 1252 lesen; ihr "
                           "Byte 0x81 steht in Codepage 1252 f\xC3\xBCr kein Zeichen.\n"),
                std::string::npos)
                << shown;
        }

        // A line that cannot be read stays, and each start names it first.
        const Posix::ProcessResult run = qmhost({"import"}, (c.told.empty() ? "" : "\n") + kAnswers.substr(1));
        ASSERT_EQ(run.exitCode, 0) << run.output << run.errors;
        const std::string db = (home.Path() / "Database/qmhost.db").string();
        EXPECT_EQ(ks6test::SqlRows(db, "SELECT DISTINCT F_TASK_KIND FROM EI_TEST_REPORT"),
                  (std::vector<std::vector<std::string>>{{c.taskKind}}));
        EXPECT_EQ(ks6test::SqlRows(db, "SELECT count(*) FROM EI_TRI_RESULT WHERE F_GENERAL = 1"),
                  (std::vector<std::vector<std::string>>{{std::to_string(c.generalRows)}}));
        const std::string saved = ks6test::FileBytes(ini);
        EXPECT_NE(saved.find("Version="), std::string::npos) << saved;
        EXPECT_NE(saved.find(c.saved), std::string::npos) << saved;
        EXPECT_EQ(saved.find("[COMMUNICATION]"), saved.rfind("[COMMUNICATION]")) << saved;
        if (c.told.empty()) {
            EXPECT_EQ(UnicodeString::FromUtf8(saved).ToUtf8(), saved) << "every line UTF-8";
        }
    }
}

// The module road: the host's installation-tester module imports the sample store with kinds 2,
// 0 and 1 in turn, on one home; with --verbose qmhost prints what its module received.
class ModuleRoad : public testing::Test {
protected:
    static void SetUpTestSuite() {
        home = NewHome("qmhost-module-road-");
        Instrument instrument;
        ASSERT_FALSE(instrument.Device().empty()) << "ks6sim did not start";
        for (int kind : {2, 0, 1})
            runs[kind] = Posix::RunProcess(kBin + "/qmhost",
                                           {"--home", home->Path().string(), "--port", "COM3=" + instrument.Device(),
                                            "--verbose", "module-import", "--kind", std::to_string(kind)},
                                           kAnswers, kHangLimit);
    }
    static void TearDownTestSuite() { home.reset(); }

    // The module's record of one run, without the "module: " in front.
    static std::vector<std::string> Received(int kind) {
        std::vector<std::string> lines;
        std::istringstream output(runs[kind].output);
        for (std::string line; std::getline(output, line);)
            if (line.starts_with("module: ")) lines.push_back(line.substr(8));
        return lines;
    }
    static bool Has(const std::vector<std::string>& lines, const std::string& part) {
        return std::any_of(lines.begin(), lines.end(),
                           [&](const std::string& l) { return l.find(part) != std::string::npos; });
    }

    static inline std::unique_ptr<ks6test::TempFolder> home;
    static inline std::map<int, Posix::ProcessResult> runs;
};

TEST_F(ModuleRoad, EveryKindImportsAndShowsEveryText) {
    for (int kind : {0, 1, 2}) {
        ASSERT_FALSE(runs[kind].timedOut) << runs[kind].output;
        ASSERT_EQ(runs[kind].exitCode, 0) << runs[kind].output << runs[kind].errors;
        EXPECT_NE(runs[kind].output.find("module-import: imported"), std::string::npos) << runs[kind].output;
        ExpectEveryTextShown(runs[kind].output);
    }
}

// The user hears what the module received, as its record holds it, just before the outcome: its
// results apart from the fields it was asked to define, then its value groups and protocol fields.
TEST_F(ModuleRoad, TheUserHearsTheResultsApartFromTheFieldDefinitions) {
    for (int kind : {0, 1, 2}) {
        SCOPED_TRACE(kind);
        const std::vector<std::string> lines = Received(kind);
        const auto count = [&lines](const char* kindOfEntry) {
            return std::count_if(lines.begin(), lines.end(),
                                 [&](const std::string& line) { return line.starts_with(kindOfEntry); });
        };
        ASSERT_GT(count("result "), 0);
        std::vector<std::string> parts{std::to_string(count("result ")) + " results",
                                       std::to_string(count("extra value field ")) + " field definitions"};
        if (count("value group ") > 0) parts.push_back(std::to_string(count("value group ")) + " value groups");
        if (count("protocol field ") > 0)
            parts.push_back(std::to_string(count("protocol field ")) + " protocol fields");
        std::string said = "qmhost: the module received " + parts[0];
        for (std::size_t i = 1; i < parts.size(); ++i) said += (i + 1 < parts.size() ? ", " : " and ") + parts[i];
        said += ".\noutcome: done (exit status 0)\n";
        EXPECT_TRUE(runs[kind].output.ends_with(said)) << said << " at the end of\n" << runs[kind].output;
    }
}

// Kind 2 hands the values as decoded, each with its sign and unit.
TEST_F(ModuleRoad, KindTwoHandsEveryDecodedValue) {
    const std::vector<std::string> lines = Received(2);
    EXPECT_TRUE(Has(lines, "result 1000 path \"Wohnhaus Lindenweg 4/\\nUV EG/\\nF1 Herd\""));
    for (const char* value :
         {"\"0.03\" \"Ohm\"", "\"<0.18\" \"Ohm\"", "\">320.5\" \"MOhm\"", "\"1021\" \"V\"", "\"60\" \"s\"",
          "\"<21.5\" \"mA\"", "\"<12.1\" \"ms\"", "\"2.37\" \"Ohm\"", "\"12\" \"s\"", "\"18\" \"A\"", "\"<300\" \"mA\"",
          "\"4\" \"s\"", "\"Cu - PVC\" \"\"", "\"1-2-3\" \"\"", "\"16\" \"A\"", "\">312\" \"Lux\"",
          "\"Momentaufnahme\" \"\"", "\"C\" \"\"",
          // power quality: RMS, harmonics, samples
          "\"<12.5\" \"A\"", "\">2.4\" \"%\"", "\"3848\" \"-\"", "\"2648\" \"-\""})
        EXPECT_TRUE(Has(lines, value)) << value;
    EXPECT_FALSE(Has(lines, "protocol field"));
}

// Kind 0 hands extra values as lines with their names, groups by the structure path and ends
// with the protocol fields; kind 1 names its groups by the last structure text.
TEST_F(ModuleRoad, KindsZeroAndOneDifferAsTheHostExpects) {
    const std::vector<std::string> zero = Received(0), one = Received(1);
    EXPECT_TRUE(Has(zero, "\"R+ : <0.12 Ohm\" \"\""));
    EXPECT_TRUE(Has(zero, "value group 2 \"Wohnhaus Lindenweg 4/\\nUV Werkstatt/\\nF14 Steckdosen\""));
    EXPECT_TRUE(Has(zero, "protocol field F_ERDUNGS_WIDERSTAND = "));
    EXPECT_TRUE(Has(one, "value group 2 \"F14 Steckdosen\""));
    EXPECT_FALSE(Has(one, "protocol field"));
    EXPECT_FALSE(Has(one, ": <0.12 Ohm"));
}

// Three imports later the seven standard measuring definitions are in the host database once each.
TEST_F(ModuleRoad, TheStandardDefinitionsAreStoredOnce) {
    Sqlite::Database db(home->Path().string() + "/Database/qmhost.db");
    Sqlite::Statement count = db.Prepare(
        "SELECT COUNT(*), COUNT(DISTINCT K_ID) FROM LU_EI_STD_MEASURING WHERE K_ID IN "
        "(40001, 40003, 40004, 40000, 20000, 20001, 20002)");
    ASSERT_TRUE(count.Step());
    EXPECT_EQ(UnicodeString(count.ColumnText16(0)).ToUtf8(), "7");
    EXPECT_EQ(UnicodeString(count.ColumnText16(1)).ToUtf8(), "7");
    Sqlite::Statement designation = db.Prepare("SELECT F_DSGN FROM LU_EI_STD_MEASURING WHERE K_ID = 40004");
    ASSERT_TRUE(designation.Step());
    EXPECT_EQ(UnicodeString(designation.ColumnText16(0)).ToUtf8(), "Zulässige Schleifenimpedanz");
}

// The database road: imports of the sample store into qmhost's database with the structure typed
// on the terminal, checked by SQL.
class DatabaseRoad : public testing::Test {
protected:
    // The installation as board, "UV EG" as RCD, "F1 Herd" below it as circuit, "UV OG" as circuit
    // and "F7 Bad OG" below it as equipment; Weiter (its number twice, as a tree entry has it too), and
    // Yes to the nodes left without a type.
    static std::string Typed(const std::string& afterForm) {
        return "\n\n3\n3\n\n1 2 r\n4 3\n1 3 r\n4 3\n1 4 r\n4 4\n1 12 r\n4 4\n1 13 r\n4 5\n3\n3\n\n" + afterForm;
    }
    // qmhost is killed when it runs past the time-out, or gets the signal as soon as killWhen says so.
    static Posix::ProcessResult Run(const std::string& answers, std::vector<std::string> extra = {},
                                    const std::function<bool()>& killWhen = {}, int signal = SIGKILL) {
        Instrument instrument;
        EXPECT_FALSE(instrument.Device().empty()) << "ks6sim did not start";
        std::vector<std::string> arguments{"--home", home->Path().string(), "--port", "COM3=" + instrument.Device()};
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        arguments.push_back("import");
        return killWhen ? Posix::RunProcess(kBin + "/qmhost", arguments, answers, kHangLimit, killWhen, signal)
                        : Posix::RunProcess(kBin + "/qmhost", arguments, answers, kHangLimit);
    }
    static std::vector<std::vector<std::string>> Query(const std::string& sql) {
        return ks6test::SqlRows((home->Path() / "Database/qmhost.db").string(), sql);
    }
    static std::vector<std::vector<std::string>> Everything() {
        return ks6test::SqlEveryRow((home->Path() / "Database/qmhost.db").string());
    }
    static std::string One(const std::string& sql) {
        const auto rows = Query(sql);
        return rows.size() == 1 && rows[0].size() == 1 ? rows[0][0] : "<" + std::to_string(rows.size()) + " rows>";
    }
    static void SetUpTestSuite() { home = NewHome("qmhost-database-road-"); }
    static void TearDownTestSuite() { home.reset(); }

    static inline std::unique_ptr<ks6test::TempFolder> home;
};

TEST_F(DatabaseRoad, ImportsWriteTheStructureAndReportsAndAFaultChangesNothing) {
    // First import: no facility to pick, the customer list's first customer, a new facility.
    const Posix::ProcessResult first = Run(Typed("\n\n\n\n"));
    ASSERT_EQ(first.exitCode, 0) << first.output << first.errors;
    EXPECT_NE(first.output.find("Der Import ist abgeschlossen."), std::string::npos) << first.output;
    using Rows = std::vector<std::vector<std::string>>;
    EXPECT_EQ(
        Query("SELECT f.F_NO, c.F_ACRONYM, t.F_NO FROM EI_FACILITY f JOIN CUSTOMER c ON f.K_CUSTOMER_ID = c.CUST_ID"
              " JOIN EI_FACILITY_TREE t ON f.K_CUR_TREE_ID = t.K_ID"),
        (Rows{{"1", "MUSTER", "1"}}));
    EXPECT_EQ(
        Query("SELECT d.F_NO, r.F_NO, c.F_NO FROM EI_CIRCUIT c JOIN EI_DISTRIBUTOR d ON c.K_DISTRIBUTOR_ID = d.K_ID"
              " LEFT JOIN EI_RCD r ON c.K_RCD_ID = r.K_ID AND r.K_DISTRIBUTOR_ID = d.K_ID ORDER BY c.F_NO"),
        (Rows{{"Wohnhaus Lindenweg 4", "UV EG", "F1 Herd"}, {"Wohnhaus Lindenweg 4", "NULL", "UV OG"}}));
    EXPECT_EQ(Query("SELECT e.F_NO, c.F_NO FROM EI_EQUIPMENT e JOIN EI_CIRCUIT c ON e.K_CIRCUIT_ID = c.K_ID"),
              (Rows{{"F7 Bad OG", "UV OG"}}));
    // The report: one result row per value, the ones of typed nodes on their records.
    EXPECT_EQ(One("SELECT count(*) FROM EI_TEST_REPORT WHERE F_TESTER_NAME <> '?' AND F_TESTER_NAME <> ''"), "1");
    EXPECT_EQ(Query("SELECT F_DSGN, F_VALUE, F_UNIT, F_CATEGORY FROM EI_TRI_RESULT WHERE F_TREE_PART_NO = 'F1 Herd'"
                    " AND F_DSGN LIKE 'R+%'"),
              (Rows{{"R+ ", "<0.12", "Ohm", "3"}}));
    // The instruments' calibration dates lie in this century.
    EXPECT_EQ(Query("SELECT DISTINCT date(F_LAST_CALIBRATION + 2415018.5) >= '2000-01-01' FROM TEST_EQUIPMENT"),
              (Rows{{"1"}}));
    EXPECT_GT(std::stoi(One("SELECT count(*) FROM EI_TRI_RESULT")), 50);
    EXPECT_EQ(One("SELECT count(*) FROM EI_TRI_RESULT x JOIN EI_TEST_REPORT r ON x.K_TEST_REPORT_ID = r.K_ID"),
              One("SELECT count(*) FROM EI_TRI_RESULT"));
    EXPECT_NE(One("SELECT count(*) FROM EI_USED_TEST_EQUIPMENT"), "0");
    // The settings' default task kind is the host's: the general test of the new facility's standard
    // type, one row per step of its test plan, in the plan's groups.
    EXPECT_EQ(One("SELECT F_TASK_KIND FROM EI_TEST_REPORT"), "Torvane");
    EXPECT_EQ(Query("SELECT g.F_DSGN, x.F_VAR_NAME FROM EI_TRI_RESULT x JOIN EI_TRI_GROUP g ON x.K_GROUP_ID = g.K_ID"
                    " WHERE x.F_GENERAL = 1 ORDER BY x.F_ITEM_NO"),
              (Rows{{"Besichtigen", "Q_SELECTION"},
                    {"Besichtigen", "Q_PROTECTION"},
                    {"Erproben", "Q_FUNCTION"},
                    {"Messen", "M_RLO"},
                    {"Messen", "M_RISO"},
                    {"Messen", "M_ZS"}}));
    EXPECT_EQ(One("SELECT count(*) FROM EI_USED_TEST_EQUIPMENT u JOIN TEST_EQUIPMENT_TYPE y ON u.F_TYPE = y.F_TYPE"
                  " JOIN TEST_EQUIPMENT e ON e.K_TYPE_ID = y.K_ID AND e.F_SERIAL_NO = u.F_SERIAL_NO"),
              One("SELECT count(*) FROM EI_USED_TEST_EQUIPMENT"));

    // Second import into the facility the host's list offers: no duplicates, a second report.
    const std::string results = One("SELECT count(*) FROM EI_TRI_RESULT");
    const Posix::ProcessResult second = Run(Typed("\n\n\n"));
    ASSERT_EQ(second.exitCode, 0) << second.output << second.errors;
    for (const char* table : {"EI_FACILITY", "EI_FACILITY_TREE", "EI_DISTRIBUTOR", "EI_RCD", "EI_EQUIPMENT"})
        EXPECT_EQ(One(std::string("SELECT count(*) FROM ") + table), "1") << table;
    EXPECT_EQ(One("SELECT count(*) FROM EI_CIRCUIT"), "2");
    EXPECT_EQ(Query("SELECT F_NO FROM EI_TEST_REPORT ORDER BY K_ID"), (Rows{{"1"}, {"2"}}));
    EXPECT_EQ(One("SELECT count(*) FROM EI_TRI_RESULT"), std::to_string(2 * std::stoi(results)));

    // A fault on the fifth save leaves every row as it was, and the user is told.
    const auto before = Everything();
    const Posix::ProcessResult failed = Run(Typed("\n\n\n"), {"--fail", "_ARoObject.Save:5"});
    EXPECT_EQ(failed.exitCode, 5) << failed.output << failed.errors;
    EXPECT_NE(failed.output.find("Der Import ist fehlgeschlagen."), std::string::npos) << failed.output;
    EXPECT_EQ(failed.output.find("Der Import ist abgeschlossen."), std::string::npos) << failed.output;
    EXPECT_EQ(Everything(), before);
}

// The user's input ends at each kind of dialog of the import: the connection hint (no cancel
// button: the window closes), the marker filter and the import form (their cancel buttons), the
// question about the nodes without a type and the facility question (no answer, taken for no
// Yes), the host's facility and customer lists. No default button is pressed: the database is
// left as it was, and qmhost says that the input ended, with the status of a cancel.
TEST_F(DatabaseRoad, EndOfInputAtAnyDialogWritesNothing) {
    // A first import, so that the host's facility list has a facility to offer.
    const Posix::ProcessResult first = Run(Typed("\n\n\n\n"));
    ASSERT_NE(first.output.find("Der Import ist abgeschlossen."), std::string::npos) << first.output;
    const std::string typed = Typed("");
    const struct {
        const char* dialog;  // where the output shows the dialog
        std::string answers;
    } cuts[] = {
        {"== Hinweis ==", ""},
        {"== Filter ==", "\n\n3\n3\n"},
        {"== Datenimport ==", "\n\n3\n3\n\n"},
        {"Strukturknoten haben noch keinen Typ", typed.substr(0, typed.size() - 1)},
        {"Sollen die Messungen einer vorhandenen Anlage zugeordnet werden?", typed},
        {"host: facilities (", typed + "\n"},
    };
    for (const auto& cut : cuts) {
        SCOPED_TRACE(cut.dialog);
        const auto before = Everything();
        const Posix::ProcessResult run = Run(cut.answers, {"--verbose"});
        ASSERT_FALSE(run.timedOut) << run.output;
        EXPECT_EQ(run.exitCode, 4) << run.output;
        EXPECT_TRUE(run.output.ends_with("\noutcome: input ended, import cancelled (exit status 4)\n")) << run.output;
        // The import's dialog was cancelled by the end of the input, before any other showed.
        const std::size_t import = run.output.find("import: command 204");
        const std::size_t ended = run.output.find("input ended: ", import);
        ASSERT_NE(ended, std::string::npos) << run.output;
        const std::size_t shown = run.output.rfind(cut.dialog, ended);
        ASSERT_TRUE(shown != std::string::npos && shown > import) << run.output;
        EXPECT_EQ(run.output.substr(shown + 1, ended - shown).find("\n== "), std::string::npos) << run.output;
        EXPECT_EQ(Everything(), before) << run.output;
    }
}

// The database road with a home of its own: every test of the sample store, decoded here from the
// store's records, against the result rows one import writes.
class DatabaseRoadEveryTest : public DatabaseRoad {
protected:
    using ResultRow = std::vector<std::string>;
    struct Decoded {
        std::string label;  // names the test code
        CMeasure measure;
    };
    // The tests as the instrument hands them over, marker by marker.
    static std::vector<Decoded> DecodedStore() {
        std::vector<Decoded> tests;
        for (const Sim::Marker& marker : Sim::LoadStore(kStore).markers)
            for (const Sim::StoredTest& stored : marker.tests) {
                CDecodedTest test =
                    DecodeStoredTest(ks6test::Layouts(), CharList(stored.header.begin(), stored.header.end()),
                                     CharList(stored.data.begin(), stored.data.end()));
                tests.push_back({"code " + std::to_string(test.Measure.Header.TestCode) + " (test " +
                                     std::to_string(stored.number) + " of marker " + marker.letter + ")",
                                 std::move(test.Measure)});
            }
        return tests;
    }
    // The structure texts joined as the report names a place without a structure record.
    static std::string Path(const CHeaderSaftyTest& header) {
        std::string path = header.StructureText[0].ToUtf8();
        for (int level = 1; level < CHeaderSaftyTest::StructureLevels; ++level)
            if (!header.StructureText[level].IsEmpty()) path += "/\n" + header.StructureText[level].ToUtf8();
        return path;
    }
    // A test's date-time to the minute, as the header holds it; 0 leaves the field empty.
    static std::string Minutes(TDateTime when) {
        return double(when) == 0 ? "NULL" : std::to_string(std::llround(double(when) * 24 * 60));
    }
};

// Per test: one row per value of its value lists, a value repeated within the test (same name,
// sign, value and unit) written once. The row carries the value's name, type, text and unit, the
// test's date and time, the value's place in its list and the running number of the test, the
// structure record's name where Typed gave the node one, and the comment of the test header;
// none of the fields of a general test row is set.
TEST_F(DatabaseRoadEveryTest, EveryTestCodeWritesOneResultRowPerDistinctDecodedValue) {
    const Posix::ProcessResult run = Run(Typed("\n\n\n\n"));
    ASSERT_FALSE(run.timedOut) << run.output;
    ASSERT_EQ(run.exitCode, 0) << run.output << run.errors;
    ASSERT_NE(run.output.find("Der Import ist abgeschlossen."), std::string::npos) << run.output;
    const std::vector<Decoded> tests = DecodedStore();
    ASSERT_FALSE(tests.empty());

    // The nodes of Typed that hold tests and got a structure record.
    const std::map<std::string, std::string> typedParts{{"Wohnhaus Lindenweg 4/\nUV EG/\nF1 Herd", "F1 Herd"},
                                                        {"Wohnhaus Lindenweg 4/\nUV OG/\nF7 Bad OG", "F7 Bad OG"}};
    const std::string trial = "Auslösestrom mit Rampe gemessen";
    // Tests of code 45 carry this note in their comment.
    constexpr std::int32_t kTrialCode = 45;
    // Value types from here up are family groups, named in the comment when the header gives none.
    constexpr std::int32_t kFamilyGroups = 1000000;

    // The structure nodes in the order the tests first name them, each with its tests in download
    // order: a test belongs to the node of its last structure text, and the running number of the
    // rows counts the tests node by node.
    std::vector<std::string> nodes;
    std::vector<std::vector<const Decoded*>> testsOfNode;
    for (const Decoded& test : tests) {
        ASSERT_FALSE(test.measure.Header.StructureText[0].IsEmpty()) << test.label << " has no place in the tree";
        const std::string path = Path(test.measure.Header);
        const auto at = std::find(nodes.begin(), nodes.end(), path);
        if (at == nodes.end()) {
            nodes.push_back(path);
            testsOfNode.push_back({&test});
        } else {
            testsOfNode[std::size_t(at - nodes.begin())].push_back(&test);
        }
    }

    std::map<std::string, const Decoded*> testOf;            // by running number
    std::map<std::string, std::vector<ResultRow>> expected;  // by running number
    std::map<std::string, int> repeats;                      // values written once already, by test
    int grouping = 0;
    for (std::size_t n = 0; n < nodes.size(); ++n)
        for (const Decoded* test : testsOfNode[n]) {
            const std::string number = std::to_string(++grouping);
            testOf[number] = test;
            const CHeaderSaftyTest& header = test->measure.Header;
            const auto typed = typedParts.find(nodes[n]);
            const std::string place = typed == typedParts.end() ? nodes[n] : typed->second;
            const std::string when = Minutes(header.TestDateTime);
            std::vector<ResultRow>& rows = expected[number];
            std::set<std::string> seen;  // the date-time is the test's own, the same for all its values
            for (const CValueList& list : test->measure.Values)
                for (std::size_t item = 0; item < list.size(); ++item) {
                    const CValue& value = list[item];
                    const std::string name = value.Name.ToUtf8();
                    if (!seen.insert(name + ": " + value.LimitSign.ToUtf8() + value.Value.ToUtf8() + " " +
                                     value.Unit.ToUtf8())
                             .second) {
                        ++repeats[test->label];
                        continue;
                    }
                    const bool trialTest = header.TestCode == kTrialCode;
                    std::string comment = header.Text60.ToUtf8();
                    if (comment.empty() && value.ValueType >= kFamilyGroups)
                        comment = "[" + name + (trialTest ? " - " + trial : "") + "]";
                    else if (comment.empty() && trialTest)
                        comment = trial;
                    else if (trialTest)
                        comment += " (" + trial + ")";
                    rows.push_back({place, "3", name, std::to_string(value.ValueType),
                                    (value.LimitSign + value.Value).ToUtf8(), value.Unit.ToUtf8(), when, when,
                                    std::to_string(item + 1), comment.empty() ? "NULL" : comment, "1"});
                }
        }

    // Values repeated within a test are left out on purpose: the sub-tests of this composite test
    // both start with the type and rated current of the RCD.
    EXPECT_EQ(repeats, (std::map<std::string, int>{{"code 400 (test 37 of marker R)", 2}}))
        << "values written once though repeated within their test";

    std::map<std::string, std::vector<ResultRow>> written;
    for (ResultRow row : Query("SELECT F_GROUPING_NO, F_TREE_PART_NO, F_CATEGORY, F_DSGN, F_STD_MEASURING, F_VALUE,"
                               " F_UNIT, ifnull(CAST(round(F_DATE * 1440) AS INTEGER), 'NULL'),"
                               " ifnull(CAST(round(F_TIME * 1440) AS INTEGER), 'NULL'),"
                               " F_ITEM_NO, F_COMMENT, F_GENERAL IS NULL AND K_GROUP_ID IS NULL AND F_VAR_NAME IS NULL"
                               " AND F_VALUE_TYPE IS NULL AND F_ANSWER IS NULL AND K_WORK_STEP_ID IS NULL"
                               " AND F_UPPER_LIMIT IS NULL AND F_LOWER_LIMIT IS NULL"
                               " FROM EI_TRI_RESULT WHERE F_GENERAL IS NOT 1 ORDER BY rowid")) {
        const std::string number = row[0];
        row.erase(row.begin());
        written[number].push_back(std::move(row));
    }
    for (const auto& [number, test] : testOf) {
        EXPECT_FALSE(expected[number].empty()) << test->label << " has no value";
        EXPECT_EQ(written[number], expected[number]) << test->label << ", running number " << number;
    }
    for (const auto& [number, rows] : written)
        EXPECT_TRUE(testOf.count(number)) << rows.size() << " rows of no test, running number " << number;

    // Each test's tester and instrument are named in the report.
    const std::string testers = One("SELECT F_TESTER_NAME FROM EI_TEST_REPORT");
    const auto instruments = Query("SELECT F_MANUFACTURER, F_TYPE, F_SERIAL_NO FROM EI_USED_TEST_EQUIPMENT");
    for (const Decoded& test : tests) {
        const CHeaderSaftyTest& header = test.measure.Header;
        if (!header.TesterName.IsEmpty()) {
            EXPECT_NE(testers.find(header.TesterName.ToUtf8()), std::string::npos) << test.label;
        }
        const std::vector<std::string> instrument{header.ManufacturerText.ToUtf8(), header.TypeText.ToUtf8(),
                                                  header.SerialNumberText.ToUtf8()};
        if (!header.TypeText.IsEmpty()) {
            EXPECT_NE(std::find(instruments.begin(), instruments.end(), instrument), instruments.end()) << test.label;
        }
    }
}

// Every row of every table, the generators' included, with each value's storage kind, a number
// with all its digits and a text with its line breaks shown.
std::string DatabaseDump(const std::string& path) {
    Sqlite::Database db(path);
    Sqlite::Statement tables = db.Prepare("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name");
    std::ostringstream out;
    while (tables.Step()) {
        const std::string table = UnicodeString(tables.ColumnText16(0)).ToUtf8();
        Sqlite::Statement rows = db.Prepare("SELECT rowid, * FROM \"" + table + "\" ORDER BY rowid");
        out << "table " << table << " (";
        for (int i = 1; i < rows.ColumnCount(); ++i) out << (i > 1 ? ", " : "") << rows.ColumnName(i);
        out << ")\n";
        while (rows.Step()) {
            out << rows.ColumnInt64(0) << ":";
            for (int i = 1; i < rows.ColumnCount(); ++i) {
                out << " ";
                switch (rows.ColumnType(i)) {
                    case Sqlite::EType::Null:
                        out << "NULL";
                        break;
                    case Sqlite::EType::Integer:
                        out << rows.ColumnInt64(i);
                        break;
                    case Sqlite::EType::Real: {
                        char number[40];
                        std::snprintf(number, sizeof number, "%.17gr", rows.ColumnDouble(i));
                        out << number;
                        break;
                    }
                    default: {
                        std::string text = UnicodeString(rows.ColumnText16(i)).ToUtf8();
                        for (std::size_t at = 0; (at = text.find('\n', at)) != std::string::npos; at += 2)
                            text.replace(at, 1, "\\n");
                        out << '"' << text << '"';
                    }
                }
            }
            out << "\n";
        }
    }
    return out.str();
}

// The database after two imports of the sample store with a structure typed on the terminal, a
// failed import rolled back between them, against a dump stored from the host as it was: a faster
// host must write the same rows, ids and generator values. KS6_WRITE_GOLDEN=1 writes the dump anew
// (when the add-in writes other values on purpose).
class DatabaseRoadDump : public DatabaseRoad {};

TEST_F(DatabaseRoadDump, TwoImportsAndARolledBackOneLeaveTheStoredRows) {
    const Posix::ProcessResult first = Run(Typed("\n\n\n\n"));
    ASSERT_EQ(first.exitCode, 0) << first.output << first.errors;
    const Posix::ProcessResult failed = Run(Typed("\n\n\n"), {"--fail", "_ARoObject.Save:60"});
    EXPECT_NE(failed.output.find("Der Import ist fehlgeschlagen."), std::string::npos) << failed.output;
    const Posix::ProcessResult second = Run(Typed("\n\n\n"));
    ASSERT_EQ(second.exitCode, 0) << second.output << second.errors;
    ASSERT_NE(second.output.find("Der Import ist abgeschlossen."), std::string::npos) << second.output;

    const std::string dump = DatabaseDump((home->Path() / "Database/qmhost.db").string());
    const fs::path stored = fs::path(KS6_SOURCE_DIR) / "tests/e2e/data/database_import_dump.txt";
    if (const char* write = std::getenv("KS6_WRITE_GOLDEN"); write && std::string(write) == "1") {
        fs::create_directories(stored.parent_path());
        std::ofstream(stored, std::ios::binary | std::ios::trunc) << dump;
    }
    const std::string expected = ks6test::FileBytes(stored);
    ASSERT_FALSE(expected.empty()) << "no stored dump: run with KS6_WRITE_GOLDEN=1";
    // Line by line, so that a difference names its table and row.
    std::istringstream got(dump), want(expected);
    std::string table, gotLine, wantLine;
    for (int line = 1; std::getline(want, wantLine); ++line) {
        if (wantLine.starts_with("table ")) table = wantLine;
        ASSERT_TRUE(std::getline(got, gotLine)) << "the dump ends before line " << line << " (" << table << ")";
        ASSERT_EQ(gotLine, wantLine) << "line " << line << " in " << table;
    }
    EXPECT_FALSE(std::getline(got, gotLine)) << "more rows than stored: " << gotLine;
}

// qmhost killed at moments spread over its database import's open transaction (from the moment
// its rollback journal appears, after a seeded delay): whatever the moment, the file is sound and
// holds the whole import or nothing of it.
class DatabaseRoadKilled : public DatabaseRoad {
protected:
    static void SetUpTestSuite() {
        pristine = NewHome("qmhost-killed-pristine-");
        Posix::RunProcess(kBin + "/qmhost", {"--home", pristine->Path().string()});  // makes the database
    }
    static void TearDownTestSuite() {
        home.reset();
        pristine.reset();
    }
    // The road's home: a copy of the home as qmhost made it, before any import.
    static void FreshHome() {
        home = std::make_unique<ks6test::TempFolder>("qmhost-killed-");
        fs::copy(pristine->Path(), home->Path(), fs::copy_options::recursive);
    }
    static bool JournalExists() { return fs::exists(home->Path() / "Database/qmhost.db-journal"); }

    static inline std::unique_ptr<ks6test::TempFolder> pristine;
};

TEST_F(DatabaseRoadKilled, AKilledImportLeavesTheWholeImportOrNothing) {
    using Clock = std::chrono::steady_clock;
    constexpr unsigned kSeed = 6107;
    constexpr int kKills = 6;

    FreshHome();
    const auto before = Everything();
    // A whole import, watched: how long its journal lives.
    std::optional<Clock::time_point> opened;
    Clock::duration open{};
    const Posix::ProcessResult whole = Run(Typed("\n\n\n\n"), {}, [&] {
        if (JournalExists()) {
            if (!opened) opened = Clock::now();
            open = Clock::now() - *opened;
        }
        return false;
    });
    ASSERT_EQ(whole.exitCode, 0) << whole.output << whole.errors;
    ASSERT_TRUE(opened) << "the import's journal was never seen";
    const auto imported = Everything();
    ASSERT_NE(imported, before);

    std::mt19937 random(kSeed);
    std::uniform_real_distribution<double> within(0.0, 1.0);
    int interrupted = 0;  // kills that met the transaction open: its journal is left
    for (int i = 0; i < kKills; ++i) {
        // The first kill comes as the journal appears; the others spread over its life.
        const auto delay =
            std::chrono::duration_cast<Clock::duration>(open * (i == 0 ? 0.0 : (i + within(random)) / kKills));
        SCOPED_TRACE("killed " + std::to_string(std::chrono::duration_cast<std::chrono::microseconds>(delay).count()) +
                     " us into the transaction (seed " + std::to_string(kSeed) + ")");
        FreshHome();
        std::optional<Clock::time_point> seen;
        const Posix::ProcessResult run = Run(Typed("\n\n\n\n"), {}, [&] {
            if (!seen && JournalExists()) seen = Clock::now();
            return seen && Clock::now() - *seen >= delay;
        });
        interrupted += JournalExists();
        EXPECT_EQ(Query("PRAGMA integrity_check"), (std::vector<std::vector<std::string>>{{"ok"}}));
        const auto after = Everything();
        EXPECT_TRUE(after == before || after == imported)
            << (run.timedOut ? "killed" : "not killed") << ", " << after.size() << " rows, " << before.size()
            << " before, " << imported.size() << " after a whole import";
    }
    EXPECT_GT(interrupted, 0) << "no kill met the import's transaction";
}

// Ctrl-C, SIGTERM (a stop request) and SIGHUP (a closed terminal) while the import's transaction
// is open and once its journal is gone (committed), with the summary waiting for its answer, so
// that the signal always lands: qmhost ends with the shell's status for the signal, and its last
// line on the terminal and in its log says whether the write is saved, as the database shows: the
// whole import or nothing of it.
TEST_F(DatabaseRoadKilled, AnInterruptAStopRequestOrAClosedTerminalSaysWhetherTheWriteStood) {
    FreshHome();
    const auto before = Everything();
    ASSERT_EQ(Run(Typed("\n\n\n\n")).exitCode, 0);
    const auto imported = Everything();
    const struct {
        int signal;
        const char* outcome;
    } signals[] = {{SIGINT, "interrupted"}, {SIGTERM, "terminated"}, {SIGHUP, "terminal closed"}};
    enum { kJournalOpen, kJournalGone } moments[] = {kJournalOpen, kJournalGone};
    for (const auto& s : signals)
        for (const auto moment : moments) {
            SCOPED_TRACE(std::string(s.outcome) + (moment == kJournalOpen ? ", journal open" : ", journal gone"));
            FreshHome();
            Instrument instrument;
            ASSERT_FALSE(instrument.Device().empty()) << "ks6sim did not start";
            ks6test::HeldInput input;
            ASSERT_TRUE(input.Ready());
            bool seen = false;
            const Posix::ProcessResult run = input.Run(
                kBin + "/qmhost", {"--home", home->Path().string(), "--port", "COM3=" + instrument.Device(), "import"},
                Typed("\n\n\n"), kHangLimit,
                [&] {
                    seen = seen || JournalExists();
                    return seen && (moment == kJournalOpen || !JournalExists());
                },
                s.signal);
            ASSERT_TRUE(seen) << "the import's journal was never seen";
            ASSERT_TRUE(run.timedOut) << "qmhost ended before the signal: " << run.output << run.errors;
            EXPECT_EQ(run.exitCode, 128 + s.signal) << run.errors;
            EXPECT_EQ(Query("PRAGMA integrity_check"), (std::vector<std::vector<std::string>>{{"ok"}}));
            const bool stored = One("SELECT count(*) FROM EI_TEST_REPORT") == "1";
            EXPECT_EQ(Everything(), stored ? imported : before);
            if (moment == kJournalGone) {
                EXPECT_TRUE(stored);
            }
            const std::string line =
                "outcome: " + std::string(s.outcome) +
                (stored ? ", the import is saved in the database" : ", nothing of it in the database") +
                " (exit status " + std::to_string(128 + s.signal) + ")\n";
            EXPECT_TRUE(run.output.ends_with("\n" + line)) << run.output.substr(run.output.size() - 300);
            EXPECT_TRUE(ks6test::FileBytes(home->Path() / "Log/qmhost.log").ends_with("\n" + line));
        }
}

// A texts file that cannot be read (mode 0, as an account that file permissions hold for) is no file
// without texts: the run names it with the system's reason and where it is on this machine, stores
// nothing, not a line given in place of a text either, and ends failed, on both roads. The file is made
// unreadable while the first-use window waits, once the start has copied the add-in's files.
TEST_F(ImportRoad, ATextsFileThatCannotBeReadStoresNothing) {
    ASSERT_EQ(run.exitCode, 0) << run.output << run.errors;
    if (!ks6test::CanRunAsUser()) GTEST_SKIP() << "no way to run qmhost as a user";
    const char kFile[] = "AddIns/Data/AddIn_KESTA_6XX_VELTRONA_German.ids";
    for (const std::vector<std::string>& road :
         {std::vector<std::string>{"import"}, std::vector<std::string>{"module-import", "--kind", "0"}}) {
        SCOPED_TRACE(road.front());
        ks6test::TempFolder home("qmhost-road-texts-");
        fs::copy(imported->Path(), home.Path(), fs::copy_options::recursive);
        SetDataFileMode(home.Path(), "from");
        const std::string results = StoredResults(home.Path());
        const fs::path texts = home.Path() / kFile;
        std::vector<std::string> command = ks6test::AsUser();
        command.insert(command.end(), {"env", "LC_ALL=", "LC_MESSAGES=", "LANG=de_DE.UTF-8", kBin + "/qmhost", "--home",
                                       home.Native()});
        command.insert(command.end(), road.begin(), road.end());
        ks6test::HeldInput input;
        ASSERT_TRUE(input.Ready());
        bool made = false;
        const Posix::ProcessResult failed = input.Run(
            command.front(), std::vector<std::string>(command.begin() + 1, command.end()), "", kHangLimit,
            [&] {
                if (made || input.Output().find("Nicht mehr anzeigen") == std::string::npos) return false;
                // A new stamp, as a file changed since it was read.
                fs::last_write_time(texts, fs::last_write_time(texts) + std::chrono::seconds(5));
                fs::permissions(texts, fs::perms::none);
                made = true;
                input.Type(std::string(12, '\n'));
                input.End();
                return false;
            },
            SIGTERM);
        ASSERT_TRUE(made) << failed.output;
        ASSERT_FALSE(failed.timedOut) << failed.output;
        EXPECT_EQ(failed.exitCode, 1) << failed.output << failed.errors;
        EXPECT_NE(failed.output.find(" (" + texts.string() + ")\nlässt sich nicht lesen: Zugriff verweigert.\n"),
                  std::string::npos)
            << failed.output;
        EXPECT_NE(failed.output.find("Ergebnis: fehlgeschlagen (Exit-Status 1)"), std::string::npos) << failed.output;
        EXPECT_EQ(failed.output.find("fehlt in der Datei"), std::string::npos) << failed.output;
        EXPECT_EQ(StoredResults(home.Path()), results);
        EXPECT_EQ(failed.output.find("qmhost: das Modul hat"), std::string::npos) << failed.output;
        fs::permissions(texts, fs::perms::owner_read | fs::perms::owner_write);
    }
}

}  // namespace
