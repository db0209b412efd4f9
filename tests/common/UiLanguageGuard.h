// Puts the process-wide language of the user's texts back when the guard ends, whatever the test
// set meanwhile (a failed assertion included); given a language, it sets that one first.
#pragma once

#include "platform/rtl/SysUtils.h"

struct UiLanguageGuard {
    TUiLanguage saved = UiLanguage;
    UiLanguageGuard() = default;
    explicit UiLanguageGuard(TUiLanguage language) { UiLanguage = language; }
    ~UiLanguageGuard() { UiLanguage = saved; }
    UiLanguageGuard(const UiLanguageGuard&) = delete;
    UiLanguageGuard& operator=(const UiLanguageGuard&) = delete;
};
