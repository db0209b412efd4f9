// Win32 critical sections: recursive locks within one process.
#pragma once

#include <mutex>

struct CRITICAL_SECTION {
    std::recursive_mutex* lock = nullptr;
};
using LPCRITICAL_SECTION = CRITICAL_SECTION*;

void InitializeCriticalSection(LPCRITICAL_SECTION section);
void DeleteCriticalSection(LPCRITICAL_SECTION section);
// The owning thread may enter again; it must leave as often as it entered.
void EnterCriticalSection(LPCRITICAL_SECTION section);
void LeaveCriticalSection(LPCRITICAL_SECTION section);
