// Names of downloaded tests by test code, and of result values by value-type id.
#pragma once

#include <cstdint>

#include "platform/rtl/Strings.h"

// The test's name as 8-bit text: a numbered text or a fixed text; empty for a code without a name.
AnsiString GetTestName(std::int32_t testCode);
// The numbered text of a value type (with its suffix where it has one); the default name for any other id.
UnicodeString GetValueTypeTextId(std::int32_t valueType, const UnicodeString& defaultName);
