/*
 * Expands printf-style placeholders by hand, so the type of each argument decides how it is read,
 * not the text. SafeFormat walks the format once from left to right, copies plain characters,
 * parses each placeholder and takes the next argument for it, with NumberText making the digits of
 * integers. What does not parse or finds no argument left is copied through.
 */
#include "BTL/UTL_SafeFormat.h"

#include <string>
#include <vector>

namespace UTL {
namespace {

bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

UnicodeString NumberText(std::int64_t value, char16_t conversion) {
    std::string text;
    if (conversion == u'x' || conversion == u'X') {
        const char* digits = conversion == u'x' ? "0123456789abcdef" : "0123456789ABCDEF";
        // Narrowing turns -1 into ffffffff. The do loop runs at least once, so 0 gives "0" and not
        // an empty text.
        auto u = std::uint32_t(value);  // %x shows the 32-bit pattern
        do {
            text.insert(text.begin(), digits[u % 16]);
            u /= 16;
        } while (u);
    } else if (conversion == u'u') {
        text = std::to_string(std::uint32_t(value));
    } else {
        text = std::to_string(value);
    }
    return UnicodeString(text.c_str());
}

}  // namespace

UnicodeString SafeFormat(const UnicodeString& format, std::initializer_list<FormatArg> args) {
    const std::u16string& f = format.str();
    const std::vector<FormatArg> list(args);
    std::size_t next = 0;
    std::u16string out;
    std::size_t i = 0;
    while (i < f.size()) {
        if (f[i] != u'%') {
            out += f[i++];
            continue;
        }
        if (i + 1 < f.size() && f[i + 1] == u'%') {
            out += u'%';
            i += 2;
            continue;
        }
        // Parse "%[-0][width][.precision][l|ll|L|h]conv"; anything else is plain text.
        std::size_t j = i + 1;
        bool left = false, zero = false;
        for (; j < f.size() && (f[j] == u'-' || f[j] == u'0'); ++j) (f[j] == u'-' ? left : zero) = true;
        std::size_t width = 0;
        // The limit is tested before each digit, so at most four are taken: "%12345d" stops at
        // 1234, finds 5 as its conversion and stays plain text.
        for (; j < f.size() && IsDigit(f[j]) && width < 1000; ++j) width = width * 10 + std::size_t(f[j] - u'0');
        std::size_t precision = std::u16string::npos;
        if (j < f.size() && f[j] == u'.') {
            precision = 0;
            for (++j; j < f.size() && IsDigit(f[j]) && precision < 100000; ++j)
                precision = precision * 10 + std::size_t(f[j] - u'0');
        }
        while (j < f.size() && (f[j] == u'l' || f[j] == u'L' || f[j] == u'h')) ++j;
        const char16_t conversion = j < f.size() ? f[j] : 0;
        const bool known = conversion == u's' || conversion == u'd' || conversion == u'i' || conversion == u'u' ||
                           conversion == u'x' || conversion == u'X';
        // No argument is used up here. An unknown conversion character is scanned again from j, as
        // it may be a "%" that starts the next placeholder.
        if (!known || next >= list.size()) {
            out += f.substr(i, (known ? j + 1 : j) - i);
            i = known ? j + 1 : j;
            continue;
        }
        const auto& value = list[next++].Value();
        std::u16string piece;
        if (const auto* text = std::get_if<UnicodeString>(&value)) {
            piece = text->str();
            if (conversion == u's' && precision < piece.size()) piece.resize(precision);
        } else {
            piece = NumberText(std::get<std::int64_t>(value), conversion == u's' ? u'd' : conversion).str();
        }
        // Zeros go behind a minus sign: -42 with "%05d" has 3 characters, gets 2 zeros and becomes
        // "-0042". The "-" flag wins over "0", and %s pads with blanks only.
        if (piece.size() < width) {
            const std::size_t pad = width - piece.size();
            if (left)
                piece.append(pad, u' ');
            else if (zero && conversion != u's' && !piece.empty() && piece[0] == u'-')
                piece.insert(1, pad, u'0');
            else
                piece.insert(0, pad, zero && conversion != u's' ? u'0' : u' ');
        }
        out += piece;
        i = j + 1;
    }
    return UnicodeString(std::move(out));
}

}  // namespace UTL
