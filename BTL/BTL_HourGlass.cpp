/*
 * Swaps the screen cursor for a scope; the constructor decides once whether to act, and the
 * destructor restores only then, so overlapping guards must end in reverse order.
 */
#include "BTL/BTL_HourGlass.h"

#include <thread>

#include "platform/vcl/Forms.h"

namespace {
int gDisableCount = 0;
const std::thread::id gMainThread = std::this_thread::get_id();
}  // namespace

bool IsMainThread() { return std::this_thread::get_id() == gMainThread; }

namespace BTL {

AHourGlassCursor::AHourGlassCursor(TCursor cursor, bool enabled) {
    // A nested guard for the cursor already shown stays inactive.
    fActive = enabled && gDisableCount <= 0 && Screen && Screen->Cursor() != cursor && IsMainThread();
    if (!fActive) return;
    fSaved = Screen->Cursor();
    Screen->SetCursor(cursor);
}

AHourGlassCursor::~AHourGlassCursor() {
    if (fActive && Screen) Screen->SetCursor(fSaved);
}

void DisableHourGlass() { ++gDisableCount; }

void EnableHourGlass() {
    if (gDisableCount > 0) --gDisableCount;
}

}  // namespace BTL
