// Cutting a measurement record into the raw fields of its class, entry by entry of its layout table.
#pragma once

#include <array>
#include <cstddef>

#include "measurements/KS6_LayoutTables.h"
#include "measurements/CharList.h"
#include "measurements/RawFields.h"

// Field i gets entry i of the extractor's table. A record shorter than minimumLength leaves every
// field empty without reading the table; 0 means the class has no length test.
template <std::size_t N>
std::array<CharList, N> CutMeasureFields(RawFieldExtractor extract, const KS6::LayoutTables& layouts,
                                         const CharList& record, std::size_t minimumLength)
{
    std::array<CharList, N> fields;
    if (record.size() < minimumLength)
        return fields;
    for (std::size_t i = 0; i < N; ++i)
        fields[i] = extract(layouts, int(i), record);
    return fields;
}

// Entry i fills field fieldOfEntry[i], for the entries the map names; the fields no entry fills stay empty.
template <std::size_t N, std::size_t M>
std::array<CharList, N> CutMappedFields(RawFieldExtractor extract, const KS6::LayoutTables& layouts,
                                        const CharList& record, const std::array<std::size_t, M>& fieldOfEntry)
{
    std::array<CharList, N> fields;
    for (std::size_t i = 0; i < M; ++i)
        fields[fieldOfEntry[i]] = extract(layouts, int(i), record);
    return fields;
}
