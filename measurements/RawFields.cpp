/*
 * Finds a field's place in a record through a layout table and reads it as raw bytes, text or a
 * small integer. The text readers cut the field out first and then convert it; the integer readers
 * keep the whole record and pass on the entry's offset and length. A place that cannot be read
 * ends in an empty field, 0 or -1.
 */
#include "measurements/RawFields.h"

#include "measurements/FieldTexts.h"

namespace {

constexpr std::size_t HeaderLayoutA = 0;
constexpr std::size_t HeaderLayoutB = 1;

AnsiString ReadHeaderText(const CDataMap& table, int entry, CharView record) {
    return FieldToText(GetLayoutField(table, entry, record));
}

std::int32_t ReadHeaderInt(const CDataMap& table, int entry, CharView record) {
    // The sign is tested before the cast, which would turn -1 into the largest index.
    if (entry < 0) return -1;
    const auto place = KS6::GetLayoutEntry(table, std::size_t(entry));
    if (!place) return -1;
    return FieldToInt(record, place->offset, place->length);
}

}  // namespace

CharView ExtractField(std::uint32_t offset, std::uint32_t length, CharView record) {
    // Added in 64 bits: in 32 bits, offset 4294967295 plus length 2 would wrap to 1 and could
    // pass.
    if (std::uint64_t(offset) + length > record.size()) return {};
    return record.subspan(offset, length);
}

std::int32_t FieldToInt(CharView record, std::int32_t position, std::int32_t width) {
    if (width != 1 && width != 2) return -1;
    if (position < 0 || std::uint64_t(position) + std::uint64_t(width) > record.size()) return 0;
    const auto at = std::size_t(position);
    if (width == 1) return static_cast<signed char>(record[at]);
    // Bytes 34 and 12 hex give 52 + 256 * 18 = 4660.
    return static_cast<unsigned char>(record[at]) + 256 * static_cast<unsigned char>(record[at + 1]);
}

CharView GetLayoutField(const CDataMap& table, int entry, CharView record) {
    if (entry < 0) return {};
    const auto place = KS6::GetLayoutEntry(table, std::size_t(entry));
    if (!place) return {};
    return ExtractField(std::uint32_t(place->offset), std::uint32_t(place->length), record);
}

AnsiString ReadHeaderTextA(const KS6::LayoutTables& layouts, int entry, CharView record) {
    return ReadHeaderText(layouts[HeaderLayoutA], entry, record);
}

AnsiString ReadHeaderTextB(const KS6::LayoutTables& layouts, int entry, CharView record) {
    return ReadHeaderText(layouts[HeaderLayoutB], entry, record);
}

std::int32_t ReadHeaderIntA(const KS6::LayoutTables& layouts, int entry, CharView record) {
    return ReadHeaderInt(layouts[HeaderLayoutA], entry, record);
}

std::int32_t ReadHeaderIntB(const KS6::LayoutTables& layouts, int entry, CharView record) {
    return ReadHeaderInt(layouts[HeaderLayoutB], entry, record);
}
