#include "host/SelectionList.h"

#include <algorithm>
#include <istream>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "host/HostWords.h"
#include "host/RoStore.h"
#include "platform/rtl/Strings.h"

namespace QMHost {

namespace {

// A field of the row as text; an empty string when the class has no such field or it holds none.
std::string Field(const CClassDef& cls, const std::vector<CValue>& values, const char* name) {
    const int no = cls.FieldNo(name);
    if (no < 0 || std::size_t(no) >= values.size()) return {};
    const CValue& value = values[std::size_t(no)];
    if (const auto* text = std::get_if<std::u16string>(&value)) return UnicodeString(*text).ToUtf8();
    if (const auto* number = std::get_if<std::int64_t>(&value)) return std::to_string(*number);
    return {};
}

// Postcode and town, as an address gives the place.
std::string Place(const CClassDef& cls, const std::vector<CValue>& values) {
    const std::string zip = Field(cls, values, "F_ZIP"), city = Field(cls, values, "F_CITY");
    return zip.empty() || city.empty() ? zip + city : zip + " " + city;
}

// The customer a facility belongs to, as its cell shows it: its name (its short name where it has
// none) and, beside it, its number and place, which tell apart customers of one name; none where the
// facility names no customer or one that is not there (deleted, its number kept).
std::optional<std::string> CustomerCell(CRoStore& store, const CClassDef& facility, const std::vector<CValue>& values) {
    const int field = facility.FieldNo("K_CUSTOMER_ID");
    const auto reference = std::find_if(facility.references.begin(), facility.references.end(),
                                        [field](const auto& entry) { return entry.second.field == field; });
    const CClassDef* customer =
        reference == facility.references.end() ? nullptr : store.Schema().Class(reference->second.targetClass);
    const std::string id = Field(facility, values, "K_CUSTOMER_ID");
    if (!customer || id.empty()) return std::nullopt;
    const int key = customer->PrimaryKey().empty() ? -1 : customer->PrimaryKey().front();
    if (key < 0) return std::nullopt;
    const std::int64_t row = store.Find(*customer, {key}, {CValue(std::stoll(id))});
    if (!row) return std::nullopt;
    const std::vector<CValue> fields = store.Read(*customer, row);
    const std::string name = Field(*customer, fields, "F_NAME");
    const std::string label = name.empty() ? Field(*customer, fields, "F_ACRONYM") : name;
    const std::string place = Place(*customer, fields);
    const std::string which = Say("customer number ", "Kundennummer ") + id + (place.empty() ? "" : ", " + place);
    return label.empty() ? which : label + " (" + which + ")";
}

// The cells of a row that tell it apart from the others, each on one line; an empty cell shows as
// "-". A class without its own columns shows every text it holds. A facility without a customer says
// so in its customer's cell, and orphan is set.
std::vector<std::string> Cells(CRoStore& store, const CClassDef& cls, const std::vector<CValue>& values, bool& orphan) {
    std::vector<std::string> cells;
    orphan = false;
    if (cls.number == kFacilityClass) {
        const std::optional<std::string> customer = CustomerCell(store, cls, values);
        orphan = !customer;
        cells = {Field(cls, values, "F_NO"), Field(cls, values, "F_DSGN"),
                 customer ? *customer : Say("(no customer)", "(kein Kunde)"), Place(cls, values)};
    } else if (cls.number == kCustomerClass) {
        cells = {Field(cls, values, "CUST_ID"), Field(cls, values, "F_NAME"), Place(cls, values)};
    } else {
        for (const CValue& value : values)
            if (const auto* text = std::get_if<std::u16string>(&value); text && !text->empty())
                cells.push_back(UnicodeString(*text).ToUtf8());
    }
    for (std::string& cell : cells) {
        cell = OneLine(std::move(cell));
        if (cell.empty()) cell.push_back('-');  // not = "-": GCC 12 -O3 warns falsely (-Wrestrict)
    }
    return cells;
}

std::string Joined(const std::vector<std::string>& cells) {
    std::string line;
    for (const std::string& cell : cells) line += (line.empty() ? "" : " | ") + cell;
    return line;
}

// The pick a line means: fallback for Enter alone, 0 for none, a row's place in the list; -1 for
// anything else.
long long Pick(const std::string& line, std::size_t rows, long long fallback) {
    const std::size_t first = line.find_first_not_of(" \t\r");
    if (first == std::string::npos) return fallback;
    const std::string text = line.substr(first, line.find_last_not_of(" \t\r") + 1 - first);
    if (text.size() > 9 || !std::all_of(text.begin(), text.end(), [](unsigned char c) { return c >= '0' && c <= '9'; }))
        return -1;
    const long long n = std::stoll(text);
    return std::size_t(n) <= rows ? n : -1;
}

// What the add-in reads as no choice: a row with this id cannot be given.
constexpr std::int64_t kNoChoice = 0;

// A row whose id the add-in would read as no choice: why it is not offered, and what to do, each on
// a line of its own.
std::string NotOffered(int classNo, const std::string& line) {
    const std::string quoted = Say("\"", "„") + line + Say("\"", "“");
    if (classNo == kCustomerClass)
        return "host: " +
               Say("the customer " + quoted + " is not offered: the add-in reads the customer number 0 as no choice.",
                   "Der Kunde " + quoted +
                       " steht nicht zur Auswahl: Die Kundennummer 0 bedeutet für das AddIn keine Auswahl.") +
               "\nhost: " +
               Say("To choose it, give it another number (README, \"Answering the dialogs\", gives the sqlite3 "
                   "command).",
                   "Um ihn zu wählen, geben Sie ihm eine andere Nummer (den Befehl für sqlite3 nennt die README im "
                   "Abschnitt „Answering the dialogs“).") +
               '\n';
    if (classNo == kFacilityClass)
        return "host: " +
               Say("the facility " + quoted +
                       " is not offered: the add-in reads its record number 0 (K_ID in the table EI_FACILITY) as no "
                       "choice.",
                   "Die Anlage " + quoted +
                       " steht nicht zur Auswahl: Ihre Datensatznummer 0 (K_ID in der Tabelle EI_FACILITY) bedeutet "
                       "für das AddIn keine Auswahl.") +
               "\nhost: " +
               Say("To choose it, give it another record number, and its facility trees the same (K_FACILITY_ID "
                   "in the table EI_FACILITY_TREE).",
                   "Um sie zu wählen, geben Sie ihr eine andere Datensatznummer und tragen Sie diese auch bei ihren "
                   "Anlagenbäumen ein (K_FACILITY_ID in der Tabelle EI_FACILITY_TREE).") +
               '\n';
    return "host: " +
           Say("the row " + quoted + " is not offered: the add-in reads its record number 0 as no choice.",
               "Die Zeile " + quoted +
                   " steht nicht zur Auswahl: Ihre Datensatznummer 0 bedeutet für das AddIn keine Auswahl.") +
           '\n';
}

// The rows of the class, listed on out in one write: their ids and lines, and the row Enter picks
// (from 1; 0 for none). Facilities without a customer stand after the others, and Enter picks the
// first row that has one: none where no row has. Rows that would read alike show their record
// numbers; a row whose id the add-in reads as no choice is not offered, and a line after the list
// says so.
struct CListed {
    std::vector<std::int64_t> ids;
    std::vector<std::string> lines;
    long long fallback = 1;
};
CListed List(CRoStore& store, const CClassDef& cls, std::ostream& out) {
    struct CRow {
        std::int64_t id;
        std::string line;
        bool orphan;
    };
    std::vector<CRow> rows;
    std::map<std::string, int> alike;
    for (std::int64_t rowid : store.Rows(cls)) {
        const std::vector<CValue> values = store.Read(cls, rowid);
        const auto* id = values.empty() ? nullptr : std::get_if<std::int64_t>(&values[0]);
        if (!id) continue;
        bool orphan = false;
        rows.push_back({*id, Joined(Cells(store, cls, values, orphan)), orphan});
        ++alike[rows.back().line];
    }
    CListed listed;
    std::string withheld;
    for (const bool orphans : {false, true})
        for (CRow& row : rows) {
            if (row.orphan != orphans) continue;
            if (alike[row.line] > 1) row.line += Say(" (record ", " (Datensatz ") + std::to_string(row.id) + ")";
            if (row.id == kNoChoice) {
                withheld += NotOffered(cls.number, row.line);
                continue;
            }
            if (orphans && listed.ids.empty()) listed.fallback = 0;
            listed.ids.push_back(row.id);
            listed.lines.push_back(std::move(row.line));
        }
    // The head names each column by what it holds, and the place that is typed "row": no word
    // stands for two numbers.
    std::string list = "host: ";
    list += cls.number == kFacilityClass
                ? Say("facilities (row: facility number | designation | customer | facility's place):",
                      "Anlagen (Zeile: Anlagennummer | Bezeichnung | Kunde | Ort der Anlage):")
            : cls.number == kCustomerClass
                ? Say("customers (row: customer number | name | place):", "Kunden (Zeile: Kundennummer | Name | Ort):")
                : std::string(Say("rows of ", "Zeilen von ")) + cls.table + ":";
    list += '\n';
    for (std::size_t i = 0; i < listed.lines.size(); ++i)
        list += "  " + std::to_string(i + 1) + ": " + listed.lines[i] + '\n';
    out << list << withheld << std::flush;
    return listed;
}

// Asks for the pick among rows until an answer comes: a row's place, 0 for none, fallback for Enter
// alone; -1 where the input ended.
long long Ask(int classNo, std::size_t rows, long long fallback, std::istream& in, std::ostream& out, bool echo) {
    // What 0 leads to: the add-in makes a new facility when none is picked, and cancels the import
    // when no customer is.
    const bool facility = classNo == kFacilityClass, customer = classNo == kCustomerClass;
    const std::string zero = facility   ? Say("a new facility", "neue Anlage")
                             : customer ? Say("cancel the import", "Import abbrechen")
                                        : Say("none", "keine");
    for (;;) {
        out << "host: "
            << (fallback ? Say("row (Enter: ", "Zeile (Eingabetaste: ") + std::to_string(fallback) + ", 0: "
                         : Say("row (Enter or 0: ", "Zeile (Eingabetaste oder 0: "))
            << zero << ")? " << std::flush;
        std::string line;
        if (!ReadAnswerLine(in, line)) {
            // Nobody is there to choose: the list is cancelled, as by its Cancel button.
            out << "\nhost: " << Say("input ended: nothing selected", "keine Eingabe mehr: nichts gewählt") << '\n';
            return -1;
        }
        if (echo) out << line << '\n';
        const long long pick = Pick(line, rows, fallback);
        if (pick >= 0) return pick;
        // A typo must not decide where the data goes: the question again.
        const std::string which =
            rows == 1 ? Say("please type 1", "Bitte geben Sie 1 ein")
                      : Say("please type a row number from 1 to ", "Bitte geben Sie eine Zeilennummer von 1 bis ") +
                            std::to_string(rows) + Say("", " ein");
        const std::string row = std::to_string(fallback);
        out << "host: " << which
            << (!fallback  ? Say(", or 0 or Enter alone for a new facility.",
                                 "; 0 oder die Eingabetaste allein wählt eine neue Anlage.")
                : facility ? Say(", 0 for a new facility, or Enter alone for row " + row + ".",
                                 " oder 0 für eine neue Anlage; die Eingabetaste allein wählt Zeile " + row + ".")
                : customer ? Say(", 0 to cancel the import, or Enter alone for row " + row + ".",
                                 " oder 0, um den Import abzubrechen; die Eingabetaste allein wählt Zeile " + row + ".")
                           : Say(", 0 for none, or Enter alone for row " + row + ".",
                                 " oder 0 für keine; die Eingabetaste allein wählt Zeile " + row + "."))
            << '\n';
    }
}

// The customer list without a customer: the add-in cannot make the new facility it asks for.
std::string NoCustomer(const std::string& database) {
    return Say(
        "the database holds no customer to choose, so no new facility can be made for the import. Add a "
        "customer to the table CUSTOMER of the database " +
            database + " (README, \"Answering the dialogs\", gives the sqlite3 command), then import again.",
        "Die Datenbank enthält keinen Kunden zur Auswahl, daher lässt sich für den Import keine neue Anlage "
        "anlegen. Tragen Sie einen Kunden in die Tabelle CUSTOMER der Datenbank " +
            database +
            " ein (den Befehl für sqlite3 nennt die README im Abschnitt „Answering the dialogs“) und "
            "importieren Sie danach erneut.");
}

}  // namespace

std::int64_t SelectRecord(int classNo, bool unattended, std::istream& in, std::ostream& out, bool echo, bool* empty) {
    if (empty) *empty = false;
    CRoStore* store = CRoStore::Current();
    const CClassDef* cls = store ? store->Schema().Class(classNo) : nullptr;
    if (!cls) return 0;
    for (;;) {
        const CListed listed = List(*store, *cls, out);
        if (listed.ids.empty()) {
            if (empty) *empty = true;
            out << "host: "
                << (classNo == kCustomerClass ? NoCustomer(store->Path())
                                              : Say("nothing to select", "keine Einträge zur Auswahl"))
                << '\n';
            return 0;
        }
        const long long pick =
            unattended ? listed.fallback : Ask(classNo, listed.ids.size(), listed.fallback, in, out, echo);
        if (pick <= 0) return 0;
        const std::int64_t id = listed.ids[std::size_t(pick - 1)];
        const std::string& line = listed.lines[std::size_t(pick - 1)];
        // Asked inside the add-in's transaction, the pick is held: under the write lock from here on,
        // the row stays until the transaction ends.
        const bool held = store->WriteLocked();
        store->TakeWriteLock();
        if (store->Find(*cls, {0}, {CValue(id)})) {
            out << "host: " << Say("selected: ", "gewählt: ") << line << '\n';
            return id;
        }
        // No lock while the list asks again: the pick that took it lets it go, having written nothing.
        if (!held) store->LetWriteLockGo();
        // Another program deleted the row while the question waited: the list again, as it stands.
        const std::string quoted = Say("\"", "„") + line + Say("\"", "“");
        out << "host: "
            << (classNo == kFacilityClass
                    ? Say("another program deleted the facility " + quoted + " meanwhile",
                          "Ein anderes Programm hat die Anlage " + quoted + " inzwischen gelöscht")
                : classNo == kCustomerClass
                    ? Say("another program deleted the customer " + quoted + " meanwhile",
                          "Ein anderes Programm hat den Kunden " + quoted + " inzwischen gelöscht")
                    : Say("another program deleted the row " + quoted + " meanwhile",
                          "Ein anderes Programm hat die Zeile " + quoted + " inzwischen gelöscht"))
            << Say("; please choose again.", "; bitte wählen Sie erneut.") << '\n';
    }
}

}  // namespace QMHost
