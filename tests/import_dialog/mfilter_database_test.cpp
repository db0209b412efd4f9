// The database import: what the host database holds after the dialog, checked by SQL, and that a
// failure anywhere leaves it as it was.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "BTL/BTL_IDS.h"
#include "host/FaultSwitch.h"
#include "measurements/KS6_Texts.h"
#include "platform/ImportFacts.h"
#include "tests/import_dialog/ImportDialogFixture.h"
#include "tests/import_dialog/TextsWithout.h"
#include "tests/common/AddInWords.h"

namespace {

using import_dialog_test::Stored;
using Rows = std::vector<std::vector<std::string>>;

// A test with its instrument, tester and comment in the header.
CMeasure Tested(const char16_t* name, std::initializer_list<const char16_t*> structure,
                std::vector<std::vector<import_dialog_test::ValueSpec>> lists, const char16_t* tester,
                const char16_t* comment = u"", std::int32_t code = 20) {
    CMeasure test = Stored(name, structure, std::move(lists), code, TDateTime(46000.5));
    test.Header.ManufacturerText = u"Veltrona";
    test.Header.TypeText = u"KS 600";
    test.Header.SerialNumberText = u"SN42";
    test.Header.UserText = u"Labor";
    test.Header.CalibrationDate = TDateTime(45900);
    test.Header.TesterName = tester;
    test.Header.Text60 = comment;
    return test;
}

// Board UV1 with RCD FI1 and circuit SK3 below it; circuit SK4 with a drill below it.
std::vector<CMeasureList> Download() {
    return {{Tested(u"t1", {u"UV1", u"FI1", u"SK3"},
                    {{{u"Riso", 50000, u"0.5", u"MOhm"},
                      {u"R", 30002, u"0.2", u"Ohm", u"<"},
                      {u"Riso", 50000, u"0.5", u"MOhm"}}},
                    u"Maxine", u"Keller"),
             Tested(u"t2", {u"UV1", u"SK4", u"Bohrer"}, {{{u"Mode", 1000003, u"L-N", u""}}}, u"Max"),
             Tested(u"t3", {u"UV1", u"SK4"}, {{{u"Ia", 80002, u"30", u"mA"}}, {{u"t", 80010, u"20", u"ms"}}}, u"Max",
                    u"", 45)}};
}

const std::map<std::u16string, std::u16string> kTypes = {
    {u"UV1", u"Verteiler"},         {u"FI1", u"RCD/FI"}, {u"SK3", u"Stromkreis"}, {u"SK4", u"Stromkreis"},
    {u"Bohrer", u"Betriebsmittel"}, {u"FI0", u"RCD/FI"}, {u"UV2", u"Verteiler"},  {u"SK5", u"Stromkreis"},
    {u"SK9", u"Stromkreis"},        {u"FI9", u"RCD/FI"},
};

class MFilterDatabase : public import_dialog_test::ImportDialogTest {
protected:
    void TearDown() override {
        QMHost::DisarmFaults();
        ImportDialogTest::TearDown();
    }

    // One database import: every structure node typed and kept, OK; with a facility the question
    // is answered Yes and the host's list picks it, without one No and the customer list picks
    // `customer` (0: none).
    // The form is a new one unless one is given.
    void Import(std::vector<CMeasureList> lists, std::int64_t facility = 0, std::int64_t customer = 1,
                TDLG_MFilter* form = nullptr) {
        if (facility == 0) user.QueueMessageBoxAnswer(IDNO);
        Pick(std::move(lists), facility ? facility : customer, form);
    }
    // The same, each list's pick being `picked`, with no answer queued for the facility question.
    void Pick(std::vector<CMeasureList> lists, std::int64_t picked, TDLG_MFilter* form = nullptr) {
        script = [](TDLG_MFilter& f) {
            for (int i = 0; i < f.fTreeView->Items.Count(); ++i) {
                TTreeNode* node = f.fTreeView->Items.Item(i);
                auto type = kTypes.find(node->Text.str());
                if (node->ImageIndex >= 0 && type != kTypes.end()) node->Text += u" [" + type->second + u"]";
            }
            Vcl::ScriptedFrontEnd::Click(*f.fB_OK);
        };
        host.selectedRecord = picked;
        TDLG_MFilter own(nullptr);
        (form ? *form : own).ExecuteDatabaseImport(std::move(lists), CDatabaseImportSetup{u"Erstprüfung", general});
    }
    bool general = false;

    std::string One(const std::string& sql) {
        const Rows rows = database.Query(sql);
        return rows.size() == 1 && rows[0].size() == 1 ? rows[0][0] : "<" + std::to_string(rows.size()) + " rows>";
    }
    Rows Everything() { return database.Everything(); }
    std::u16string LastBox() const {
        return user.MessageBoxes().empty() ? std::u16string() : user.MessageBoxes().back().text.str();
    }
};

TEST_F(MFilterDatabase, WritesFacilityTreeStructureAndReport) {
    Import(Download());

    EXPECT_EQ(
        database.Query("SELECT f.K_CUSTOMER_ID, f.F_NO, t.F_NO, f.F_FACILITY_TREE_NO_GEN, f.K_TEST_REPORT_ID = r.K_ID"
                       " FROM EI_FACILITY f JOIN EI_FACILITY_TREE t ON f.K_CUR_TREE_ID = t.K_ID"
                       " AND t.K_FACILITY_ID = f.K_ID JOIN EI_TEST_REPORT r ON r.K_FACILITY_TREE_ID = t.K_ID"),
        (Rows{{"1", "1", "1", "0", "1"}}));
    // Structure records with their references by name.
    EXPECT_EQ(database.Query("SELECT d.F_NO, t.F_DSGN, d.K_CIRCUIT_ID FROM EI_DISTRIBUTOR d"
                             " JOIN EI_DISTRIBUTOR_TYPE t ON d.K_TYPE_ID = t.K_ID"),
              (Rows{{"UV1", "Hauptverteiler", "NULL"}}));
    EXPECT_EQ(database.Query("SELECT r.F_NO, d.F_NO, r.K_PARENT_ID FROM EI_RCD r JOIN EI_DISTRIBUTOR d"
                             " ON r.K_DISTRIBUTOR_ID = d.K_ID"),
              (Rows{{"FI1", "UV1", "NULL"}}));
    EXPECT_EQ(database.Query("SELECT c.F_NO, d.F_NO, ifnull(r.F_NO, '-'), c.K_PARENT_ID FROM EI_CIRCUIT c"
                             " JOIN EI_DISTRIBUTOR d ON c.K_DISTRIBUTOR_ID = d.K_ID"
                             " LEFT JOIN EI_RCD r ON c.K_RCD_ID = r.K_ID ORDER BY c.F_NO"),
              (Rows{{"SK3", "UV1", "FI1", "0"}, {"SK4", "UV1", "-", "0"}}));
    EXPECT_EQ(database.Query("SELECT e.F_NO, c.F_NO, t.F_DSGN FROM EI_EQUIPMENT e JOIN EI_CIRCUIT c"
                             " ON e.K_CIRCUIT_ID = c.K_ID JOIN EI_EQUIPMENT_TYPE t ON e.K_TYPE_ID = t.K_ID"),
              (Rows{{"Bohrer", "SK4", "Unbekannt"}}));

    // The report: names whole and once each, the task kind of the settings.
    EXPECT_EQ(database.Query("SELECT F_NO, F_TASK_KIND, F_TESTER_NAME, F_PROTECTED FROM EI_TEST_REPORT"),
              (Rows{{"1", "Erstprüfung", "Maxine; Max", "0"}}));
    // One row per distinct value of a test, attached to the record of its node, in the order of
    // the nodes; item numbers count in each value list, grouping numbers count the tests.
    const std::string trial = "Auslösestrom mit Rampe gemessen";
    EXPECT_EQ(database.Query("SELECT x.F_TREE_PART_NO, x.F_CATEGORY, x.F_DSGN, x.F_STD_MEASURING, x.F_VALUE, x.F_UNIT,"
                             " x.F_ITEM_NO, x.F_GROUPING_NO, ifnull(x.F_COMMENT, '-'), x.F_DATE IS NOT NULL, r.F_NO"
                             " FROM EI_TRI_RESULT x JOIN EI_TEST_REPORT r ON x.K_TEST_REPORT_ID = r.K_ID"
                             " ORDER BY x.rowid"),
              (Rows{{"SK3", "3", "Riso", "50000", "0.5", "MOhm", "1", "1", "Keller", "1", "1"},
                    {"SK3", "3", "R", "30002", "<0.2", "Ohm", "2", "1", "Keller", "1", "1"},
                    {"SK4", "3", "Ia", "80002", "30", "mA", "1", "2", trial, "1", "1"},
                    {"SK4", "3", "t", "80010", "20", "ms", "1", "2", trial, "1", "1"},
                    {"Bohrer", "3", "Mode", "1000003", "L-N", "", "1", "3", "[Mode]", "1", "1"}}));
    // One instrument: its type, the instrument with calibration date and user text, used once.
    EXPECT_EQ(
        database.Query("SELECT y.F_MANUFACTURER, y.F_TYPE, e.F_SERIAL_NO, e.F_LAST_CALIBRATION IS NOT NULL,"
                       " e.F_USER_DEF_00 FROM TEST_EQUIPMENT e JOIN TEST_EQUIPMENT_TYPE y ON e.K_TYPE_ID = y.K_ID"),
        (Rows{{"Veltrona", "KS 600", "SN42", "1", "Labor"}}));
    EXPECT_EQ(database.Query("SELECT F_MANUFACTURER, F_TYPE, F_SERIAL_NO FROM EI_USED_TEST_EQUIPMENT"),
              (Rows{{"Veltrona", "KS 600", "SN42"}}));

    // The summary names the three records as created.
    EXPECT_EQ(LastBox(),
              u"Der Import ist abgeschlossen.\n\nAnlage: \"1\" (Kunde: \"MUSTER\") (neu angelegt)\n"
              u"Anlagenbaum: \"1\" (neu angelegt)\nPrüfprotokoll: \"1\" (neu angelegt)\n");
}

TEST_F(MFilterDatabase, SecondImportReusesFacilityTreeAndStructureAndAddsAReport) {
    Import(Download());
    const std::string facility = One("SELECT K_ID FROM EI_FACILITY");
    Import(Download(), std::stoll(facility));

    for (const char* table : {"EI_FACILITY", "EI_FACILITY_TREE", "EI_DISTRIBUTOR", "EI_RCD", "EI_EQUIPMENT",
                              "TEST_EQUIPMENT", "TEST_EQUIPMENT_TYPE", "EI_DISTRIBUTOR_TYPE", "EI_EQUIPMENT_TYPE"})
        EXPECT_EQ(One(std::string("SELECT count(*) FROM ") + table), "1") << table;
    EXPECT_EQ(One("SELECT count(*) FROM EI_CIRCUIT"), "2");
    EXPECT_EQ(database.Query("SELECT r.F_NO, count(x.K_ID), (SELECT count(*) FROM EI_USED_TEST_EQUIPMENT u"
                             " WHERE u.K_TEST_REPORT_ID = r.K_ID) FROM EI_TEST_REPORT r"
                             " JOIN EI_TRI_RESULT x ON x.K_TEST_REPORT_ID = r.K_ID GROUP BY r.K_ID ORDER BY r.K_ID"),
              (Rows{{"1", "5", "1"}, {"2", "5", "1"}}));
    EXPECT_EQ(One("SELECT f.K_TEST_REPORT_ID = max(r.K_ID) FROM EI_FACILITY f, EI_TEST_REPORT r"), "1");
    // A picked facility is named as a made one is; the tree and the structure are there already.
    EXPECT_EQ(LastBox(),
              u"Der Import ist abgeschlossen.\n\nAnlage: \"1\" (Kunde: \"MUSTER\") (vorhanden)\n"
              u"Anlagenbaum: \"1\" (vorhanden)\n"
              u"Prüfprotokoll: \"2\" (neu angelegt)\n");
}

// A facility whose customer was deleted (its number kept) is summed up as having none, in words, not
// as a customer of empty quotes; its report is stored all the same.
TEST_F(MFilterDatabase, TheSummaryOfAFacilityWithoutACustomerSaysSo) {
    Import(Download());
    const std::string facility = One("SELECT K_ID FROM EI_FACILITY");
    database.Store().Exec(u"DELETE FROM CUSTOMER WHERE CUST_ID = 1");
    Import(Download(), std::stoll(facility));
    EXPECT_EQ(LastBox(),
              u"Der Import ist abgeschlossen.\n\nAnlage: \"1\" (ohne Kunden) (vorhanden)\n"
              u"Anlagenbaum: \"1\" (vorhanden)\nPrüfprotokoll: \"2\" (neu angelegt)\n");
    EXPECT_EQ(One("SELECT count(*) FROM EI_TEST_REPORT"), "2");
}

// The summary names the facility's customer by its short name, by its name where it has none, and by
// its number where it has neither: never by empty quotes.
TEST_F(MFilterDatabase, TheSummaryNamesTheCustomerWhateverItLacks) {
    const struct {
        const char16_t* change;
        const char16_t* named;
    } cases[] = {
        {u"UPDATE CUSTOMER SET F_ACRONYM = NULL", u"Anlage: \"1\" (Kunde: \"Musterkunde GmbH\") (neu angelegt)\n"},
        {u"UPDATE CUSTOMER SET F_ACRONYM = '', F_NAME = NULL", u"Anlage: \"2\" (Kundennummer: 1) (neu angelegt)\n"},
    };
    for (const auto& c : cases) {
        database.Store().Exec(c.change);
        Import(Download());
        EXPECT_NE(LastBox().find(c.named), std::u16string::npos) << UnicodeString(LastBox()).ToUtf8();
    }
}

// Where the database holds no customer that the list can give (none, or only one numbered 0, which
// reads as no choice), no new facility can be made: nothing is stored, and the box says that the
// import failed and why, as the run's outcome does, not that the user cancelled it.
TEST_F(MFilterDatabase, NoCustomerToChooseFailsTheImportAndSaysWhy) {
    std::vector<Platform::EImportFact> facts;
    const Platform::ImportFactWatcher previous =
        Platform::SetImportFactWatcher([&facts](Platform::EImportFact fact) { facts.push_back(fact); });
    for (const char16_t* customers : {u"UPDATE CUSTOMER SET CUST_ID = 0", u"DELETE FROM CUSTOMER"}) {
        SCOPED_TRACE(UnicodeString(customers).ToUtf8());
        database.Store().Exec(customers);
        const Rows before = Everything();
        facts.clear();
        Import(Download(), 0, 0);
        EXPECT_EQ(Everything(), before);
        EXPECT_EQ(LastBox(), std::u16string(ks6test::words::kImportFailed) + ks6test::words::kNoCustomerToChoose);
        EXPECT_EQ(user.MessageBoxes().back().type, UINT(MB_OK | MB_ICONWARNING));
        EXPECT_EQ(facts, std::vector<Platform::EImportFact>{Platform::EImportFact::NoCustomer});
    }
    Platform::SetImportFactWatcher(previous);
}

// A text that its file does not give goes into no row: where the import looked it up before it writes
// (a value named by it), it asks nothing and stores nothing; where the write looked it up itself (the
// main distributor's type, id 320000041), what it wrote goes again. Either way an error box says that
// nothing was stored and names the text and the file, and the add-in notes why.
TEST_F(MFilterDatabase, ATextMissingStoresNothing) {
    std::vector<Platform::EImportFact> facts;
    const Platform::ImportFactWatcher previous =
        Platform::SetImportFactWatcher([&facts](Platform::EImportFact fact) { facts.push_back(fact); });
    for (const bool before : {true, false}) {
        SCOPED_TRACE(before ? "a value named by it" : "looked up as it writes");
        const ks6test::CTextsWithout texts({"320000041"});
        database.Store();
        const Rows rows = Everything();
        BTL::ForgetMissingTexts();
        facts.clear();
        std::vector<CMeasureList> lists = Download();
        if (before) {
            lists[0][0].Values[0][0].Name = KS6::GetIDSString(184);
            Pick(std::move(lists), 1);
        } else {
            Import(std::move(lists));
        }
        EXPECT_EQ(Everything(), rows);
        const std::u16string box = LastBox();
        EXPECT_EQ(box.find(ks6test::words::kTextMissingForImport), 0u) << UnicodeString(box).ToUtf8();
        EXPECT_NE(box.find(u"320000041"), std::u16string::npos);
        EXPECT_NE(box.find(u"AddIn_KESTA_6XX_VELTRONA_German.ids"), std::u16string::npos);
        EXPECT_EQ(user.MessageBoxes().back().type, UINT(MB_OK | MB_ICONERROR));
        EXPECT_EQ(facts, std::vector<Platform::EImportFact>{Platform::EImportFact::TextMissing});
    }
    Platform::SetImportFactWatcher(previous);
}

// The facility list's 0 is no facility, also where a facility's record number is 0: the import goes on
// to the customer list (whose 0 then cancels it), and nothing goes into that facility.
TEST_F(MFilterDatabase, TheFacilityListsZeroPicksNoFacility) {
    database.Store().Exec(u"INSERT INTO EI_FACILITY (K_ID, K_CUSTOMER_ID, F_NO) VALUES (0, 1, '7')");
    const Rows before = Everything();
    user.QueueMessageBoxAnswer(IDYES);
    Pick(Download(), 0);
    EXPECT_EQ(Everything(), before);
    EXPECT_EQ(LastBox(), ks6test::words::kImportCancelled);
}

// One form, two imports: the second one's summary, names and instruments owe nothing to the first.
TEST_F(MFilterDatabase, EveryWriteOfOneFormStartsFresh) {
    Import(Download(), 0, 1, &form);
    const std::string facility = One("SELECT K_ID FROM EI_FACILITY");
    CMeasure other = Tested(u"t9", {u"UV1"}, {{{u"U", 40000, u"230", u"V"}}}, u"Eva");
    other.Header.SerialNumberText = u"SN43";
    Import({{other}}, std::stoll(facility), 1, &form);

    EXPECT_EQ(database.Query("SELECT r.F_NO, r.F_TESTER_NAME, u.F_SERIAL_NO FROM EI_TEST_REPORT r"
                             " JOIN EI_USED_TEST_EQUIPMENT u ON u.K_TEST_REPORT_ID = r.K_ID ORDER BY r.K_ID"),
              (Rows{{"1", "Maxine; Max", "SN42"}, {"2", "Eva", "SN43"}}));
    EXPECT_EQ(LastBox(),
              u"Der Import ist abgeschlossen.\n\nAnlage: \"1\" (Kunde: \"MUSTER\") (vorhanden)\n"
              u"Anlagenbaum: \"1\" (vorhanden)\nPrüfprotokoll: \"2\" (neu angelegt)\n");
}

TEST_F(MFilterDatabase, NodesWithoutTheirParentsAreSkippedAndTheirTestsKeepThePath) {
    // FI0 and SK9 have no board above them and are not written; UV2 below FI0 is, and SK5 below
    // UV2 finds no RCD record for FI0.
    Import({{Tested(u"t1", {u"FI0", u"UV2", u"SK5"}, {{{u"R", 30002, u"2", u"Ohm"}}}, u"Max"),
             Tested(u"t2", {u"SK9", u"FI9"}, {{{u"R", 30002, u"3", u"Ohm"}}}, u"Max")}});
    EXPECT_EQ(database.Query("SELECT F_NO FROM EI_RCD"), Rows{});
    EXPECT_EQ(database.Query("SELECT c.F_NO, d.F_NO, c.K_RCD_ID FROM EI_CIRCUIT c"
                             " JOIN EI_DISTRIBUTOR d ON c.K_DISTRIBUTOR_ID = d.K_ID"),
              (Rows{{"SK5", "UV2", "0"}}));
    EXPECT_EQ(database.Query("SELECT F_TREE_PART_NO FROM EI_TRI_RESULT ORDER BY rowid"),
              (Rows{{"SK5"}, {"SK9/\nFI9"}}));
}

TEST_F(MFilterDatabase, TakenNumbersOfOtherFacilitiesArePassedOver) {
    database.Store().Exec(
        u"INSERT INTO EI_FACILITY_TREE (K_ID, K_FACILITY_ID, F_NO) VALUES (900, 77, '1'), "
        u"(901, 77, '2');"
        u"INSERT INTO EI_TEST_REPORT (K_ID, K_FACILITY_TREE_ID, F_NO) VALUES (900, 900, '1')");
    Import(Download());
    EXPECT_EQ(database.Query("SELECT t.F_NO, f.F_FACILITY_TREE_NO_GEN, r.F_NO FROM EI_FACILITY f"
                             " JOIN EI_FACILITY_TREE t ON f.K_CUR_TREE_ID = t.K_ID"
                             " JOIN EI_TEST_REPORT r ON f.K_TEST_REPORT_ID = r.K_ID"),
              (Rows{{"3", "2", "2"}}));
}

// A facility type whose first task of the configured kind is disabled; the next one has a test plan
// of two step groups of one name: two steps in the first, one in the second.
const char16_t* const kSmallFacilityType =
    u"INSERT INTO EI_TEST_SPEC (K_ID, F_DSGN) VALUES (2, 'Kurzprüfung');"
    u"INSERT INTO EI_TEST_STEP_GROUP (K_ID, K_TEST_SPEC_ID, F_DSGN, F_ORDER) VALUES (4, 2, 'Sichten', 1),"
    u" (5, 2, 'Sichten', 2);"
    u"INSERT INTO EI_MWORK_STEP (K_ID, F_DSGN, F_VAR_NAME, F_CUSTOM, F_EXTRA_CHECK_BOX, F_VALUE_TYPE, F_DEFAULT_I,"
    u" F_DEFAULT_S, F_UNIT) VALUES (4, 'Spannung', 'M_U', 1, 0, 3, 7, '230', 'V');"
    u"INSERT INTO EI_TEST_STEP (K_ID, K_GROUP_ID, K_WORK_STEP_CID, K_WORK_STEP_ID, F_WBE, F_UPPER_LIMIT,"
    u" F_LOWER_LIMIT, F_POSITIVE_ANSWER, F_POSITIVE_ANSWER_FLAGS, F_ORDER) VALUES"
    u" (7, 4, 511, 1, 0, NULL, NULL, 1, 1, 1), (8, 4, 512, 4, 1, '253', '207', 0, 2, 2),"
    u" (9, 5, 511, 2, 0, NULL, NULL, 1, 1, 1);"
    u"INSERT INTO EI_TASK (K_ID, K_TASK_KIND_ID, F_DSGN) VALUES (4, 1, 'Kurz');"
    u"INSERT INTO EI_TASK_TEST_SPEC_ITEM (K_ID, K_TASK_ID, K_SPEC_ID, F_ENABLED, F_ORDER) VALUES (4, 4, 2, 1, 1);"
    u"INSERT INTO EI_FACILITY_TYPE (K_ID, F_NO, F_DSGN) VALUES (2, '2', 'Kleinanlage');"
    u"INSERT INTO EI_TASK_LIST_ITEM_FACILITY_TYPE (K_ID, K_OWNER_ID, K_TASK_ID, F_ENABLED, F_ORDER) VALUES"
    u" (4, 2, 1, 0, 1), (5, 2, 2, 1, 2), (6, 2, 4, 1, 3);";

TEST_F(MFilterDatabase, GeneralTestRowsFollowTheTaskOfTheFacilityType) {
    Import(Download());
    database.Store().Exec(kSmallFacilityType);
    database.Store().Exec(u"UPDATE EI_FACILITY SET K_FACILITY_TYPE_ID = 2");
    general = true;
    Import(Download(), std::stoll(One("SELECT K_ID FROM EI_FACILITY")));

    // One group for both step groups of that name, in the new report.
    EXPECT_EQ(database.Query("SELECT r.F_NO, g.F_GENERAL, g.F_DSGN FROM EI_TRI_GROUP g"
                             " JOIN EI_TEST_REPORT r ON g.K_TEST_REPORT_ID = r.K_ID"),
              (Rows{{"2", "1", "Sichten"}}));
    // One row per step, numbered ahead of the measured values; text defaults go to the value,
    // the others to the answer.
    // clang-format off
    EXPECT_EQ(database.Query("SELECT g.F_DSGN, x.F_ITEM_NO, x.F_CATEGORY, x.F_DSGN, x.F_VAR_NAME, x.F_VALUE_TYPE,"
                             " x.F_UNIT, x.F_CUSTOM, x.F_EXTRA_CHECK_BOX, x.K_WORK_STEP_CID, x.K_WORK_STEP_ID, x.F_WBE,"
                             " x.F_UPPER_LIMIT, x.F_LOWER_LIMIT, x.F_POSITIVE_ANSWER, x.F_POSITIVE_ANSWER_FLAGS,"
                             " x.F_VALUE, x.F_ANSWER, x.F_STD_MEASURING, x.F_GROUPING_NO, x.F_DATE"
                             " FROM EI_TRI_RESULT x JOIN EI_TRI_GROUP g ON x.K_GROUP_ID = g.K_ID"
                             " WHERE x.F_GENERAL = 1 ORDER BY x.rowid"),
              (Rows{{"Sichten", "1", "0", "Auswahl der Betriebsmittel", "Q_SELECTION", "1", "", "0", "0", "511", "1",
                     "0", "", "", "1", "1", "NULL", "0", "NULL", "NULL", "NULL"},
                    {"Sichten", "2", "0", "Spannung", "M_U", "3", "V", "1", "0", "512", "4", "1", "253", "207", "0",
                     "2", "230", "NULL", "NULL", "NULL", "NULL"},
                    {"Sichten", "3", "0", "Schutz- und Überwachungseinrichtungen", "Q_PROTECTION", "1", "", "0", "0",
                     "511", "2", "0", "", "", "1", "1", "NULL", "0", "NULL", "NULL", "NULL"}}));
    // clang-format on
    EXPECT_EQ(database.Query("SELECT count(*), min(F_ITEM_NO) FROM EI_TRI_RESULT r JOIN EI_TEST_REPORT t"
                             " ON r.K_TEST_REPORT_ID = t.K_ID WHERE t.F_NO = '2' AND ifnull(r.F_GENERAL, 0) = 0"),
              (Rows{{"5", "1"}}));
}

TEST_F(MFilterDatabase, AFailureInTheGeneralTestLeavesTheDatabaseAsItWas) {
    Import(Download());
    database.Store().Exec(kSmallFacilityType);
    database.Store().Exec(u"UPDATE EI_FACILITY SET K_FACILITY_TYPE_ID = 2");
    const Rows before = Everything();
    general = true;
    // The third item added: the second general row, after its group and the first row.
    QMHost::ArmFault("_CRoContainer", "AddItem", 3);
    Import(Download(), std::stoll(One("SELECT K_ID FROM EI_FACILITY")));
    QMHost::DisarmFaults();
    EXPECT_EQ(Everything(), before);
    EXPECT_EQ(LastBox().find(ks6test::words::kImportFailed), 0u);
}

// A host that gives no record where one was asked for.
void* AW_STDCALL NoRecord(AW::TLinkHandle, std::int32_t) { return nullptr; }

TEST_F(MFilterDatabase, AFailureAnywhereLeavesTheDatabaseAsItWas) {
    Import(Download());
    const struct {
        const char* what;
        const char* method;
        int nth;
    } cases[] = {
        {"fifth save", "Save", 5},
        {"a result row's save", "Save", 20},
        {"commit", "Commit", 1},
        {"look-up", "LoadRecord", 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Rows before = Everything();
        const std::size_t boxes = user.MessageBoxes().size();
        QMHost::ArmFault(std::string(c.method) == "Save" ? "_ARoObject" : "_CRoDatabase", c.method, c.nth);
        Import(Download());
        QMHost::DisarmFaults();
        EXPECT_EQ(Everything(), before);
        // One warning of ours, no summary.
        ASSERT_GT(user.MessageBoxes().size(), boxes);
        EXPECT_EQ(LastBox().find(ks6test::words::kImportFailed), 0u);
        EXPECT_EQ(LastBox().find(ks6test::words::kImportDone), std::u16string::npos);
    }
}

// Choosing no customer is no failure: the transaction goes, and in place of the summary the user
// reads that the import was cancelled and nothing stored.
TEST_F(MFilterDatabase, NoCustomerChosenRollsBackAndSaysNothingWasStored) {
    Import(Download());
    const Rows before = Everything();
    const std::size_t boxes = user.MessageBoxes().size();
    host.ClearCalls();
    Import(Download(), 0, 0);
    EXPECT_EQ(Everything(), before);
    EXPECT_EQ(host.CallCount("_CRoDatabase", "Rollback"), 1);
    EXPECT_EQ(host.CallCount("_CRoDatabase", "Commit"), 0);
    EXPECT_EQ(database.Store().Depth(), 0);
    EXPECT_EQ(LastBox(), ks6test::words::kImportCancelled);
    EXPECT_EQ(user.MessageBoxes().back().type, UINT(MB_OK | MB_ICONINFORMATION));
    for (std::size_t i = boxes; i < user.MessageBoxes().size(); ++i) {
        EXPECT_EQ(user.MessageBoxes()[i].text.str().find(ks6test::words::kImportFailed), std::u16string::npos);
        EXPECT_EQ(user.MessageBoxes()[i].text.str().find(ks6test::words::kImportDone), std::u16string::npos);
    }
}

// Result rows keep the comparison sign in front of the value; a value that differs only by its
// sign is a row of its own.
TEST_F(MFilterDatabase, ResultRowsCarryTheirSigns) {
    Import({{Tested(u"t1", {u"UV1"},
                    {{{u"RLO", 10000, u"0.12", u"Ohm", u"<"},
                      {u"RISO", 50000, u"550", u"MOhm", u">"},
                      {u"RISO", 50000, u"550", u"MOhm"},
                      {u"U", 40000, u"230", u"V"}}},
                    u"Max")}});
    EXPECT_EQ(database.Query("SELECT F_DSGN, F_VALUE, F_UNIT FROM EI_TRI_RESULT ORDER BY rowid"),
              (Rows{{"RLO", "<0.12", "Ohm"}, {"RISO", ">550", "MOhm"}, {"RISO", "550", "MOhm"}, {"U", "230", "V"}}));
}

// Empty texts in a key are no value; the host finds a record whose field holds the empty text by
// them, so an instrument without a manufacturer is stored once, whatever the number of imports.
TEST_F(MFilterDatabase, AnInstrumentWithEmptyTextsIsFoundAgain) {
    auto download = [] {
        CMeasure test = Tested(u"t1", {u"UV1"}, {{{u"U", 40000, u"230", u"V"}}}, u"Max");
        test.Header.ManufacturerText = u"";
        test.Header.SerialNumberText = u"";
        return std::vector<CMeasureList>{{test}};
    };
    Import(download());
    Import(download());
    EXPECT_EQ(One("SELECT count(*) FROM TEST_EQUIPMENT_TYPE"), "1");
    EXPECT_EQ(One("SELECT count(*) FROM TEST_EQUIPMENT"), "1");
    EXPECT_EQ(database.Query("SELECT count(*), count(DISTINCT K_TEST_REPORT_ID) FROM EI_USED_TEST_EQUIPMENT"),
              (Rows{{"2", "2"}}));
}

// Each kind of host call the import makes fails in turn at every call of one import (the first
// ten, then every fifth and the last): nothing of the import stays, the user gets the warning.
struct CHostCallKind {
    const char* hostClass;
    const char* method;
};
void PrintTo(const CHostCallKind& kind, std::ostream* out) { *out << kind.hostClass << "." << kind.method; }

class MFilterDatabaseSweep : public MFilterDatabase, public ::testing::WithParamInterface<CHostCallKind> {
protected:
    // The calls of the kind one import makes up to its commit; failing the commit keeps the database.
    int CallsOfOneImport() {
        const CHostCallKind kind = GetParam();
        host.ClearCalls();
        QMHost::ArmFault("_CRoDatabase", "Commit", 1);
        Import(Download());
        QMHost::DisarmFaults();
        int count = 0;
        for (const auto& call : host.Calls())
            if (call.hostClass == kind.hostClass && call.method == kind.method) ++count;
        return count;
    }
    void Sweep() {
        const CHostCallKind kind = GetParam();
        const int count = CallsOfOneImport();
        ASSERT_GT(count, 0);
        const Rows before = Everything();
        for (int n = 1; n <= count; n = n < 10 || n == count ? n + 1 : std::min(n + 5, count)) {
            SCOPED_TRACE("call " + std::to_string(n) + " of " + std::to_string(count));
            const std::size_t boxes = user.MessageBoxes().size();
            QMHost::ArmFault(kind.hostClass, kind.method, n);
            Import(Download());
            QMHost::DisarmFaults();
            EXPECT_EQ(database.Store().Depth(), 0) << "a transaction is left open";
            EXPECT_EQ(Everything(), before);
            ASSERT_GT(user.MessageBoxes().size(), boxes);
            EXPECT_EQ(LastBox().find(ks6test::words::kImportFailed), 0u);
            for (std::size_t i = boxes; i < user.MessageBoxes().size(); ++i)
                EXPECT_EQ(user.MessageBoxes()[i].text.str().find(ks6test::words::kImportDone), std::u16string::npos);
        }
    }
};

TEST_P(MFilterDatabaseSweep, EveryFailingCallLeavesTheDatabaseAsItWas) {
    {
        SCOPED_TRACE("empty database");
        Sweep();
    }
    Import(Download());
    SCOPED_TRACE("after one import");
    Sweep();
}

INSTANTIATE_TEST_SUITE_P(
    HostCalls, MFilterDatabaseSweep,
    ::testing::Values(CHostCallKind{"_CRoDatabase", "CreateRecord"}, CHostCallKind{"_ARoObject", "Save"},
                      CHostCallKind{"_CRoDatabase", "LoadRecord"}, CHostCallKind{"_CRoDatabase", "GetRecord"},
                      CHostCallKind{"_CRoContainer", "AddItem"}, CHostCallKind{"_CRoDatabase", "GenFacilityNo"},
                      CHostCallKind{"_CRoDatabase", "GenFacilityPartNo"}, CHostCallKind{"_CRoDatabase", "Commit"}),
    [](const auto& info) { return std::string(info.param.method); });

TEST_F(MFilterDatabase, ARecordTheHostDoesNotGiveIsAFailure) {
    host.Offer("_CRoDatabase", "CreateRecord", reinterpret_cast<void*>(&NoRecord));
    const Rows before = Everything();
    Import(Download());
    EXPECT_EQ(Everything(), before);
    EXPECT_EQ(LastBox().find(ks6test::words::kImportFailed), 0u);
}

TEST_F(MFilterDatabase, AFailedRefreshAfterTheCommitKeepsTheData) {
    QMHost::ArmFault("_CRoDatabase", "Refresh", 1);
    Import(Download());
    EXPECT_EQ(One("SELECT count(*) FROM EI_TRI_RESULT"), "5");
    EXPECT_EQ(LastBox().find(ks6test::words::kImportDone), 0u);
}

}  // namespace
