// Checksum of an instrument answer frame.
#pragma once

#include <cstdint>

#include "measurements/CTesterResponse.h"

// The checksum byte the frame must carry: the byte that makes the frame's sum a multiple of 256.
// Data bytes are read with a bounds check: a Count beyond the data raises std::out_of_range.
std::uint8_t CalcResponseChecksum(const CTesterResponse& response);
