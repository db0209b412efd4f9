/*
 * Checks a vector index and raises an assertion on failure; an int -1 arrives as 4294967295, fails
 * the comparison and prints as -1 again.
 */
#include "BTL/UTL_SV_GSimpleVector.h"

#include <cstdio>

#include "BTL/UTL_Assert.h"

namespace UTL {

bool ASimpleVector::CheckIndex(std::uint32_t index, const char* file, int line) const {
    if (index < fCount) return true;
    char text[96];
    std::snprintf(text, sizeof text, "SimpleVector out of range. Index = %d, Size = %d",
                  static_cast<std::int32_t>(index), static_cast<std::int32_t>(fCount));
    ThrowAssertion(text, file, line);
    return false;
}

}  // namespace UTL
