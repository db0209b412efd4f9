/*
 * Searches, cuts, replaces and parses text for the 8-bit and UTF-16 string types. Decimal integer
 * parsing runs through one template that saturates, while hexadecimal parsing wraps.
 * Floating-point parsing first rewrites the separator to the process format setting, so it depends
 * on that global state, and TextToDateTime tries this number reading before the date formats.
 * Character buffers are owned through a pointer reference, which must be null or come from new[]
 * before it is first set or freed.
 */
#include "BTL/UTL_STR_UtilitiesW.h"

#include <array>
#include <cstring>
#include <limits>
#include <string>

#include "BTL/UTL_Assert.h"
#include "platform/rtl/SysUtils.h"

namespace UTL {

namespace {

const char kSource[] = "..\\BTL\\UTL_STR_UtilitiesW";

template <class C>
bool IsCSpace(C c) {
    // The range from tab to carriage return also takes in line feed, vertical tab and form feed,
    // independent of the locale.
    return c == C(' ') || (c >= C('\t') && c <= C('\r'));
}

template <class C>
bool IsDigit(C c) {
    return c >= C('0') && c <= C('9');
}

// The C library's ato* reading: white space, optional sign, digits up to the first other character.
template <class S, class Int>
bool TryReadInteger(const S& s, Int& out) {
    std::size_t i = 0;
    while (i < s.size() && IsCSpace(s[i])) ++i;
    if (i == s.size()) return false;
    bool negative = false;
    if (s[i] == '+' || s[i] == '-') {
        negative = s[i] == '-';
        // The sign must touch its digit: "-5" is read, "- 5" fails.
        if (i + 1 == s.size() || !IsDigit(s[i + 1])) return false;
        ++i;
    } else if (!IsDigit(s[i])) {
        return false;
    }
    using Limits = std::numeric_limits<Int>;
    // Accumulate towards the sign's side so the most negative value fits.
    Int value = 0;
    for (; i < s.size() && IsDigit(s[i]); ++i) {
        const Int digit = Int(s[i] - '0');
        // The bound is tested before multiplying, so signed overflow cannot happen. For a 32-bit
        // value of -214748364, digit 8 has the bound -214748364 and gives -2147483648; digit 9 has
        // the bound -214748363 and saturates. Further digits stay at the limit.
        if (negative) {
            value = value < (Limits::min() + digit) / 10 ? Limits::min() : value * 10 - digit;
        } else {
            value = value > (Limits::max() - digit) / 10 ? Limits::max() : value * 10 + digit;
        }
    }
    out = value;
    return true;
}

int HexValue(char16_t c) {
    if (c >= u'0' && c <= u'9') return c - u'0';
    if (c >= u'a' && c <= u'f') return c - u'a' + 10;
    if (c >= u'A' && c <= u'F') return c - u'A' + 10;
    return -1;
}

template <class S, class C>
S NormalizeSeparator(S text, C separator) {
    // Only one character changes, and a point wins over an earlier comma: with separator '.',
    // "1,5" becomes "1.5" but "1,234.5" keeps its comma.
    auto pos = text.find(C('.'));
    if (pos == S::npos) pos = text.find(C(','));
    if (pos != S::npos) text[pos] = separator;
    return text;
}

}  // namespace

int FindEither(char16_t a, char16_t b, const char16_t* text, int start) {
    if (start < 0) {
        ThrowAssertion("", kSource, 188);
        return -1;  // answered No: nothing before the text is searched
    }
    if (!text) return -1;
    const std::u16string_view view(text);
    // A start at or beyond the terminator skips the loop and ends in -1.
    for (std::size_t i = std::size_t(start); i < view.size(); ++i)
        if (view[i] == a || view[i] == b) return int(i);
    return -1;
}

UnicodeString Left(const UnicodeString& text, int n) {
    if (n <= 0) return UnicodeString();
    if (n >= text.Length()) return text;
    return text.SubString(1, n);
}

UnicodeString Right(const UnicodeString& text, int n) {
    if (n >= text.Length()) return text;
    if (n <= 0) return UnicodeString();
    // SubString counts from 1: the last 2 of 6 characters start at 6 - 2 + 1 = 5.
    return text.SubString(text.Length() - n + 1, n);
}

UnicodeString ReplaceFirst(UnicodeString text, const UnicodeString& pattern, const UnicodeString& replacement) {
    const int at = text.Pos(pattern);
    if (at == 0) return text;
    text.Delete(at, pattern.Length());
    text.Insert(replacement, at);
    return text;
}

UnicodeString ReplaceAll(const UnicodeString& text, const UnicodeString& from, const UnicodeString& to) {
    // An empty pattern would match at pos without advancing it, and the loop below would never
    // end.
    if (from.IsEmpty()) return text;
    const std::u16string& s = text.str();
    std::u16string out;
    std::size_t pos = 0;
    // The search resumes behind the hit in the source text, so inserted text is never matched:
    // "aaa" with "aa" replaced by "b" gives "ba".
    for (std::size_t hit; (hit = s.find(from.str(), pos)) != std::u16string::npos; pos = hit + from.str().size()) {
        out.append(s, pos, hit - pos);
        out += to.str();
    }
    out.append(s, pos, std::u16string::npos);
    return out;
}

UnicodeString ReplaceChar(const UnicodeString& text, char16_t ch, const UnicodeString& replacement) {
    return ReplaceAll(text, UnicodeString(ch), replacement);
}

UnicodeString Unescape(const UnicodeString& text) {
    UnicodeString r = ReplaceAll(text, u"\\n", u"\n");
    r = ReplaceAll(r, u"\\r", u"\r");
    r = ReplaceAll(r, u"\\t", u"\t");
    return ReplaceAll(r, u"\\\\", u"\\");
}

bool TryStrToInt(const AnsiString& text, int& out) { return TryReadInteger(text.str(), out); }
bool TryStrToInt(const UnicodeString& text, int& out) { return TryReadInteger(text.str(), out); }
bool TryStrToInt64(const AnsiString& text, std::int64_t& out) { return TryReadInteger(text.str(), out); }
bool TryStrToInt64(const UnicodeString& text, std::int64_t& out) { return TryReadInteger(text.str(), out); }

AnsiString NormalizeDecimalSeparator(const AnsiString& text) {
    // The process separator is '.' or ',' in practice; both lie in the 8-bit range.
    return NormalizeSeparator(text.str(), char(FormatSettings.DecimalSeparator));
}

UnicodeString NormalizeDecimalSeparator(const UnicodeString& text) {
    return NormalizeSeparator(text.str(), FormatSettings.DecimalSeparator);
}

bool TryStrToDouble(const UnicodeString& text, double& out) {
    // The separator passed here must be the one the text was normalized to, or a fraction would
    // not be recognised.
    return TextToFloat(NormalizeDecimalSeparator(text).Trim(), out, FormatSettings.DecimalSeparator);
}

bool TryStrToDouble(const AnsiString& text, double& out) { return TryStrToDouble(UnicodeString(text), out); }

double StrToDoubleDef(const UnicodeString& text, double def) {
    double value;
    return TryStrToDouble(text, value) ? value : def;
}

bool TryHexToInt(const UnicodeString& text, int& out) {
    const std::u16string& s = text.str();
    std::size_t i = 0;
    while (i < s.size() && s[i] <= u' ') ++i;  // blanks and control characters
    bool negative = false;
    if (i < s.size() && (s[i] == u'+' || s[i] == u'-')) negative = s[i++] == u'-';
    // "0x" is a prefix only when a hexadecimal digit follows; otherwise the 0 is the number.
    if (i + 2 < s.size() && s[i] == u'0' && (s[i + 1] == u'x' || s[i + 1] == u'X') && HexValue(s[i + 2]) >= 0) i += 2;
    std::uint32_t value = 0;
    std::size_t digits = 0;
    for (; i < s.size() && HexValue(s[i]) >= 0; ++i, ++digits)
        value = value * 16 + std::uint32_t(HexValue(s[i]));  // wraps like the C library's unsigned conversion
    if (digits == 0) return false;
    // Negating as unsigned is defined for every value: "-FF" gives -255, and "FFFFFFFF" without a
    // sign gives -1.
    out = int(negative ? 0u - value : value);
    return true;
}

// Zero is also the value of midnight under kind 1, so a caller cannot tell "00:00" from a failure
// by the result. An unknown kind gives zero too; exceptions other than EConvertError pass through.
TDateTime ParseDateTime(const UnicodeString& text, int kind) {
    try {
        switch (kind) {
            case 0:
                return StrToDate(text);
            case 1:
                return StrToTime(text);
            case 2:
                return StrToDateTime(text);
            default:
                return 0;
        }
    } catch (const EConvertError&) {
        return 0;  // no date: the caller's zero
    }
}

TDateTime TextToDateTime(const UnicodeString& text) {
    const double number = StrToDoubleDef(text, 0);
    // Zero stands for both "not a number" and a real 0, so the text "0" still goes to the date
    // parser.
    return number != 0 ? number : ParseDateTime(text, 2);
}

void FreeCharBuffer(char*& buffer) {
    delete[] buffer;
    buffer = nullptr;
}

void SetCharBuffer(char*& buffer, const char* text) {
    // Setting a buffer to itself must leave before the free, or the copy would read released
    // memory.
    if (text == buffer) return;
    FreeCharBuffer(buffer);
    if (!text) return;
    const std::size_t size = std::strlen(text) + 1;
    buffer = new char[size];
    std::memcpy(buffer, text, size);
}

void SetCharBuffer(char*& buffer, const char16_t* text) {
    // The named local keeps the converted characters alive until the call below has copied them.
    const AnsiString converted{UnicodeString(text)};
    SetCharBuffer(buffer, converted.c_str());
}

const AnsiString& EmptyAnsiString() {
    // Static storage keeps the returned reference valid after the call.
    static const AnsiString empty;
    return empty;
}

const UnicodeString& EmptyWideString() {
    static const UnicodeString empty;
    return empty;
}

// Index it with an unsigned char: where plain char is signed, codes from 128 up would become
// negative offsets.
const unsigned char* IdentStartTable() {
    static const auto table = [] {
        std::array<unsigned char, 256> t{};
        for (int c = 0; c < 256; ++c)
            t[std::size_t(c)] = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == 0x8E ||
                                c == 0x9E || c == 0x9F || (c >= 0xC0 && c != 0xF7);
        return t;
    }();
    return table.data();
}

const unsigned char* IdentCharTable() {
    static const auto table = [] {
        std::array<unsigned char, 256> t{};
        // Built on the start table, so a character that may start an identifier may also continue
        // one; digits may only continue it.
        const unsigned char* start = IdentStartTable();
        for (int c = 0; c < 256; ++c) t[std::size_t(c)] = start[c] || (c >= '0' && c <= '9');
        return t;
    }();
    return table.data();
}

}  // namespace UTL
