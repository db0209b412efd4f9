// A field's value as the add-in asks for it.
#pragma once

#include <cstdint>

#include "host/RoStore.h"
#include "platform/rtl/Strings.h"

namespace QMHost {
namespace Ro {

// The value as an id (integer); 0 for none or a text that is no number.
std::int64_t IdOf(const CValue& value);
// The value as text; a date-time field's number as a date.
UnicodeString TextOf(const CValue& value, EFieldType type);

}  // namespace Ro
}  // namespace QMHost
