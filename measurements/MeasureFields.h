// Cutting a measurement record into the raw fields of its class, entry by entry of its layout table.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <span>
#include <tuple>

#include "measurements/KS6_LayoutTables.h"
#include "measurements/CharList.h"
#include "measurements/RawFields.h"

// The number of raw fields of a measurement class: the length of its Fields array, the one place
// where it is written.
template <class Measure>
inline constexpr std::size_t FieldCountOf = std::tuple_size_v<decltype(Measure::Fields)>;

// The raw fields of a measurement class: field i gets entry i of the extractor's table. A record
// shorter than minimumLength leaves every field empty without reading the table; 0 means the class
// has no length test.
template <class Measure>
decltype(Measure::Fields) CutMeasureFields(RawFieldExtractor extract, const KS6::LayoutTables& layouts, CharView record,
                                           std::size_t minimumLength) {
    decltype(Measure::Fields) fields;
    if (record.size() < minimumLength) return fields;
    for (std::size_t i = 0; i < fields.size(); ++i) fields[i] = extract(layouts, int(i), record);
    return fields;
}

// A run of consecutive layout entries and the field that the first of them fills; the others fill
// the fields after it.
struct EntryRun {
    int firstEntry;
    int entryCount;
    int firstField;
};

// For classes whose fields do not follow their entries one to one. Entries are cut in ascending
// order; a field that no run names stays empty.
template <class Measure, std::size_t RunCount>
decltype(Measure::Fields) CutMeasureFieldsByRuns(RawFieldExtractor extract, const KS6::LayoutTables& layouts,
                                                 CharView record, const EntryRun (&runs)[RunCount]) {
    decltype(Measure::Fields) fields;
    for (const EntryRun& run : runs)
        for (int i = 0; i < run.entryCount; ++i)
            fields[std::size_t(run.firstField + i)] = extract(layouts, run.firstEntry + i, record);
    return fields;
}

// Where the fields of a measurement class lie in its record: field f is cut by entry f of the table, or
// by the entry that the runs give it.
class FieldPlaces {
public:
    explicit FieldPlaces(const KS6::LayoutTable& table, std::span<const EntryRun> runs = {})
        : table_(table), runs_(runs) {}

    // The end of the field's bytes in the record; 0 for a field that no entry fills.
    std::size_t End(int field) const {
        int entry = runs_.empty() ? field : -1;
        for (const EntryRun& run : runs_)
            if (field >= run.firstField && field < run.firstField + run.entryCount)
                entry = run.firstEntry + (field - run.firstField);
        return EntryEnd(table_, entry);
    }

    // The furthest end of the fields first to last.
    std::size_t LastEnd(int first, int last) const {
        std::size_t end = 0;
        for (int field = first; field <= last; ++field) end = std::max(end, End(field));
        return end;
    }

    // The end of an entry's bytes; 0 for an entry outside the table.
    static std::size_t EntryEnd(const KS6::LayoutTable& table, int entry) {
        if (entry < 0 || std::size_t(entry) >= table.size()) return 0;
        const CData& place = table[std::size_t(entry)];
        return place.offset >= 0 && place.length >= 0 ? std::size_t(place.offset) + std::size_t(place.length) : 0;
    }

private:
    const KS6::LayoutTable& table_;
    std::span<const EntryRun> runs_;
};

// Every run lies inside the fields of the measurement class.
template <class Measure, std::size_t RunCount>
constexpr bool RunsFit(const EntryRun (&runs)[RunCount]) {
    constexpr std::size_t FieldCount = FieldCountOf<Measure>;
    for (const EntryRun& run : runs)
        if (run.firstEntry < 0 || run.firstField < 0 || run.entryCount < 0 ||
            std::size_t(run.firstField + run.entryCount) > FieldCount)
            return false;
    return true;
}
