// The add-in's numbered texts.
#pragma once

#include "platform/rtl/Strings.h"

namespace KS6 {

// Text number n (a position 0 to 294 in the add-in's id table, not the stored id).
UnicodeString GetIDSString(int n);

}  // namespace KS6
