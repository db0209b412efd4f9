// Instrument identity with its firmware, as the download cache files carry it.
#pragma once

#include <array>

#include "framework/AW_TesterInfo.h"

namespace AWU {

struct CTestDevInfo : AW::CTesterInfo {
    UnicodeString Firmware;
};

// Its fields in the order of the cache files' tester block: maker, type, serial number, firmware.
inline constexpr std::array<UnicodeString CTestDevInfo::*, 4> TesterFields = {
    &CTestDevInfo::Maker, &CTestDevInfo::Type, &CTestDevInfo::SerialNo, &CTestDevInfo::Firmware};

}  // namespace AWU
