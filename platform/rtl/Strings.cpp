/*
 * Implements the two string classes over standard strings and converts text between UTF-16, code
 * page 1252 and UTF-8. The positional operations of both classes share one set of templates, which
 * turn 1-based positions into 0-based ones and settle arguments out of range before the standard
 * string can throw. UTF-16 is the hub: 8-bit text is widened to it to change case, to be parsed as
 * a number or to be printed as UTF-8. The later free functions work on bytes: they prepare text
 * for a shell command, a link or a terminal line, and read answer lines from a stream.
 */
#include "platform/rtl/Strings.h"

#include <algorithm>
#include <istream>
#include <ostream>

#include "platform/rtl/SysUtils.h"

namespace {

// 0x80..0x9F of code page 1252; 0 marks the five undefined positions, which map to C1 controls.
constexpr char16_t kCp1252High[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                      0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                      0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

template <class S>
S SubStringOf(const S& s, int start, int count) {
    // A start before the text uses up part of count: start -1 with count 4 becomes count 4 - 2 = 2
    // from position 1, so the first two characters come back.
    if (start < 1) {
        count += start - 1;
        start = 1;
    }
    if (count <= 0 || start > int(s.size())) return S();
    return s.substr(std::size_t(start - 1), std::size_t(count));
}

template <class S>
int PosOf(const S& s, const S& sub) {
    // find would report an empty text at offset 0, which would read as position 1; callers get 0,
    // absent, instead.
    if (sub.empty()) return 0;
    auto at = s.find(sub);
    return at == S::npos ? 0 : int(at) + 1;
}

template <class S>
void DeleteIn(S& s, int start, int count) {
    // Unlike in SubStringOf, a start below 1 is not moved to 1 with count shortened: nothing is
    // deleted. A count that is too large is cut off by erase itself.
    if (start < 1 || start > int(s.size()) || count <= 0) return;
    s.erase(std::size_t(start - 1), std::size_t(count));
}

template <class S>
void InsertIn(S& s, const S& text, int start) {
    // Positions are brought into 1 to size + 1 instead of being refused: for a text of 3
    // characters, start 9 becomes 4 and appends. insert throws for an offset beyond the end.
    if (start < 1) start = 1;
    if (start > int(s.size()) + 1) start = int(s.size()) + 1;
    s.insert(std::size_t(start - 1), text);
}

// Cuts code units up to the blank, comparing them as unsigned values: where char is signed, a byte
// such as 0xE4 would be negative and count as a blank. The right end stops at b, so a text of
// blanks alone gives an empty result.
template <class S>
S TrimOf(const S& s, bool left, bool right) {
    std::size_t b = 0, e = s.size();
    if (left)
        while (b < e && static_cast<unsigned>(static_cast<std::make_unsigned_t<typename S::value_type>>(s[b])) <= ' ')
            ++b;
    if (right)
        while (e > b &&
               static_cast<unsigned>(static_cast<std::make_unsigned_t<typename S::value_type>>(s[e - 1])) <= ' ')
            --e;
    return s.substr(b, e - b);
}

// Maps one code unit to one, so a text keeps its length. ASCII, the Latin-1 letters 0xE0 to 0xFE
// and 0xFF are covered; 0xF7 is the division sign within that range, and letters such as U+0161 or
// the sharp s (0xDF) stay as they are.
char16_t Upper16(char16_t c) {
    if (c >= u'a' && c <= u'z') return char16_t(c - 32);
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return char16_t(c - 32);
    if (c == 0xFF) return 0x178;
    return c;
}

char16_t Lower16(char16_t c) {
    if (c >= u'A' && c <= u'Z') return char16_t(c + 32);
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return char16_t(c + 32);
    if (c == 0x178) return 0xFF;
    return c;
}

}  // namespace

char16_t UpperCaseOf(char16_t ch) { return Upper16(ch); }

// Requires ch in 0x80 to 0x9F, as the table has 32 entries and is indexed without a test;
// Cp1252ToUtf16 makes that check before calling.
char16_t Cp1252HighToUtf16(unsigned char ch) { return kCp1252High[ch - 0x80] != 0 ? kCp1252High[ch - 0x80] : ch; }

// out is written only when the result is true. U+20AC, entry 0 of the table, gives byte 0x80, and
// U+201C, entry 19, gives 0x93.
bool Utf16ToCp1252(char16_t ch, unsigned char& out) {
    if (ch < 0x80 || (ch >= 0xA0 && ch <= 0xFF)) {
        out = static_cast<unsigned char>(ch);
        return true;
    }
    // The zero entries cannot match here, since a ch of 0 has already returned above.
    for (int i = 0; i < 32; ++i)
        if (kCp1252High[i] == ch) {
            out = static_cast<unsigned char>(0x80 + i);
            return true;
        }
    if (ch >= 0x80 && ch < 0xA0) {  // undefined positions round-trip
        if (kCp1252High[ch - 0x80] == 0) {
            out = static_cast<unsigned char>(ch);
            return true;
        }
    }
    return false;
}

UnicodeString::UnicodeString(const char* text) {
    if (!text) return;
    for (const char* p = text; *p; ++p) s_ += Cp1252ToUtf16(static_cast<unsigned char>(*p));
}

UnicodeString::UnicodeString(const AnsiString& text) {
    const std::string& bytes = text.str();
    s_.resize(bytes.size());
    for (std::size_t i = 0; i < bytes.size(); ++i) s_[i] = Cp1252ToUtf16(static_cast<unsigned char>(bytes[i]));
}

char16_t UnicodeString::operator[](int pos) const {
    if (pos < 1 || pos > Length()) throw ERangeError(u"String index out of range");
    return s_[std::size_t(pos - 1)];
}

char16_t& UnicodeString::operator[](int pos) {
    if (pos < 1 || pos > Length()) throw ERangeError(u"String index out of range");
    return s_[std::size_t(pos - 1)];
}

UnicodeString UnicodeString::SubString(int start, int count) const { return SubStringOf(s_, start, count); }
int UnicodeString::Pos(const UnicodeString& sub) const { return PosOf(s_, sub.s_); }
UnicodeString& UnicodeString::Delete(int start, int count) {
    DeleteIn(s_, start, count);
    return *this;
}
UnicodeString& UnicodeString::Insert(const UnicodeString& text, int start) {
    InsertIn(s_, text.s_, start);
    return *this;
}
UnicodeString& UnicodeString::SetLength(int length) {
    s_.resize(length > 0 ? std::size_t(length) : 0);
    return *this;
}
UnicodeString UnicodeString::Trim() const { return TrimOf(s_, true, true); }
UnicodeString UnicodeString::TrimLeft() const { return TrimOf(s_, true, false); }
UnicodeString UnicodeString::TrimRight() const { return TrimOf(s_, false, true); }

UnicodeString UnicodeString::UpperCase() const {
    std::u16string r = s_;
    std::transform(r.begin(), r.end(), r.begin(), Upper16);
    return r;
}

UnicodeString UnicodeString::LowerCase() const {
    std::u16string r = s_;
    std::transform(r.begin(), r.end(), r.begin(), Lower16);
    return r;
}

int UnicodeString::ToInt() const { return StrToInt(*this); }
int UnicodeString::ToIntDef(int def) const { return StrToIntDef(*this, def); }
double UnicodeString::ToDouble() const { return StrToFloat(*this); }

std::string UnicodeString::ToUtf8() const {
    std::string out;
    out.reserve(s_.size());
    AppendUtf8(out, s_);
    return out;
}

void AppendUtf8(std::string& out, std::u16string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t c = text[i];
        if (c < 0x80) {
            out += char(c);
            continue;
        }
        // A pair of surrogates forms one character: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200
        // = U+1F600, written below as four bytes. The size is tested before the next unit is read.
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000) {
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c < 0xE000) {
            // Half a pair has no UTF-8 form; U+FFFD takes its place and goes through the
            // three-byte branch.
            c = 0xFFFD;
        }
        if (c < 0x800) {
            out += char(0xC0 | (c >> 6));
            out += char(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += char(0xE0 | (c >> 12));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        } else {
            out += char(0xF0 | (c >> 18));
            out += char(0x80 | ((c >> 12) & 0x3F));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        }
    }
}

// Decodes without failing: a byte that starts no sequence, and a sequence cut or broken, give
// U+FFFD for one byte, and reading resumes at the next. A caller that must know whether the text
// was well formed asks IsUtf8 first, as Utf8OrCp1252 does.
UnicodeString UnicodeString::FromUtf8(std::string_view text) {
    std::u16string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        unsigned char b = static_cast<unsigned char>(text[i]);
        char32_t c = 0xFFFD;
        std::size_t n = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
        if (n == 0 || i + n > text.size()) {
            ++i;
        } else {
            c = n == 1 ? b : n == 2 ? (b & 0x1F) : n == 3 ? (b & 0x0F) : (b & 0x07);
            bool ok = true;
            for (std::size_t k = 1; k < n; ++k) {
                unsigned char f = static_cast<unsigned char>(text[i + k]);
                if ((f & 0xC0) != 0x80) {
                    ok = false;
                    break;
                }
                c = (c << 6) | (f & 0x3F);
            }
            if (!ok) {
                c = 0xFFFD;
                // Skips the lead byte alone, so that what follows is read afresh: C3 41 gives
                // U+FFFD and then 'A', and the letter is not lost.
                n = 1;
            }
            i += n;
        }
        if (c >= 0x10000) {
            c -= 0x10000;
            out += char16_t(0xD800 + (c >> 10));
            out += char16_t(0xDC00 + (c & 0x3FF));
        } else {
            out += char16_t(c);
        }
    }
    return out;
}

// i must lie within bytes. On a result of 0, c may hold a partly built value and is not to be
// used. C0 and C1 are refused as leads because they could only start an overlong two-byte form.
std::size_t Utf8Sequence(std::string_view bytes, std::size_t i, char32_t& c) {
    const auto lead = static_cast<unsigned char>(bytes[i]);
    const std::size_t n = lead < 0x80                    ? 1
                          : lead >= 0xC2 && lead <= 0xDF ? 2
                          : lead >= 0xE0 && lead <= 0xEF ? 3
                          : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                         : 0;
    if (n == 0 || i + n > bytes.size()) return 0;
    c = n == 1 ? lead : n == 2 ? lead & 0x1F : n == 3 ? lead & 0x0F : lead & 0x07;
    for (std::size_t k = 1; k < n; ++k) {
        const auto next = static_cast<unsigned char>(bytes[i + k]);
        if ((next & 0xC0) != 0x80) return 0;
        c = c << 6 | (next & 0x3F);
    }
    // The lead bytes alone do not exclude every bad form: E0 80 AF would decode to 0x2F, and F4 90
    // 80 80 to 0x110000.
    if ((n == 3 && (c < 0x800 || (c >= 0xD800 && c < 0xE000))) || (n == 4 && (c < 0x10000 || c > 0x10FFFF))) return 0;
    return n;
}

bool IsUtf8(std::string_view bytes) {
    char32_t c = 0;
    for (std::size_t i = 0, n = 0; i < bytes.size(); i += n)
        if ((n = Utf8Sequence(bytes, i, c)) == 0) return false;
    return true;
}

// A lone E4 is no UTF-8 and becomes U+00E4 through the code page. ASCII reads the same either way.
UnicodeString Utf8OrCp1252(std::string_view bytes) {
    return IsUtf8(bytes) ? UnicodeString::FromUtf8(bytes) : UnicodeString(AnsiString(bytes));
}

AnsiString::AnsiString(const UnicodeString& text) {
    const std::u16string& chars = text.str();
    s_.resize(chars.size());
    for (std::size_t i = 0; i < chars.size(); ++i) {
        unsigned char b;
        s_[i] = Utf16ToCp1252(chars[i], b) ? char(b) : '?';
    }
}

char AnsiString::operator[](int pos) const {
    if (pos < 1 || pos > Length()) throw ERangeError(u"String index out of range");
    return s_[std::size_t(pos - 1)];
}

char& AnsiString::operator[](int pos) {
    if (pos < 1 || pos > Length()) throw ERangeError(u"String index out of range");
    return s_[std::size_t(pos - 1)];
}

AnsiString AnsiString::SubString(int start, int count) const { return SubStringOf(s_, start, count); }
int AnsiString::Pos(const AnsiString& sub) const { return PosOf(s_, sub.s_); }
AnsiString& AnsiString::Delete(int start, int count) {
    DeleteIn(s_, start, count);
    return *this;
}
AnsiString& AnsiString::Insert(const AnsiString& text, int start) {
    InsertIn(s_, text.s_, start);
    return *this;
}
AnsiString& AnsiString::SetLength(int length) {
    s_.resize(length > 0 ? std::size_t(length) : 0);
    return *this;
}
AnsiString AnsiString::Trim() const { return TrimOf(s_, true, true); }
AnsiString AnsiString::TrimLeft() const { return TrimOf(s_, true, false); }
AnsiString AnsiString::TrimRight() const { return TrimOf(s_, false, true); }
// Goes through UTF-16 so that bytes of the code page get the same mapping: 0xFF becomes U+0178 and
// returns as 0x9F.
AnsiString AnsiString::UpperCase() const { return AnsiString(UnicodeString(*this).UpperCase()); }
AnsiString AnsiString::LowerCase() const { return AnsiString(UnicodeString(*this).LowerCase()); }
int AnsiString::ToInt() const { return StrToInt(UnicodeString(*this)); }
int AnsiString::ToIntDef(int def) const { return StrToIntDef(UnicodeString(*this), def); }

std::string ShellQuoted(const std::string& word) {
    const auto plain = [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               std::string_view("@%+=:,./-_").find(c) != std::string_view::npos;
    };
    // An empty word goes on to the quotes, as it would otherwise vanish from the command line.
    if (!word.empty() && std::all_of(word.begin(), word.end(), plain)) return word;
    std::string quoted = "'";
    // A single quote cannot stand within single quotes: it's becomes 'it'\''s', which closes the
    // quotes, adds an escaped one and opens them again.
    for (const char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// Works on bytes, not characters: U+00E4 in UTF-8 is C3 A4 and becomes %C3%A4. A percent sign is
// encoded as well, so encoding a text twice changes it twice.
std::string PercentEncoded(std::string_view bytes) {
    std::string encoded;
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') || (byte >= '0' && byte <= '9') ||
            byte == '-' || byte == '.' || byte == '_' || byte == '~') {
            encoded += c;
        } else {
            encoded += '%';
            AppendHexByte(encoded, byte);
        }
    }
    return encoded;
}

UnicodeString PercentEncoded(const UnicodeString& text) {
    return UnicodeString::FromUtf8(PercentEncoded(text.ToUtf8()));
}

std::string OneLine(std::string utf8) {
    // A C0 control or DEL, or the first byte of a C1 control (U+0080 to U+009F: C2 80 to C2 9F):
    // looked for without a branch a byte, as every entry of a screen passes here.
    unsigned char mayAct = 0;
    for (const char c : utf8) {
        const auto byte = static_cast<unsigned char>(c);
        mayAct |= static_cast<unsigned char>((byte < 0x20) | (byte == 0x7F) | (byte == 0xC2));
    }
    // C2 also starts ordinary characters (C2 A9), so a text can take the long way below and still
    // come out unchanged.
    if (mayAct == 0) return utf8;
    std::string line;
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        const auto c = static_cast<unsigned char>(utf8[i]);
        const auto next = i + 1 < utf8.size() ? static_cast<unsigned char>(utf8[i + 1]) : 0;
        if (c == '\r' || c == '\n') {
            if (c == '\r' && next == '\n') ++i;
            line += "↵";
        } else if (c < 0x20 || c == 0x7F) {
            line += ' ';
        } else if (c == 0xC2 && next >= 0x80 && next < 0xA0) {
            line += ' ';
            // The second byte of the C1 control must go with the first, or a stray continuation
            // byte would be left in the text.
            ++i;
        } else {
            line += char(c);
        }
    }
    return line;
}

bool ReadAnswerLine(std::istream& in, std::string& line, EAnswerForm* form, const std::function<bool()>& waiting) {
    if (form) *form = EAnswerForm::Text;
    const bool read = bool(std::getline(in, line));
    // A byte that can be had without waiting for one.
    const auto waits = [&in, &waiting] {
        std::streambuf* buffer = in.rdbuf();
        return buffer && (buffer->in_avail() > 0 || (waiting && waiting()));
    };
    // A line end alone followed by a zero byte: the rest of a unit of UTF-16 or UTF-32 little endian, which
    // the next line would show; three zero bytes are UTF-32's. Each byte is taken only where it waits.
    std::size_t zeros = 0;
    // waits comes before peek, because peek can block on a terminal with nothing typed. The bytes
    // 0A 00 give an empty line and one zero, hence UTF-16; 0A 00 00 00 gives three, hence UTF-32.
    if (read && line.empty() && waits() && in.peek() == 0)
        while (zeros < 3 && (zeros == 0 || waits()) && in.peek() == 0) {
            in.get();
            ++zeros;
        }
    // A zero byte, or a mark of UTF-16 or UTF-32 before a line end that leaves its zero bytes to the
    // next line: no line of such answers is read, this one nor any after it.
    const bool utf32 = zeros == 3 || line.starts_with(std::string_view("\xFF\xFE\0\0", 4)) ||
                       line.find(std::string_view("\0\0\0", 3)) != std::string::npos;
    // UTF-32 has been decided first, since its little-endian mark FF FE 00 00 begins with the
    // UTF-16 one.
    if (utf32 || zeros > 0 || line.find('\0') != std::string::npos || line.starts_with("\xFF\xFE") ||
        line.starts_with("\xFE\xFF")) {
        if (form) *form = utf32 ? EAnswerForm::Utf32 : EAnswerForm::Utf16;
        // With the stream failed, later reads fail at once instead of showing the other half of a
        // split unit as text.
        in.setstate(std::ios::failbit);
        return false;
    }
    if (line.ends_with('\r')) line.pop_back();
    if (line.starts_with("\xEF\xBB\xBF")) line.erase(0, 3);
    return read;
}

const char* AnswerFormName(EAnswerForm form) {
    switch (form) {
        case EAnswerForm::Utf16:
            return "UTF-16";
        case EAnswerForm::Utf32:
            return "UTF-32";
        case EAnswerForm::Text:
            break;
    }
    return "";
}

std::ostream& operator<<(std::ostream& os, const UnicodeString& s) { return os << s.ToUtf8(); }
std::ostream& operator<<(std::ostream& os, const AnsiString& s) { return os << UnicodeString(s).ToUtf8(); }
