// Instrument identity with its firmware, as the download cache files carry it.
#pragma once

#include <array>
#include <cstddef>
#include <initializer_list>

#include "framework/AW_TesterInfo.h"

namespace AWU {

struct CTestDevInfo : AW::CTesterInfo {
    UnicodeString Firmware;
};

// The fields of the cache files' tester block, in its order.
enum class ETesterField { Maker, Type, SerialNo, Firmware };
inline constexpr std::array<ETesterField, 4> TesterFields = {ETesterField::Maker, ETesterField::Type,
                                                             ETesterField::SerialNo, ETesterField::Firmware};

// Where a field stands in the identity.
constexpr UnicodeString CTestDevInfo::*FieldOf(ETesterField field) {
    constexpr std::array<UnicodeString CTestDevInfo::*, 4> members = {&CTestDevInfo::Maker, &CTestDevInfo::Type,
                                                                      &CTestDevInfo::SerialNo, &CTestDevInfo::Firmware};
    return members[std::size_t(field)];
}

// A set of the tester block's fields.
class CTesterFieldSet {
public:
    constexpr CTesterFieldSet() = default;
    constexpr CTesterFieldSet(std::initializer_list<ETesterField> fields) {
        for (const ETesterField field : fields) Add(field);
    }
    constexpr void Add(ETesterField field) { fBits |= Bit(field); }
    constexpr bool Has(ETesterField field) const { return (fBits & Bit(field)) != 0; }
    constexpr bool Empty() const { return fBits == 0; }
    constexpr CTesterFieldSet operator&(CTesterFieldSet other) const { return CTesterFieldSet(fBits & other.fBits); }
    constexpr bool operator==(const CTesterFieldSet&) const = default;

private:
    constexpr explicit CTesterFieldSet(unsigned bits) : fBits(bits) {}
    static constexpr unsigned Bit(ETesterField field) { return 1u << unsigned(field); }
    unsigned fBits = 0;
};

inline constexpr CTesterFieldSet AllTesterFields{ETesterField::Maker, ETesterField::Type, ETesterField::SerialNo,
                                                 ETesterField::Firmware};
// What the host's installation-tester module receives of them (AW::CTesterInfo).
inline constexpr CTesterFieldSet ModuleFields{ETesterField::Maker, ETesterField::Type, ETesterField::SerialNo};

}  // namespace AWU
