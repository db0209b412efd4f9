// The record layout tables of the instrument's header and data records.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

#include "measurements/CData.h"

namespace KS6 {

constexpr std::size_t LayoutTableCount = 36;

// One table per record kind; entry i describes field i of the record.
using LayoutTable = std::vector<CData>;
using LayoutTables = std::array<LayoutTable, LayoutTableCount>;

// Fills every table with its entries when table 0 is still empty; otherwise leaves them as they are,
// so a driver's tables hold each entry exactly once however often it downloads or replays.
void FillLayoutTables(LayoutTables& tables);

// Entry `index` of a table, or none when the table has no such entry (table 12 never has one).
inline std::optional<CData> GetLayoutEntry(const LayoutTable& table, std::size_t index) {
    if (index >= table.size()) return std::nullopt;
    return table[index];
}

// Expands a layout written in the tables' notation: comma-separated items, each a length `a`,
// `a x k` (k fields of a bytes), or a group `(a, b, ...) x k`; `[n]` before an item makes the next
// field start at byte n. Fields otherwise follow one another from byte 0. Throws std::invalid_argument
// on a malformed layout.
std::vector<CData> ExpandLayout(std::string_view layout);

}  // namespace KS6
