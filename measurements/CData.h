// One entry of a record layout table: where a field starts in the record and how long it is.
#pragma once

#include <cstdint>

struct CData {
    std::int32_t offset = 0;  // first byte of the field, counted from the start of the record
    std::int32_t length = 0;  // bytes in the field

    CData() = default;
    CData(std::int32_t offset_, std::int32_t length_) : offset(offset_), length(length_) {}

    friend bool operator==(const CData&, const CData&) = default;
};
