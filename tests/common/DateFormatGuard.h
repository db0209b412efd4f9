// Pins the process-wide date and time formats to day.month.year hours:minutes:seconds for the
// lifetime of the guard, then puts the old settings back.
#pragma once

#include "platform/rtl/SysUtils.h"

struct DateFormatGuard {
    TFormatSettings saved = FormatSettings;
    DateFormatGuard() {
        FormatSettings.ShortDateFormat = u"dd.MM.yyyy";
        FormatSettings.LongTimeFormat = u"hh:nn:ss";
        FormatSettings.DateSeparator = u'.';
        FormatSettings.TimeSeparator = u':';
    }
    ~DateFormatGuard() { FormatSettings = saved; }
    DateFormatGuard(const DateFormatGuard&) = delete;
    DateFormatGuard& operator=(const DateFormatGuard&) = delete;
};
