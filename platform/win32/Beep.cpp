/*
 * Appends each tone to one process-wide list that grows until it is cleared.
 */
#include "platform/win32/Beep.h"

namespace Win32 {

namespace {

std::vector<BeepRequest>& Requests() {
    // Built on the first call, so even static initialisers elsewhere may beep.
    static std::vector<BeepRequest> requests;
    return requests;
}

}  // namespace

const std::vector<BeepRequest>& BeepRequests() { return Requests(); }

void ClearBeepRequests() { Requests().clear(); }

}  // namespace Win32

BOOL Beep(DWORD frequency, DWORD duration) {
    Win32::Requests().push_back({frequency, duration});
    return TRUE;
}
