// The host database's searches: every statement the record-object service prepares while the add-in
// imports (a replay of the sample store into the database, twice, and the module's import) is
// asked for its query plan on a second connection. A table the imports write rows into grows with
// the user's history, so no search may scan it; and every index of the schema serves a search.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "framework/user/AWU_TestDevInfo.h"
#include "import_dialog/U_ks6_mfilter.h"
#include "instrument/KS6_CAddIn.h"
#include "instrument/KS6_DlgProgBar.h"
#include "instrument/KS6_DownloadCache.h"
#include "instrument/KS6_Driver.h"
#include "instrument/KS6_M_PwrInstTester.h"
#include "measurements/KS6_Texts.h"
#include "platform/sqlite/Sqlite.h"
#include "platform/win32/FilePaths.h"
#include "simulator/Store.h"
#include "tests/common/HostDatabase.h"
#include "tests/framework/AddInFixture.h"

namespace {

namespace fs = std::filesystem;

constexpr int kImportCommand = 204;

// The structure as a user types it: the installation a board with an RCD and two circuits, and
// an equipment item below the second circuit; every other node stays untyped.
const std::map<std::u16string, std::u16string> kTypes = {{u"Wohnhaus Lindenweg 4", u"Verteiler"},
                                                         {u"UV EG", u"RCD/FI"},
                                                         {u"F1 Herd", u"Stromkreis"},
                                                         {u"UV OG", u"Stromkreis"},
                                                         {u"F7 Bad OG", u"Betriebsmittel"}};

// The word after the statement's INTO, without quotes: the table an insert writes.
std::string InsertedTable(const std::string& sql) {
    const std::size_t into = sql.find(" INTO ");
    if (!sql.starts_with("INSERT") || into == std::string::npos) return {};
    std::string table = sql.substr(into + 6, sql.find(' ', into + 6) - into - 6);
    std::erase(table, '"');
    return table;
}

// The replays of the sample store's whole download, as the add-in's menu and the host's module
// start them, into a database of the test's own; each dialog takes its default answer.
class HostSearches : public AddInFixture {
protected:
    HostSearches() {
        KS6::TDLG_PROGBAR::OverridePauses(0);
        Link();
        WriteSettings(*KS6::GetAddIn(), "[IMPORT]\r\nData file mode=from\r\n[COMMUNICATION]\r\nLogging active=0\r\n");
        std::vector<AnsiString> headers, data;
        for (const Sim::Marker& marker : Sim::LoadStore(KS6_SOURCE_DIR "/examples/sample_store.json").markers)
            for (const Sim::StoredTest& test : marker.tests) {
                headers.emplace_back(std::string(test.header.begin(), test.header.end()));
                data.emplace_back(std::string(test.data.begin(), test.data.end()));
            }
        fs::create_directories(Win32::NativePath(KS6::GetCacheFolder()));
        KS6::WriteDownloadCache(KS6::GetCacheFolder(), AWU::CTestDevInfo(), headers, data);
        user.Answer<TDLG_MFilter>([](TDLG_MFilter& form) {
            for (int i = 0; i < form.fTreeView->Items.Count(); ++i) {
                TTreeNode* node = form.fTreeView->Items.Item(i);
                const auto type = kTypes.find(node->Text.str());
                if (type != kTypes.end()) node->Text += u" [" + type->second + u"]";
            }
            Vcl::ScriptedFrontEnd::Click(*form.fB_OK);
        });
        // The facility question's default is Yes: the host's list offers facility 1, which the
        // first import does not find, so it asks for a customer (1) and makes the facility.
        host.selectedRecord = 1;
    }
    ~HostSearches() override {
        host.ReleaseModules();
        host.DetachMenus();
        delete KS6::GetDriver();
        KS6::Testing::ResetAddInTexts();
        KS6::TDLG_PROGBAR::OverridePauses(-1);
    }

    std::string One(const std::string& sql) const {
        const auto rows = database.Query(sql);
        return rows.size() == 1 && rows[0].size() == 1 ? rows[0][0] : "<" + std::to_string(rows.size()) + " rows>";
    }

    ks6test::HostDatabase database;
};

TEST_F(HostSearches, EveryImportSearchOfAGrowingTableUsesAnIndex) {
    KS6::GetAddIn()->DoCommand(kImportCommand);  // a new facility
    KS6::GetAddIn()->DoCommand(kImportCommand);  // into the facility the first one made
    KS6::CM_PwrInstTester module(0);
    ASSERT_TRUE(module.Import3(2));
    ASSERT_EQ(One("SELECT count(*) FROM EI_TEST_REPORT"), "2");
    ASSERT_EQ(One("SELECT count(*) FROM EI_FACILITY"), "1");
    ASSERT_EQ(One("SELECT count(*) FROM EI_CIRCUIT"), "2") << "the typed structure is written";
    ASSERT_NE(One("SELECT count(*) FROM EI_TRI_GROUP"), "0") << "the general test is written";
    ASSERT_EQ(One("SELECT count(*) FROM LU_EI_STD_MEASURING"), "9") << "the module road's definitions";

    const std::vector<std::string> statements = database.Store().Statements();
    std::set<std::string> growing;
    for (const std::string& sql : statements)
        if (const std::string table = InsertedTable(sql); !table.empty()) growing.insert(table);
    for (const char* table : {"EI_FACILITY", "EI_TEST_REPORT", "EI_TRI_RESULT", "EI_USED_TEST_EQUIPMENT"})
        EXPECT_TRUE(growing.count(table)) << table << " is not among the tables written";

    Sqlite::Database reader(database.Path());
    std::set<std::string> usedIndexes;
    int searches = 0;
    for (const std::string& sql : statements) {
        Sqlite::Statement plan = reader.Prepare("EXPLAIN QUERY PLAN " + sql);
        std::vector<std::string> steps;
        while (plan.Step()) steps.push_back(UnicodeString(plan.ColumnText16(3)).ToUtf8());
        std::string shown = sql;
        for (const std::string& step : steps) shown += "\n  " + step;
        for (const std::string& step : steps) {
            std::istringstream words(step);
            std::string verb, table, word;
            words >> verb >> table;
            if (table == "TABLE") words >> table;  // older versions of SQLite say SCAN TABLE T
            if (verb == "SEARCH" || verb == "SCAN") ++searches;
            EXPECT_FALSE(verb == "SCAN" && growing.count(table)) << "a search reads all of " << table << ":\n" << shown;
            while (words >> word)
                if (word == "INDEX" && words >> word) usedIndexes.insert(word);
        }
    }
    EXPECT_GT(searches, 20);

    // Indexes cost every insert: each serves a search of the imports.
    for (const auto& row : database.Query("SELECT name FROM sqlite_master WHERE type = 'index' AND sql IS NOT NULL"))
        EXPECT_TRUE(usedIndexes.count(row[0])) << row[0] << " serves no search of an import";
}

}  // namespace
