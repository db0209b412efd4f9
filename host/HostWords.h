// qmhost's own words for the user in the language of the user interface (UiLanguage): German
// under a German locale, English otherwise, as the dialogs' buttons.
#pragma once

#include "platform/rtl/SysUtils.h"

namespace QMHost {

inline const char* Say(const char* english, const char* german) {
    return UiLanguage == TUiLanguage::German ? german : english;
}

}  // namespace QMHost
