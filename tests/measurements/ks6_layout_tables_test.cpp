/*
 * Checks the tables that give offset and length of each record field, and the text notation that
 * expands into such entries. Filled() builds a fresh set for the table tests, which compare it
 * with expected counts, ends and seams, and then compare related tables with one another. The
 * notation tests call ExpandLayout directly and need no filled tables.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "measurements/KS6_LayoutTables.h"

// gtest finds PrintTo by argument-dependent lookup, so it stands in the global namespace beside
// CData, not in the unnamed one below.
void PrintTo(const CData& e, std::ostream* os) { *os << "(" << e.offset << ", " << e.length << ")"; }

namespace {

// A place where a field does not start where the one before it ends: positive is a gap, negative an overlap.
struct Seam {
    std::size_t entry;
    std::int32_t shift;
    friend bool operator==(const Seam&, const Seam&) = default;
    friend void PrintTo(const Seam& s, std::ostream* os) { *os << "entry " << s.entry << " shifted " << s.shift; }
};

// Compares each entry only with its predecessor, so entry 0 never has a seam. Length 4 at offset 0
// followed by offset 2 gives 2 - (0 + 4) = -2, an overlap.
std::vector<Seam> SeamsOf(const KS6::LayoutTable& table) {
    std::vector<Seam> seams;
    for (std::size_t i = 1; i < table.size(); ++i) {
        std::int32_t shift = table[i].offset - (table[i - 1].offset + table[i - 1].length);
        if (shift != 0) seams.push_back({i, shift});
    }
    return seams;
}

// Takes the largest end instead of the last entry's, because an overlapping entry can step back
// behind bytes already covered. An empty table gives 0, as table 12 expects.
std::int32_t EndOf(const KS6::LayoutTable& table) {
    std::int32_t end = 0;
    for (const CData& e : table) end = std::max(end, e.offset + e.length);
    return end;
}

KS6::LayoutTables Filled() {
    KS6::LayoutTables tables;
    KS6::FillLayoutTables(tables);
    return tables;
}

TEST(LayoutTables, EveryTableHasItsCountEndGapsAndOverlaps) {
    struct Expected {
        std::size_t entries;
        std::int32_t end;
        std::vector<Seam> seams;
    };
    // clang-format off
    const Expected expected[KS6::LayoutTableCount] = {
        {42, 350, {}},  {44, 281, {}},  {42, 100, {}}, {78, 170, {}},  {78, 151, {}},  {56, 114, {}},
        {63, 118, {}},  {41, 100, {}},  {59, 130, {}}, {71, 140, {}},  {40, 87, {}},   {52, 120, {}},
        {0, 0, {}},
        {322, 670, {{189, 3}, {193, 10}, {211, -3}, {229, 2}, {276, -6}}},
        {325, 670, {{243, 1}, {247, -1}}},
        {325, 670, {}}, {28, 80, {}},   {45, 120, {}},  {31, 90, {}},   {46, 100, {}},  {225, 410, {}},
        {326, 660, {}}, {326, 660, {}}, {288, 590, {}}, {83, 180, {}},  {57, 120, {}},  {72, 140, {}},
        {82, 150, {}},  {83, 148, {}},  {67, 140, {}},  {165, 299, {}}, {20, 69, {}},   {41, 110, {}},
        {45, 120, {}},  {48, 120, {}},  {65, 118, {}},
    };
    // clang-format on
    const KS6::LayoutTables tables = Filled();
    std::size_t total = 0;
    for (std::size_t t = 0; t < KS6::LayoutTableCount; ++t) {
        SCOPED_TRACE("table " + std::to_string(t));
        const KS6::LayoutTable& table = tables[t];
        EXPECT_EQ(table.size(), expected[t].entries);
        EXPECT_EQ(EndOf(table), expected[t].end);
        EXPECT_EQ(SeamsOf(table), expected[t].seams);
        // Table 12 is empty, and front() on an empty vector is undefined.
        if (!table.empty()) {
            EXPECT_EQ(table.front().offset, 0);
        }
        for (const CData& e : table) EXPECT_GT(e.length, 0);
        total += table.size();
    }
    EXPECT_EQ(total, 3781u);
}

TEST(LayoutTables, RelatedTablesDifferOnlyWhereTheRecordsDo) {
    const KS6::LayoutTables t = Filled();
    EXPECT_EQ(t[22], t[21]);

    KS6::LayoutTable insulation = t[3];
    // 132 + 19 = 151, the end listed above for table 4; table 3 ends at 170.
    insulation.back() = CData(132, 19);
    EXPECT_EQ(t[4], insulation);

    KS6::LayoutTable ins20n = t[6];
    ASSERT_EQ(ins20n.back(), CData(110, 8));
    // The eight bytes at 110 split into 1 + 1 + 6, so table 35 has two entries more than table 6
    // but the same end, 118.
    ins20n.back() = CData(110, 1);
    ins20n.emplace_back(111, 1);
    ins20n.emplace_back(112, 6);
    EXPECT_EQ(t[35], ins20n);

    KS6::LayoutTable e2 = t[14];
    const std::pair<std::size_t, CData> table15Differs[] = {
        {15, {24, 4}},   {16, {28, 1}},   {17, {29, 1}},   {20, {32, 4}},   {21, {36, 1}},
        {243, {477, 4}}, {244, {481, 1}}, {245, {482, 1}}, {246, {483, 4}},
    };
    // With these entries, 246 ends at 483 + 4 = 487, where entry 247 starts, so both seams of
    // table 14 are gone in table 15.
    for (const auto& [i, entry] : table15Differs) e2[i] = entry;
    EXPECT_EQ(t[15], e2);

    ASSERT_GT(t[13].size(), 189u);
    EXPECT_TRUE(std::equal(t[13].begin(), t[13].begin() + 189, t[14].begin()));
    EXPECT_NE(t[13][189], t[14][189]);
    // The second triple returns to 549 after the first ended at 555. That is the seam {276, -6}:
    // entry 273 + 3, and 549 - 555.
    const CData e1Tail[] = {{549, 4}, {553, 1}, {554, 1}, {549, 4}, {553, 1}, {554, 1}};
    EXPECT_TRUE(std::equal(std::begin(e1Tail), std::end(e1Tail), t[13].begin() + 273));
    EXPECT_EQ(t[14][247], CData(487, 1));
}

TEST(LayoutTables, FillingTwiceKeepsOneCopyAndMissingEntriesAreEmpty) {
    KS6::LayoutTables tables = Filled();
    // A second fill must replace the entries; appending would double the counts below.
    KS6::FillLayoutTables(tables);
    EXPECT_EQ(tables[0].size(), 42u);
    EXPECT_EQ(tables[13].size(), 322u);
    EXPECT_TRUE(tables[12].empty());

    EXPECT_EQ(KS6::GetLayoutEntry(tables[12], 0), std::nullopt);
    EXPECT_EQ(KS6::GetLayoutEntry(tables[0], 41), CData(314, 36));
    EXPECT_EQ(KS6::GetLayoutEntry(tables[0], 42), std::nullopt);
}

TEST(LayoutNotation, Expands) {
    using V = std::vector<CData>;
    struct Case {
        const char* layout;
        V entries;
    };
    // A number is a field length, xN repeats it, and [n] moves the offset, backwards too. In the
    // nested case one pass covers 1 + 2 + 2 = 5 bytes, so the second starts at 5.
    const Case cases[] = {
        {"", {}},
        {"3", {{0, 3}}},
        {"1x3, 4", {{0, 1}, {1, 1}, {2, 1}, {3, 4}}},
        {"1x3, 4, [10] (1, 4, 1)x2",
         {{0, 1}, {1, 1}, {2, 1}, {3, 4}, {10, 1}, {11, 4}, {15, 1}, {16, 1}, {17, 4}, {21, 1}}},
        {"4, [2] 1, 1", {{0, 4}, {2, 1}, {3, 1}}},
        {"(1, (2)x2)x2", {{0, 1}, {1, 2}, {3, 2}, {5, 1}, {6, 2}, {8, 2}}},
        {"2x0, 1", {{0, 1}}},
    };
    for (const auto& c : cases) EXPECT_EQ(KS6::ExpandLayout(c.layout), c.entries) << c.layout;
}

TEST(LayoutNotation, RejectsMalformedLayouts) {
    // The last input has the same form as the accepted "3", so it is its size that must be
    // refused.
    for (const char* bad : {",", "1,", "(1, 2", "1x", "[5 1", "1 2", "(1)x2)", "a", "99999999"})
        EXPECT_THROW(KS6::ExpandLayout(bad), std::invalid_argument) << bad;
}

}  // namespace
