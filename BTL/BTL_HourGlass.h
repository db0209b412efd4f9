// Hour-glass cursor guards: set a screen cursor for a scope and put the old one back.
// A process-wide disable counter (moved by the progress dialog) suppresses them all.
#pragma once

#include "platform/vcl/Controls.h"

namespace BTL {

class AHourGlassCursor {
public:
    // Active only when enabled, not disabled process-wide, the screen exists, its cursor
    // differs from the requested one and the call comes from the main thread.
    AHourGlassCursor(TCursor cursor, bool enabled);
    ~AHourGlassCursor();
    AHourGlassCursor(const AHourGlassCursor&) = delete;
    AHourGlassCursor& operator=(const AHourGlassCursor&) = delete;
    bool Active() const { return fActive; }

private:
    bool fActive = false;
    TCursor fSaved = crDefault;
};

class CHourGlassCursor : public AHourGlassCursor {
public:
    explicit CHourGlassCursor(bool enabled = true) : AHourGlassCursor(crHourGlass, enabled) {}
};

class CHourGlassCursorAppStart : public AHourGlassCursor {
public:
    explicit CHourGlassCursorAppStart(bool enabled = true) : AHourGlassCursor(crAppStart, enabled) {}
};

void DisableHourGlass();
// Never lets the counter go below 0.
void EnableHourGlass();

}  // namespace BTL

// True on the thread that loaded the library.
bool IsMainThread();
