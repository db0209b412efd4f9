#include "host/SelectionList.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <sstream>
#include <streambuf>
#include <string>
#include <tuple>
#include <utility>

#include "host/HostSchema.h"
#include "platform/rtl/SysUtils.h"
#include "platform/sqlite/Sqlite.h"
#include "tests/common/HostDatabase.h"
#include "tests/common/SqlRows.h"

namespace {

using QMHost::SelectRecord;

// Three facilities of two customers, with ids unlike their places in the list; the second has no
// designation.
class SelectionList : public ::testing::Test {
protected:
    void SetUp() override {
        database.Store().Exec(
            u"INSERT INTO CUSTOMER (CUST_ID, F_ACRONYM, F_NAME, F_ZIP, F_CITY)"
            u" VALUES (7, 'ELEK', 'Elektro Kranz KG', '80331', 'München')");
        database.Store().Exec(
            u"INSERT INTO EI_FACILITY (K_ID, K_CUSTOMER_ID, F_NO, F_DSGN, F_ZIP, F_CITY) VALUES"
            u" (10, 1, '1', 'Wohnhaus Lindenweg 4', '12345', 'Musterstadt'),"
            u" (20, 7, '1', NULL, '80331', 'München'),"
            u" (30, 7, '2', 'Werkhalle', NULL, 'Freising')");
    }
    void TearDown() override { UiLanguage = TUiLanguage::English; }

    std::int64_t Select(int classNo, const std::string& typed) {
        std::istringstream in(typed);
        out.str("");
        return SelectRecord(classNo, false, in, out, true);
    }
    int Hints() const {
        int n = 0;
        for (std::size_t at = out.str().find("please type a row number from 1 to 3"); at != std::string::npos;
             at = out.str().find("please type a row number from 1 to 3", at + 1))
            ++n;
        return n;
    }

    ks6test::HostDatabase database;
    std::ostringstream out;
};

// Only a row's place in the list, 0 or Enter answers the question; anything else gets the hint and
// the question again, and the end of the input cancels the list.
TEST_F(SelectionList, OnlyAListedNumberZeroOrEnterAnswers) {
    const struct {
        const char* typed;
        std::int64_t picked;
        int hints;
        bool ended;
    } cases[] = {
        {"\n", 10, 0, false},           // Enter: the first row
        {"\r\n", 10, 0, false},         // Enter, with a Windows line end
        {"x\r\n3\r\n", 30, 1, false},   // a typo, and a row, so
        {"3\n", 30, 0, false},          // a row's place, not its id
        {" 2 \n", 20, 0, false},        // blanks around it
        {"0\n", 0, 0, false},           // none
        {"x\n2\n", 20, 1, false},       // a typo
        {"2x\n0\n", 0, 1, false},       // a number with a typo after it
        {"-1\n2\n", 20, 1, false},      // negative
        {"4\n20\n1\n", 10, 2, false},   // past the list, and a row's id
        {"", 0, 0, true},               // end of input
        {"abc\n", 0, 1, true},          // a typo, then end of input
        {"99999999999\n", 0, 1, true},  // far past the list
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        EXPECT_EQ(Select(QMHost::kFacilityClass, c.typed), c.picked) << out.str();
        EXPECT_EQ(Hints(), c.hints) << out.str();
        EXPECT_EQ(out.str().find("input ended: nothing selected") != std::string::npos, c.ended) << out.str();
    }
}

// Answers in UTF-16 or UTF-32 pick nothing, Enter first neither: the list names their form as the dialogs
// do, and cancels as at the end of the input.
TEST_F(SelectionList, AnswersInUtf16OrUtf32AreNamedAndPickNothing) {
    const struct {
        std::string typed;
        const char* form;
    } cases[] = {
        {std::string("\n\0"
                     "1\0\n\0",
                     6),
         "UTF-16"},
        {std::string("\xFF\xFE"
                     "2\0\n\0",
                     6),
         "UTF-16"},
        {std::string("\n\0\0\0", 4), "UTF-32"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.form);
        EXPECT_EQ(Select(QMHost::kFacilityClass, c.typed), 0) << out.str();
        EXPECT_NE(out.str().find("? \n? The answers are saved in " + std::string(c.form) + ", so they cannot be read."),
                  std::string::npos)
            << out.str();
        EXPECT_TRUE(out.str().ends_with(" Nothing more is read from the input.\nhost: input ended: nothing selected\n"))
            << out.str();
    }
}

TEST_F(SelectionList, RowsShowWhatTellsThemApart) {
    Select(QMHost::kFacilityClass, "2\n");
    EXPECT_NE(
        out.str().find("host: facilities (row: facility number | designation | customer | facility's place):\n"
                       "  1: 1 | Wohnhaus Lindenweg 4 | Musterkunde GmbH (customer number 1, 12345 Musterstadt) | "
                       "12345 Musterstadt\n"
                       "  2: 1 | - | Elektro Kranz KG (customer number 7, 80331 München) | 80331 München\n"
                       "  3: 2 | Werkhalle | Elektro Kranz KG (customer number 7, 80331 München) | Freising\n"
                       "host: row (Enter: 1, 0: a new facility)? 2\n"
                       "host: selected: 1 | - | Elektro Kranz KG (customer number 7, 80331 München) | 80331 München\n"),
        std::string::npos)
        << out.str();
    EXPECT_EQ(Select(QMHost::kCustomerClass, "2\n"), 7);
    EXPECT_NE(out.str().find("host: customers (row: customer number | name | place):\n"
                             "  1: 1 | Musterkunde GmbH | 12345 Musterstadt\n"
                             "  2: 7 | Elektro Kranz KG | 80331 München\n"),
              std::string::npos)
        << out.str();
}

// Rows that would read alike are told apart: facilities of two customers of one name by each
// customer's number and place beside the name, facilities alike in everything shown by their record
// number. A text with a line break stays on its row, and no row of a list reads like another.
TEST_F(SelectionList, NoTwoRowsReadAlike) {
    database.Store().Exec(
        u"DELETE FROM EI_FACILITY; DELETE FROM CUSTOMER;"
        u"INSERT INTO CUSTOMER (CUST_ID, F_ACRONYM, F_NAME, F_ZIP, F_CITY) VALUES"
        u" (3, 'MUELLER', 'Müller Elektro GmbH', '20095', 'Hamburg'),"
        u" (2, 'MUELLER', 'Müller Elektro GmbH', '10115', 'Berlin'),"
        u" (4, NULL, 'Schmidt' || char(13, 10) || '  2: 1 | - | Werk', NULL, NULL),"
        u" (5, NULL, NULL, NULL, 'Köln');"
        u"INSERT INTO EI_FACILITY (K_ID, K_CUSTOMER_ID, F_NO, F_DSGN) VALUES (10, 3, '1', NULL), (11, 2, '1', NULL),"
        u" (12, 4, '1', 'Halle' || char(10) || 'Nord'), (13, 5, '1', NULL), (14, 5, '1', NULL)");
    const struct {
        TUiLanguage language;
        int classNo;
        const char* typed;
        std::int64_t picked;
        const char* shown;
    } cases[] = {
        {TUiLanguage::English, QMHost::kFacilityClass, "2\n", 11,
         "host: facilities (row: facility number | designation | customer | facility's place):\n"
         "  1: 1 | - | Müller Elektro GmbH (customer number 3, 20095 Hamburg) | -\n"
         "  2: 1 | - | Müller Elektro GmbH (customer number 2, 10115 Berlin) | -\n"
         "  3: 1 | Halle↵Nord | Schmidt↵  2: 1 | - | Werk (customer number 4) | -\n"
         "  4: 1 | - | customer number 5, Köln | - (record 13)\n"
         "  5: 1 | - | customer number 5, Köln | - (record 14)\n"
         "host: row (Enter: 1, 0: a new facility)? 2\n"
         "host: selected: 1 | - | Müller Elektro GmbH (customer number 2, 10115 Berlin) | -\n"},
        {TUiLanguage::German, QMHost::kFacilityClass, "5\n", 14,
         "host: Anlagen (Zeile: Anlagennummer | Bezeichnung | Kunde | Ort der Anlage):\n"
         "  1: 1 | - | Müller Elektro GmbH (Kundennummer 3, 20095 Hamburg) | -\n"
         "  2: 1 | - | Müller Elektro GmbH (Kundennummer 2, 10115 Berlin) | -\n"
         "  3: 1 | Halle↵Nord | Schmidt↵  2: 1 | - | Werk (Kundennummer 4) | -\n"
         "  4: 1 | - | Kundennummer 5, Köln | - (Datensatz 13)\n"
         "  5: 1 | - | Kundennummer 5, Köln | - (Datensatz 14)\n"
         "host: Zeile (Eingabetaste: 1, 0: neue Anlage)? 5\n"
         "host: gewählt: 1 | - | Kundennummer 5, Köln | - (Datensatz 14)\n"},
        {TUiLanguage::English, QMHost::kCustomerClass, "3\n", 4,
         "host: customers (row: customer number | name | place):\n"
         "  1: 2 | Müller Elektro GmbH | 10115 Berlin\n"
         "  2: 3 | Müller Elektro GmbH | 20095 Hamburg\n"
         "  3: 4 | Schmidt↵  2: 1 | - | Werk | -\n"
         "  4: 5 | - | Köln\n"
         "host: row (Enter: 1, 0: cancel the import)? 3\n"
         "host: selected: 4 | Schmidt↵  2: 1 | - | Werk | -\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown);
        UiLanguage = c.language;
        EXPECT_EQ(Select(c.classNo, c.typed), c.picked);
        EXPECT_EQ(out.str(), c.shown);
    }
}

// A row whose id is 0 is not offered: the add-in reads 0 as no choice, so its pick would be told as
// the user's cancel (a customer) or make a new facility. A line says why and what to do, on a line of
// its own; Enter and the unattended mode pass it over. Where it is the only customer, the list is one
// without a customer.
TEST_F(SelectionList, ARowNumberedZeroIsNotOfferedAndALineSaysWhy) {
    database.Store().Exec(
        u"INSERT INTO CUSTOMER (CUST_ID, F_NAME) VALUES (0, 'Null GmbH');"
        u"INSERT INTO EI_FACILITY (K_ID, K_CUSTOMER_ID, F_NO, F_DSGN) VALUES (0, 7, '3', 'Lager')");
    const std::string customer =
        "host: the customer \"0 | Null GmbH | -\" is not offered: the add-in reads the customer number 0 as no "
        "choice.\n"
        "host: To choose it, give it another number (docs/customers.md, \"Customers the lists do not offer\", gives "
        "the sqlite3 command).\n";
    const std::string kunde =
        "host: Der Kunde „0 | Null GmbH | -“ steht nicht zur Auswahl: Die Kundennummer 0 bedeutet für das AddIn "
        "keine Auswahl.\n"
        "host: Um ihn zu wählen, geben Sie ihm eine andere Nummer (den Befehl für sqlite3 nennt docs/customers.md "
        "im Abschnitt „Customers the lists do not offer“).\n";
    const std::string facility =
        "host: the facility \"3 | Lager | Elektro Kranz KG (customer number 7, 80331 München) | -\" is not offered: "
        "the add-in reads its record number 0 (K_ID in the table EI_FACILITY) as no choice.\n"
        "host: To choose it, give it another record number, and its facility trees the same (K_FACILITY_ID in the "
        "table EI_FACILITY_TREE).\n";
    const struct {
        TUiLanguage language;
        int classNo;
        std::int64_t picked;
        std::string told;
    } cases[] = {
        {TUiLanguage::English, QMHost::kCustomerClass, 1,
         "host: customers (row: customer number | name | place):\n"
         "  1: 1 | Musterkunde GmbH | 12345 Musterstadt\n"
         "  2: 7 | Elektro Kranz KG | 80331 München\n" +
             customer + "host: row (Enter: 1, 0: cancel the import)? \n"},
        {TUiLanguage::German, QMHost::kCustomerClass, 1,
         "host: Kunden (Zeile: Kundennummer | Name | Ort):\n"
         "  1: 1 | Musterkunde GmbH | 12345 Musterstadt\n"
         "  2: 7 | Elektro Kranz KG | 80331 München\n" +
             kunde + "host: Zeile (Eingabetaste: 1, 0: Import abbrechen)? \n"},
        {TUiLanguage::English, QMHost::kFacilityClass, 10, facility + "host: row (Enter: 1, 0: a new facility)? \n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.told);
        UiLanguage = c.language;
        EXPECT_EQ(Select(c.classNo, "\n"), c.picked);
        EXPECT_NE(out.str().find(c.told), std::string::npos) << out.str();
        std::istringstream none;
        EXPECT_EQ(SelectRecord(c.classNo, true, none, out), c.picked);
    }
    // Customer 0 alone: no customer to choose.
    database.Store().Exec(u"DELETE FROM CUSTOMER WHERE CUST_ID <> 0");
    UiLanguage = TUiLanguage::English;
    std::istringstream in("\n");
    out.str("");
    bool empty = false;
    EXPECT_EQ(SelectRecord(QMHost::kCustomerClass, false, in, out, true, &empty), 0);
    EXPECT_TRUE(empty);
    EXPECT_TRUE(out.str().starts_with("host: customers (row: customer number | name | place):\n" + customer +
                                      "host: the database holds no customer to choose"))
        << out.str();
}

// A row without a whole number of its own (none, the empty text that sqlite3's .import leaves, a
// text or a fraction) cannot be given to the add-in either: it is not offered, and a line after the
// list says what it is, why, and what to do.
TEST_F(SelectionList, ARowWithoutANumberIsNotOfferedAndALineSaysWhy) {
    database.Store().Exec(
        u"INSERT INTO CUSTOMER (CUST_ID, F_NAME, F_CITY) VALUES (NULL, 'Ohne GmbH', 'Köln'), ('', 'Leer KG', NULL),"
        u" ('K-17', 'Text AG', NULL), (2.5, 'Halb OHG', NULL);"
        u"INSERT INTO EI_FACILITY (K_ID, K_CUSTOMER_ID, F_NO, F_DSGN) VALUES (NULL, 7, '3', 'Lager')");
    const std::string chooseIt =
        "host: To choose it, give it a number (docs/customers.md, \"Customers the lists do not offer\", gives the "
        "sqlite3 command).\n";
    const std::string customers =
        "host: customers (row: customer number | name | place):\n"
        "  1: 1 | Musterkunde GmbH | 12345 Musterstadt\n"
        "  2: 7 | Elektro Kranz KG | 80331 München\n"
        "host: the customer \"- | Ohne GmbH | Köln\" is not offered: it has no customer number (CUST_ID in the "
        "table CUSTOMER) for the add-in to know it by.\n" +
        chooseIt +
        "host: the customer \"2.5 | Halb OHG | -\" is not offered: its customer number \"2.5\" (CUST_ID in the "
        "table CUSTOMER) is no whole number for the add-in to know it by.\n" +
        chooseIt +
        "host: the customer \"- | Leer KG | -\" is not offered: it has no customer number (CUST_ID in the table "
        "CUSTOMER) for the add-in to know it by.\n" +
        chooseIt +
        "host: the customer \"K-17 | Text AG | -\" is not offered: its customer number \"K-17\" (CUST_ID in the "
        "table CUSTOMER) is no whole number for the add-in to know it by.\n" +
        chooseIt +
        "host: row (Enter: 1, 0: cancel the import)? 2\nhost: selected: 7 | Elektro Kranz KG | 80331 München\n";
    const std::string kunden =
        "host: Der Kunde „- | Ohne GmbH | Köln“ steht nicht zur Auswahl: Er hat keine Kundennummer (CUST_ID in der "
        "Tabelle CUSTOMER), an der das AddIn ihn erkennen könnte.\n"
        "host: Um ihn zu wählen, geben Sie ihm eine Nummer (den Befehl für sqlite3 nennt docs/customers.md im "
        "Abschnitt „Customers the lists do not offer“).\n"
        "host: Der Kunde „2.5 | Halb OHG | -“ steht nicht zur Auswahl: Seine Kundennummer „2.5“ (CUST_ID in der "
        "Tabelle CUSTOMER) ist keine ganze Zahl, an der das AddIn ihn erkennen könnte.\n";
    const std::string facilities =
        "  3: 2 | Werkhalle | Elektro Kranz KG (customer number 7, 80331 München) | Freising\n"
        "host: the facility \"3 | Lager | Elektro Kranz KG (customer number 7, 80331 München) | -\" is not offered: "
        "it has no record number (K_ID in the table EI_FACILITY) for the add-in to know it by.\n"
        "host: To choose it, give it a record number that no other facility has (K_ID in the table EI_FACILITY).\n"
        "host: row (Enter: 1, 0: a new facility)? 2\n";
    const struct {
        TUiLanguage language;
        int classNo;
        std::int64_t picked;
        std::string told;
    } cases[] = {
        {TUiLanguage::English, QMHost::kCustomerClass, 7, customers},
        {TUiLanguage::German, QMHost::kCustomerClass, 7, kunden},
        {TUiLanguage::English, QMHost::kFacilityClass, 20, facilities},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.told);
        UiLanguage = c.language;
        EXPECT_EQ(Select(c.classNo, "2\n"), c.picked);
        EXPECT_NE(out.str().find(c.told), std::string::npos) << out.str();
    }
}

// Rows are told apart as they read, not by their bytes: a letter and a combining mark (as pasted from
// a Mac) read as the letter that holds the mark, blanks of every kind and width as one blank, blanks
// at either end and characters that show nothing as none. Rows that then read alike end with their
// record numbers; each shows its text as written.
TEST_F(SelectionList, RowsThatReadAlikeToTheEyeEndWithTheirRecordNumbers) {
    const struct {
        const char16_t* first;
        const char16_t* second;
        bool alike;
    } cases[] = {
        {u"K\u00FCche", u"Ku\u0308che", true},                 // ü, and u with a combining diaeresis
        {u"1", u"1 ", true},                                   // a blank after it
        {u"Halle Nord", u" Halle Nord", true},                 // and before it
        {u"Halle Nord", u"Halle\u00A0Nord", true},             // a no-break space
        {u"Halle Nord", u"Halle \u2009\u202F Nord", true},     // blanks of other widths, a run of them
        {u"Halle Nord", u"Halle\tNord", true},                 // a tab
        {u"Lager", u"La\u200Bger\u00AD", true},                // a zero-width space, a soft hyphen
        {u"Lager", u"\uFEFFLager\u200E", true},                // a byte-order mark, a direction mark
        {u"B\u00FCro-Trakt", u"Bu\u0308ro\u2010Trakt", true},  // a hyphen for the hyphen-minus
        {u"K\u00FCche", u"Kuche", false},
        {u"K\u00FCche", u"k\u00FCche", false},
        {u"Halle Nord", u"HalleNord", false},
        {u"1", u"1.", false},
    };
    for (const auto& c : cases) {
        const std::string first = UnicodeString(c.first).ToUtf8(), second = UnicodeString(c.second).ToUtf8();
        SCOPED_TRACE(first + " / " + second);
        database.Store().Exec(
            u"DELETE FROM EI_FACILITY; INSERT INTO EI_FACILITY (K_ID, K_CUSTOMER_ID, F_NO, F_DSGN)"
            u" VALUES (40, 7, '1', '" +
            std::u16string(c.first) + u"'), (41, 7, '1', '" + std::u16string(c.second) + u"')");
        EXPECT_EQ(Select(QMHost::kFacilityClass, "2\n"), 41);
        const std::string customer = " | Elektro Kranz KG (customer number 7, 80331 München) | -";
        const std::string record40 = c.alike ? " (record 40)" : "", record41 = c.alike ? " (record 41)" : "";
        EXPECT_NE(out.str().find("  1: 1 | " + OneLine(first) + customer + record40 + "\n  2: 1 | " + OneLine(second) +
                                 customer + record41 + "\n"),
                  std::string::npos)
            << out.str();
        EXPECT_NE(out.str().find("selected: 1 | " + OneLine(second) + customer + record41 + "\n"), std::string::npos)
            << out.str();
    }
}

// Customers of one name in one town are told apart by their streets, shown there alone, so that the
// lists stay short. A customer with a short name alone shows it, the name the add-in's summary gives
// it after the choice.
TEST_F(SelectionList, ACustomerShowsWhatTellsItApartAndItsShortNameWhereItHasNoOther) {
    database.Store().Exec(
        u"DELETE FROM EI_FACILITY; DELETE FROM CUSTOMER WHERE CUST_ID = 7;"
        u"INSERT INTO CUSTOMER (CUST_ID, F_ACRONYM, F_NAME, F_STREET, F_ZIP, F_CITY) VALUES"
        u" (2, 'MUELLER', 'Müller Elektro GmbH', 'Lindenweg 4', '10115', 'Berlin'),"
        u" (3, 'MUELLER2', 'Mu\u0308ller Elektro GmbH', 'Hauptstraße 1', '10115', 'Berlin'),"
        u" (4, NULL, 'Müller Elektro GmbH', 'Lindenweg 4', '20095', 'Hamburg'),"
        u" (5, NULL, 'Schulz', 'Am Markt 2', NULL, 'Köln'),"
        u" (6, NULL, 'Schulz', 'Am Markt 2', NULL, 'Köln'),"
        u" (14, 'NURKURZ', NULL, NULL, NULL, NULL);"
        u"INSERT INTO EI_FACILITY (K_ID, K_CUSTOMER_ID, F_NO) VALUES (10, 2, '1'), (11, 3, '1'), (12, 14, '1')");
    const struct {
        int classNo;
        const char* typed;
        std::int64_t picked;
        const char* shown;
    } cases[] = {
        {QMHost::kCustomerClass, "7\n", 14,
         "host: customers (row: customer number | name | place):\n"
         "  1: 1 | Musterkunde GmbH | 12345 Musterstadt\n"
         "  2: 2 | Müller Elektro GmbH | Lindenweg 4, 10115 Berlin\n"
         "  3: 3 | Mu\u0308ller Elektro GmbH | Hauptstraße 1, 10115 Berlin\n"
         "  4: 4 | Müller Elektro GmbH | 20095 Hamburg\n"
         "  5: 5 | Schulz | Köln\n"
         "  6: 6 | Schulz | Köln\n"
         "  7: 14 | NURKURZ | -\n"
         "host: row (Enter: 1, 0: cancel the import)? 7\n"
         "host: selected: 14 | NURKURZ | -\n"},
        {QMHost::kFacilityClass, "3\n", 12,
         "host: facilities (row: facility number | designation | customer | facility's place):\n"
         "  1: 1 | - | Müller Elektro GmbH (customer number 2, Lindenweg 4, 10115 Berlin) | -\n"
         "  2: 1 | - | Mu\u0308ller Elektro GmbH (customer number 3, Hauptstraße 1, 10115 Berlin) | -\n"
         "  3: 1 | - | NURKURZ (customer number 14) | -\n"
         "host: row (Enter: 1, 0: a new facility)? 3\n"
         "host: selected: 1 | - | NURKURZ (customer number 14) | -\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown);
        EXPECT_EQ(Select(c.classNo, c.typed), c.picked);
        EXPECT_EQ(out.str(), c.shown);
    }
}

// Text stored in code page 1252 (a Windows program's CSV imported by sqlite3) reads as written, as a
// line of a settings file does, in the rows and in the line of the choice; UTF-8 stays UTF-8.
TEST_F(SelectionList, TextInCodePage1252ReadsAsWritten) {
    Sqlite::Database(database.Path())
        .Exec(
            "INSERT INTO CUSTOMER (CUST_ID, F_NAME, F_ZIP, F_CITY) VALUES (8, CAST(X'4DFC6C6C6572' AS TEXT), '50667',"
            " CAST(X'4BF66C6E' AS TEXT));"
            "UPDATE EI_FACILITY SET K_CUSTOMER_ID = 8, F_DSGN = CAST(X'4BFC63686520803130' AS TEXT) WHERE K_ID = 30");
    EXPECT_EQ(Select(QMHost::kFacilityClass, "3\n"), 30);
    EXPECT_TRUE(
        out.str().ends_with("  3: 2 | Küche €10 | Müller (customer number 8, 50667 Köln) | Freising\n"
                            "host: row (Enter: 1, 0: a new facility)? 3\n"
                            "host: selected: 2 | Küche €10 | Müller (customer number 8, 50667 Köln) | Freising\n"))
        << out.str();
    EXPECT_EQ(Select(QMHost::kCustomerClass, "3\n"), 8);
    EXPECT_NE(out.str().find("  2: 7 | Elektro Kranz KG | 80331 München\n  3: 8 | Müller | 50667 Köln\n"),
              std::string::npos)
        << out.str();
}

// Where the numbers in the lists differ from the places (a customer deleted, another added, facility
// numbers that begin at 1 again for each customer), the head calls the place "row" and each number
// by what it numbers, the question asks for the row, and the row typed (with a Windows line end too) is
// the one picked and told.
TEST_F(SelectionList, TheRowTypedIsTheOneTheListShowsThere) {
    database.Store().Exec(
        u"DELETE FROM EI_FACILITY; DELETE FROM CUSTOMER;"
        u"INSERT INTO CUSTOMER (CUST_ID, F_NAME, F_ZIP, F_CITY) VALUES (2, 'Elektro Kranz KG', '80331', 'München'),"
        u" (3, 'Hausverwaltung Weiß', '80333', 'München');"
        u"INSERT INTO EI_FACILITY (K_ID, K_CUSTOMER_ID, F_NO, F_DSGN) VALUES (40, 3, '1', 'Verwaltung'),"
        u" (50, 3, '2', 'Tiefgarage'), (60, 2, '1', 'Lager')");
    const struct {
        TUiLanguage language;
        int classNo;
        std::int64_t picked;
        const char* shown;
    } cases[] = {
        {TUiLanguage::English, QMHost::kCustomerClass, 3,
         "host: customers (row: customer number | name | place):\n"
         "  1: 2 | Elektro Kranz KG | 80331 München\n"
         "  2: 3 | Hausverwaltung Weiß | 80333 München\n"
         "host: row (Enter: 1, 0: cancel the import)? 2\n"
         "host: selected: 3 | Hausverwaltung Weiß | 80333 München\n"},
        {TUiLanguage::German, QMHost::kCustomerClass, 3,
         "host: Kunden (Zeile: Kundennummer | Name | Ort):\n"
         "  1: 2 | Elektro Kranz KG | 80331 München\n"
         "  2: 3 | Hausverwaltung Weiß | 80333 München\n"
         "host: Zeile (Eingabetaste: 1, 0: Import abbrechen)? 2\n"
         "host: gewählt: 3 | Hausverwaltung Weiß | 80333 München\n"},
        {TUiLanguage::English, QMHost::kFacilityClass, 50,
         "host: facilities (row: facility number | designation | customer | facility's place):\n"
         "  1: 1 | Verwaltung | Hausverwaltung Weiß (customer number 3, 80333 München) | -\n"
         "  2: 2 | Tiefgarage | Hausverwaltung Weiß (customer number 3, 80333 München) | -\n"
         "  3: 1 | Lager | Elektro Kranz KG (customer number 2, 80331 München) | -\n"
         "host: row (Enter: 1, 0: a new facility)? 2\n"
         "host: selected: 2 | Tiefgarage | Hausverwaltung Weiß (customer number 3, 80333 München) | -\n"},
        {TUiLanguage::German, QMHost::kFacilityClass, 50,
         "host: Anlagen (Zeile: Anlagennummer | Bezeichnung | Kunde | Ort der Anlage):\n"
         "  1: 1 | Verwaltung | Hausverwaltung Weiß (Kundennummer 3, 80333 München) | -\n"
         "  2: 2 | Tiefgarage | Hausverwaltung Weiß (Kundennummer 3, 80333 München) | -\n"
         "  3: 1 | Lager | Elektro Kranz KG (Kundennummer 2, 80331 München) | -\n"
         "host: Zeile (Eingabetaste: 1, 0: neue Anlage)? 2\n"
         "host: gewählt: 2 | Tiefgarage | Hausverwaltung Weiß (Kundennummer 3, 80333 München) | -\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown);
        UiLanguage = c.language;
        // A Windows line end: the CR is no part of the answer, and the echo shows none.
        EXPECT_EQ(Select(c.classNo, "2\r\n"), c.picked);
        EXPECT_EQ(out.str(), c.shown);
    }
}

// A facility whose customer is gone (deleted, its number kept) or that names none says so where the
// customer's name stands, and stands after the facilities that have one: Enter and the unattended
// mode pick the first of those, never it unasked. Typed, its row picks it. Where no facility has a
// customer, Enter picks none (a new facility), and the question and its hint say so.
TEST_F(SelectionList, AFacilityWithoutACustomerSaysSoAndEnterPassesItOver) {
    database.Store().Exec(
        u"DELETE FROM CUSTOMER WHERE CUST_ID = 1;"
        u"INSERT INTO EI_FACILITY (K_ID, K_CUSTOMER_ID, F_NO, F_DSGN) VALUES (40, NULL, '5', 'Scheune')");
    const std::string english =
        "host: facilities (row: facility number | designation | customer | facility's place):\n"
        "  1: 1 | - | Elektro Kranz KG (customer number 7, 80331 München) | 80331 München\n"
        "  2: 2 | Werkhalle | Elektro Kranz KG (customer number 7, 80331 München) | Freising\n"
        "  3: 1 | Wohnhaus Lindenweg 4 | (no customer) | 12345 Musterstadt\n"
        "  4: 5 | Scheune | (no customer) | -\n"
        "host: row (Enter: 1, 0: a new facility)? ";
    const std::string german =
        "host: Anlagen (Zeile: Anlagennummer | Bezeichnung | Kunde | Ort der Anlage):\n"
        "  1: 1 | - | Elektro Kranz KG (Kundennummer 7, 80331 München) | 80331 München\n"
        "  2: 2 | Werkhalle | Elektro Kranz KG (Kundennummer 7, 80331 München) | Freising\n"
        "  3: 1 | Wohnhaus Lindenweg 4 | (kein Kunde) | 12345 Musterstadt\n"
        "  4: 5 | Scheune | (kein Kunde) | -\n"
        "host: Zeile (Eingabetaste: 1, 0: neue Anlage)? ";
    const struct {
        TUiLanguage language;
        const char* typed;
        std::int64_t picked;
        std::string shown;
    } cases[] = {
        {TUiLanguage::English, "\n", 20,
         english + "\nhost: selected: 1 | - | Elektro Kranz KG (customer number 7, 80331 München) | 80331 München\n"},
        {TUiLanguage::German, "3\n", 10,
         german + "3\nhost: gewählt: 1 | Wohnhaus Lindenweg 4 | (kein Kunde) | 12345 Musterstadt\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        UiLanguage = c.language;
        EXPECT_EQ(Select(QMHost::kFacilityClass, c.typed), c.picked);
        EXPECT_EQ(out.str(), c.shown);
    }
    std::istringstream none;
    EXPECT_EQ(SelectRecord(QMHost::kFacilityClass, true, none, out), 20);

    // No facility with a customer: Enter, and the unattended mode, make a new one.
    database.Store().Exec(u"DELETE FROM CUSTOMER");
    for (const auto& [language, question, hint] :
         {std::tuple{TUiLanguage::English, "host: row (Enter or 0: a new facility)? ",
                     "host: please type a row number from 1 to 4, or 0 or Enter alone for a new facility.\n"},
          std::tuple{
              TUiLanguage::German, "host: Zeile (Eingabetaste oder 0: neue Anlage)? ",
              "host: Bitte geben Sie eine Zeilennummer von 1 bis 4 ein; 0 oder die Eingabetaste allein wählt eine neue "
              "Anlage.\n"}}) {
        UiLanguage = language;
        EXPECT_EQ(Select(QMHost::kFacilityClass, "x\n\n"), 0);
        EXPECT_TRUE(out.str().ends_with(std::string(question) + "x\n" + hint + question + "\n")) << out.str();
        EXPECT_EQ(out.str().find("host: selected"), std::string::npos) << out.str();
    }
    EXPECT_EQ(SelectRecord(QMHost::kFacilityClass, true, none, out), 0);
}

// Each list says what 0 leads to: a new facility at the facilities, the import cancelled at the
// customers; under a German locale in German.
TEST_F(SelectionList, TheQuestionSaysWhatZeroDoesInTheUsersLanguage) {
    const struct {
        TUiLanguage language;
        int classNo;
        const char* question;
        const char* hint;
    } cases[] = {
        {TUiLanguage::English, QMHost::kFacilityClass, "host: row (Enter: 1, 0: a new facility)? ",
         "host: please type a row number from 1 to 3, 0 for a new facility, or Enter alone for row 1.\n"},
        {TUiLanguage::English, QMHost::kCustomerClass, "host: row (Enter: 1, 0: cancel the import)? ",
         "host: please type a row number from 1 to 2, 0 to cancel the import, or Enter alone for row 1.\n"},
        {TUiLanguage::German, QMHost::kFacilityClass, "host: Zeile (Eingabetaste: 1, 0: neue Anlage)? ",
         "host: Bitte geben Sie eine Zeilennummer von 1 bis 3 ein oder 0 für eine neue Anlage; die Eingabetaste allein "
         "wählt Zeile 1.\n"},
        {TUiLanguage::German, QMHost::kCustomerClass, "host: Zeile (Eingabetaste: 1, 0: Import abbrechen)? ",
         "host: Bitte geben Sie eine Zeilennummer von 1 bis 2 ein oder 0, um den Import abzubrechen; die Eingabetaste "
         "allein wählt Zeile 1.\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.question);
        UiLanguage = c.language;
        EXPECT_EQ(Select(c.classNo, "x\n"), 0);
        const std::string question = c.question;
        EXPECT_NE(out.str().find(question + "x\n" + c.hint + question + "\n"), std::string::npos) << out.str();
    }
    EXPECT_EQ(out.str().substr(out.str().rfind('\n', out.str().size() - 2) + 1),
              "host: keine Eingabe mehr: nichts gewählt\n");
    EXPECT_TRUE(
        out.str().starts_with("host: Kunden (Zeile: Kundennummer | Name | Ort):\n"
                              "  1: 1 | Musterkunde GmbH | 12345 Musterstadt\n"
                              "  2: 7 | Elektro Kranz KG | 80331 München\n"))
        << out.str();
    // A list of one asks for its one number.
    database.Store().Exec(u"DELETE FROM CUSTOMER WHERE CUST_ID <> 1");
    for (const auto& [language, hint] :
         {std::pair{TUiLanguage::English, "host: please type 1, 0 to cancel the import, or Enter alone for row 1.\n"},
          std::pair{TUiLanguage::German,
                    "host: Bitte geben Sie 1 ein oder 0, um den Import abzubrechen; die Eingabetaste allein wählt "
                    "Zeile 1.\n"}}) {
        UiLanguage = language;
        EXPECT_EQ(Select(QMHost::kCustomerClass, "x\n"), 0);
        EXPECT_NE(out.str().find(std::string("x\n") + hint), std::string::npos) << out.str();
    }
}

// Input that comes only once a question is out, a line at a time; before each, another program acts.
class TypedLater : public std::streambuf {
public:
    TypedLater(std::function<void()> meanwhile, std::string typed, std::function<void()> beforeTheNext = nullptr)
        : fMeanwhile(std::move(meanwhile)), fBeforeTheNext(std::move(beforeTheNext)), fTyped(std::move(typed)) {}

protected:
    int_type underflow() override {
        if (fMeanwhile) {
            std::exchange(fMeanwhile, nullptr)();
            fMeanwhile = std::exchange(fBeforeTheNext, nullptr);
            const std::size_t line = std::min(fTyped.find('\n', fAt) + 1, fTyped.size());
            setg(fTyped.data() + fAt, fTyped.data() + fAt, fTyped.data() + line);
            fAt = line;
        }
        return gptr() < egptr() ? traits_type::to_int_type(*gptr()) : traits_type::eof();
    }

private:
    std::function<void()> fMeanwhile, fBeforeTheNext;
    std::string fTyped;
    std::size_t fAt = 0;
};

// Another program deletes the row picked while the question waits: the list says so, shows the rows
// as they stand and asks again. Asked inside a transaction (the add-in's customer list), the pick
// takes the write lock: the row given stays until the transaction ends; while the list asks again,
// the transaction holds no lock, and another program writes.
TEST_F(SelectionList, ARowDeletedWhileTheQuestionWaitsIsToldAndTheListShownAgain) {
    const struct {
        int classNo;
        bool inTransaction;
        const char* deletion;
        const char* typed;
        const char* told;
        std::int64_t picked;
    } cases[] = {
        {QMHost::kFacilityClass, false, "DELETE FROM EI_FACILITY WHERE K_ID = 20", "2\n2\n",
         "host: row (Enter: 1, 0: a new facility)? 2\n"
         "host: another program deleted the facility \"1 | - | Elektro Kranz KG (customer number 7, 80331 München) | "
         "80331 München\" meanwhile; please "
         "choose again.\n"
         "host: facilities (row: facility number | designation | customer | facility's place):\n"
         "  1: 1 | Wohnhaus Lindenweg 4 | Musterkunde GmbH (customer number 1, 12345 Musterstadt) | 12345 Musterstadt\n"
         "  2: 2 | Werkhalle | Elektro Kranz KG (customer number 7, 80331 München) | Freising\n"
         "host: row (Enter: 1, 0: a new facility)? 2\n"
         "host: selected: 2 | Werkhalle | Elektro Kranz KG (customer number 7, 80331 München) | Freising\n",
         30},
        {QMHost::kCustomerClass, true, "DELETE FROM CUSTOMER WHERE CUST_ID = 7", "2\n\n",
         "host: row (Enter: 1, 0: cancel the import)? 2\n"
         "host: another program deleted the customer \"7 | Elektro Kranz KG | 80331 München\" meanwhile; please "
         "choose again.\n"
         "host: customers (row: customer number | name | place):\n"
         "  1: 1 | Musterkunde GmbH | 12345 Musterstadt\n"
         "host: row (Enter: 1, 0: cancel the import)? \n"
         "host: selected: 1 | Musterkunde GmbH | 12345 Musterstadt\n",
         1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.deletion);
        Sqlite::Database other(database.Path());
        other.SetBusyTimeout(0);
        if (c.inTransaction) database.Store().Begin();
        std::string refused = "not asked again";
        const auto writeMeanwhile = [&] {
            try {
                other.Exec("UPDATE EI_FACILITY SET F_DSGN = 'Garage' WHERE K_ID = 10");
                refused.clear();
            } catch (const Sqlite::Error& error) {
                refused = error.what();
            }
        };
        TypedLater typed([&] { other.Exec(c.deletion); }, c.typed, writeMeanwhile);
        std::istream in(&typed);
        out.str("");
        EXPECT_EQ(SelectRecord(c.classNo, false, in, out, true), c.picked);
        EXPECT_TRUE(out.str().ends_with(c.told)) << out.str();
        EXPECT_EQ(refused, "") << "another program's write while the list asks again";
        if (!c.inTransaction) continue;
        try {
            other.Exec("DELETE FROM CUSTOMER WHERE CUST_ID = " + std::to_string(c.picked));
            ADD_FAILURE() << "the row picked was deleted inside the transaction";
        } catch (const Sqlite::Error& error) {
            EXPECT_EQ(std::string(error.what()), "database is locked");
        }
        database.Store().Rollback();
    }
}

// A customer list without a customer (none in the database, or every one deleted by another program
// while the question waited) gives none and says that it is empty; the import can make no new
// facility, and the line says how to add a customer. In the user's language, the unattended mode too.
TEST_F(SelectionList, ACustomerListWithoutACustomerSaysSoAndHowToAddOne) {
    const std::string english =
        "host: the database holds no customer to choose, so no new facility can be made for the import. Add a "
        "customer to the table CUSTOMER of the database " +
        database.Path() +
        " (docs/customers.md, \"Adding a customer\", gives the sqlite3 command), then import again.\n";
    const std::string german =
        "host: Die Datenbank enthält keinen Kunden zur Auswahl, daher lässt sich für den Import keine neue Anlage "
        "anlegen. Tragen Sie einen Kunden in die Tabelle CUSTOMER der Datenbank " +
        database.Path() +
        " ein (den Befehl für sqlite3 nennt docs/customers.md im Abschnitt „Adding a customer“) und importieren Sie "
        "danach erneut.\n";
    const struct {
        const char* label;
        bool deletedMeanwhile;
        bool unattended;
        TUiLanguage language;
        const std::string& told;
    } cases[] = {
        {"none in the database", false, false, TUiLanguage::English, english},
        {"none in the database, unattended", false, true, TUiLanguage::German, german},
        {"every one deleted while the question waited", true, false, TUiLanguage::German, german},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        UiLanguage = c.language;
        Sqlite::Database other(database.Path());
        other.Exec(c.deletedMeanwhile
                       ? "INSERT OR IGNORE INTO CUSTOMER (CUST_ID, F_NAME) VALUES (7, 'Elektro Kranz KG')"
                       : "DELETE FROM CUSTOMER");
        database.Store().Begin();
        TypedLater typed([&] { other.Exec("DELETE FROM CUSTOMER"); }, "1\n1\n");
        std::istream in(&typed);
        out.str("");
        bool empty = false;
        EXPECT_EQ(SelectRecord(QMHost::kCustomerClass, c.unattended, in, out, true, &empty), 0);
        database.Store().Rollback();
        EXPECT_TRUE(empty);
        EXPECT_TRUE(out.str().ends_with(c.told)) << out.str();
        const std::string question = c.language == TUiLanguage::German ? "Zeile (" : "row (";
        const std::size_t asked = out.str().find(question);
        EXPECT_EQ(asked != std::string::npos, c.deletedMeanwhile) << out.str();
        EXPECT_EQ(asked, out.str().rfind(question)) << "asked once at most: " << out.str();
    }
    // A list that has rows is not empty, also where none is picked.
    Sqlite::Database(database.Path()).Exec("INSERT INTO CUSTOMER (CUST_ID, F_NAME) VALUES (7, 'Elektro Kranz KG')");
    bool empty = true;
    std::istringstream in("0\n");
    EXPECT_EQ(SelectRecord(QMHost::kCustomerClass, false, in, out, true, &empty), 0);
    EXPECT_FALSE(empty);
}

// The sqlite3 command that stands under the heading of the user's guide that the list's lines name
// (docs/customers.md), the part between its quotation marks.
std::string GuideCommand(const std::string& heading, const std::string& holding) {
    std::ifstream guide(std::string(KS6_SOURCE_DIR) + "/docs/customers.md");
    bool under = false;
    for (std::string line; std::getline(guide, line);)
        if (line.starts_with("#"))
            under = line == "## " + heading;
        else if (under && line.starts_with("    sqlite3 ") && line.find(holding) != std::string::npos)
            return line.substr(line.find('"') + 1, line.rfind('"') - line.find('"') - 1);
    return {};
}

// The guide's command for a new customer, as it stands there, gives a number that no facility
// names: the facilities of a customer deleted keep its number. The number was once one above the
// customers' alone, so that after every customer was deleted the new one took over customer 1's
// facility and its reports.
TEST_F(SelectionList, TheGuidesNewCustomerTakesANumberNoFacilityNames) {
    const std::string insert = GuideCommand("Adding a customer", "INSERT INTO CUSTOMER");
    ASSERT_FALSE(insert.empty()) << "no sqlite3 command for a new customer under \"Adding a customer\"";
    Sqlite::Database other(database.Path());
    const struct {
        const char* before;
        const char* number;
    } cases[] = {
        {"DELETE FROM CUSTOMER", "8"},  // facilities of customers 1 and 7 are left
        {"SELECT 1", "9"},              // and customer 8 is there
        {"DELETE FROM CUSTOMER; INSERT INTO CUSTOMER (CUST_ID) VALUES (20)", "21"},
        // numbers that are none (texts sort above every number)
        {"DELETE FROM CUSTOMER; INSERT INTO CUSTOMER (CUST_ID) VALUES (20), ('K-17'), (''), (NULL), (22.5)", "21"},
        {"DELETE FROM CUSTOMER; DELETE FROM EI_FACILITY", "1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.before);
        other.Exec(c.before);
        other.Exec(insert);
        EXPECT_EQ(ks6test::SqlRows(database.Path(),
                                   "SELECT max(CUST_ID), F_NAME FROM CUSTOMER WHERE typeof(CUST_ID) = 'integer'"),
                  (std::vector<std::vector<std::string>>{{c.number, "Elektro Kranz KG"}}));
        EXPECT_EQ(ks6test::SqlRows(database.Path(),
                                   "SELECT count(*) FROM EI_FACILITY WHERE K_CUSTOMER_ID = " + std::string(c.number)),
                  (std::vector<std::vector<std::string>>{{"0"}}));
    }
}

// The guide's command for the customers the list does not offer (customer 0, and those without a
// whole number) gives each the number a new customer would take, in turn, and customer 0's facilities
// its new number: the list offers them all then. Without such a customer it changes nothing, though
// a facility names 0.
TEST_F(SelectionList, TheGuidesCommandNumbersTheCustomersTheListDoesNotOffer) {
    const std::string command = GuideCommand("Customers the lists do not offer", "UPDATE CUSTOMER SET CUST_ID");
    ASSERT_FALSE(command.empty()) << "no sqlite3 command for customer 0 under \"Customers the lists do not offer\"";
    Sqlite::Database other(database.Path());
    other.Exec("INSERT INTO EI_FACILITY (K_ID, K_CUSTOMER_ID, F_NO) VALUES (40, 0, '1'), (50, 9, '1')");
    other.Exec(command);
    EXPECT_EQ(ks6test::SqlRows(database.Path(), "SELECT K_ID, K_CUSTOMER_ID FROM EI_FACILITY ORDER BY K_ID"),
              (std::vector<std::vector<std::string>>{{"10", "1"}, {"20", "7"}, {"30", "7"}, {"40", "0"}, {"50", "9"}}));
    other.Exec(
        "INSERT INTO CUSTOMER (CUST_ID, F_NAME) VALUES ('K-17', 'Text AG'), (0, 'Null GmbH'), (NULL, 'Ohne GmbH'),"
        " ('', 'Leer KG'), (2.5, 'Halb OHG')");
    other.Exec(command);
    EXPECT_EQ(ks6test::SqlRows(database.Path(), "SELECT CUST_ID, F_NAME FROM CUSTOMER ORDER BY CUST_ID"),
              (std::vector<std::vector<std::string>>{{"1", "Musterkunde GmbH"},
                                                     {"7", "Elektro Kranz KG"},
                                                     {"10", "Text AG"},
                                                     {"11", "Null GmbH"},
                                                     {"12", "Ohne GmbH"},
                                                     {"13", "Leer KG"},
                                                     {"14", "Halb OHG"}}));
    EXPECT_EQ(ks6test::SqlRows(database.Path(), "SELECT K_ID, K_CUSTOMER_ID FROM EI_FACILITY WHERE K_ID >= 40"),
              (std::vector<std::vector<std::string>>{{"40", "11"}, {"50", "9"}}));
    EXPECT_EQ(Select(QMHost::kCustomerClass, "4\n"), 11) << out.str();
    EXPECT_EQ(out.str().find("not offered"), std::string::npos) << out.str();
}

TEST_F(SelectionList, UnattendedTakesTheFirstRowAndAnEmptyListNone) {
    std::istringstream in("3\n");
    EXPECT_EQ(SelectRecord(QMHost::kFacilityClass, true, in, out), 10);
    database.Store().Exec(u"DELETE FROM EI_FACILITY");
    EXPECT_EQ(Select(QMHost::kFacilityClass, "1\n"), 0);
    EXPECT_NE(out.str().find("host: nothing to select\n"), std::string::npos) << out.str();
}

}  // namespace
