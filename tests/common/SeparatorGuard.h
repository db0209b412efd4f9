// Sets the process-wide decimal separator for the lifetime of the guard, then puts the old one back.
#pragma once

#include "platform/rtl/SysUtils.h"

struct SeparatorGuard {
    char16_t saved = FormatSettings.DecimalSeparator;
    explicit SeparatorGuard(char16_t sep) { FormatSettings.DecimalSeparator = sep; }
    ~SeparatorGuard() { FormatSettings.DecimalSeparator = saved; }
    SeparatorGuard(const SeparatorGuard&) = delete;
    SeparatorGuard& operator=(const SeparatorGuard&) = delete;
};
