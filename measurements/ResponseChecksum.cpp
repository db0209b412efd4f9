/*
 * Sums the frame's values and data bytes and returns the byte that completes the sum to a multiple
 * of 256.
 */
#include "measurements/ResponseChecksum.h"

std::uint8_t CalcResponseChecksum(const CTesterResponse& response) {
    const int type = response.Type;
    const std::int32_t count = response.Count;
    int lengthBytes = type == 1 ? 4 : type == 2 ? 5 : 0;
    if (count > 255) ++lengthBytes;
    // Type 1 with data bytes 1 and 2: 10 + 1 + 2 + 4 + 3 = 20, so the result is 236.
    unsigned sum = 10u + unsigned(type) + (std::uint32_t(count) & 0xFFu) + unsigned(lengthBytes);
    for (std::int32_t i = 0; i < count; ++i) sum += static_cast<unsigned char>(response.Data.at(std::size_t(i)));
    return std::uint8_t((256u - sum % 256u) % 256u);
}
