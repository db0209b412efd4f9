// One decoded answer frame of the instrument.
#pragma once

#include <cstdint>

#include "measurements/CharList.h"

struct CTesterResponse {
    // 1: frame with a one-byte length field, 2: with a two-byte big-endian length field.
    std::uint8_t Type = 0;
    // The frame's length value less its length bytes and less 3; -3 for a frame of any other type.
    std::int32_t Count = 0;
    // The checksum byte that came with the frame; compared with CalcResponseChecksum.
    std::uint8_t Checksum = 0;
    // The data bytes, as many as Count when it is positive.
    CharList Data;
};
