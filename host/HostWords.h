// qmhost's own words for the user in the language of the user interface (UiLanguage): German
// under a German locale, English otherwise, as the dialogs' buttons.
#pragma once

#include <string>
#include <system_error>

#include "platform/rtl/SysUtils.h"
#include "platform/win32/ErrorText.h"

namespace QMHost {

inline const char* Say(const char* english, const char* german) {
    return UiLanguage == TUiLanguage::German ? german : english;
}
// The same for texts put together, where the languages' word orders differ.
inline std::string Say(const std::string& english, const std::string& german) {
    return UiLanguage == TUiLanguage::German ? german : english;
}

// The system's reason for a failed call, in the user's language.
inline std::string SystemReason(const std::error_code& error) { return Win32::ErrorCodeText(error).ToUtf8(); }

}  // namespace QMHost
