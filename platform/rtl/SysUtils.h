// Exceptions, process-wide format settings and number texts of the run-time library.
// Nothing here depends on the C locale.
#pragma once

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
    void SetMessage(const UnicodeString& message) { Message = message; utf8_ = message.ToUtf8(); }
    UnicodeString Message;

private:
    std::string utf8_;
};

class EConvertError : public Exception { public: using Exception::Exception; };
class ERangeError : public Exception { public: using Exception::Exception; };
class EVariantError : public Exception { public: using Exception::Exception; };

}  // namespace Sysutils

using Sysutils::Exception;
using Sysutils::EConvertError;
using Sysutils::ERangeError;
using Sysutils::EVariantError;

// Process-wide format settings, set once at start and settable in tests.
struct TFormatSettings {
    char16_t DecimalSeparator = u'.';
    char16_t ThousandSeparator = u',';
    char16_t DateSeparator = u'.';
    char16_t TimeSeparator = u':';
    UnicodeString ShortDateFormat = u"dd.MM.yyyy";
    UnicodeString LongTimeFormat = u"hh:nn:ss";
};
extern TFormatSettings FormatSettings;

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
double StrToFloat(const UnicodeString& text);                 // throws EConvertError
double StrToFloatDef(const UnicodeString& text, double def);
