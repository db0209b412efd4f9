#include "host/SelectionList.h"

#include <algorithm>
#include <istream>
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

// The customer a facility belongs to, by its name (its acronym when it has none).
std::string CustomerName(CRoStore& store, const CClassDef& facility, const std::vector<CValue>& values) {
    const int field = facility.FieldNo("K_CUSTOMER_ID");
    const auto reference = std::find_if(facility.references.begin(), facility.references.end(),
                                        [field](const auto& entry) { return entry.second.field == field; });
    const CClassDef* customer =
        reference == facility.references.end() ? nullptr : store.Schema().Class(reference->second.targetClass);
    const std::string id = Field(facility, values, "K_CUSTOMER_ID");
    if (!customer || id.empty()) return {};
    const int key = customer->PrimaryKey().empty() ? -1 : customer->PrimaryKey().front();
    if (key < 0) return {};
    const std::int64_t row = store.Find(*customer, {key}, {CValue(std::stoll(id))});
    if (!row) return {};
    const std::vector<CValue> fields = store.Read(*customer, row);
    const std::string name = Field(*customer, fields, "F_NAME");
    return name.empty() ? Field(*customer, fields, "F_ACRONYM") : name;
}

// The cells of a row that tell it apart from the others; an empty cell shows as "-". A class
// without its own columns shows every text it holds.
std::vector<std::string> Cells(CRoStore& store, const CClassDef& cls, const std::vector<CValue>& values) {
    std::vector<std::string> cells;
    if (cls.number == kFacilityClass)
        cells = {Field(cls, values, "F_NO"), Field(cls, values, "F_DSGN"), CustomerName(store, cls, values),
                 Place(cls, values)};
    else if (cls.number == kCustomerClass)
        cells = {Field(cls, values, "CUST_ID"), Field(cls, values, "F_NAME"), Place(cls, values)};
    else
        for (const CValue& value : values)
            if (const auto* text = std::get_if<std::u16string>(&value); text && !text->empty())
                cells.push_back(UnicodeString(*text).ToUtf8());
    for (std::string& cell : cells)
        if (cell.empty()) cell.push_back('-');  // not = "-": GCC 12 -O3 warns falsely (-Wrestrict)
    return cells;
}

std::string Joined(const std::vector<std::string>& cells) {
    std::string line;
    for (const std::string& cell : cells) line += (line.empty() ? "" : " | ") + cell;
    return line;
}

// The pick a line means: 1 for Enter alone, 0 for none, a row's number; -1 for anything else.
long long Pick(const std::string& line, std::size_t rows) {
    const std::size_t first = line.find_first_not_of(" \t\r");
    if (first == std::string::npos) return 1;
    const std::string text = line.substr(first, line.find_last_not_of(" \t\r") + 1 - first);
    if (text.size() > 9 || !std::all_of(text.begin(), text.end(), [](unsigned char c) { return c >= '0' && c <= '9'; }))
        return -1;
    const long long n = std::stoll(text);
    return std::size_t(n) <= rows ? n : -1;
}

}  // namespace

std::int64_t SelectRecord(int classNo, bool unattended, std::istream& in, std::ostream& out, bool echo) {
    CRoStore* store = CRoStore::Current();
    const CClassDef* cls = store ? store->Schema().Class(classNo) : nullptr;
    if (!cls) return 0;
    std::vector<std::int64_t> ids;
    std::vector<std::string> lines;
    for (std::int64_t rowid : store->Rows(*cls)) {
        const std::vector<CValue> values = store->Read(*cls, rowid);
        const auto* id = values.empty() ? nullptr : std::get_if<std::int64_t>(&values[0]);
        if (!id) continue;
        ids.push_back(*id);
        lines.push_back(Joined(Cells(*store, *cls, values)));
    }
    // The list goes out whole, in one write.
    std::string list = "host: ";
    list += classNo == kFacilityClass   ? Say("facilities (number | designation | customer | place):",
                                              "Anlagen (Nummer | Bezeichnung | Kunde | Ort):")
            : classNo == kCustomerClass ? Say("customers (number | name | place):", "Kunden (Nummer | Name | Ort):")
                                        : std::string(Say("rows of ", "Zeilen von ")) + cls->table + ":";
    list += '\n';
    for (std::size_t i = 0; i < lines.size(); ++i) list += "  " + std::to_string(i + 1) + ": " + lines[i] + '\n';
    out << list << std::flush;
    if (ids.empty()) {
        out << "host: " << Say("nothing to select", "keine Einträge zur Auswahl") << '\n';
        return 0;
    }
    // What 0 leads to: the add-in makes a new facility when none is picked, and cancels the import
    // when no customer is.
    const bool facility = classNo == kFacilityClass, customer = classNo == kCustomerClass;
    const std::string zero = facility   ? Say("a new facility", "neue Anlage")
                             : customer ? Say("cancel the import", "Import abbrechen")
                                        : Say("none", "keine");
    long long pick = 1;
    while (!unattended) {
        out << "host: " << Say("number (Enter: 1, 0: ", "Nummer (Eingabetaste: 1, 0: ") << zero << ")? " << std::flush;
        std::string line;
        if (!std::getline(in, line)) {
            // Nobody is there to choose: the list is cancelled, as by its Cancel button.
            out << "\nhost: " << Say("input ended: nothing selected", "keine Eingabe mehr: nichts gewählt") << '\n';
            return 0;
        }
        if (echo) out << line << '\n';
        pick = Pick(line, ids.size());
        if (pick >= 0) break;
        // A typo must not decide where the data goes: the question again.
        out << "host: "
            << (ids.size() == 1 ? Say("please type 1", "Bitte geben Sie 1")
                                : Say("please type a number from 1 to ", "Bitte geben Sie eine Nummer von 1 bis ") +
                                      std::to_string(ids.size()))
            << (facility   ? Say(", 0 for a new facility, or Enter alone for 1.",
                                 " ein oder 0 für eine neue Anlage; die Eingabetaste allein wählt 1.")
                : customer ? Say(", 0 to cancel the import, or Enter alone for 1.",
                                 " ein oder 0, um den Import abzubrechen; die Eingabetaste allein wählt 1.")
                           : Say(", 0 for none, or Enter alone for 1.",
                                 " ein oder 0 für keine; die Eingabetaste allein wählt 1."))
            << '\n';
    }
    if (pick == 0) return 0;
    out << "host: " << Say("selected: ", "gewählt: ") << lines[std::size_t(pick - 1)] << '\n';
    return ids[std::size_t(pick - 1)];
}

}  // namespace QMHost
