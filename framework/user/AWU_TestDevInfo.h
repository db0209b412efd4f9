// Instrument identity with its firmware, as the download cache files carry it.
#pragma once

#include "framework/AW_TesterInfo.h"

namespace AWU {

struct CTestDevInfo : AW::CTesterInfo {
    UnicodeString Firmware;
};

}  // namespace AWU
