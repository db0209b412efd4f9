/*
 * Backs each section with a heap-allocated mutex that lives from initialise to delete.
 */
#include "platform/win32/CriticalSection.h"

void InitializeCriticalSection(LPCRITICAL_SECTION section) { section->lock = new std::recursive_mutex; }

void DeleteCriticalSection(LPCRITICAL_SECTION section) {
    // No thread may still hold or await the lock here.
    delete section->lock;
    section->lock = nullptr;
}

void EnterCriticalSection(LPCRITICAL_SECTION section) { section->lock->lock(); }

void LeaveCriticalSection(LPCRITICAL_SECTION section) { section->lock->unlock(); }
