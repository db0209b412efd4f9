// One marker of the instrument: the letter its tests are stored under.
#pragma once

#include <cstdint>
#include <deque>

#include "platform/rtl/Strings.h"

struct CMarker {
    std::int32_t Letter = 0;    // the 8-bit letter, sign-extended
    std::int32_t NbOfTest = 0;  // as the instrument reports it
    UnicodeString Text;
    bool Chosen = false;
};

using CMarkerList = std::deque<CMarker>;
