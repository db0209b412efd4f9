/*
 * Turns numbers into text and text into numbers by the rules of the user's locale. At start-up the
 * environment fixes two globals, FormatSettings and UiLanguage; tables of known locales supply
 * separators, date formats and month names. The overloads without a separator argument read
 * FormatSettings.DecimalSeparator at each call, so a change to it affects later conversions.
 * Integer parsing runs through ParseInt64 and floating-point parsing through TextToFloat: the Try
 * functions return false on bad text, the plain ones throw EConvertError and the Def ones give
 * back the default.
 */
#include "platform/rtl/SysUtils.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string_view>

// Runs during dynamic initialisation, ahead of the tables' place further down in the source; they
// hold constants alone and are set up earlier, so the lookup works. Initialisers in other source
// files may run before this one and must not count on either global.
TFormatSettings FormatSettings = FormatSettingsFromEnvironment();
TUiLanguage UiLanguage = UiLanguageFromEnvironment();

namespace {

// "de_DE.UTF-8@euro" -> "de", "DE".
void SplitLocale(const std::string& name, std::string& language, std::string& territory) {
    const std::string base = name.substr(0, name.find_first_of(".@"));
    const auto underscore = base.find('_');
    language = base.substr(0, underscore);
    territory = underscore == std::string::npos ? std::string() : base.substr(underscore + 1);
}

struct LocaleNumbers {
    const char* language;
    const char* territory;  // empty: any
    char16_t decimal;
    char16_t thousand;
};
// The first matching row wins, so a row with a territory must stand before the open row of its
// language. de_CH takes the first, de_AT the second.
const LocaleNumbers kNumbers[] = {
    {"de", "CH", u'.', u'\''},
    {"de", "", u',', u'.'},
    {"en", "", u'.', u','},
};

struct LocaleDates {
    const char* language;
    const char* territory;
    char16_t dateSeparator;
    const char16_t* shortDate;
    const char16_t* longTime;
    bool german;  // month names
};
const LocaleDates kDates[] = {
    {"de", "", u'.', u"dd.MM.yyyy", u"hh:nn:ss", true},
    {"en", "US", u'/', u"M/d/yyyy", u"h:nn:ss", false},
    {"en", "", u'/', u"dd/MM/yyyy", u"hh:nn:ss", false},
};

// Gives a pointer into the static table, or null for a locale without a row, such as fr_FR.
template <class Row, std::size_t N>
const Row* FindLocale(const Row (&rows)[N], const std::string& name) {
    std::string language, territory;
    SplitLocale(name, language, territory);
    for (const Row& row : rows)
        if (language == row.language && (!*row.territory || territory == row.territory)) return &row;
    return nullptr;
}

// LC_ALL overrides the category, which overrides LANG; a variable set to an empty text counts as
// unset. The result is never null but may be empty.
const char* EnvironmentLocale(TLookupEnvironment lookup, const char* category) {
    for (const char* name : {"LC_ALL", category, "LANG"})
        if (const char* value = lookup(name); value && *value) return value;
    return "";
}

const char* ProcessEnvironment(const char* name) { return std::getenv(name); }

}  // namespace

// Numbers and dates are looked up apart, so the two may follow different locales. Where no row
// matches, the values TFormatSettings starts with remain.
TFormatSettings FormatSettingsForLocale(const std::string& numericLocale, const std::string& timeLocale) {
    TFormatSettings settings;
    if (const LocaleNumbers* numbers = FindLocale(kNumbers, numericLocale)) {
        settings.DecimalSeparator = numbers->decimal;
        settings.ThousandSeparator = numbers->thousand;
    }
    if (const LocaleDates* dates = FindLocale(kDates, timeLocale)) {
        settings.DateSeparator = dates->dateSeparator;
        settings.ShortDateFormat = dates->shortDate;
        settings.LongTimeFormat = dates->longTime;
        if (dates->german) {
            settings.ShortMonthNames = {u"Jan", u"Feb", u"M\u00e4r", u"Apr", u"Mai", u"Jun",
                                        u"Jul", u"Aug", u"Sep",      u"Okt", u"Nov", u"Dez"};
            settings.LongMonthNames = {u"Januar", u"Februar", u"M\u00e4rz", u"April",   u"Mai",      u"Juni",
                                       u"Juli",   u"August",  u"September", u"Oktober", u"November", u"Dezember"};
        }
    }
    return settings;
}

TFormatSettings FormatSettingsFromEnvironment(TLookupEnvironment lookup) {
    if (!lookup) lookup = ProcessEnvironment;
    return FormatSettingsForLocale(EnvironmentLocale(lookup, "LC_NUMERIC"), EnvironmentLocale(lookup, "LC_TIME"));
}

TUiLanguage UiLanguageFromEnvironment(TLookupEnvironment lookup) {
    if (!lookup) lookup = ProcessEnvironment;
    // The language as SplitLocale takes it, read in place: the words said where no memory is left ask
    // it too.
    const std::string_view name = EnvironmentLocale(lookup, "LC_MESSAGES");
    const std::string_view base = name.substr(0, name.find_first_of(".@"));
    // The part before the underscore must equal de: de_AT.UTF-8 gives German, an unset environment
    // English.
    return base.substr(0, base.find('_')) == "de" ? TUiLanguage::German : TUiLanguage::English;
}

namespace {

bool IsBlank(char16_t c) { return c <= u' '; }

UnicodeString Ascii(const std::string& s) {
    std::u16string r(s.begin(), s.end());
    return r;
}

// Accepts blanks at both ends, one sign, then decimal digits or hexadecimal ones after $ or 0x,
// and nothing else. out is left alone on failure. Digits are gathered unsigned and the sign is
// applied last.
bool ParseInt64(const UnicodeString& text, std::int64_t& out) {
    const std::u16string& s = text.str();
    std::size_t i = 0, e = s.size();
    while (i < e && IsBlank(s[i])) ++i;
    while (e > i && IsBlank(s[e - 1])) --e;
    if (i == e) return false;
    bool neg = false;
    if (s[i] == u'+' || s[i] == u'-') {
        neg = s[i] == u'-';
        ++i;
    }
    int base = 10;
    if (i < e && s[i] == u'$') {
        base = 16;
        ++i;
    } else if (i + 1 < e && s[i] == u'0' && (s[i + 1] == u'x' || s[i + 1] == u'X')) {
        base = 16;
        i += 2;
    }
    if (i == e) return false;
    unsigned long long v = 0;
    for (; i < e; ++i) {
        char16_t c = s[i];
        int d;
        if (c >= u'0' && c <= u'9')
            d = c - u'0';
        else if (base == 16 && c >= u'a' && c <= u'f')
            d = c - u'a' + 10;
        else if (base == 16 && c >= u'A' && c <= u'F')
            d = c - u'A' + 10;
        else
            return false;
        // Tests v * base + d against the 64-bit limit without computing it, as the product could
        // wrap. In base 10 with v = 1844674407370955161, a digit 5 still passes and 6 is refused.
        if (v > (~0ULL - unsigned(d)) / unsigned(base)) return false;
        v = v * unsigned(base) + unsigned(d);
    }
    // Holds for hexadecimal as well: $FFFFFFFFFFFFFFFF is refused and does not become -1.
    if (!neg && v > 0x7FFFFFFFFFFFFFFFULL) return false;
    if (neg && v > 0x8000000000000000ULL) return false;
    // Negating in unsigned arithmetic lets the lowest value, magnitude 2^63, through without
    // signed overflow.
    out = neg ? std::int64_t(0 - v) : std::int64_t(v);
    return true;
}

}  // namespace

UnicodeString IntToStr(int value) { return Ascii(std::to_string(value)); }
UnicodeString IntToStr(std::int64_t value) { return Ascii(std::to_string(value)); }

// digits is a minimum: 255 with 4 gives 00FF. A negative value shows its two's complement, so -1
// takes 16 digits.
UnicodeString IntToHex(std::int64_t value, int digits) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%0*llX", digits, static_cast<unsigned long long>(value));
    return Ascii(buf);
}

bool TryStrToInt64(const UnicodeString& text, std::int64_t& out) { return ParseInt64(text, out); }

bool TryStrToInt(const UnicodeString& text, int& out) {
    std::int64_t v;
    if (!ParseInt64(text, v) || v < INT32_MIN || v > INT32_MAX) return false;
    out = int(v);
    return true;
}

int StrToInt(const UnicodeString& text) {
    int v;
    if (!TryStrToInt(text, v)) throw EConvertError(u"'" + text + u"' is not a valid integer value");
    return v;
}

int StrToIntDef(const UnicodeString& text, int def) {
    int v;
    return TryStrToInt(text, v) ? v : def;
}

std::int64_t StrToInt64(const UnicodeString& text) {
    std::int64_t v;
    if (!ParseInt64(text, v)) throw EConvertError(u"'" + text + u"' is not a valid integer value");
    return v;
}

UnicodeString FloatToStr(double value) { return FloatToStr(value, FormatSettings.DecimalSeparator); }

UnicodeString FloatToStr(double value, char16_t sep) {
    if (std::isnan(value)) return u"NAN";
    if (std::isinf(value)) return value > 0 ? u"INF" : u"-INF";
    // Takes negative zero too, so no -0 appears.
    if (value == 0) return u"0";
    // A whole number, or the double nearest to a number of hundredths (every reading rounded to one
    // or two decimals), of up to 15 digits is its own 15-digit rounding.
    if (std::fabs(value) < 1e12) {
        // A rounding off by one only sends the value the long way.
        const double scaled = value * 100;
        // Rounds to the nearest hundredth: 12.35 gives 1235, which divided by 100 is the same
        // double again and prints as 12 and 35. 0.125 gives 13, and 0.13 differs, so it goes the
        // long way.
        const std::int64_t hundredths = std::int64_t(scaled + (scaled < 0 ? -0.5 : 0.5));
        if (double(hundredths) / 100 == value) {
            char16_t text[24];
            std::size_t n = 0;
            // The sign is written apart, as the whole part of -0.05 is 0 and would lose it.
            if (hundredths < 0) text[n++] = u'-';
            const std::uint64_t magnitude = hundredths < 0 ? 0 - std::uint64_t(hundredths) : std::uint64_t(hundredths);
            char digits[24];
            const char* const end = std::to_chars(digits, digits + sizeof digits, magnitude / 100).ptr;
            for (const char* d = digits; d < end; ++d) text[n++] = char16_t(*d);
            const unsigned cents = unsigned(magnitude % 100);
            if (cents != 0) {
                text[n++] = sep;
                text[n++] = char16_t(u'0' + cents / 10);
                // Drops a trailing zero: 12.5 has 50 cents and prints one decimal, while 5 cents
                // print as 05.
                if (cents % 10 != 0) text[n++] = char16_t(u'0' + cents % 10);
            }
            return UnicodeString(std::u16string_view(text, n));
        }
    }
    // 15 significant digits: d.dddddddddddddde±x. For a normal number the shortest form that reads
    // back as the value has the same digits whenever it has 15 or fewer (the value lies within half a
    // unit of their last place), and costs a fraction of the exact rounding.
    char buf[40];
    const char* end = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific).ptr;
    // Fifteen digits and the point take 16 characters, 17 with a minus. One third needs 16 digits
    // in its shortest form, so it is rounded again with 14 decimals, which also keeps the digits
    // array below large enough.
    if (std::fabs(value) < std::numeric_limits<double>::min() ||
        std::find(static_cast<const char*>(buf), end, 'e') - buf > (buf[0] == '-' ? 17 : 16))
        end = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific, 14).ptr;
    const char* p = buf;
    const bool neg = *p == '-';
    if (neg) ++p;
    const char* const epos = std::find(p, end, 'e');
    int exp = 0;
    // from_chars takes a minus but no plus, so the plus is skipped.
    std::from_chars(epos[1] == '+' ? epos + 2 : epos + 1, end, exp);
    char digits[16];
    std::size_t count = 0;
    digits[count++] = p[0];
    // Starts behind the point; for a single digit, as in 1e+20, the start already lies past epos
    // and nothing is copied.
    for (const char* d = p + 2; d < epos; ++d) digits[count++] = *d;
    while (count > 1 && digits[count - 1] == '0') --count;
    char16_t out[48];
    std::size_t n = 0;
    if (neg) out[n++] = u'-';
    // Fixed notation while the integer digits fit the precision and the value is >= 0.00001.
    if (exp < 15 && exp >= -5) {
        if (exp >= 0) {
            // Fills up with zeros where the number has more places than digits: 1E14 has one digit
            // and exp 14, so 14 zeros follow.
            for (int i = 0; i <= exp; ++i) out[n++] = i < int(count) ? char16_t(digits[std::size_t(i)]) : u'0';
            if (int(count) > exp + 1) {
                out[n++] = sep;
                for (std::size_t i = std::size_t(exp) + 1; i < count; ++i) out[n++] = char16_t(digits[i]);
            }
        } else {
            out[n++] = u'0';
            out[n++] = sep;
            for (int i = 0; i < -exp - 1; ++i) out[n++] = u'0';
            for (std::size_t i = 0; i < count; ++i) out[n++] = char16_t(digits[i]);
        }
    } else {
        out[n++] = char16_t(digits[0]);
        if (count > 1) {
            out[n++] = sep;
            for (std::size_t i = 1; i < count; ++i) out[n++] = char16_t(digits[i]);
        }
        // The exponent carries neither a plus nor leading zeros: 1E20, or 1.5E-7 with a point as
        // sep.
        out[n++] = u'E';
        if (exp < 0) out[n++] = u'-';
        char expText[8];
        const char* const expEnd = std::to_chars(expText, expText + sizeof expText, exp < 0 ? -exp : exp).ptr;
        for (const char* c = expText; c < expEnd; ++c) out[n++] = char16_t(*c);
    }
    return UnicodeString(std::u16string_view(out, n));
}

UnicodeString FloatToStrF(double value, int decimals) {
    return FloatToStrF(value, decimals, FormatSettings.DecimalSeparator);
}

// Keeps trailing zeros, unlike FloatToStr: 12.5 with 2 decimals gives 12.50. With decimals held to
// 18, the largest double (309 digits before the point) fits the buffer.
UnicodeString FloatToStrF(double value, int decimals, char16_t sep) {
    char buf[400];
    std::snprintf(buf, sizeof buf, "%.*f", decimals < 0 ? 0 : decimals > 18 ? 18 : decimals, value);
    std::u16string out;
    for (const char* p = buf; *p; ++p) out += *p == '.' ? sep : char16_t(*p);
    return out;
}

bool TextToFloat(const UnicodeString& text, double& out, char16_t sep) {
    const std::u16string& s = text.str();
    std::size_t i = 0, e = s.size();
    while (i < e && IsBlank(s[i])) ++i;
    while (e > i && IsBlank(s[e - 1])) --e;
    std::string ascii;  // rebuilt with '.' for the locale-free parser
    std::size_t digits = 0;
    if (i < e && (s[i] == u'+' || s[i] == u'-')) ascii += char(s[i++]);
    for (; i < e && s[i] >= u'0' && s[i] <= u'9'; ++i, ++digits) ascii += char(s[i]);
    if (i < e && s[i] == sep) {
        ascii += '.';
        for (++i; i < e && s[i] >= u'0' && s[i] <= u'9'; ++i, ++digits) ascii += char(s[i]);
    }
    // Digits on both sides of the separator count together, so ,5 and 5, pass but a separator
    // alone does not.
    if (digits == 0) return false;
    if (i < e && (s[i] == u'e' || s[i] == u'E')) {
        ascii += 'e';
        ++i;
        if (i < e && (s[i] == u'+' || s[i] == u'-')) ascii += char(s[i++]);
        std::size_t expDigits = 0;
        for (; i < e && s[i] >= u'0' && s[i] <= u'9'; ++i, ++expDigits) ascii += char(s[i]);
        if (expDigits == 0) return false;
    }
    if (i != e) return false;
    double v = 0;
    const char* first = ascii.c_str();
    // from_chars refuses a leading plus, though one in the exponent is allowed.
    if (*first == '+') ++first;
    auto [ptr, ec] = std::from_chars(first, ascii.c_str() + ascii.size(), v);
    // A value beyond the range of double, such as 1E400, is refused and not turned into infinity.
    if (ec == std::errc::result_out_of_range) return false;
    if (ec != std::errc() || ptr != ascii.c_str() + ascii.size()) return false;
    out = v;
    return true;
}

bool TryStrToFloat(const UnicodeString& text, double& out) {
    return TextToFloat(text, out, FormatSettings.DecimalSeparator);
}

double StrToFloat(const UnicodeString& text) {
    double v;
    if (!TryStrToFloat(text, v)) throw EConvertError(u"'" + text + u"' is not a valid floating point value");
    return v;
}

double StrToFloatDef(const UnicodeString& text, double def) {
    double v;
    return TryStrToFloat(text, v) ? v : def;
}
