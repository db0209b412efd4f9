// Beep: the speaker tone. Nothing sounds here; every tone asked for is recorded instead, and
// the call returns at once.
#pragma once

#include <vector>

#include "platform/win32/windef.h"

BOOL Beep(DWORD frequency, DWORD duration);

namespace Win32 {

struct BeepRequest {
    DWORD frequency;
    DWORD duration;
};

// The tones since the last clear, in order.
const std::vector<BeepRequest>& BeepRequests();
void ClearBeepRequests();

}  // namespace Win32
