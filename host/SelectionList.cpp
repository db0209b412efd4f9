#include "host/SelectionList.h"

#include <algorithm>
#include <functional>
#include <istream>
#include <map>
#include <optional>
#include <ostream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "host/HostWords.h"
#include "host/RoStore.h"
#include "platform/rtl/Strings.h"
#include "platform/unicode/AsSeen.h"
#include "platform/vcl/TerminalFrontEnd.h"

namespace QMHost {

namespace {

// A value as text; an empty string for none.
std::string Shown(const CValue& value) {
    if (const auto* text = std::get_if<std::u16string>(&value)) return UnicodeString(*text).ToUtf8();
    if (const auto* number = std::get_if<std::int64_t>(&value)) return std::to_string(*number);
    if (const auto* real = std::get_if<double>(&value)) {
        std::ostringstream shown;
        shown << *real;
        return shown.str();
    }
    return {};
}

// A field of the row as text; an empty string when the class has no such field or it holds none.
std::string Field(const CClassDef& cls, const std::vector<CValue>& values, const char* name) {
    const int no = cls.FieldNo(name);
    if (no < 0 || std::size_t(no) >= values.size()) return {};
    return Shown(values[std::size_t(no)]);
}

// A text as the eye reads it on its line, for comparing.
std::string Seen(const std::string& text) { return Unicode::AsSeen(OneLine(text)); }

// Postcode and town, as an address gives the place.
std::string Place(const CClassDef& cls, const std::vector<CValue>& values) {
    const std::string zip = Field(cls, values, "F_ZIP"), city = Field(cls, values, "F_CITY");
    return zip.empty() || city.empty() ? zip + city : zip + " " + city;
}

// How the lists name the customers: by name (the short name where a customer has none, the name
// the add-in's summary gives it then) and place, the place with the street before it where
// customers of one name in one town have different streets, so that they read apart; the street
// nowhere else, so that the lists stay short. Reads every customer once.
class CCustomers {
public:
    CCustomers(CRoStore& store, const CClassDef& customer) : fClass(customer) {
        for (const std::int64_t row : store.Rows(customer)) {
            const std::vector<CValue> values = store.Read(customer, row);
            fStreets[Key(values)].insert(Seen(Field(customer, values, "F_STREET")));
        }
    }
    const CClassDef& Class() const { return fClass; }
    std::string Name(const std::vector<CValue>& values) const {
        const std::string name = Field(fClass, values, "F_NAME");
        return name.empty() ? Field(fClass, values, "F_ACRONYM") : name;
    }
    std::string Place(const std::vector<CValue>& values) const {
        const std::string place = QMHost::Place(fClass, values), street = Field(fClass, values, "F_STREET");
        const auto streets = fStreets.find(Key(values));
        if (street.empty() || streets == fStreets.end() || streets->second.size() < 2) return place;
        return place.empty() ? street : street + ", " + place;
    }

private:
    std::string Key(const std::vector<CValue>& values) const {
        return Seen(Name(values)) + '\n' + Seen(QMHost::Place(fClass, values));
    }
    const CClassDef& fClass;
    std::map<std::string, std::set<std::string>> fStreets;  // by name and place as seen
};

// The class of the customers a facility names; none where it names none.
const CClassDef* CustomerClass(CRoStore& store, const CClassDef& facility) {
    const int field = facility.FieldNo("K_CUSTOMER_ID");
    const auto reference = std::find_if(facility.references.begin(), facility.references.end(),
                                        [field](const auto& entry) { return entry.second.field == field; });
    return reference == facility.references.end() ? nullptr : store.Schema().Class(reference->second.targetClass);
}

// The customer a facility belongs to, as its cell shows it: its name and, beside it, its number and
// place, which tell apart customers of one name; none where the facility names no customer or one
// that is not there (deleted, its number kept).
std::optional<std::string> CustomerCell(CRoStore& store, const CCustomers* customers, const CClassDef& facility,
                                        const std::vector<CValue>& values) {
    const std::string id = Field(facility, values, "K_CUSTOMER_ID");
    const int no = facility.FieldNo("K_CUSTOMER_ID");
    if (!customers || no < 0 || std::size_t(no) >= values.size() ||
        !std::holds_alternative<std::int64_t>(values[std::size_t(no)]))
        return std::nullopt;
    const CClassDef& customer = customers->Class();
    const int key = customer.PrimaryKey().empty() ? -1 : customer.PrimaryKey().front();
    if (key < 0) return std::nullopt;
    const std::int64_t row = store.Find(customer, {key}, {values[std::size_t(no)]});
    if (!row) return std::nullopt;
    const std::vector<CValue> fields = store.Read(customer, row);
    const std::string label = customers->Name(fields), place = customers->Place(fields);
    const std::string which = Say("customer number ", "Kundennummer ") + id + (place.empty() ? "" : ", " + place);
    return label.empty() ? which : label + " (" + which + ")";
}

// The cells of a row that tell it apart from the others, each on one line; an empty cell shows as
// "-". A class without its own columns shows every text it holds. A facility without a customer says
// so in its customer's cell, and orphan is set.
std::vector<std::string> Cells(CRoStore& store, const CClassDef& cls, const CCustomers* customers,
                               const std::vector<CValue>& values, bool& orphan) {
    std::vector<std::string> cells;
    orphan = false;
    if (cls.number == kFacilityClass) {
        const std::optional<std::string> customer = CustomerCell(store, customers, cls, values);
        orphan = !customer;
        cells = {Field(cls, values, "F_NO"), Field(cls, values, "F_DSGN"),
                 customer ? *customer : Say("(no customer)", "(kein Kunde)"), Place(cls, values)};
    } else if (cls.number == kCustomerClass && customers) {
        cells = {Field(cls, values, "CUST_ID"), customers->Name(values), customers->Place(values)};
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

// A row whose id the add-in cannot take (none, or one that is no whole number) or would read as no
// choice (0): what it is, why it is not offered, and what to do, each on a line of its own.
std::string NotOffered(int classNo, const std::string& line, const CValue& id) {
    const auto quoted = [](const std::string& text) { return Say("\"", "„") + text + Say("\"", "“"); };
    const bool customer = classNo == kCustomerClass, facility = classNo == kFacilityClass;
    // The row and its number as a German sentence names them: a customer is "er", a facility and a
    // row are "sie".
    const std::string what = customer   ? Say("the customer ", "Der Kunde ")
                             : facility ? Say("the facility ", "Die Anlage ")
                                        : Say("the row ", "Die Zeile ");
    const std::string he = customer ? "Er" : "Sie", him = customer ? "ihn" : "sie", his = customer ? "Seine" : "Ihre";
    const std::string number =
        customer ? Say("customer number", "Kundennummer") : Say("record number", "Datensatznummer");
    const std::string column = customer ? Say(" (CUST_ID in the table CUSTOMER)", " (CUST_ID in der Tabelle CUSTOMER)")
                               : facility
                                   ? Say(" (K_ID in the table EI_FACILITY)", " (K_ID in der Tabelle EI_FACILITY)")
                                   : "";
    const std::string shown = OneLine(Shown(id));
    std::string why;
    if (std::holds_alternative<std::int64_t>(id))
        why = customer ? Say("the add-in reads the customer number 0 as no choice.",
                             "Die Kundennummer 0 bedeutet für das AddIn keine Auswahl.")
                       : Say("the add-in reads its record number 0" + column + " as no choice.",
                             "Ihre Datensatznummer 0" + column + " bedeutet für das AddIn keine Auswahl.");
    else if (shown.find_first_not_of(' ') == std::string::npos)
        why = Say("it has no " + number + column + " for the add-in to know it by.",
                  he + " hat keine " + number + column + ", an der das AddIn " + him + " erkennen könnte.");
    else
        why = Say("its " + number + " " + quoted(shown) + column + " is no whole number for the add-in to know it by.",
                  his + " " + number + " " + quoted(shown) + column + " ist keine ganze Zahl, an der das AddIn " + him +
                      " erkennen könnte.");
    std::string todo;
    if (customer)
        todo =
            std::holds_alternative<std::int64_t>(id)
                ? Say("To choose it, give it another number (docs/customers.md, \"Customers the lists do not "
                      "offer\", gives the sqlite3 command).",
                      "Um ihn zu wählen, geben Sie ihm eine andere Nummer (den Befehl für sqlite3 nennt "
                      "docs/customers.md im Abschnitt „Customers the lists do not offer“).")
                : Say("To choose it, give it a number (docs/customers.md, \"Customers the lists do not offer\", "
                      "gives the sqlite3 command).",
                      "Um ihn zu wählen, geben Sie ihm eine Nummer (den Befehl für sqlite3 nennt docs/customers.md im "
                      "Abschnitt „Customers the lists do not offer“).");
    else if (facility)
        todo = std::holds_alternative<std::int64_t>(id)
                   ? Say("To choose it, give it another record number, and its facility trees the same (K_FACILITY_ID "
                         "in the table EI_FACILITY_TREE).",
                         "Um sie zu wählen, geben Sie ihr eine andere Datensatznummer und tragen Sie diese auch bei "
                         "ihren Anlagenbäumen ein (K_FACILITY_ID in der Tabelle EI_FACILITY_TREE).")
                   : Say("To choose it, give it a record number that no other facility has (K_ID in the table "
                         "EI_FACILITY).",
                         "Um sie zu wählen, geben Sie ihr eine Datensatznummer, die keine andere Anlage hat (K_ID in "
                         "der Tabelle EI_FACILITY).");
    return "host: " + what + quoted(line) + Say(" is not offered: ", " steht nicht zur Auswahl: ") + why + '\n' +
           (todo.empty() ? "" : "host: " + todo + '\n');
}

// The rows of the class, listed on out in one write: their ids and lines, and the row Enter picks
// (from 1; 0 for none). Facilities without a customer stand after the others, and Enter picks the
// first row that has one: none where no row has. Rows that would read alike to the eye show their
// record numbers; a row whose id the add-in cannot take, or reads as no choice, is not offered, and
// a line after the list says so.
struct CListed {
    std::vector<std::int64_t> ids;
    std::vector<std::string> lines;
    long long fallback = 1;
};
CListed List(CRoStore& store, const CClassDef& cls, std::ostream& out) {
    std::optional<CCustomers> customers;
    if (const CClassDef* customer = cls.number == kCustomerClass   ? &cls
                                    : cls.number == kFacilityClass ? CustomerClass(store, cls)
                                                                   : nullptr)
        customers.emplace(store, *customer);
    struct CRow {
        CValue id;
        std::string line;
        bool orphan;
    };
    std::vector<CRow> rows;
    std::map<std::string, int> alike;  // by the line as seen
    for (std::int64_t rowid : store.Rows(cls)) {
        const std::vector<CValue> values = store.Read(cls, rowid);
        if (values.empty()) continue;
        bool orphan = false;
        rows.push_back(
            {values[0], Joined(Cells(store, cls, customers ? &*customers : nullptr, values, orphan)), orphan});
        ++alike[Seen(rows.back().line)];
    }
    CListed listed;
    std::string withheld;
    for (const bool orphans : {false, true})
        for (CRow& row : rows) {
            if (row.orphan != orphans) continue;
            const auto* id = std::get_if<std::int64_t>(&row.id);
            if (id && alike[Seen(row.line)] > 1)
                row.line += Say(" (record ", " (Datensatz ") + std::to_string(*id) + ")";
            if (!id || *id == kNoChoice) {
                withheld += NotOffered(cls.number, row.line, row.id);
                continue;
            }
            if (orphans && listed.ids.empty()) listed.fallback = 0;
            listed.ids.push_back(*id);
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
long long Ask(int classNo, std::size_t rows, long long fallback, std::istream& in, std::ostream& out, bool echo,
              const std::function<bool()>& waiting) {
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
        EAnswerForm form = EAnswerForm::Text;
        if (!ReadAnswerLine(in, line, &form, waiting)) {
            // Nobody is there to choose: the list is cancelled, as by its Cancel button. Answers in a form
            // that is not read are named, as the dialogs name them.
            if (form != EAnswerForm::Text) out << '\n' << Vcl::TerminalFrontEnd::UnreadableAnswersLine(form);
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
            database + " (docs/customers.md, \"Adding a customer\", gives the sqlite3 command), then import again.",
        "Die Datenbank enthält keinen Kunden zur Auswahl, daher lässt sich für den Import keine neue Anlage "
        "anlegen. Tragen Sie einen Kunden in die Tabelle CUSTOMER der Datenbank " +
            database +
            " ein (den Befehl für sqlite3 nennt docs/customers.md im Abschnitt „Adding a customer“) und "
            "importieren Sie danach erneut.");
}

}  // namespace

std::int64_t SelectRecord(int classNo, bool unattended, std::istream& in, std::ostream& out, bool echo, bool* empty,
                          const std::function<bool()>& waiting) {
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
            unattended ? listed.fallback : Ask(classNo, listed.ids.size(), listed.fallback, in, out, echo, waiting);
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
