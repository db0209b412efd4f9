/*
 * Appends PlaySoundW calls in order to one list for the whole process, which grows until
 * ClearSoundRequests empties it.
 */
#include "platform/win32/Sound.h"

namespace Win32 {

namespace {
std::vector<SoundRequest> gRequests;
}

const std::vector<SoundRequest>& SoundRequests() { return gRequests; }
void ClearSoundRequests() { gRequests.clear(); }

}  // namespace Win32

BOOL PlaySoundW(LPCWSTR sound, HMODULE, DWORD flags) {
    Win32::gRequests.push_back({sound ? UnicodeString(sound) : UnicodeString(), flags});
    return sound ? FALSE : TRUE;
}
