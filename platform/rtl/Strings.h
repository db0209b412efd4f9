// UTF-16 and 8-bit strings of the run-time library the add-in is written against.
// Character positions are 1-based where the library counts from 1 (SubString, Pos,
// operator[], Delete, Insert); Length counts code units.
#pragma once

#include <compare>
#include <iosfwd>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

class AnsiString;

class UnicodeString {
public:
    UnicodeString() = default;
    UnicodeString(const char16_t* text) : s_(text ? text : u"") {}
    UnicodeString(const char16_t* text, int length) : s_(text, length > 0 ? std::size_t(length) : 0) {}
    UnicodeString(std::u16string text) : s_(std::move(text)) {}
    UnicodeString(std::u16string_view text) : s_(text) {}
    UnicodeString(char16_t ch, int count = 1) : s_(count > 0 ? std::size_t(count) : 0, ch) {}
    // 8-bit texts are converted through the system code page (1252).
    UnicodeString(const char* text);
    UnicodeString(const AnsiString& text);

    int Length() const { return int(s_.size()); }
    bool IsEmpty() const { return s_.empty(); }
    const char16_t* c_str() const { return s_.c_str(); }
    const char16_t* data() const { return s_.c_str(); }
    const std::u16string& str() const { return s_; }
    std::u16string& str() { return s_; }

    // 1-based access as the platform string does.
    char16_t operator[](int pos) const;
    char16_t& operator[](int pos);

    UnicodeString SubString(int start, int count) const;
    int Pos(const UnicodeString& sub) const;  // 1-based, 0 when absent
    UnicodeString& Delete(int start, int count);
    UnicodeString& Insert(const UnicodeString& text, int start);
    UnicodeString& SetLength(int length);

    // Trim removes blanks and control characters (code units <= ' ').
    UnicodeString Trim() const;
    UnicodeString TrimLeft() const;
    UnicodeString TrimRight() const;
    UnicodeString UpperCase() const;
    UnicodeString LowerCase() const;

    int ToInt() const;  // throws EConvertError
    int ToIntDef(int def) const;
    double ToDouble() const;  // throws EConvertError

    std::string ToUtf8() const;
    static UnicodeString FromUtf8(std::string_view text);

    UnicodeString& operator+=(const UnicodeString& other) {
        s_ += other.s_;
        return *this;
    }
    UnicodeString& operator+=(char16_t ch) {
        s_ += ch;
        return *this;
    }
    friend UnicodeString operator+(UnicodeString a, const UnicodeString& b) {
        a += b;
        return a;
    }
    friend UnicodeString operator+(UnicodeString a, const char16_t* b) {
        a += UnicodeString(b);
        return a;
    }
    friend UnicodeString operator+(const char16_t* a, const UnicodeString& b) { return UnicodeString(a) + b; }
    friend UnicodeString operator+(UnicodeString a, char16_t b) {
        a += b;
        return a;
    }
    friend bool operator==(const UnicodeString& a, const UnicodeString& b) { return a.s_ == b.s_; }
    friend bool operator==(const UnicodeString& a, const char16_t* b) { return a.s_ == (b ? b : u""); }
    friend std::strong_ordering operator<=>(const UnicodeString& a, const UnicodeString& b) { return a.s_ <=> b.s_; }

private:
    std::u16string s_;
};

class AnsiString {
public:
    AnsiString() = default;
    AnsiString(const char* text) : s_(text ? text : "") {}
    AnsiString(const char* text, int length) : s_(text, length > 0 ? std::size_t(length) : 0) {}
    AnsiString(std::string text) : s_(std::move(text)) {}
    AnsiString(std::string_view text) : s_(text) {}
    AnsiString(char ch, int count = 1) : s_(count > 0 ? std::size_t(count) : 0, ch) {}
    // UTF-16 is converted through the system code page; unmappable characters become '?'.
    explicit AnsiString(const UnicodeString& text);

    int Length() const { return int(s_.size()); }
    bool IsEmpty() const { return s_.empty(); }
    const char* c_str() const { return s_.c_str(); }
    const char* data() const { return s_.c_str(); }
    const std::string& str() const { return s_; }
    std::string& str() { return s_; }

    char operator[](int pos) const;
    char& operator[](int pos);

    AnsiString SubString(int start, int count) const;
    int Pos(const AnsiString& sub) const;
    AnsiString& Delete(int start, int count);
    AnsiString& Insert(const AnsiString& text, int start);
    AnsiString& SetLength(int length);
    AnsiString Trim() const;
    AnsiString TrimLeft() const;
    AnsiString TrimRight() const;
    AnsiString UpperCase() const;
    AnsiString LowerCase() const;
    int ToInt() const;
    int ToIntDef(int def) const;

    AnsiString& operator+=(const AnsiString& other) {
        s_ += other.s_;
        return *this;
    }
    AnsiString& operator+=(char ch) {
        s_ += ch;
        return *this;
    }
    friend AnsiString operator+(AnsiString a, const AnsiString& b) {
        a += b;
        return a;
    }
    friend AnsiString operator+(AnsiString a, const char* b) {
        a += AnsiString(b);
        return a;
    }
    friend AnsiString operator+(const char* a, const AnsiString& b) { return AnsiString(a) + b; }
    friend AnsiString operator+(AnsiString a, char b) {
        a += b;
        return a;
    }
    friend bool operator==(const AnsiString& a, const AnsiString& b) { return a.s_ == b.s_; }
    friend bool operator==(const AnsiString& a, const char* b) { return a.s_ == (b ? b : ""); }
    friend std::strong_ordering operator<=>(const AnsiString& a, const AnsiString& b) { return a.s_ <=> b.s_; }

private:
    std::string s_;
};

using String = UnicodeString;

// Code page 1252 conversions; only 0x80 to 0x9F differ from Latin-1.
char16_t Cp1252HighToUtf16(unsigned char ch);
inline char16_t Cp1252ToUtf16(unsigned char ch) { return ch >= 0x80 && ch < 0xA0 ? Cp1252HighToUtf16(ch) : ch; }
bool Utf16ToCp1252(char16_t ch, unsigned char& out);
// The length of the well-formed UTF-8 sequence at i (0: none there: an overlong form, an encoded
// surrogate, a sequence cut or beyond U+10FFFF), and its character.
std::size_t Utf8Sequence(std::string_view bytes, std::size_t i, char32_t& c);
bool IsUtf8(std::string_view bytes);
// Text of 8 bits read as a settings file reads each line: as UTF-8 where its bytes form UTF-8, else
// in code page 1252 (a Windows program's text).
UnicodeString Utf8OrCp1252(std::string_view bytes);
// A character as UpperCase gives it.
char16_t UpperCaseOf(char16_t ch);
// The text in UTF-8 at the end of out, as ToUtf8 gives it (half a surrogate pair as U+FFFD).
void AppendUtf8(std::string& out, std::u16string_view text);

// The value of a hexadecimal digit; -1 for any other character.
inline int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Appends the byte as two upper-case hexadecimal digits.
inline void AppendHexByte(std::string& out, unsigned char byte) {
    constexpr char kDigits[] = "0123456789ABCDEF";
    out += kDigits[byte >> 4];
    out += kDigits[byte & 0x0F];
}

// A word of a command that a line suggests, as a shell takes it whole: as it is where it holds only
// letters, digits and @%+=:,./-_ (a device, a group), else in single quotes, each of its own as '\''
// ('/home/me/my data').
std::string ShellQuoted(const std::string& word);

// Bytes made safe for one field of a link (a mailto link's subject, body or attachment): every byte
// but the unreserved characters of RFC 3986 (letters, digits, "-", ".", "_", "~") as "%XX", so no
// text can end its field or add one. The UnicodeString form encodes the text's UTF-8.
std::string PercentEncoded(std::string_view bytes);
UnicodeString PercentEncoded(const UnicodeString& text);

// A text in UTF-8 for one line of a list on the terminal: each line break (CR LF, LF or CR) as "↵",
// any other control character (C0, DEL, C1) as a blank, so that no entry reads as two lines or
// acts on the terminal. A text without them comes back as it is.
std::string OneLine(std::string utf8);

// The form of answers read as lines of 8-bit text: Text, or one in which they cannot be read so.
enum class EAnswerForm { Text, Utf16, Utf32 };
// One answer typed or read from an answer file: the next line of in without its line end, a CR before
// it (a file saved with Windows line ends) and a mark of UTF-8 that starts it (a file saved as "UTF-8
// with BOM" begins so) taken away too. False at the end of the input, and for a line of answers saved in
// UTF-16 or UTF-32, with a mark or without (a zero byte in it, or the mark of either that starts it):
// form, where given, then names that form (a run of three zero bytes, or the mark FF FE 00 00, is
// UTF-32's), Text otherwise, and in is failed, so that nothing more is read from it. A line end alone
// in little endian without a mark (Enter as the first answer) leaves its zero bytes to the next line:
// after an empty line the byte that follows is looked at where it waits, in the stream's buffer or where
// waiting says that one waits to be read (a poll of the input that does not wait), and a zero byte
// there names the form too, in place of the empty line. Input typed on a terminal is never waited for.
bool ReadAnswerLine(std::istream& in, std::string& line, EAnswerForm* form = nullptr,
                    const std::function<bool()>& waiting = {});
// "UTF-16", "UTF-32"; empty for Text.
const char* AnswerFormName(EAnswerForm form);

// For test output and diagnostics.
std::ostream& operator<<(std::ostream& os, const UnicodeString& s);
std::ostream& operator<<(std::ostream& os, const AnsiString& s);
