// The framework's error box: one OK button, titled with the application's title.
#pragma once

#include "platform/rtl/Strings.h"

namespace AWU {

void ShowErrorBox(const UnicodeString& text);

}  // namespace AWU
