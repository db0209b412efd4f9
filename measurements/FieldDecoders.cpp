/*
 * Turns single raw fields into numbers, flag meanings and display texts. The numeric readers
 * assemble bytes by hand and differ in byte order, sign and accepted lengths, so a caller must
 * pick the one that matches how the field is stored. The text functions build on them: a float is
 * read, rounded to its decimals and then limited to 6 significant digits, while a time passes
 * through the big-endian reader and the guarded date conversion.
 */
#include "measurements/FieldDecoders.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <iterator>
#include <string>

#include "measurements/UnitTexts.h"
#include "platform/rtl/SysUtils.h"

namespace {

std::uint32_t ByteAt(CharView field, std::size_t i) { return static_cast<unsigned char>(field[i]); }

// Platform general format with `precision` significant digits: fixed notation while the integer
// digits fit the precision and the value is at least 0.00001, exponent notation otherwise.
UnicodeString FloatToStrGeneral(double value, int precision) {
    if (!std::isfinite(value) || value == 0) return FloatToStr(value);
    char buf[40];
    // Rounding comes before the exponent is read because it can add a digit: 999999.6 at 6 digits
    // becomes 1.00000e+06, so exponent 6 selects the exponent form and the text is 1E6.
    const char* const end =
        std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific, precision - 1).ptr;
    const char* const begin = buf;
    const char* const e = std::find(begin, end, 'e');
    int exponent = 0;
    // std::from_chars takes no leading plus sign, so it is skipped; a minus is left for it to
    // read.
    std::from_chars(e[1] == '+' ? e + 2 : e + 1, end, exponent);
    if (exponent < precision && exponent >= -5) {
        // The rounded digits as a number, in the full general format.
        double rounded = 0;
        std::from_chars(buf, end, rounded);
        return FloatToStr(rounded);
    }
    // Exponent form: mantissa without trailing zeros, then "E" and the exponent.
    std::string mantissa(begin, e);
    if (mantissa.find('.') != std::string::npos) {
        while (mantissa.back() == '0') mantissa.pop_back();
        if (mantissa.back() == '.') mantissa.pop_back();
    }
    UnicodeString out;
    for (char c : mantissa) out += c == '.' ? FormatSettings.DecimalSeparator : char16_t(c);
    return out + u"E" + IntToStr(exponent);
}

}  // namespace

std::uint8_t FieldByte(CharView field) { return field.empty() ? 0 : static_cast<std::uint8_t>(field[0]); }

int FieldSignedByte(CharView field) { return field.empty() ? 0 : static_cast<signed char>(field[0]); }

UnicodeString GetUnitText(CharView field) {
    std::uint8_t code = FieldByte(field);
    if (code > 149) code = 0;
    return UnicodeString(UnitTexts[code]);
}

double PowerOfTen(int n) {
    static constexpr double exact[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8};
    return n >= 0 && n < int(std::size(exact)) ? exact[n] : std::pow(10.0, n);
}

double RoundHalfAway(int decimals, double x) {
    double y = x * PowerOfTen(decimals);
    // At 1 decimal 0.25 becomes 2.5, then floor(3.0), giving 0.3; the ceil branch mirrors this, so
    // -0.25 gives -0.3.
    y = y >= 0 ? std::floor(y + 0.5) : std::ceil(y - 0.5);
    return y / PowerOfTen(decimals);
}

double ReadFloatField(int decimals, CharView field) {
    std::uint32_t word = 0;
    // A short field fills the word from the top, as if its low bytes were 0: the bytes 80 3F (hex)
    // land in bits 16 to 31, giving 3F800000, which is 1.0.
    if (!field.empty() && field.size() <= 4)
        for (std::size_t i = 0; i < field.size(); ++i) word |= ByteAt(field, i) << (8 * (4 - field.size() + i));
    return RoundHalfAway(decimals, double(std::bit_cast<float>(word)));
}

UnicodeString FloatFieldToText(int decimals, CharView field) {
    return FloatToStrGeneral(ReadFloatField(decimals, std::move(field)), 6);
}

double ReadUInt16LEField(CharView field) {
    if (field.size() == 1) return ByteAt(field, 0);
    if (field.size() == 2) return ByteAt(field, 0) + 256.0 * ByteAt(field, 1);
    return 0;
}

// The sign depends on the length: the single byte FF gives -1, the bytes FF FF give 65535.
std::int32_t ReadIntBEField(CharView field) {
    if (field.size() == 1) return static_cast<signed char>(field[0]);
    if (field.size() == 2) return std::int32_t(256 * ByteAt(field, 0) + ByteAt(field, 1));
    return 0;
}

// There is no sign extension: the single byte FF gives 255, so only a four-byte field can be
// negative.
std::int32_t ReadInt32BEField(int, CharView field) {
    if (field.empty() || field.size() > 4) return 0;
    std::uint32_t word = 0;
    for (std::size_t i = 0; i < field.size(); ++i) word = (word << 8) | ByteAt(field, i);
    return static_cast<std::int32_t>(word);
}

std::int32_t TextToIntBE(const AnsiString& text) {
    const std::string& s = text.str();
    auto code = [&](std::size_t i) { return std::int32_t(static_cast<unsigned char>(s[i])); };
    if (s.size() == 1) return code(0);
    if (s.size() == 2) return 256 * code(0) + code(1);
    return 0;
}

UnicodeString GetLimitSign(std::uint8_t flags) {
    switch (flags & 0x18) {
        case 0x08:
            return u"<";
        case 0x10:
            return u">";
        default:
            return u"";
    }
}

std::int32_t GetEvaluation(std::uint8_t flags) {
    switch (flags & 0xE0) {
        case 0x00:
        case 0x20:
            return 1;
        case 0x40:
        case 0x60:
            return 2;
        default:
            return 0;
    }
}

// Bit 3 also serves the limit sign, so 0x08 alone passes while 0x0C fails. Classes 0xA0 and 0xC0
// pass here although GetEvaluation gives 0 for them.
bool IsFlagsValid(std::uint8_t flags) {
    if ((flags & 0x0C) == 0x0C || flags == 0) return false;
    const int evaluationClass = flags & 0xE0;
    return evaluationClass != 0x80 && evaluationClass != 0xE0;
}

// A stored number 0 counts as empty too, as all its bytes are 0.
bool IsFieldEmpty(CharView field) {
    for (char byte : field)
        if (byte != 0) return false;
    return true;
}

TDateTime UnixToDateTimeSafe(std::int64_t seconds) {
    try {
        return UnixToDateTime(seconds);
    } catch (const Sysutils::Exception&) {
        return 0.0;
    }
}

// An empty field reads as second 0 and so yields the text of 1970-01-01, not an empty one.
UnicodeString ReadUnixTimeText(int decimals, CharView field) {
    const std::int64_t seconds = ReadInt32BEField(decimals, std::move(field));
    return DateTimeToStr(UnixToDateTimeSafe(seconds));
}
