// Exceptions, process-wide format settings and number texts of the run-time library.
// Nothing here depends on the C locale.
#pragma once

#include <array>
#include <cstdint>
#include <exception>
#include <string>

#include "platform/rtl/Strings.h"

namespace Sysutils {

// Base of the platform's exceptions: carries a UTF-16 message.
class Exception : public std::exception {
public:
    explicit Exception(const UnicodeString& message) : Message(message), utf8_(message.ToUtf8()) {}
    ~Exception() override = default;
    const char* what() const noexcept override { return utf8_.c_str(); }
    void SetMessage(const UnicodeString& message) {
        Message = message;
        utf8_ = message.ToUtf8();
    }
    UnicodeString Message;

private:
    std::string utf8_;
};

class EConvertError : public Exception {
public:
    using Exception::Exception;
};
class ERangeError : public Exception {
public:
    using Exception::Exception;
};
class EVariantError : public Exception {
public:
    using Exception::Exception;
};

}  // namespace Sysutils

using Sysutils::EConvertError;
using Sysutils::ERangeError;
using Sysutils::EVariantError;
using Sysutils::Exception;

// Process-wide format settings, taken once at start from the environment's locale and settable
// in tests. The built-in values are those of the C locale.
struct TFormatSettings {
    char16_t DecimalSeparator = u'.';
    char16_t ThousandSeparator = u',';
    char16_t DateSeparator = u'.';
    char16_t TimeSeparator = u':';
    UnicodeString ShortDateFormat = u"dd.MM.yyyy";
    UnicodeString LongTimeFormat = u"hh:nn:ss";
    std::array<UnicodeString, 12> ShortMonthNames{u"Jan", u"Feb", u"Mar", u"Apr", u"May", u"Jun",
                                                  u"Jul", u"Aug", u"Sep", u"Oct", u"Nov", u"Dec"};
    std::array<UnicodeString, 12> LongMonthNames{u"January",   u"February", u"March",    u"April",
                                                 u"May",       u"June",     u"July",     u"August",
                                                 u"September", u"October",  u"November", u"December"};
};
extern TFormatSettings FormatSettings;

// The settings of the locales named as in LC_NUMERIC and LC_TIME ("de_DE.UTF-8", "en_GB"): the
// numeric locale gives the separators of numbers, the time locale the date and time formats and
// the month names. German and English locales have their own; C, POSIX, an empty name and any
// other language keep the built-in values.
TFormatSettings FormatSettingsForLocale(const std::string& numericLocale, const std::string& timeLocale);
// The same for an environment: LC_ALL, else LC_NUMERIC or LC_TIME, else LANG (empty values count
// as unset). lookup gives a name's value or null; without it, the process environment.
using TLookupEnvironment = const char* (*)(const char* name);
TFormatSettings FormatSettingsFromEnvironment(TLookupEnvironment lookup = nullptr);

// The language of the user interface, in which the system's own dialogs label their buttons.
// Taken once at start from the environment's locale as Windows takes it from the user's
// settings (LC_ALL, else LC_MESSAGES, else LANG; empty values count as unset): German for a
// German locale, English for C, POSIX and any other. Settable in tests.
enum class TUiLanguage { English, German };
extern TUiLanguage UiLanguage;
TUiLanguage UiLanguageFromEnvironment(TLookupEnvironment lookup = nullptr);

UnicodeString IntToStr(int value);
UnicodeString IntToStr(std::int64_t value);
UnicodeString IntToHex(std::int64_t value, int digits);
// Fails with EConvertError unless the whole text (blanks around allowed) is a decimal or $hex integer.
int StrToInt(const UnicodeString& text);
int StrToIntDef(const UnicodeString& text, int def);
bool TryStrToInt(const UnicodeString& text, int& out);
std::int64_t StrToInt64(const UnicodeString& text);
bool TryStrToInt64(const UnicodeString& text, std::int64_t& out);

// General format with 15 significant digits: "1E20", "2010", "0.00007", "1E-6";
// uses FormatSettings.DecimalSeparator.
UnicodeString FloatToStr(double value);
UnicodeString FloatToStr(double value, char16_t decimalSeparator);
// Fixed format with the given number of decimals.
UnicodeString FloatToStrF(double value, int decimals);
UnicodeString FloatToStrF(double value, int decimals, char16_t decimalSeparator);
// TextToFloat: optional blanks, sign, digits with the given separator, optional exponent;
// no "inf", "nan", hex or thousands separators.
bool TextToFloat(const UnicodeString& text, double& out, char16_t decimalSeparator);
bool TryStrToFloat(const UnicodeString& text, double& out);  // process separator
double StrToFloat(const UnicodeString& text);                // throws EConvertError
double StrToFloatDef(const UnicodeString& text, double def);
