// A Win32 critical section owned by an object, and the scope guard that holds it.
#pragma once

#include "platform/win32/CriticalSection.h"

namespace WIN {

class CCriticalSectionObject {
public:
    CCriticalSectionObject() { InitializeCriticalSection(&fSection); }
    ~CCriticalSectionObject() { DeleteCriticalSection(&fSection); }
    CCriticalSectionObject(const CCriticalSectionObject&) = delete;
    CCriticalSectionObject& operator=(const CCriticalSectionObject&) = delete;

    void Enter() { EnterCriticalSection(&fSection); }
    void Leave() { LeaveCriticalSection(&fSection); }

private:
    CRITICAL_SECTION fSection;
};

// Enters on construction, leaves on destruction; the same thread may nest guards.
class CCriticalSection {
public:
    explicit CCriticalSection(CCriticalSectionObject* section) : fSection(section) { fSection->Enter(); }
    ~CCriticalSection() { fSection->Leave(); }
    CCriticalSection(const CCriticalSection&) = delete;
    CCriticalSection& operator=(const CCriticalSection&) = delete;

private:
    CCriticalSectionObject* fSection;
};

}  // namespace WIN
