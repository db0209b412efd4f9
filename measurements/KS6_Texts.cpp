/*
 * Maps the add-in's text numbers 0 to 325 to stored ids at compile time and answers lookups
 * through one shared text table. The first call, whether a lookup or SetIDSFolder, builds that
 * table and later calls share it, so a folder once set holds for the lookups after it until
 * ResetAddInTexts drops the table.
 */
#include "measurements/KS6_Texts.h"

#include <array>
#include <memory>

namespace KS6 {

namespace {

// Runs of ids counting up by one; 210000024 stands twice (texts 10 and 11), and the ids
// 310000111, 310000113 and 320000111 were never assigned.
struct CIdRun {
    int firstText;
    // Inclusive: the run {127, 127, 310000112} holds one text.
    int lastText;
    int firstId;
};
constexpr CIdRun kIdRuns[] = {
    {0, 6, 100000001},     {7, 10, 210000021},    {11, 15, 210000024},   {16, 126, 310000000},  {127, 127, 310000112},
    {128, 142, 310000114}, {143, 253, 320000000}, {254, 276, 320000112}, {277, 296, 330000001}, {297, 325, 340000001},
};

// An id is the run's first id plus the distance from its first text: text 300 lies in the run from
// 297, so it gets 340000001 + 3 = 340000004. The runs must cover 0 to 325 without a gap, as a
// number in none of them would keep id 0.
constexpr std::array<int, TextCount + 1> BuildIdTable() {
    std::array<int, TextCount + 1> ids{};
    for (const CIdRun& run : kIdRuns)
        for (int n = run.firstText; n <= run.lastText; ++n) ids[n] = run.firstId + (n - run.firstText);
    // The constructor passes the array on as a bare pointer without a count; this extra slot
    // behind text 325 closes it.
    ids[TextCount] = -1;
    return ids;
}
constexpr std::array<int, TextCount + 1> kIdTable = BuildIdTable();
static_assert(kIdTable[296] == 330000020 && kIdTable[300] == 340000004 && kIdTable[307] == 340000011 &&
              kIdTable[314] == 340000018 && kIdTable[315] == 340000019 && kIdTable[316] == 340000020 &&
              kIdTable[319] == 340000023 && kIdTable[320] == 340000024 && kIdTable[321] == 340000025 &&
              kIdTable[323] == 340000027 && kIdTable[324] == 340000028 && kIdTable[325] == 340000029 &&
              kIdTable[10] == kIdTable[11]);

// Hands out the owning pointer itself, so that ResetAddInTexts can empty it and Texts can fill it
// again.
std::unique_ptr<Ci18n_IDSFile>& TextTable() {
    static std::unique_ptr<Ci18n_IDSFile> table;
    return table;
}

Ci18n_IDSFile& Texts() {
    auto& table = TextTable();
    if (!table) table = std::make_unique<Ci18n_IDSFile>();
    return *table;
}

}  // namespace

// Kind 0: no folder in front at construction.
Ci18n_IDSFile::Ci18n_IDSFile() : BTL::AIDSFile(0, u"Data\\AddIn_KESTA_6XX_VELTRONA_German.ids", kIdTable.data()) {}

void SetIDSFolder(const UnicodeString& folder, bool check) { Texts().SetFolder(folder, check); }

UnicodeString GetIDSString(int n) { return Texts().Get(n); }

UnicodeString TextAfter(const UnicodeString& before, int n) {
    const UnicodeString text = Texts().Get(n);
    return Texts().Gives(n) ? before + text : text;
}

void Testing::ResetAddInTexts() { TextTable().reset(); }

}  // namespace KS6
