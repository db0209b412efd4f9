#include "host/SelectionList.h"

#include <istream>
#include <ostream>
#include <string>
#include <vector>

#include "host/RoStore.h"
#include "platform/rtl/Strings.h"

namespace QMHost {

std::int64_t SelectRecord(int classNo, bool unattended, std::istream& in, std::ostream& out) {
    CRoStore* store = CRoStore::Current();
    const CClassDef* cls = store ? store->Schema().Class(classNo) : nullptr;
    if (!cls) return 0;
    std::vector<std::int64_t> ids;
    out << "host: select " << cls->table << '\n';
    for (std::int64_t rowid : store->Rows(*cls)) {
        const std::vector<CValue> values = store->Read(*cls, rowid);
        const auto* id = values.empty() ? nullptr : std::get_if<std::int64_t>(&values[0]);
        if (!id) continue;
        ids.push_back(*id);
        out << "  " << ids.size() << ": " << *id;
        for (const CValue& value : values)
            if (const auto* text = std::get_if<std::u16string>(&value); text && !text->empty())
                out << " | " << UnicodeString(*text).ToUtf8();
        out << '\n';
    }
    if (ids.empty()) {
        out << "host: nothing to select\n";
        return 0;
    }
    std::size_t pick = 1;
    if (!unattended) {
        out << "host: number (Enter: 1, 0: none)? " << std::flush;
        std::string line;
        if (!std::getline(in, line)) {
            // Nobody is there to choose: the list is cancelled, as by its Cancel button.
            out << "\nhost: nothing selected (end of input)\n";
            return 0;
        }
        if (line.find_first_not_of(" \t\r") != std::string::npos) {
            try {
                pick = std::stoul(line);
            } catch (const std::exception&) {
                pick = 0;
            }
        }
    }
    if (pick == 0 || pick > ids.size()) return 0;
    out << "host: selected " << ids[pick - 1] << '\n';
    return ids[pick - 1];
}

}  // namespace QMHost
