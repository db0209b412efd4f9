// Identity of the connected instrument as the host's installation-tester module reads it.
#pragma once

#include <cstdint>

#include "platform/rtl/Strings.h"

namespace AW {

struct alignas(8) CTesterInfo {
    UnicodeString Maker;
    UnicodeString Type;
    UnicodeString SerialNo;
    UnicodeString Text4;  // not filled by this add-in; handed on unchanged
    std::int64_t Number1 = 0;
    std::int64_t Number2 = 0;
};

}  // namespace AW
