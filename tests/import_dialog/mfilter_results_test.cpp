// The results import: what the host's installation-tester module receives for each import kind,
// and the standard measuring definitions made sure of in the host database before it.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "framework/AW_ExportGuard.h"
#include "framework/AW_M_Tester.h"
#include "host/FaultSwitch.h"
#include "host/ModuleImport.h"
#include "platform/rtl/SysUtils.h"
#include "tests/common/SeparatorGuard.h"
#include "tests/import_dialog/ImportDialogFixture.h"
#include "tests/common/AddInWords.h"

namespace {

using import_dialog_test::Stored;
using Lines = std::vector<std::string>;
using Rows = std::vector<std::vector<std::string>>;

// Shared ground for the tests below: most of them build value lists, let a script press a button
// in TDLG_MFilter, and compare what reached host.moduleRecord, line by line or by count. Some skip
// Import and drive the dialog themselves, because they arm a fault, cancel, or read the record in
// another form.
class MFilterResults : public import_dialog_test::ImportDialogTest {
protected:
    // Armed faults live in QMHost, outside the fixture object, so they would reach the next test
    // if left on. GoogleTest runs TearDown even after a failed ASSERT, which makes this the place
    // to disarm them. The base class must be called by hand because the override replaces its
    // version.
    void TearDown() override {
        QMHost::DisarmFaults();
        ImportDialogTest::TearDown();
    }
    // One results import of the lists, closed with OK; the module's record as qmhost prints it.
    Lines Import(int kind, std::vector<CMeasureList> lists) {
        // The script has to be in place before ExecuteResultsImport runs, since it is what presses
        // OK in the dialog.
        script = [](TDLG_MFilter& f) { Vcl::ScriptedFrontEnd::Click(*f.fB_OK); };
        import_dialog_test::TestModule module;
        // Several tests call Import more than once. Without this the lines of an earlier import
        // would stand in front of the new ones and shift each index and count.
        host.moduleRecord.clear();
        TDLG_MFilter f(nullptr);
        f.ExecuteResultsImport(&module, kind, std::move(lists));
        std::ostringstream out;
        QMHost::PrintModuleRecord(host.moduleRecord, out);
        Lines lines;
        std::istringstream in(out.str());
        // Cuts the first eight characters, the length of "module: ", without comparing them. A
        // line shorter than that would make substr throw std::out_of_range.
        for (std::string line; std::getline(in, line);) lines.push_back(line.substr(std::string("module: ").size()));
        return lines;
    }
    // The order by K_ID lets callers compare whole row sets, whatever order the rows were inserted
    // in.
    Rows StdMeasurings() { return database.Query("SELECT K_ID, F_DSGN FROM LU_EI_STD_MEASURING ORDER BY K_ID"); }

    // The expected texts are written with a point, such as "0.5" and "12.5%", and FloatToStr
    // follows the decimal separator in force, so it is fixed for the whole life of the fixture.
    SeparatorGuard separator{u'.'};
};

// One test of each interesting kind of value, in one structure node.
std::vector<CMeasureList> Mixed(TDateTime when = 0) {
    // The empty middle structure text is deliberate input: the expected path is UV1/\nSK3, so an
    // empty level leaves no gap in it.
    CMeasure test = Stored(u"t1", {u"UV1", u"", u"SK3"},
                           {{{u"Riso", 50000, u"0.5", u"MOhm"},
                             {u"Riso2", 60000, u"2", u"kOhm"},
                             {u"Ia", 80002, u"0.03", u"A"},
                             {u"R", 30002, u"0.2", u"Ohm", u"<"},
                             {u"Mode", 1000003, u"L-N", u"-"}}},
                           20, when);
    // With no header text, kind 0 hands no 1003 line, and kinds 1 and 2 hand one just for the
    // extra value, "[Mode]". Tests that want the text set it afterwards.
    test.HeaderText = u"";
    return {{test}};
}

// Kind 0 brings 50000 to Ohm and 80002 to mA: 0.5 MOhm becomes 500000 and 0.03 A becomes 30, while
// 60000 stays at 2 kOhm. The value with "<" goes out as an extra line although its type is 30002.
// Extra values are numbered in order of appearance, and number n is handed under 1000000 + n, so
// Mode gets 1000001 and not its own 1000003.
TEST_F(MFilterResults, KindZeroConvertsUnitsAndHandsExtraValuesAsLines) {
    EXPECT_EQ(Import(0, Mixed()), (Lines{
                                      "result 1000 path \"UV1/\\nSK3\"",
                                      "result 50000 \"500000\" \"Ohm\"",
                                      "result 60000 \"2\" \"kOhm\"",
                                      "result 80002 \"30\" \"mA\"",
                                      "extra value field 0 \"R\" \"\"",
                                      "result 1000000 \"R: <0.2 Ohm\" \"\"",
                                      "extra value field 1 \"Mode\" \"\"",
                                      "result 1000001 \"Mode: L-N -\" \"\"",
                                  }));
}

// Here 30002 remains an ordinary result with "<" put in front of the number. That leaves Mode as
// the first extra value, so it takes field 0 and 1000000, with its unit handed separately.
TEST_F(MFilterResults, KindsOneAndTwoHandValuesUnconvertedWithTheirFurtherText) {
    for (int kind : {1, 2}) {
        std::vector<CMeasureList> lists = Mixed();
        EXPECT_EQ(Import(kind, lists), (Lines{
                                           "result 1000 path \"UV1/\\nSK3\"",
                                           "result 50000 \"0.5\" \"MOhm\"",
                                           "result 60000 \"2\" \"kOhm\"",
                                           "result 80002 \"0.03\" \"A\"",
                                           "result 30002 \"<0.2\" \"Ohm\"",
                                           "extra value field 0 \"Mode\" \"\"",
                                           "result 1000000 \"L-N\" \"-\"",
                                           "result 1003 \"[Mode]\" \"\"",
                                       }))
            << kind;
        // Import takes its lists by value, so this copy is still whole after the first import. The
        // text now follows each of the five values and replaces "[Mode]": 1 path + 5 values + 1
        // extra field line + 5 texts = 12 lines, the first text at index 2 and the last at 11.
        lists[0][0].HeaderText = u"Bad";
        const Lines lines = Import(kind, lists);
        // An ASSERT, because the fixed indexes below would read past the end of a shorter vector.
        ASSERT_EQ(lines.size(), 12u) << kind;
        EXPECT_EQ(lines[2], "result 1003 \"Bad\" \"\"");
        EXPECT_EQ(lines[11], "result 1003 \"Bad\" \"\"");
    }
    // Kind 0 hands the further text once, after the path.
    std::vector<CMeasureList> lists = Mixed();
    lists[0][0].HeaderText = u"Bad";
    const Lines lines = Import(0, lists);
    EXPECT_EQ(lines[1], "result 1003 \"Bad\" \"\"");
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "result 1003 \"Bad\" \"\""), 1);
}

// Further value lists open value groups named by the path (kinds 0, 2) or the last structure text
// (kind 1), with extra values counted from 0 again; a date-time follows every value twice.
TEST_F(MFilterResults, SecondListsOpenGroupsAndEveryValueCarriesTheDateTime) {
    // A TDateTime counts days, so adding 0.5 means noon. The same number is expected under both
    // 1005 and 1006.
    const TDateTime when = EncodeDate(2026, 3, 4) + 0.5;
    const std::string at = FloatToStr(double(when)).ToUtf8();
    // The empty list in the middle is not counted: the third list opens group 2, not 3. The value
    // X is the same in both filled lists and is still handed twice, as repeats are in the test
    // with 400 further down.
    auto lists = [&] {
        return std::vector<CMeasureList>{{Stored(
            u"t1", {u"UV1", u"SK3"}, {{{u"X", 1000001, u"1", u"V"}}, {}, {{u"X", 1000001, u"1", u"V"}}}, 400, when)}};
    };
    const Lines expected0 = {"result 1000 path \"UV1/\\nSK3\"", "extra value field 0 \"X\" \"\"",
                             "result 1000000 \"X: 1 V\" \"\"",  "result 1005 \"" + at + "\" \"\"",
                             "result 1006 \"" + at + "\" \"\"", "value group 2 \"UV1/\\nSK3\"",
                             "extra value field 0 \"X\" \"\"",  "result 1000000 \"X: 1 V\" \"\"",
                             "result 1005 \"" + at + "\" \"\"", "result 1006 \"" + at + "\" \"\""};
    EXPECT_EQ(Import(0, lists()), expected0);
    const Lines kind1 = Import(1, lists());
    // Two lines more than kind 0, a further text (1003) after each value. The first of them moves
    // the group line from index 5 to 6.
    ASSERT_EQ(kind1.size(), 12u);
    EXPECT_EQ(kind1[6], "value group 2 \"SK3\"");
    EXPECT_EQ(Import(2, lists())[6], "value group 2 \"UV1/\\nSK3\"");
}

// Repeats are looked for within one test, so t2 hands 230 again although t1 did. The counts add up
// as 1 + 1 + 2 = 4 for 230, since t3 with 400 keeps its repeat, and 1 + 1 + 1 = 3 for 231, which
// differs in its number and so is no repeat.
TEST_F(MFilterResults, ARepeatedValueIsHandedOncePerTestExceptInCompositeTests) {
    const std::vector<std::vector<import_dialog_test::ValueSpec>> twice = {
        {{u"U", 40000, u"230", u"V"}, {u"U", 40000, u"230", u"V"}, {u"U", 40000, u"231", u"V"}}};
    const Lines lines = Import(
        2, {{Stored(u"t1", {u"A"}, twice, 20), Stored(u"t2", {u"A"}, twice, 20), Stored(u"t3", {u"A"}, twice, 400)}});
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "result 40000 \"230\" \"V\""), 4);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "result 40000 \"231\" \"V\""), 3);
}

TEST_F(MFilterResults, AParameterValueFollowsItsValueAndTheNextValueOpensAGroup) {
    CMeasure test = Stored(u"t1", {u"A"}, {{{u"t", 82001, u"20", u"ms"}, {u"I", 82002, u"30", u"mA"}}}, 20);
    test.Values[0][0].HasParameter = true;
    test.Values[0][0].Parameter = CParameter{u"phi", 82010, u"180", u"°", u""};
    EXPECT_EQ(Import(0, {{test}}),
              (Lines{"result 1000 path \"A\"", "result 82001 \"20\" \"ms\"", "result 82010 \"180\" \"°\"",
                     "value group 2 \"A\"", "result 82002 \"30\" \"mA\""}));
    // The braces copy the test into a new list, so the change reaches just the second import. Its
    // five lines become four, without the group line between the parameter and the next value.
    test.Header.TestCode = 45;
    EXPECT_EQ(Import(0, {{test}}).size(), 4u) << "code 45 opens no group";
}

// Kind 0 ends with the protocol fields: the greatest number of each collected value type.
TEST_F(MFilterResults, KindZeroWritesProtocolFieldsFromTheCollectedValues) {
    const std::vector<CMeasureList> lists = {
        {Stored(u"t1", {u"A"},
                {{{u"Ra", 90000, u"1.2", u"Ohm"}, {u"Ra", 90000, u"0.8", u"Ohm"}, {u"Ra", 90000, u"n/a", u"Ohm"}}}),
         Stored(u"t2", {u"A"}, {{{u"Ul", 82003, u"-3", u"V"}, {u"p", 121000, u"12.5", u"%"}}})}};
    Lines protocol;
    for (const std::string& line : Import(0, lists))
        if (line.starts_with("protocol field")) protocol.push_back(line);
    EXPECT_EQ(protocol, (Lines{"protocol field F_ERDUNGS_WIDERSTAND = \"1.2\"", "protocol field F_RCD_U_L = \"-3\"",
                               "protocol field F_ERPROBUNG_10_TEXT = \"12.5%\"",
                               "protocol field F_ERPROBUNG_10 = \"X\"", "protocol field F_ERPROBUNG_11 = \"X\""}));
    for (int kind : {1, 2})
        for (const std::string& line : Import(kind, lists)) EXPECT_FALSE(line.starts_with("protocol")) << kind;
}

// Each of the four tests probes one case: t1 is switched off by a click on its node, t2 is the one
// that gets through, t3 has no structure text to be placed under, and t4 has no values, so not
// even its path C is handed.
TEST_F(MFilterResults, ExcludedCancelledAndUnplacedTestsHandNothing) {
    const std::vector<CMeasureList> lists = {
        {Stored(u"t1", {u"A"}, {{{u"U", 40000, u"230", u"V"}}}), Stored(u"t2", {u"B"}, {{{u"U", 40000, u"231", u"V"}}}),
         Stored(u"t3", {}, {{{u"U", 40000, u"232", u"V"}}}), Stored(u"t4", {u"C"})}};
    script = [](TDLG_MFilter& f) {
        // Looks the node up by its text, so the test does not depend on the order in the tree. If
        // no node matched, A and 230 would turn up in the record and the comparison would fail.
        for (int i = 0; i < f.fTreeView->Items.Count(); ++i)
            if (f.fTreeView->Items.Item(i)->Text == u"A")
                Vcl::ScriptedFrontEnd::ClickNode(*f.fTreeView, *f.fTreeView->Items.Item(i), mbLeft);
        Vcl::ScriptedFrontEnd::Click(*f.fB_OK);
    };
    import_dialog_test::TestModule module;
    TDLG_MFilter f(nullptr);
    f.ExecuteResultsImport(&module, 2, lists);
    Lines lines;
    for (const QMHost::CModuleEntry& entry : host.moduleRecord) lines.push_back(entry.text.ToUtf8());
    EXPECT_EQ(lines, (Lines{"B", "231"}));

    // The first import left two entries, so the record must be emptied for the check after Cancel
    // to mean anything.
    host.moduleRecord.clear();
    script = [](TDLG_MFilter& f) { Vcl::ScriptedFrontEnd::Click(*f.fB_Cancel); };
    TDLG_MFilter cancelled(nullptr);
    cancelled.ExecuteResultsImport(&module, 2, lists);
    EXPECT_TRUE(host.moduleRecord.empty());
}

// The seven definitions are inserted once, whatever the number of imports; a stored row keeps its
// designation, and a designation with a quote is stored as written.
TEST_F(MFilterResults, StandardMeasuringsAreInsertedOnceEachInItsOwnTransaction) {
    database.Store();  // seeded
    Import(0, Mixed());
    const Rows first = StdMeasurings();
    Import(2, Mixed());
    EXPECT_EQ(StdMeasurings(), first);
    EXPECT_EQ(first, (Rows{{"10001", "Isolationswiderstand"},
                           {"10002", "Schleifenimpedanz"},
                           {"20000", "Leitermaterial"},
                           {"20001", "Anzahl Leiter"},
                           {"20002", "Leiterquerschnitt"},
                           {"40000", "Sicherungstyp"},
                           {"40001", "Nennstrom"},
                           {"40003", "Abschaltstrom"},
                           {"40004", "Zulässige Schleifenimpedanz"}}));
    // Nine rows are the two seeded ones plus seven inserts, all made by the first import. Commits
    // come to 2 x 7 = 14 because a definition already stored still ends its transaction with one.
    // Both counts are read before the direct calls below add to the table.
    EXPECT_EQ(host.CallCount("_CRoDatabase", "ExecSQL"), 7);
    EXPECT_EQ(host.CallCount("_CRoDatabase", "Commit"), 14);

    // Row 20000 exists, so "other" is dropped and Leitermaterial stays. Row 7 is new, and its text
    // must come back whole, which needs its quote doubled in the statement.
    TDLG_MFilter::EnsureStdMeasuring(20000, u"other");
    TDLG_MFilter::EnsureStdMeasuring(7, u"O'Brien'); drop table LU_EI_STD_MEASURING; --");
    EXPECT_EQ(database.Query("SELECT F_DSGN, F_GROUP_DSGN, F_ACRONYM, F_UNIT, F_CUSTOM, F_VALUE_TYPE FROM "
                             "LU_EI_STD_MEASURING WHERE K_ID IN (7, 20000) ORDER BY K_ID"),
              (Rows{{"O'Brien'); drop table LU_EI_STD_MEASURING; --", "", "", "", "0", "3"},
                    {"Leitermaterial", "", "", "", "0", "3"}}));
}

// The log handler is passed as a plain function address and cannot carry a capture, so its lines
// are gathered at namespace scope. They outlast a test, hence the clear before use.
std::vector<std::u16string> gFailureLog;
void LogFailure(const UnicodeString& line) { gFailureLog.push_back(line.str()); }

// A failed hand-over ends the import with a warning of ours and a line in the log; the module took no
// result, and the warning says so.
TEST_F(MFilterResults, AFailingInsertRollsBackItsRowOnlyAndEndsTheImportWithAWarning) {
    gFailureLog.clear();
    AW::SetFailureLog(&LogFailure);
    // The third insert fails after two have been committed. As each definition has its own
    // transaction, the single rollback undoes nothing but the third.
    QMHost::ArmFault("_CRoDatabase", "ExecSQL", 3);
    import_dialog_test::TestModule module;
    TDLG_MFilter f(nullptr);
    script = [](TDLG_MFilter& form) { Vcl::ScriptedFrontEnd::Click(*form.fB_OK); };
    EXPECT_NO_THROW(f.ExecuteResultsImport(&module, 0, Mixed()));
    // Taken off before the checks, since a failing ASSERT leaves the test at once and would
    // otherwise keep the handler installed for later tests.
    AW::SetFailureLog(nullptr);
    EXPECT_EQ(StdMeasurings().size(), 2u + 2u) << "the two rows before the failing one stay";
    EXPECT_EQ(host.CallCount("_CRoDatabase", "Rollback"), 1);
    EXPECT_TRUE(host.moduleRecord.empty()) << "no result before the definitions";
    ASSERT_EQ(user.MessageBoxes().size(), 1u);
    const std::u16string box = user.MessageBoxes()[0].text.str();
    // Position 0 means the box starts with this wording; the host's reason may stand anywhere
    // after it.
    EXPECT_EQ(box.find(ks6test::words::kNothingHandedOver), 0u) << UnicodeString(box).ToUtf8();
    EXPECT_NE(box.find(u"qmhost"), std::u16string::npos) << "the host's reason follows";
    ASSERT_EQ(gFailureLog.size(), 1u);
    EXPECT_NE(gFailureLog[0].find(u"failed: qmhost"), std::u16string::npos);
}

// A hand-over that fails after some results says that those stay in the module.
TEST_F(MFilterResults, AHandOverFailedPartWaySaysThatTheResultsHandedStayInTheModule) {
    // The definitions go in undisturbed this time and the third AddResult fails. Two entries, the
    // path and the 50000 value, are already in the record, so the box must open with the other
    // wording, kHandOverFailed.
    QMHost::ArmFault("CM_PwrInstTester", "AddResult", 3);
    import_dialog_test::TestModule module;
    TDLG_MFilter f(nullptr);
    script = [](TDLG_MFilter& form) { Vcl::ScriptedFrontEnd::Click(*form.fB_OK); };
    EXPECT_NO_THROW(f.ExecuteResultsImport(&module, 0, Mixed()));
    EXPECT_EQ(host.moduleRecord.size(), 2u);
    ASSERT_EQ(user.MessageBoxes().size(), 1u);
    const std::u16string box = user.MessageBoxes()[0].text.str();
    EXPECT_EQ(box.find(ks6test::words::kHandOverFailed), 0u) << UnicodeString(box).ToUtf8();
}

// A group of a test without structure texts has no name: the host gets Null, not an empty text.
TEST_F(MFilterResults, AGroupWithoutANameIsNull) {
    // Two value lists are needed, because the first opens no group; the second becomes group 2.
    const CMeasure test = Stored(u"t1", {}, {{{u"U", 40000, u"230", u"V"}}, {{u"U", 40000, u"231", u"V"}}}, 400);
    for (int kind : {0, 1, 2}) {
        import_dialog_test::TestModule module;
        host.moduleRecord.clear();
        TDLG_MFilter f(nullptr);
        // The dialog hands nothing for a test without structure texts, so the node is built by
        // hand and passed in through the seam. It is marked as included, and its own text "A" must
        // not end up as the group's name. The tree view owns the node, so the pointer in the list
        // is good as long as the form lives.
        TTreeNode* node = f.fTreeView->Items.AddChild(nullptr, u"A");
        node->ImageIndex = TDLG_MFilter::kIncluded;
        CNodeList nodes{CNode{node, {test}, false}};
        TDLG_MFilterTestSeam::HandOverResults(f, module, static_cast<EImportKind>(kind), nodes);
        std::ostringstream out;
        QMHost::PrintModuleRecord(host.moduleRecord, out);
        EXPECT_NE(out.str().find("value group 2 Null"), std::string::npos) << kind << "\n" << out.str();
    }
}

TEST_F(MFilterResults, TheInsertStatementQuotesItsTexts) {
    EXPECT_EQ(TDLG_MFilter::MakeStdMeasuringInsert(40001, u"D", u"", u"", u"", false, 3),
              u"insert into LU_EI_STD_MEASURING (K_ID,F_DSGN,F_GROUP_DSGN,F_ACRONYM,F_UNIT,F_CUSTOM,F_VALUE_TYPE) "
              u"values (40001,'D','','','',0,3);");
    // Each quote inside a text is doubled before the enclosing pair is added: a' becomes 'a''',
    // and a text of two quotes becomes six. Numbers go in bare, including negative ones, and the
    // flag is written as 1 or 0.
    EXPECT_EQ(TDLG_MFilter::MakeStdMeasuringInsert(-5, u"O'Brien", u"a'", u"''", u"u", true, -1),
              u"insert into LU_EI_STD_MEASURING (K_ID,F_DSGN,F_GROUP_DSGN,F_ACRONYM,F_UNIT,F_CUSTOM,F_VALUE_TYPE) "
              u"values (-5,'O''Brien','a''','''''','u',1,-1);");
}

}  // namespace
