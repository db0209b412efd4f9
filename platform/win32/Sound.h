// PlaySoundW. Nothing is heard here; every request is recorded for tests.
#pragma once

#include <vector>

#include "platform/rtl/Strings.h"
#include "platform/win32/windef.h"

constexpr DWORD SND_SYNC = 0x0000;
constexpr DWORD SND_ASYNC = 0x0001;
constexpr DWORD SND_LOOP = 0x0008;
constexpr DWORD SND_PURGE = 0x0040;
constexpr DWORD SND_RESOURCE = 0x00040004;

// A null sound stops what the module plays. The module has no wave resources here, so a
// resource sound is not found: FALSE.
BOOL PlaySoundW(LPCWSTR sound, HMODULE module, DWORD flags);

namespace Win32 {

struct SoundRequest {
    UnicodeString sound;  // empty for a stop
    DWORD flags = 0;
};

const std::vector<SoundRequest>& SoundRequests();
void ClearSoundRequests();

}  // namespace Win32
