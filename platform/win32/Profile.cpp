#include "platform/win32/Profile.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/rtl/Strings.h"
#include "platform/rtl/SysUtils.h"
#include "platform/win32/Advice.h"
#include "platform/win32/ErrorText.h"
#include "platform/win32/FileApi.h"
#include "platform/win32/FilePaths.h"
#include "platform/win32/InPlace.h"
#include "platform/win32/LastError.h"
#include "platform/win32/PosixError.h"

namespace {

// Blanks around names and values in the file and around a key argument; a section argument
// loses its spaces only.
bool IsBlank(char16_t c) { return c == u' ' || c == u'\t' || c == u'\v'; }
bool IsSpace(char16_t c) { return c == u' '; }

template <class Pred>
std::u16string TrimBy(std::u16string_view text, Pred blank) {
    std::size_t a = 0, b = text.size();
    while (a < b && blank(text[a])) ++a;
    while (b > a && blank(text[b - 1])) --b;
    return std::u16string(text.substr(a, b - a));
}

std::u16string Trim(std::u16string_view text) { return TrimBy(text, IsBlank); }
std::u16string TrimSectionArgument(std::u16string_view text) { return TrimBy(text, IsSpace); }

std::u16string Fold(std::u16string_view text) {
    std::u16string folded(text);
    for (char16_t& c : folded) c = UpperCaseOf(c);
    return folded;
}

// Whether a name of the file is the folded name, compared as the reads of a start do it hundreds of
// times: their lengths first.
bool SameName(std::u16string_view name, const std::u16string& fold) {
    if (name.size() != fold.size()) return false;
    for (std::size_t i = 0; i < name.size(); ++i)
        if (UpperCaseOf(name[i]) != fold[i]) return false;
    return true;
}

// How the bytes of a line are read: ASCII, code page 1252, UTF-8, or UTF-16 in either byte order.
enum class Enc : std::uint8_t { Ascii, Cp1252, Utf8, Utf16Le, Utf16Be };

// The text of bytes read so, at the end of out (of UTF-16 the whole code units).
void DecodeInto(std::u16string& out, Enc enc, std::string_view bytes);

// One line of the file: its bytes in its document's bytes (a mark of UTF-8 or UTF-16 before them not among them),
// how they are read, and of an entry the hash of its folded key; where its parts are is found again from
// its bytes when asked for. A line that cannot be read (in neither UTF-8 nor code page 1252, or no UTF-16
// text) is written back as the file held it, a mark before it too; its text, read in code page 1252 or
// as the code units it holds, serves only to find its section or key.
struct Line {
    std::size_t at = 0;
    std::size_t length = 0;
    std::uint32_t keyHash = 0;
    Enc enc = Enc::Ascii;
    bool header : 1 = false;
    bool entry : 1 = false;
    bool unreadable : 1 = false;
    bool mark : 1 = false;
    bool endsFile : 1 = false;  // kept bytes that end a file in UTF-16 with no line end: they stay last
    bool added : 1 = false;     // written since the file was read: its bytes are the document's added
    bool appended : 1 = false;  // 8-bit text appended to it: a write of its key goes before it, not over it
};

// Where a line's parts are, in its characters (bytes of 8-bit text, code units of UTF-16): the name of a
// header, or the key and the value of an entry. A header starts with "[" after blanks; a key line has
// an "="; comments and other lines are kept as they are but are no keys.
struct Parts {
    bool header = false, entry = false, comment = false;
    std::size_t nameAt = 0, nameEnd = 0, keyAt = 0, keyEnd = 0, valueAt = 0, valueEnd = 0;
};

template <class Char>
Parts PartsOf(std::basic_string_view<Char> text, bool mayHead) {
    const auto blank = [](Char c) { return c == Char(' ') || c == Char('\t') || c == Char('\v'); };
    const auto trim = [&](std::size_t& a, std::size_t& b) {
        while (a < b && blank(text[a])) ++a;
        while (b > a && blank(text[b - 1])) --b;
    };
    Parts parts;
    std::size_t a = 0, b = text.size();
    trim(a, b);
    if (a == b) return parts;
    if (mayHead && text[a] == Char('[')) {
        const std::size_t close = text.substr(a, b - a).find(Char(']'));
        parts.header = true;
        parts.nameAt = a + 1;
        parts.nameEnd = close == text.npos ? b : a + close;
        trim(parts.nameAt, parts.nameEnd);
        return parts;
    }
    const std::size_t eq = text.substr(a, b - a).find(Char('='));
    parts.comment = text[a] == Char(';');
    if (parts.comment || eq == text.npos) return parts;
    parts.entry = true;
    parts.keyAt = a;
    parts.keyEnd = a + eq;
    parts.valueAt = a + eq + 1;
    parts.valueEnd = b;
    trim(parts.keyAt, parts.keyEnd);
    trim(parts.valueAt, parts.valueEnd);
    // One pair of enclosing quotes goes.
    if (parts.valueEnd - parts.valueAt >= 2 &&
        (text[parts.valueAt] == Char('"') || text[parts.valueAt] == Char('\'')) &&
        text[parts.valueEnd - 1] == text[parts.valueAt]) {
        ++parts.valueAt;
        --parts.valueEnd;
    }
    return parts;
}

// The hash of a folded name, which tells most names apart before they are compared.
std::uint32_t NameHash(std::u16string_view fold) {
    std::uint32_t hash = 2166136261u;
    for (const char16_t c : fold) hash = (hash ^ c) * 16777619u;
    return hash;
}

// A section: its name, and its lines in the document's from its first (its header, where it has one)
// up to the next section's first.
struct Section {
    std::u16string name;  // empty for the lines before the first header
    std::u16string nameFold;
    std::size_t first = 0;
    bool hasHeader = false;
};

// How the file is written back: in code page 1252, as Windows reads an ini file, in UTF-8, as an editor
// may save it, or in UTF-16, as Windows writes a file that has its mark; the mark of UTF-8 or UTF-16
// where the file began with it.
enum class TextForm { Cp1252, Utf8, Utf16Le, Utf16Be };

constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";
constexpr std::string_view kUtf16LeMark = "\xFF\xFE";
constexpr std::string_view kUtf16BeMark = "\xFE\xFF";
constexpr std::string_view kUtf32LeMark{"\xFF\xFE\0\0", 4};
constexpr std::string_view kUtf32BeMark{"\0\0\xFE\xFF", 4};

// A file that cannot be read as a whole: in UTF-32, with its mark or without, one whose zero bytes show no
// encoding, or one whose bytes the system did not give.
enum class WholeForm { Readable, Utf32Le, Utf32Be, ZeroBytes, NotRead };

// A line that cannot be read: its number (from 1) and why, with the byte that code page 1252 leaves
// undefined or the surrogate without its pair, and what it holds, which tells what can be done about it.
struct UnreadableLine {
    enum class Why { UndefinedByte, LoneSurrogate, NullUnit, CutUnit, EightBitText, EightBitTail };
    // An entry whose key reads (a write of its key replaces the line), a section's header, a comment,
    // other text (an entry whose key does not read among it), or 8-bit text in UTF-16 that holds an entry.
    enum class Kind { Entry, Header, Comment, Text, EightBitEntry };
    std::size_t number;
    Why why;
    unsigned value = 0;
    Kind kind = Kind::Text;
};

// The parsed file: its bytes (and those of lines written since), its lines in order, and its sections.
// Reading it costs little more memory than the file: a line's text is read from its bytes when asked for.
struct Document {
    TextForm form = TextForm::Cp1252;  // a new file's too
    bool mark = false;
    WholeForm whole = WholeForm::Readable;
    bool wholeMark = false;
    // Of a file whose zero bytes show no encoding: the line of the first, whether there are more, and
    // whether its code units read whole as UTF-16 all the same.
    std::size_t zeroLine = 0;
    bool zeroBytes = false;
    bool utf16Too = false;
    DWORD readError = ERROR_SUCCESS;          // of a file whose bytes the system did not give
    std::string unsearched;                   // the folder on its way this account may not search, if that was why
    std::shared_ptr<const std::string> file;  // shared by the copies of the document
    std::string added;
    std::vector<Line> lines;
    std::vector<Section> sections{Section()};
    std::vector<UnreadableLine> unreadable;

    static constexpr std::size_t npos = std::size_t(-1);

    bool Utf16() const { return form == TextForm::Utf16Le || form == TextForm::Utf16Be; }
    // The mark of the file's form, which a line kept with its mark is written with.
    std::string_view LineMark() const {
        return !Utf16() ? kUtf8Mark : form == TextForm::Utf16Be ? kUtf16BeMark : kUtf16LeMark;
    }
    std::string_view Source(bool ofAdded) const {
        return ofAdded ? std::string_view(added) : file ? std::string_view(*file) : std::string_view();
    }
    std::string_view Bytes(const Line& line) const { return Source(line.added).substr(line.at, line.length); }
    std::u16string Text(const Line& line, std::size_t from = 0, std::size_t count = std::string_view::npos) const {
        std::u16string text;
        DecodeInto(text, line.enc, Bytes(line).substr(from, count));
        return text;
    }
    // The places of a line's parts in its bytes.
    Parts PartsIn(const Line& line) const {
        if (line.enc != Enc::Utf16Le && line.enc != Enc::Utf16Be) return PartsOf(Bytes(line), !line.endsFile);
        const std::u16string units = Text(line);
        Parts parts = PartsOf(std::u16string_view(units), !line.endsFile);
        for (std::size_t* at :
             {&parts.nameAt, &parts.nameEnd, &parts.keyAt, &parts.keyEnd, &parts.valueAt, &parts.valueEnd})
            *at *= 2;
        return parts;
    }
    std::u16string Key(const Line& line) const {
        const Parts parts = PartsIn(line);
        return Text(line, parts.keyAt, parts.keyEnd - parts.keyAt);
    }
    std::u16string Value(const Line& line) const {
        const Parts parts = PartsIn(line);
        return Text(line, parts.valueAt, parts.valueEnd - parts.valueAt);
    }
    bool KeyIs(const Line& line, const std::u16string& keyFold, std::uint32_t hash) const {
        return line.keyHash == hash && SameName(Key(line), keyFold);
    }

    // The lines of section s: from Begin(s) to End(s).
    std::size_t Begin(std::size_t s) const { return sections[s].first + (sections[s].hasHeader ? 1 : 0); }
    std::size_t End(std::size_t s) const { return s + 1 < sections.size() ? sections[s + 1].first : lines.size(); }

    // The section a name reads from (npos: none).
    std::size_t FindSection(const std::u16string& nameFold) const {
        for (std::size_t s = 0; s < sections.size(); ++s)
            if (sections[s].hasHeader && SameName(sections[s].nameFold, nameFold)) return s;
        return npos;
    }
    // The line a key reads from; for a write, else one of it that cannot be read (npos: none).
    std::size_t FindLine(std::size_t s, const std::u16string& keyFold, bool forWrite = false) const {
        const std::uint32_t hash = NameHash(keyFold);
        std::size_t unread = npos;
        for (std::size_t l = Begin(s); l < End(s); ++l) {
            const Line& line = lines[l];
            if (!line.entry || !KeyIs(line, keyFold, hash)) continue;
            if (!line.unreadable) return l;
            if (unread == npos) unread = l;
        }
        return forWrite ? unread : npos;
    }
    // Moves the sections after s by the lines put in (or taken out of) it.
    void MoveSectionsAfter(std::size_t s, std::ptrdiff_t by) {
        for (std::size_t after = s + 1; after < sections.size(); ++after) sections[after].first += std::size_t(by);
    }
};

// The defaults that reads gave of keys whose lines all cannot be read, by folded section and key. A
// write of that value puts back nothing new: the line stays as the file holds it.
using DefaultsGiven = std::map<std::pair<std::u16string, std::u16string>, std::u16string>;

// Whether code page 1252 gives the byte a character: all but 0x81, 0x8D, 0x8F, 0x90 and 0x9D, which
// the conversion passes on as C1 controls.
bool DefinedInCp1252(unsigned char byte) { return byte < 0x80 || byte >= 0xA0 || Cp1252HighToUtf16(byte) != byte; }

char16_t Utf16Unit(std::string_view bytes, std::size_t i, bool bigEndian) {
    const auto first = static_cast<unsigned char>(bytes[i]), second = static_cast<unsigned char>(bytes[i + 1]);
    return char16_t(bigEndian ? first << 8 | second : second << 8 | first);
}

void DecodeInto(std::u16string& out, Enc enc, std::string_view bytes) {
    switch (enc) {
        case Enc::Ascii:
            out.append(bytes.begin(), bytes.end());
            return;
        case Enc::Cp1252:
            for (const char c : bytes) out += Cp1252ToUtf16(static_cast<unsigned char>(c));
            return;
        case Enc::Utf8: {
            char32_t c = 0;
            for (std::size_t i = 0, n = 0; i < bytes.size(); i += n) {
                n = Utf8Sequence(bytes, i, c);
                if (c >= 0x10000) {
                    out += char16_t(0xD800 + ((c - 0x10000) >> 10));
                    out += char16_t(0xDC00 + ((c - 0x10000) & 0x3FF));
                } else {
                    out += char16_t(c);
                }
            }
            return;
        }
        case Enc::Utf16Le:
        case Enc::Utf16Be:
            for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) out += Utf16Unit(bytes, i, enc == Enc::Utf16Be);
            return;
    }
}

// NameHash of the folded text of the bytes, read as enc.
std::uint32_t FoldedHash(Enc enc, std::string_view bytes) {
    if (enc == Enc::Ascii || enc == Enc::Cp1252) {
        std::uint32_t hash = 2166136261u;
        for (const char c : bytes)
            hash = (hash ^ UpperCaseOf(Cp1252ToUtf16(static_cast<unsigned char>(c)))) * 16777619u;
        return hash;
    }
    std::u16string text;
    DecodeInto(text, enc, bytes);
    for (char16_t& c : text) c = UpperCaseOf(c);
    return NameHash(text);
}

// Adds the line of the document's bytes from at on, of length bytes, read as enc (units: the code units
// of a line of UTF-16, decoded). A header starts a section (where it may: not a line kept that ends the
// file), any other line goes to the last one.
Parts AddLine(Document& doc, Line line, std::u16string_view units = {}, bool mayHead = true) {
    const bool utf16 = line.enc == Enc::Utf16Le || line.enc == Enc::Utf16Be;
    const std::size_t unit = utf16 ? 2 : 1;
    const Parts parts = utf16 ? PartsOf(units, mayHead) : PartsOf(doc.Bytes(line), mayHead);
    if (parts.header) {
        Section s;
        DecodeInto(s.name, line.enc,
                   doc.Bytes(line).substr(unit * parts.nameAt, unit * (parts.nameEnd - parts.nameAt)));
        s.nameFold = Fold(s.name);
        s.first = doc.lines.size();
        s.hasHeader = true;
        line.header = true;
        doc.sections.push_back(std::move(s));
    } else if (parts.entry) {
        line.entry = true;
        line.keyHash =
            FoldedHash(line.enc, doc.Bytes(line).substr(unit * parts.keyAt, unit * (parts.keyEnd - parts.keyAt)));
    }
    doc.lines.push_back(line);
    return parts;
}

// What the line of these parts that cannot be read holds; from at on (in its characters) it does not read.
UnreadableLine::Kind KindOf(const Parts& parts, std::size_t at) {
    using Kind = UnreadableLine::Kind;
    if (parts.header) return Kind::Header;
    if (parts.entry) return at >= parts.keyEnd ? Kind::Entry : Kind::Text;
    return parts.comment ? Kind::Comment : Kind::Text;
}

bool IsHighSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLowSurrogate(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// Where the first code unit is that stops a line of UTF-16 from reading: half of a surrogate pair
// without the other half, or 0x0000 (npos: none).
std::size_t StopUnit(std::u16string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        if (c != 0 && (c & 0xF800) != 0xD800) continue;
        if (IsHighSurrogate(c) && i + 1 < text.size() && IsLowSurrogate(text[i + 1])) {
            ++i;
            continue;
        }
        return i;
    }
    return text.npos;
}

// Whether the bytes of a line of a UTF-16 file are a line of 8-bit text, as `echo ... >>` appends one:
// no zero byte, none above 127, and the last one a line feed. No line of UTF-16 text that holds a
// character of ASCII is so, nor one that ends in a line end of its own.
bool EightBitText(std::string_view bytes) {
    return !bytes.empty() && bytes.back() == '\n' &&
           std::all_of(bytes.begin(), bytes.end(), [](char c) { return c != 0 && (c & 0x80) == 0; });
}

// What a line of 8-bit text in a file in UTF-16 holds, read as 8-bit text.
UnreadableLine::Kind EightBitKind(std::string_view bytes) {
    const Parts parts = PartsOf(bytes, false);
    return parts.entry ? UnreadableLine::Kind::EightBitEntry : KindOf(parts, 0);
}

// Whether the last line of a file in UTF-16 little endian (no line end after it) ends in such text with
// an "=", as `echo ... >>` appends it to a file whose last line has no line end: the bytes after its last
// zero byte. Text in UTF-16 little endian ends so only in a letter of U+0A00 to U+0A7F (Gurmukhi).
bool EightBitTail(std::string_view bytes) {
    const std::string_view tail = bytes.substr(bytes.find_last_of('\0') + 1);
    return tail.size() >= 4 && tail.find('=') != std::string_view::npos && EightBitText(tail);
}

// The lines of the document's bytes from at on in UTF-16, as Windows reads them: code units in the
// file's byte order, lines that end in CR LF, LF or CR; a mark that starts a line (what is left of a file
// pasted on) is no part of its text. A line with a surrogate that lacks its other half or with the code
// unit 0x0000, one of 8-bit text, the last one where it ends in such text, and the line that the file ends
// inside a code unit of, cannot be read; such a line that ends the file without a line end starts no
// section and stays last, and one that 8-bit text was appended to keeps that text whatever is written for
// its key.
void ReadUtf16Lines(Document& doc, bool added, std::size_t at) {
    const bool bigEndian = doc.form == TextForm::Utf16Be;
    const Enc enc = bigEndian ? Enc::Utf16Be : Enc::Utf16Le;
    const std::string_view bytes = doc.Source(added).substr(at);
    const std::size_t units = bytes.size() / 2;
    const bool cut = bytes.size() % 2 != 0;
    const auto unit = [bytes, bigEndian](std::size_t i) { return Utf16Unit(bytes, 2 * i, bigEndian); };
    using Why = UnreadableLine::Why;
    std::size_t number = 0;
    bool cutTaken = false;
    std::u16string text;
    for (std::size_t start = 0; start < units;) {
        text.clear();
        std::size_t end = start;
        for (char16_t c; end < units && (c = unit(end)) != u'\r' && c != u'\n'; ++end) text.push_back(c);
        ++number;
        const bool last = end == units && cut;
        Line line;
        line.added = added;
        line.at = at + 2 * start;
        line.length = last ? bytes.size() - 2 * start : 2 * (end - start);
        line.enc = enc;
        if (!text.empty() && text.front() == u'\uFEFF') {
            line.at += 2;
            line.length -= 2;
            line.mark = true;
            text.erase(0, 1);
        }
        const std::string_view lineBytes = doc.Bytes(line);
        // Where the line stops reading: the code units of UTF-16 before a lone surrogate or the code unit
        // 0x0000, or all of them.
        std::size_t readsTo = text.size();
        const bool eightBit = EightBitText(lineBytes);
        line.unreadable = true;
        if (eightBit) {
            doc.unreadable.push_back({number, Why::EightBitText});
        } else if (end == units && !bigEndian && EightBitTail(lineBytes)) {
            doc.unreadable.push_back({number, Why::EightBitTail});
            line.appended = true;
        } else if (last) {
            doc.unreadable.push_back({number, Why::CutUnit});
        } else if (const std::size_t stop = StopUnit(text); stop != text.npos) {
            if (text[stop] == 0)
                doc.unreadable.push_back({number, Why::NullUnit});
            else
                doc.unreadable.push_back({number, Why::LoneSurrogate, text[stop]});
            readsTo = stop;
        } else {
            line.unreadable = false;
        }
        cutTaken = cutTaken || last;
        line.endsFile = end == units && line.unreadable;
        line.mark = line.mark && line.unreadable;
        const Parts parts = AddLine(doc, line, text, !line.endsFile);
        // 8-bit text appended holds an entry ("=" among it) that counts for nothing, as a line of it does.
        if (line.unreadable)
            doc.unreadable.back().kind = eightBit        ? EightBitKind(lineBytes)
                                         : line.appended ? UnreadableLine::Kind::EightBitEntry
                                                         : KindOf(parts, readsTo);
        start = end < units && unit(end) == u'\r' && end + 1 < units && unit(end + 1) == u'\n' ? end + 2 : end + 1;
    }
    // The byte that is left after the last line end is a line of its own.
    if (cut && !cutTaken) {
        Line line;
        line.added = added;
        line.at = at + bytes.size() - 1;
        line.length = 1;
        line.enc = enc;
        line.unreadable = line.endsFile = true;
        doc.unreadable.push_back({number + 1, EightBitText(doc.Bytes(line)) ? Why::EightBitText : Why::CutUnit});
        AddLine(doc, line, {}, false);
    }
}

// The lines of the document's bytes from at on, each read as it was written: UTF-8 when its bytes are
// well-formed UTF-8 (text in code page 1252 with letters beyond ASCII practically never is), else code
// page 1252; a line with a byte that code page 1252 leaves undefined reads neither way. A mark of UTF-8
// that starts a line is no part of its text, but stays with the bytes of one that cannot be read. The
// document's form turns UTF-8 where a line reads UTF-8 beyond ASCII.
void ReadEightBitLines(Document& doc, bool added, std::size_t at) {
    const std::string_view all = doc.Source(added);
    doc.lines.reserve(doc.lines.size() + std::size_t(std::count(all.begin() + std::ptrdiff_t(at), all.end(), '\n')) +
                      1);
    // Lines end in CR LF, LF or a lone CR: the next of each is looked for again only once passed, so
    // the file is gone over once whichever a file holds.
    const auto next = [&all](char c, std::size_t from) {
        const void* found = std::memchr(all.data() + from, c, all.size() - from);
        return found ? std::size_t(static_cast<const char*>(found) - all.data()) : all.size();
    };
    std::size_t lf = next('\n', at), cr = next('\r', at);
    for (std::size_t number = 1; at < all.size(); ++number) {
        if (lf < at) lf = next('\n', at);
        if (cr < at) cr = next('\r', at);
        const std::size_t end = std::min(lf, cr);
        Line line;
        line.added = added;
        line.at = at;
        line.length = end - at;
        at = end + (all.substr(end).starts_with("\r\n") ? 2 : 1);
        // A mark that starts another line is what is left of a file pasted on.
        std::string_view text = all.substr(line.at, line.length);
        if (text.starts_with(kUtf8Mark)) {
            line.at += kUtf8Mark.size();
            line.length -= kUtf8Mark.size();
            line.mark = true;
            text.remove_prefix(kUtf8Mark.size());
        }
        std::size_t readsTo = text.size();
        unsigned char high = 0;  // a loop the compiler does many bytes at a time
        for (const char c : text) high |= static_cast<unsigned char>(c);
        if ((high & 0x80) == 0) {
            line.enc = Enc::Ascii;
        } else if (IsUtf8(text)) {
            line.enc = Enc::Utf8;
            if (doc.form == TextForm::Cp1252) doc.form = TextForm::Utf8;
        } else {
            line.enc = Enc::Cp1252;
            const auto undefined = std::find_if(text.begin(), text.end(),
                                                [](char c) { return !DefinedInCp1252(static_cast<unsigned char>(c)); });
            if (undefined != text.end()) {
                doc.unreadable.push_back(
                    {number, UnreadableLine::Why::UndefinedByte, static_cast<unsigned char>(*undefined)});
                line.unreadable = true;
                readsTo = std::size_t(undefined - text.begin());
            }
        }
        line.mark = line.mark && line.unreadable;
        const Parts parts = AddLine(doc, line);
        if (line.unreadable) doc.unreadable.back().kind = KindOf(parts, readsTo);
    }
}

// The form that the zero bytes of a file without a mark of UTF-16 or UTF-32 show (text of 8 bits holds
// none), decided by the whole file. UTF-32 where every character up to its last zero byte is one of four
// bytes (after it only 8-bit text appended, or the part of a character the file ends inside) and one of
// them a line end. Else UTF-16 in the byte order in which more of its line ends are code units (CR or LF
// beside a zero byte), where its characters of ASCII (a zero byte on that side of their code unit) show
// the text of settings: one at least beside the line ends, and more of them than code units of two zero
// bytes, whose lines cannot be read. What bytes its other characters hold counts for nothing: "上"
// (U+4E0A) holds the byte 0x0A, "」" (U+300D) 0x0D, "一" (U+4E00) a zero byte on the side other than
// ASCII's. A file that shows no form may still read whole as UTF-16 (an even number of bytes, its zero
// bytes on one side of their code units, each surrogate with its other half), as a C string's end after
// 8-bit text does: told so, since neither form can be told for certain. Each width is gone over once.
enum class Guess { Utf16Le, Utf16Be, Utf32Le, Utf32Be, None };
struct ZeroForm {
    Guess guess = Guess::None;
    bool utf16Too = false;
};

// Whether the bytes up to the end of the 4-byte character that holds the last zero byte are characters of
// UTF-32 in that byte order, a line end among them.
bool Utf32Characters(const unsigned char* p, std::size_t n, std::size_t lastZero, bool bigEndian) {
    const std::size_t end = std::min(n & ~std::size_t(3), (lastZero / 4 + 1) * 4);
    std::size_t lineEnds = 0;
    for (std::size_t i = 0; i < end; i += 4) {
        const char32_t c = bigEndian
                               ? char32_t(p[i]) << 24 | char32_t(p[i + 1]) << 16 | char32_t(p[i + 2]) << 8 | p[i + 3]
                               : char32_t(p[i + 3]) << 24 | char32_t(p[i + 2]) << 16 | char32_t(p[i + 1]) << 8 | p[i];
        if (c == 0 || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return false;
        lineEnds += c == U'\r' || c == U'\n';
    }
    return lineEnds > 0;
}

ZeroForm FormByZeroBytes(std::string_view bytes) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t n = bytes.size();
    const auto lineEnd = [](unsigned c) -> bool { return c == '\r' || c == '\n'; };
    // UTF-16, both byte orders at once, in blocks whose loop the compiler does many code units at a time:
    // code units with a zero byte on the side of ASCII's in little and big endian, those among them that
    // are line ends, and those of two zero bytes.
    constexpr std::size_t kBlock = 4096;  // its counts fit in 16 bits
    std::size_t leZero = 0, beZero = 0, leLines = 0, beLines = 0, nulls = 0;
    for (std::size_t from = 0; from + 1 < n; from += kBlock) {
        const std::size_t to = std::min(n & ~std::size_t(1), from + kBlock);
        std::uint16_t blockLeZero = 0, blockBeZero = 0, blockLeLines = 0, blockBeLines = 0, blockNulls = 0;
        for (std::size_t i = from; i < to; i += 2) {
            const unsigned a = p[i], b = p[i + 1];
            blockLeZero += b == 0;
            blockBeZero += a == 0;
            blockNulls += (a | b) == 0;
            blockLeLines += (b == 0) & lineEnd(a);
            blockBeLines += (a == 0) & lineEnd(b);
        }
        leZero += blockLeZero;
        beZero += blockBeZero;
        nulls += blockNulls;
        leLines += blockLeLines;
        beLines += blockBeLines;
    }
    const std::size_t leText = leZero - nulls - leLines, beText = beZero - nulls - beLines;
    // Each character of UTF-32 with a code unit of two zero bytes among it, a line end too.
    if (nulls != 0) {
        const std::size_t lastZero = bytes.find_last_of('\0');
        const bool le32 = Utf32Characters(p, n, lastZero, false), be32 = Utf32Characters(p, n, lastZero, true);
        if (le32 != be32) return {le32 ? Guess::Utf32Le : Guess::Utf32Be};
    }
    if (leLines > beLines && leText != 0 && nulls < leText) return {Guess::Utf16Le};
    if (beLines > leLines && beText != 0 && nulls < beText) return {Guess::Utf16Be};
    // Whole as UTF-16 all the same, in the one byte order its zero bytes show.
    const bool le = leLines + leText != 0, be = beLines + beText != 0;
    if (n % 2 != 0 || nulls != 0 || le == be) return {};
    std::u16string units;
    units.reserve(n / 2);
    DecodeInto(units, be ? Enc::Utf16Be : Enc::Utf16Le, bytes);
    return {Guess::None, StopUnit(units) == units.npos};
}

// The file of these bytes, which it keeps.
Document Parse(std::string bytes) {
    Document doc;
    const auto utf16 = [&](TextForm form, bool mark) {
        doc.form = form;
        doc.mark = mark;
        doc.file = std::make_shared<const std::string>(std::move(bytes));
        ReadUtf16Lines(doc, false, mark ? kUtf16LeMark.size() : 0);
        return std::move(doc);
    };
    const auto whole = [&](WholeForm form, bool mark) {
        doc.whole = form;
        doc.wholeMark = mark;
        return std::move(doc);
    };
    const std::string_view head(bytes);
    if (head.starts_with(kUtf32LeMark)) return whole(WholeForm::Utf32Le, true);
    if (head.starts_with(kUtf32BeMark)) return whole(WholeForm::Utf32Be, true);
    if (head.starts_with(kUtf16LeMark)) return utf16(TextForm::Utf16Le, true);
    if (head.starts_with(kUtf16BeMark)) return utf16(TextForm::Utf16Be, true);
    // A file of 8-bit text holds no zero byte; one that does is read in the form they show, if any. After
    // a mark of UTF-8 they show none.
    if (const std::size_t zero = head.find('\0'); zero != head.npos) {
        const ZeroForm shown = head.starts_with(kUtf8Mark) ? ZeroForm() : FormByZeroBytes(head);
        switch (shown.guess) {
            case Guess::Utf16Le:
                return utf16(TextForm::Utf16Le, false);
            case Guess::Utf16Be:
                return utf16(TextForm::Utf16Be, false);
            case Guess::Utf32Le:
                return whole(WholeForm::Utf32Le, false);
            case Guess::Utf32Be:
                return whole(WholeForm::Utf32Be, false);
            case Guess::None:
                break;
        }
        // Named by the line of the first, as 8-bit text counts its lines.
        const std::string_view before = head.substr(0, zero);
        doc.zeroLine = 1 + std::size_t(std::count(before.begin(), before.end(), '\n'));
        for (std::size_t cr = before.find('\r'); cr != before.npos; cr = before.find('\r', cr + 1))
            doc.zeroLine += cr + 1 == before.size() || before[cr + 1] != '\n';
        doc.zeroBytes = head.find('\0', zero + 1) != head.npos;
        doc.utf16Too = shown.utf16Too;
        return whole(WholeForm::ZeroBytes, false);
    }
    // The mark is no part of the first line, whichever form that line and the others are in.
    if (head.starts_with(kUtf8Mark)) {
        doc.form = TextForm::Utf8;
        doc.mark = true;
    }
    doc.file = std::make_shared<const std::string>(std::move(bytes));
    ReadEightBitLines(doc, false, doc.mark ? kUtf8Mark.size() : 0);
    return doc;
}

void PutUtf16(std::string& bytes, std::u16string_view text, bool bigEndian) {
    for (const char16_t c : text) {
        const char high = char(c >> 8), low = char(c & 0xFF);
        bytes += bigEndian ? high : low;
        bytes += bigEndian ? low : high;
    }
}

// The length of Serialize's bytes.
std::size_t SerializedSize(const Document& doc) {
    const std::size_t lineEnd = doc.Utf16() ? 4 : 2;
    std::size_t size = doc.mark ? (doc.Utf16() ? 2 : kUtf8Mark.size()) : 0;
    for (const Line& line : doc.lines) {
        const std::string_view lineBytes = doc.Bytes(line);
        size += lineBytes.size() + (line.endsFile ? 0 : lineEnd) + (line.mark ? doc.LineMark().size() : 0);
        // A letter of code page 1252 takes two or three bytes in UTF-8.
        if (line.enc == Enc::Cp1252 && !line.unreadable && doc.form == TextForm::Utf8)
            for (const char c : lineBytes)
                if (const char16_t u = Cp1252ToUtf16(static_cast<unsigned char>(c)); u >= 0x80)
                    size += u >= 0x800 ? 2 : 1;
    }
    return size;
}

// The file's bytes: in UTF-16 where it was read so; in code page 1252 where it was read so (every line
// then reads back the same in it, as a write takes care of), else in UTF-8 (its mark kept). A line that
// could not be read stays as the file held it, and one that ended a file in UTF-16 without a line end
// (the one the file ended inside a code unit of, or 8-bit text) stays last, after the lines added since.
// The bytes of a line in the form they were read in are taken as they are, a mark kept with them too.
std::string Serialize(const Document& doc) {
    const bool bigEndian = doc.form == TextForm::Utf16Be;
    std::string bytes;
    bytes.reserve(SerializedSize(doc));
    if (doc.mark) bytes += doc.Utf16() ? (bigEndian ? kUtf16BeMark : kUtf16LeMark) : kUtf8Mark;
    const Line* last = nullptr;
    std::u16string text;
    for (const Line& line : doc.lines) {
        const std::string_view lineBytes = doc.Bytes(line);
        if (line.endsFile) {
            last = &line;
            continue;
        }
        if (line.mark) bytes += doc.LineMark();
        if (line.enc == Enc::Cp1252 && !line.unreadable && doc.form == TextForm::Utf8) {
            text.clear();
            DecodeInto(text, Enc::Cp1252, lineBytes);
            AppendUtf8(bytes, text);
        } else {
            bytes += lineBytes;
        }
        if (doc.Utf16())
            PutUtf16(bytes, u"\r\n", bigEndian);
        else
            bytes += "\r\n";
    }
    if (last) {
        if (last->mark) bytes += doc.LineMark();
        bytes += doc.Bytes(*last);
    }
    return bytes;
}

// Lines written into the document, read as they will read back from the file: in its form, which a
// text that code page 1252 cannot hold, or that would read back as UTF-8 or not at all, turns from code
// page 1252 into UTF-8. The lines, and the sections their headers start, come in a document of their own.
Document ReadWritten(Document& doc, std::u16string_view text) {
    Document written;
    written.form = doc.form;
    const std::u16string withEnd = std::u16string(text) + u"\r\n";
    if (doc.Utf16()) {
        PutUtf16(written.added, withEnd, doc.form == TextForm::Utf16Be);
        ReadUtf16Lines(written, true, 0);
        return written;
    }
    if (doc.form == TextForm::Cp1252) {
        bool fits = true;
        for (const char16_t c : withEnd) {
            unsigned char byte = 0;
            fits = fits && Utf16ToCp1252(c, byte);
            written.added += char(byte);
        }
        if (fits) ReadEightBitLines(written, true, 0);
        if (fits && written.form == TextForm::Cp1252 && written.unreadable.empty()) return written;
        doc.form = TextForm::Utf8;
        written = Document();
        written.form = TextForm::Utf8;
    }
    AppendUtf8(written.added, withEnd);
    ReadEightBitLines(written, true, 0);
    return written;
}

// Puts the lines written in place of count lines of section s from line at on. A header among them
// starts a section, which takes the lines of s that followed.
void Splice(Document& doc, std::size_t s, std::size_t at, std::size_t count, Document&& written) {
    const std::size_t shift = doc.added.size();
    doc.added += written.added;
    for (Line& line : written.lines) line.at += shift;
    doc.lines.erase(doc.lines.begin() + std::ptrdiff_t(at), doc.lines.begin() + std::ptrdiff_t(at + count));
    doc.lines.insert(doc.lines.begin() + std::ptrdiff_t(at), written.lines.begin(), written.lines.end());
    doc.MoveSectionsAfter(s, std::ptrdiff_t(written.lines.size()) - std::ptrdiff_t(count));
    for (Section& section : written.sections) section.first += at;
    doc.sections.insert(doc.sections.begin() + std::ptrdiff_t(s + 1),
                        std::make_move_iterator(written.sections.begin() + 1),
                        std::make_move_iterator(written.sections.end()));
}

struct FileStamp {
    bool exists = false;
    bool unreached = false;  // a folder on its way may not be searched (EACCES)
    dev_t dev = 0;
    ino_t ino = 0;
    off_t size = 0;
    timespec mtime{};

    bool operator==(const FileStamp& o) const {
        return exists == o.exists && unreached == o.unreached && dev == o.dev && ino == o.ino && size == o.size &&
               mtime.tv_sec == o.mtime.tv_sec && mtime.tv_nsec == o.mtime.tv_nsec;
    }
};

FileStamp StampOf(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return FileStamp{false, errno == EACCES};
    if (!S_ISREG(st.st_mode)) return {};
    return FileStamp{true, false, st.st_dev, st.st_ino, st.st_size, st.st_mtim};
}

// The first folder on the way to the file at the native path that this account may not search, else empty.
std::string FolderNotSearched(const std::string& path) {
    for (std::size_t end = path.find('/', 1); end != std::string::npos; end = path.find('/', end + 1)) {
        const std::string folder = path.substr(0, end);
        if (::faccessat(AT_FDCWD, folder.c_str(), X_OK, AT_EACCESS) != 0 && errno == EACCES) return folder;
    }
    return {};
}

// A parsed file is shared by the cache and the images made of it, and never changed: a write makes a
// new one.
using SharedDocument = std::shared_ptr<const Document>;

struct CachedFile {
    FileStamp stamp;
    SharedDocument doc;
    DefaultsGiven given;  // since the file was last read
};

struct ProfileCache {
    std::mutex lock;
    std::map<std::string, CachedFile> files;
    std::size_t parses = 0;
};

ProfileCache& Cache() {
    static ProfileCache cache;
    return cache;
}

std::atomic<int> gFailedReads{0};

// The file's bytes, whole, a save in place of it waited for (Win32::WaitForInPlaceWriter): ERROR_SUCCESS,
// or the system's reason why they could not be read (a file gone since its stamp was taken is no file:
// ERROR_FILE_NOT_FOUND; a writer that keeps it, ERROR_SHARING_VIOLATION). A read that finds no memory throws
// std::bad_alloc, as the process's own lack and no fault of the file.
DWORD ReadAll(const std::string& path, std::string& out, std::size_t expected) {
    const int fd = Win32::OpenNative(path, O_RDONLY, 0, true, ERROR_ALREADY_EXISTS);
    if (fd < 0) {
        const DWORD code = GetLastError();
        if (code == ERROR_NOT_ENOUGH_MEMORY) throw std::bad_alloc();
        return code == ERROR_PATH_NOT_FOUND ? DWORD(ERROR_FILE_NOT_FOUND) : code;
    }
    struct Closed {
        int fd;
        ~Closed() { ::close(fd); }
    } closed{fd};
    // Never half a save in place: its writer is waited for, a while.
    if (const DWORD code = Win32::WaitForInPlaceWriter(fd); code != ERROR_SUCCESS) return code;
    // Read straight into the string, which grows where the file did since its size was taken.
    out.resize(expected + 1);
    std::size_t used = 0;
    for (;;) {
        if (used == out.size()) out.resize(2 * out.size());
        ssize_t got = -1;
        if (const int failed = gFailedReads)
            errno = failed;
        else
            got = ::read(fd, out.data() + used, out.size() - used);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0 && errno == ENOMEM) throw std::bad_alloc();
        if (got < 0) return Win32::ReadErrorFromErrno(errno, path);
        if (got == 0) {
            out.resize(used);
            return ERROR_SUCCESS;
        }
        used += std::size_t(got);
    }
}

// The document of a file whose bytes the system did not give, for the reason code.
Document NotRead(DWORD code, std::string unsearched) {
    Document doc;
    doc.whole = WholeForm::NotRead;
    doc.readError = code;
    doc.unsearched = std::move(unsearched);
    return doc;
}

// Why no write goes to a file that cannot be read as a whole.
DWORD WholeError(const Document& doc) {
    return doc.whole == WholeForm::NotRead ? doc.readError : DWORD(ERROR_UNREADABLE_TEXT_FORM);
}

// The parsed file, read again when its stamp changed, or where it could not be read (its permissions may
// have changed since, which its stamp does not show) other than for a writer that kept it. Caller holds the
// cache lock.
CachedFile& Load(ProfileCache& cache, const std::string& path) {
    const FileStamp stamp = StampOf(path);
    auto found = cache.files.find(path);
    // A writer that kept the file beyond the wait is not waited for again while the file is unchanged.
    if (found != cache.files.end() && found->second.stamp == stamp &&
        (found->second.doc->whole != WholeForm::NotRead || found->second.doc->readError == ERROR_SHARING_VIOLATION))
        return found->second;
    std::string bytes;
    DWORD error = stamp.exists ? ReadAll(path, bytes, std::size_t(stamp.size)) : DWORD(ERROR_SUCCESS);
    if (error == ERROR_FILE_NOT_FOUND) {
        bytes.clear();
        error = ERROR_SUCCESS;
    }
    // A file behind a folder that may not be searched is not known to be missing: it is not read.
    std::string unsearched = stamp.unreached ? FolderNotSearched(path) : std::string();
    if (!unsearched.empty()) error = ERROR_ACCESS_DENIED;
    ++cache.parses;
    CachedFile& entry = cache.files[path];
    entry.stamp = stamp;
    entry.doc.reset();  // the memory of the old one goes before the new one is made
    entry.doc = std::make_shared<const Document>(error == ERROR_SUCCESS ? Parse(std::move(bytes))
                                                                        : NotRead(error, std::move(unsearched)));
    entry.given.clear();
    return entry;
}

const char16_t* const kWinIni = u"C:\\windows\\win.ini";

UnicodeString ProfileName(LPCWSTR fileName) {
    UnicodeString name(fileName ? fileName : kWinIni);
    if (name.Pos(u"\\") == 0 && name.Pos(u"/") == 0) name = UnicodeString(u"C:\\windows\\") + name;
    return name;
}

std::string ProfilePath(LPCWSTR fileName) { return Win32::NativePath(ProfileName(fileName)); }

// Copies a list of names into the buffer as the Win32 call does.
DWORD CopyList(const std::vector<std::u16string>& names, LPWSTR buffer, DWORD size) {
    if (size == 0) return 0;
    if (size == 1) {
        buffer[0] = 0;
        return 0;
    }
    DWORD used = 0;
    for (const std::u16string& name : names) {
        if (used + name.size() + 1 > size - 1) {
            // Cut: as much of the name as fits, then the two closing zeros. A list that already
            // fills the buffer to one short of its size has no room left for the name at all.
            const DWORD room = used < size - 2 ? size - 2 - used : 0;
            std::memcpy(buffer + used, name.data(), room * sizeof(char16_t));
            buffer[size - 2] = 0;
            buffer[size - 1] = 0;
            return size - 2;
        }
        std::memcpy(buffer + used, name.data(), name.size() * sizeof(char16_t));
        used += DWORD(name.size());
        buffer[used++] = 0;
    }
    buffer[used] = 0;
    if (used == 0) buffer[1 < size ? 1 : 0] = 0;
    return used;
}

DWORD CopyValue(std::u16string_view value, LPWSTR buffer, DWORD size) {
    if (size == 0) return 0;
    const DWORD n = std::min<DWORD>(DWORD(value.size()), size - 1);
    std::memcpy(buffer, value.data(), n * sizeof(char16_t));
    buffer[n] = 0;
    return n;
}

// What a read of a missing key gives: the default without its trailing blanks.
std::u16string DefaultOf(LPCWSTR defaultValue) {
    std::u16string def = defaultValue ? defaultValue : u"";
    while (!def.empty() && def.back() == u' ') def.pop_back();
    return def;
}

// A read of the parsed file; the buffer is there. The default given for a key whose lines all cannot be
// read is noted.
DWORD GetFrom(const Document& doc, DefaultsGiven& given, LPCWSTR section, LPCWSTR key, LPCWSTR defaultValue,
              LPWSTR buffer, DWORD size) {
    std::vector<std::u16string> names;
    if (!section) {
        for (const auto& s : doc.sections)
            if (s.hasHeader) names.push_back(s.name);
        return CopyList(names, buffer, size);
    }
    const std::size_t s = doc.FindSection(Fold(TrimSectionArgument(section)));
    if (!key) {
        if (s != Document::npos)
            for (std::size_t l = doc.Begin(s); l < doc.End(s); ++l)
                if (doc.lines[l].entry && !doc.lines[l].unreadable) names.push_back(doc.Key(doc.lines[l]));
        return CopyList(names, buffer, size);
    }
    if (s != Document::npos) {
        const std::u16string keyFold = Fold(Trim(key));
        const std::size_t l = doc.FindLine(s, keyFold, true);
        if (l != Document::npos && !doc.lines[l].unreadable) return CopyValue(doc.Value(doc.lines[l]), buffer, size);
        if (l != Document::npos) given[{doc.sections[s].nameFold, keyFold}] = DefaultOf(defaultValue);
    }
    return CopyValue(DefaultOf(defaultValue), buffer, size);
}

// What a write did: nothing to do (a key or section to delete not there, or the default a read of a line
// that cannot be read gave), its line there as it would write it, or a change.
enum class Written { Nothing, AsThere, Changed };

// A write into the parsed file (section not null). A line that cannot be read stays where the value is
// the default that a read of its key gave. What is written reads as it will from the file. The write goes
// into the document that changed() gives, made (a copy of doc) only where something changes, with the
// places of doc.
template <class Changed>
Written ApplyWrite(const Document& doc, const DefaultsGiven& given, LPCWSTR section, LPCWSTR key, LPCWSTR value,
                   const Changed& changed) {
    const std::u16string sectionName = TrimSectionArgument(section);
    const std::size_t s = doc.FindSection(Fold(sectionName));
    if (!key) {
        if (s == Document::npos) return Written::Nothing;
        // Deleting keeps the comment and other lines that are no keys, which join the section before.
        Document& into = changed();
        const auto begin = into.lines.begin() + std::ptrdiff_t(into.sections[s].first),
                   end = into.lines.begin() + std::ptrdiff_t(into.End(s));
        const auto kept = std::remove_if(begin, end, [](const Line& line) { return line.entry || line.header; });
        const std::ptrdiff_t gone = end - kept;
        into.lines.erase(kept, end);
        into.MoveSectionsAfter(s, -gone);
        into.sections.erase(into.sections.begin() + std::ptrdiff_t(s));
        return Written::Changed;
    }
    const std::u16string keyName = Trim(key);
    const std::u16string keyFold = Fold(keyName);
    const std::size_t l = s == Document::npos ? Document::npos : doc.FindLine(s, keyFold, true);
    if (value && l != Document::npos && doc.lines[l].unreadable) {
        const auto read = given.find({doc.sections[s].nameFold, keyFold});
        if (read != given.end() && read->second == value) return Written::Nothing;
    }
    if (!value) {
        if (l == Document::npos) return Written::Nothing;
        Document& into = changed();
        into.lines.erase(into.lines.begin() + std::ptrdiff_t(l));
        into.MoveSectionsAfter(s, -1);
        return Written::Changed;
    }
    if (l != Document::npos) {
        const Line& line = doc.lines[l];
        const std::u16string text = doc.Key(line) + u"=" + value;
        if (!line.unreadable && doc.Text(line) == text) return Written::AsThere;
        // A line that 8-bit text was appended to stays last as it is: the value goes on a line before it.
        const std::size_t replaced = line.appended ? 0 : 1;
        Document& into = changed();
        Splice(into, s, l, replaced, ReadWritten(into, text));
    } else if (s == Document::npos) {
        // A new section goes at the end, right after the last line.
        Document& into = changed();
        Splice(into, into.sections.size() - 1, into.lines.size(), 0,
               ReadWritten(into, u"[" + sectionName + u"]\r\n" + keyName + u"=" + value));
    } else {
        // A new key follows the last key of its section (or its header), before the comment and
        // blank lines that close the section.
        std::size_t at = doc.Begin(s);
        for (std::size_t i = doc.Begin(s); i < doc.End(s); ++i)
            if (doc.lines[i].entry) at = i + 1;
        Document& into = changed();
        Splice(into, s, at, 0, ReadWritten(into, keyName + u"=" + value));
    }
    return Written::Changed;
}

// Why the file cannot be written before trying: no path, or a file this account may not replace
// (read-only, or kept from it by its owner, group or mode); else ERROR_SUCCESS.
DWORD WriteRefused(const std::string& path) {
    if (path.empty()) return ERROR_PATH_NOT_FOUND;
    return Win32::ReplaceRefusedAt(AT_FDCWD, Win32::LinkTargetNative(path).c_str());
}

// Writes the file's new contents and caches them as the file now reads, so a value reads back
// now as it will after a restart. Caller holds the cache lock and has found the file writable.
DWORD StoreCached(ProfileCache& cache, const std::string& path, std::string bytes) {
    if (const DWORD error = Win32::StoreFileNative(path, bytes); error != ERROR_SUCCESS) return error;
    CachedFile& entry = cache.files[path];
    entry.doc.reset();
    entry.doc = std::make_shared<const Document>(Parse(std::move(bytes)));
    entry.stamp = StampOf(path);
    return ERROR_SUCCESS;
}

}  // namespace

DWORD GetPrivateProfileStringW(LPCWSTR section, LPCWSTR key, LPCWSTR defaultValue, LPWSTR buffer, DWORD size,
                               LPCWSTR fileName) {
    if (!buffer) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const std::string path = ProfilePath(fileName);
    auto& cache = Cache();
    std::lock_guard guard(cache.lock);
    CachedFile& file = Load(cache, path);
    SetLastError(file.doc->whole == WholeForm::NotRead ? file.doc->readError
                 : !file.stamp.exists                  ? DWORD(ERROR_FILE_NOT_FOUND)
                                                       : DWORD(ERROR_SUCCESS));
    return GetFrom(*file.doc, file.given, section, key, defaultValue, buffer, size);
}

UINT GetPrivateProfileIntW(LPCWSTR section, LPCWSTR key, int defaultValue, LPCWSTR fileName) {
    char16_t buffer[64];
    if (GetPrivateProfileStringW(section, key, u"", buffer, 64, fileName) == 0) return UINT(defaultValue);
    const char16_t* p = buffer;
    const bool negative = *p == u'-';
    if (*p == u'-' || *p == u'+') ++p;
    long long value = 0;
    while (*p >= u'0' && *p <= u'9' && value <= 0xFFFFFFFFLL) value = value * 10 + (*p++ - u'0');
    return UINT(negative ? -value : value);
}

BOOL WritePrivateProfileStringW(LPCWSTR section, LPCWSTR key, LPCWSTR value, LPCWSTR fileName) {
    if (!section) {
        if (!key && !value) return TRUE;  // flush: writes are never held back
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const std::string path = ProfilePath(fileName);
    if (const DWORD error = WriteRefused(path); error != ERROR_SUCCESS) {
        SetLastError(error);
        return FALSE;
    }
    auto& cache = Cache();
    std::lock_guard guard(cache.lock);
    CachedFile& file = Load(cache, path);
    // Changed on a copy: a failed write leaves the cache as the file is.
    std::optional<Document> doc;
    const Written written =
        ApplyWrite(*file.doc, file.given, section, key, value, [&]() -> Document& { return doc.emplace(*file.doc); });
    if (written == Written::Nothing) return TRUE;
    // A value written as it is there is written again, as the call writes the whole file each time. A file
    // that cannot be read as a whole is never written over.
    const Document& result = doc ? *doc : *file.doc;
    const DWORD error =
        result.whole != WholeForm::Readable ? WholeError(result) : StoreCached(cache, path, Serialize(result));
    if (error != ERROR_SUCCESS) {
        SetLastError(error);
        return FALSE;
    }
    return TRUE;
}

DWORD GetProfileStringW(LPCWSTR section, LPCWSTR key, LPCWSTR defaultValue, LPWSTR buffer, DWORD size) {
    return GetPrivateProfileStringW(section, key, defaultValue, buffer, size, nullptr);
}

UINT GetProfileIntW(LPCWSTR section, LPCWSTR key, int defaultValue) {
    return GetPrivateProfileIntW(section, key, defaultValue, nullptr);
}

BOOL WriteProfileStringW(LPCWSTR section, LPCWSTR key, LPCWSTR value) {
    return WritePrivateProfileStringW(section, key, value, nullptr);
}

UnicodeString Win32::ProfileTempFile(LPCWSTR fileName) {
    const std::string name = ProfilePath(fileName);
    struct stat st {};
    if (::lstat(name.c_str(), &st) == 0 && S_ISLNK(st.st_mode))
        return Win32::WindowsPath(Win32::LinkTargetNative(name) + Win32::StoreTempSuffix());
    return ProfileName(fileName) + UnicodeString::FromUtf8(Win32::StoreTempSuffix());
}

namespace {

// The numbers of lines: "1, 2 and 4".
UnicodeString Numbers(const std::vector<UnreadableLine>& lines, bool german) {
    UnicodeString numbers;
    for (std::size_t i = 0; i < lines.size(); ++i)
        numbers += (i == 0                 ? u""
                    : i + 1 < lines.size() ? u", "
                    : german               ? u" und "
                                           : u" and ") +
                   IntToStr(int(lines[i].number));
    return numbers;
}

// The sentence on the lines that cannot be read for one reason; of names the file, or is empty where
// a sentence before named it.
UnicodeString UnreadableSentence(UnreadableLine::Why why, const std::vector<UnreadableLine>& lines,
                                 const UnicodeString& of, bool german) {
    using Why = UnreadableLine::Why;
    const UnicodeString file = of.IsEmpty() ? UnicodeString() : u" " + of;
    const bool one = lines.size() == 1;
    const UnicodeString these = one ? (german ? u"Zeile " : u"Line ") + IntToStr(int(lines[0].number)) + file
                                    : (german ? u"Die Zeilen " : u"Lines ") + Numbers(lines, german) + file;
    const UnicodeString value = u"0x" + IntToHex(int(lines[0].value), why == Why::UndefinedByte ? 2 : 4);
    switch (why) {
        case Why::UndefinedByte:
            if (one)
                return german ? these + u" lässt sich weder als UTF-8 noch als Codepage 1252 lesen; ihr Byte " + value +
                                    u" steht in Codepage 1252 für kein Zeichen."
                              : these + u" reads neither as UTF-8 nor as code page 1252; its byte " + value +
                                    u" stands for no character in code page 1252.";
            return german
                       ? these +
                             u" lassen sich weder als UTF-8 noch als Codepage 1252 lesen; jede enthält ein Byte, das "
                             u"in Codepage 1252 für kein Zeichen steht (0x81, 0x8D, 0x8F, 0x90 oder 0x9D)."
                       : these +
                             u" read neither as UTF-8 nor as code page 1252; each holds a byte that stands for no "
                             u"character in code page 1252 (0x81, 0x8D, 0x8F, 0x90 or 0x9D).";
        case Why::LoneSurrogate:
            if (one)
                return german ? these + u" ist kein gültiger UTF-16-Text; ihre Codeeinheit " + value +
                                    u" ist die Hälfte eines Surrogatpaars, dessen andere Hälfte fehlt."
                              : these + u" is no valid UTF-16 text; its code unit " + value +
                                    u" is half of a surrogate pair whose other half is missing.";
            return german ? these +
                                u" sind kein gültiger UTF-16-Text; jede enthält die Hälfte eines Surrogatpaars, dessen "
                                u"andere Hälfte fehlt."
                          : these +
                                u" are no valid UTF-16 text; each holds half of a surrogate pair whose other half is "
                                u"missing.";
        case Why::NullUnit:
            if (one)
                return german ? these + u" enthält die Codeeinheit 0x0000 (NUL), die in keiner Textzeile steht."
                              : these + u" holds the code unit 0x0000 (NUL), which no line of text holds.";
            return german ? these + u" enthalten die Codeeinheit 0x0000 (NUL), die in keiner Textzeile steht."
                          : these + u" hold the code unit 0x0000 (NUL), which no line of text holds.";
        case Why::CutUnit:
            return german ? these + u" ist abgeschnitten; die Datei endet mitten in einem UTF-16-Zeichen."
                          : these + u" is cut off; the file ends inside a UTF-16 character.";
        case Why::EightBitTail:
            return german ? these +
                                u" endet mit 8-Bit-Text, wie ihn „echo … >>“ an eine Datei anhängt, deren letzte "
                                u"Zeile kein Zeilenende hat."
                          : these +
                                u" ends in 8-bit text, as \"echo ... >>\" appends it to a file whose last line "
                                u"has no line end.";
        case Why::EightBitText:
            if (one)
                return german ? these +
                                    u" ist kein UTF-16-Text, sondern eine angehängte Zeile 8-Bit-Text, wie "
                                    u"„echo … >>“ sie anhängt."
                              : these +
                                    u" is not UTF-16 text but a line of 8-bit text, as \"echo ... >>\" appends "
                                    u"one.";
            return german ? these +
                                u" sind kein UTF-16-Text, sondern angehängte Zeilen 8-Bit-Text, wie „echo … >>“ "
                                u"sie anhängt."
                          : these + u" are not UTF-16 text but lines of 8-bit text, as \"echo ... >>\" appends them.";
    }
    return UnicodeString();
}

// What holds meanwhile for the lines of one kind, then each way out on a line of its own. A line that
// holds an entry whose key reads is replaced by a value chosen in the options; a header, a comment or
// other text is corrected in an editor, and 8-bit text in UTF-16 deleted there.
UnicodeString Advice(UnreadableLine::Kind kind, const std::vector<UnreadableLine>& lines, bool utf16, bool german) {
    using Kind = UnreadableLine::Kind;
    const bool one = lines.size() == 1;
    const UnicodeString numbers = Numbers(lines, german);
    const UnicodeString editor =
        german ? (utf16 ? u"in einem Texteditor, der die Datei in UTF-16 speichert" : u"in einem Texteditor")
               : (utf16 ? u"in a text editor that saves the file in UTF-16" : u"in a text editor");
    const UnicodeString line =
        german ? (one ? u"Zeile " : u"Die Zeilen ") + numbers : (one ? u"Line " : u"Lines ") + numbers;
    switch (kind) {
        case Kind::Entry:
            if (german)
                return one ? u"Für den Eintrag in Zeile " + numbers +
                                 u" gilt vorerst der Standardwert.\nWählen Sie den Wert in den Optionen, wenn er dort "
                                 u"einstellbar ist; Ihre Wahl ersetzt die Zeile.\nOder berichtigen Sie die Zeile " +
                                 editor + u"."
                           : u"Für die Einträge in den Zeilen " + numbers +
                                 u" gelten vorerst die Standardwerte.\nWählen Sie die Werte in den Optionen, soweit "
                                 u"sie dort einstellbar sind; Ihre Wahl ersetzt die jeweilige Zeile.\nOder berichtigen "
                                 u"Sie die Zeilen " +
                                 editor + u".";
            return one ? u"For now, the entry on line " + numbers +
                             u" has its default value.\nChoose the value in the options if it can be set there; your "
                             u"choice replaces the line.\nOr correct the line " +
                             editor + u"."
                       : u"For now, the entries on lines " + numbers +
                             u" have their default values.\nChoose the values in the options where they can be set "
                             u"there; your choice replaces each line.\nOr correct the lines " +
                             editor + u".";
        case Kind::Header:
            if (german)
                return one ? line + u" ist die Überschrift eines Abschnitts.\nBerichtigen Sie die Zeile " + editor +
                                 u"."
                           : line + u" sind Überschriften von Abschnitten.\nBerichtigen Sie die Zeilen " + editor +
                                 u".";
            return one ? line + u" heads a section.\nCorrect the line " + editor + u"."
                       : line + u" head sections.\nCorrect the lines " + editor + u".";
        case Kind::Comment:
            if (german)
                return one ? line + u" ist ein Kommentar, keine Einstellung.\nBerichtigen Sie ihn " + editor +
                                 u".\nOder löschen Sie ihn dort."
                           : line + u" sind Kommentare, keine Einstellungen.\nBerichtigen Sie sie " + editor +
                                 u".\nOder löschen Sie sie dort.";
            return one ? line + u" is a comment, not a setting.\nCorrect it " + editor + u".\nOr delete it there."
                       : line + u" are comments, not settings.\nCorrect them " + editor + u".\nOr delete them there.";
        case Kind::Text:
            if (german)
                return one ? line + u" enthält keinen Eintrag, der sich lesen lässt.\nBerichtigen Sie die Zeile " +
                                 editor + u".\nOder löschen Sie sie dort."
                           : line + u" enthalten keinen Eintrag, der sich lesen lässt.\nBerichtigen Sie die Zeilen " +
                                 editor + u".\nOder löschen Sie sie dort.";
            return one ? line + u" holds no entry that can be read.\nCorrect the line " + editor +
                             u".\nOr delete it there."
                       : line + u" hold no entry that can be read.\nCorrect the lines " + editor +
                             u".\nOr delete them there.";
        case Kind::EightBitEntry:
            if (german)
                return one ? u"Der Eintrag in Zeile " + numbers +
                                 u" gilt nicht, und die Optionen ersetzen die Zeile nicht.\nLöschen Sie die Zeile " +
                                 editor +
                                 u", und tragen Sie den Wert dort ein.\nOder löschen Sie sie dort und wählen Sie den "
                                 u"Wert in den Optionen."
                           : u"Die Einträge in den Zeilen " + numbers +
                                 u" gelten nicht, und die Optionen ersetzen die Zeilen nicht.\nLöschen Sie die "
                                 u"Zeilen " +
                                 editor +
                                 u", und tragen Sie die Werte dort ein.\nOder löschen Sie sie dort und wählen Sie die "
                                 u"Werte in den Optionen.";
            return one ? u"The entry on line " + numbers +
                             u" does not count, and the options do not replace the line.\nDelete the line " + editor +
                             u", and enter the value there.\nOr delete it there and choose the value in the options."
                       : u"The entries on lines " + numbers +
                             u" do not count, and the options do not replace the lines.\nDelete the lines " + editor +
                             u", and enter the values there.\nOr delete them there and choose the values in the "
                             u"options.";
    }
    return UnicodeString();
}

// The file named in a sentence, with its native path beside a drive path.
UnicodeString FileNamed(LPCWSTR fileName, bool german) {
    const UnicodeString name = ProfileName(fileName);
    return (german ? u"der Datei „" + name + u"“" : u"of file \"" + name + u"\"") + Win32::NativePathNote(name);
}

// The line that tells why the file named so was not read: the read that failed, with the file and the
// system's reason, or the folder on its way that this account may not search, with the file; what mends
// it is ReadAdvice's.
UnicodeString ReadFailure(const Document& doc, const UnicodeString& name, bool german) {
    if (doc.unsearched.empty())
        return Win32::FileErrorText(Win32::FileAction::Read, name, doc.readError, UnicodeString(), false);
    // The folder by the file's own Windows name where it lies on the file's drive, else by its place.
    const std::string path = Win32::NativePath(name);
    std::u16string folder = name.str();
    for (std::size_t at = path.size(); at > doc.unsearched.size() && !folder.empty(); at = path.rfind('/', at - 1)) {
        const std::size_t cut = folder.rfind(u'\\');
        folder = cut != std::u16string::npos && cut > 2 ? folder.substr(0, cut) : std::u16string();
    }
    const UnicodeString shown = !folder.empty() && Win32::NativePath(UnicodeString(folder)) == doc.unsearched
                                    ? UnicodeString(folder)
                                    : Win32::WindowsPath(doc.unsearched);
    const UnicodeString reason = Win32::SystemErrorText(doc.readError);
    return german ? u"Der Ordner „" + shown + u"“" + Win32::NativePathNote(shown) + u" auf dem Weg zur Datei „" + name +
                        u"“ lässt sich nicht durchsuchen: " + reason
                  : u"Cannot search folder \"" + shown + u"\"" + Win32::NativePathNote(shown) +
                        u" on the way to file \"" + name + u"\". " + reason;
}

// What mends a file at the native path that this account was kept from reading, or the folder on its way
// that it may not search (Win32::Advice: the rights the settings need, to read and write the file, to
// read, search and write in the folder), with its leading blank; empty where nothing is to be advised.
std::string ReadAdvice(const Document& doc, const std::string& path) {
    if (doc.readError != ERROR_ACCESS_DENIED) return {};
    Win32::CAccessLook look;
    const bool folder = !doc.unsearched.empty();
    return Win32::LookAt(folder ? doc.unsearched : path, folder ? "rwx" : "rw", look) ? Win32::Advice(look)
                                                                                      : std::string();
}

SharedDocument Parsed(LPCWSTR fileName) {
    auto& cache = Cache();
    std::lock_guard guard(cache.lock);
    return Load(cache, ProfilePath(fileName)).doc;
}

}  // namespace

UnicodeString Win32::UnreadableProfileLines(LPCWSTR fileName, std::size_t* count) {
    const SharedDocument doc = Parsed(fileName);
    const std::vector<UnreadableLine>& lines = doc->unreadable;
    if (count) *count = lines.size();
    if (lines.empty()) return UnicodeString();
    const bool german = UiLanguage == TUiLanguage::German;
    UnicodeString file = FileNamed(fileName, german);
    // One sentence for each reason, the first naming the file; then what can be done, for each kind of line.
    UnicodeString text;
    using Why = UnreadableLine::Why;
    for (const Why why :
         {Why::UndefinedByte, Why::LoneSurrogate, Why::NullUnit, Why::CutUnit, Why::EightBitText, Why::EightBitTail}) {
        std::vector<UnreadableLine> these;
        std::copy_if(lines.begin(), lines.end(), std::back_inserter(these),
                     [why](const UnreadableLine& line) { return line.why == why; });
        if (these.empty()) continue;
        text += (text.IsEmpty() ? u"" : u" ") + UnreadableSentence(why, these, file, german);
        file = UnicodeString();
    }
    using Kind = UnreadableLine::Kind;
    for (const Kind kind : {Kind::Entry, Kind::EightBitEntry, Kind::Header, Kind::Comment, Kind::Text}) {
        std::vector<UnreadableLine> these;
        std::copy_if(lines.begin(), lines.end(), std::back_inserter(these),
                     [kind](const UnreadableLine& line) { return line.kind == kind; });
        if (!these.empty()) text += u"\n\n" + Advice(kind, these, doc->Utf16(), german);
    }
    return text;
}

UnicodeString Win32::UnreadableProfileReason(LPCWSTR fileName) {
    const SharedDocument doc = Parsed(fileName);
    if (doc->whole != WholeForm::NotRead) return UnicodeString();
    return ReadFailure(*doc, ProfileName(fileName), UiLanguage == TUiLanguage::German) +
           UnicodeString::FromUtf8(ReadAdvice(*doc, ProfilePath(fileName)));
}

UnicodeString Win32::UnreadableProfileFile(LPCWSTR fileName) {
    const SharedDocument doc = Parsed(fileName);
    if (doc->whole == WholeForm::Readable) return UnicodeString();
    const bool german = UiLanguage == TUiLanguage::German;
    const UnicodeString name = ProfileName(fileName);
    const UnicodeString file =
        (german ? u"Die Datei „" + name + u"“" : u"File \"" + name + u"\"") + Win32::NativePathNote(name);
    // After the way out that mends the file, the one that starts anew.
    const UnicodeString removed = german ? u"Oder entfernen Sie die Datei; sie wird dann mit den Standardeinstellungen "
                                           u"neu angelegt."
                                         : u"Or remove the file; it is then made anew with the default settings.";
    if (doc->whole == WholeForm::NotRead) {
        // The advice in a paragraph of its own; where there is none, whom to ask.
        const UnicodeString reason = ReadFailure(*doc, name, german);
        const std::string advice = ReadAdvice(*doc, ProfilePath(fileName));
        // A folder on the way: the rights the settings need in it, from its owner where nothing can be advised.
        if (!doc->unsearched.empty()) {
            const UnicodeString mend =
                !advice.empty() ? UnicodeString::FromUtf8(advice.substr(1))
                : german        ? UnicodeString(
                                      u"Bitten Sie den Eigentümer des Ordners, diesem Konto das Recht zu "
                                      u"geben, ihn zu lesen, zu durchsuchen und darin zu schreiben.")
                         : UnicodeString(u"Ask the folder's owner to let this account read, search and write in it.");
            return reason + u"\n\n" + mend;
        }
        // A writer that holds the file beyond the wait: nothing to mend but its end, and the file stays.
        if (doc->readError == ERROR_SHARING_VIOLATION)
            return reason + u"\n\n" +
                   (german ? u"Ein anderes Programm schreibt die Datei gerade und hält sie länger gesperrt, als "
                             u"gewartet wurde. Warten Sie, bis es fertig ist, oder beenden Sie es, und versuchen Sie "
                             u"es dann erneut."
                           : u"Another program is writing the file and has kept it locked for longer than was "
                             u"waited. Wait until it is done, or end it, then try again.");
        const UnicodeString mend =
            !advice.empty() ? UnicodeString::FromUtf8(advice.substr(1))
            : doc->readError != ERROR_ACCESS_DENIED
                ? (german ? u"Prüfen Sie das Laufwerk, auf dem die Datei liegt, und versuchen Sie es dann erneut."
                          : u"Check the drive that holds the file, then try again.")
                : (german
                       ? u"Bitten Sie den Eigentümer der Datei, diesem Konto das Recht zu geben, sie zu lesen und zu "
                         u"schreiben."
                       : u"Ask the file's owner to let this account read and write it.");
        return reason + u"\n\n" + mend + u"\n" + removed;
    }
    if (doc->whole == WholeForm::ZeroBytes) {
        const UnicodeString line = IntToStr(int(doc->zeroLine));
        const UnicodeString found =
            german ? file + (doc->zeroBytes ? u" enthält Nullbytes, das erste in Zeile " + line + u"."
                                            : u" enthält in Zeile " + line + u" ein Nullbyte.")
                   : file + (doc->zeroBytes ? u" holds zero bytes, the first on line " + line + u"."
                                            : u" holds a zero byte on line " + line + u".");
        const UnicodeString zeros = german ? (doc->zeroBytes ? u"die Nullbytes" : u"das Nullbyte")
                                           : (doc->zeroBytes ? u"zero bytes" : u"zero byte");
        // Where the file reads whole as UTF-16 too, the way out for either form.
        if (doc->utf16Too)
            return german
                       ? found +
                             u" 8-Bit-Text enthält keine Nullbytes, und als UTF-16 ohne Byte-Order-Mark lässt sich die "
                             u"Datei nicht sicher als Einstellungsdatei lesen: Zu wenig von ihrem Inhalt ist als "
                             u"Einstellungen erkennbar.\n\nIst die Datei 8-Bit-Text, löschen Sie " +
                             zeros +
                             u" in einem Texteditor.\nIst sie UTF-16-Text, speichern Sie sie in einem Texteditor in "
                             u"UTF-16 mit Byte-Order-Mark.\n" +
                             removed
                       : found +
                             u" 8-bit text holds no zero bytes, and as UTF-16 without a byte-order mark the file "
                             u"cannot "
                             u"safely be read as a settings file: too little of it can be recognised as "
                             u"settings.\n\nIf "
                             u"the file is 8-bit text, delete the " +
                             zeros +
                             u" in a text editor.\nIf it is UTF-16 text, save it in a text editor in UTF-16 with its "
                             u"byte-order mark.\n" +
                             removed;
        return german
                   ? found +
                         u" 8-Bit-Text enthält keine Nullbytes, und in UTF-16 oder UTF-32 lässt sich die Datei nicht "
                         u"lesen.\n\nLöschen Sie " +
                         zeros + u" in einem Texteditor.\n" + removed
                   : found +
                         u" 8-bit text holds no zero bytes, and the file does not read as UTF-16 or UTF-32.\n\nDelete "
                         u"the " +
                         zeros + u" in a text editor.\n" + removed;
    }
    const bool big = doc->whole == WholeForm::Utf32Be;
    if (german)
        return file + u" ist in UTF-32 gespeichert (" + (big ? u"Big" : u"Little") + u" Endian, " +
               (doc->wholeMark ? u"mit" : u"ohne") +
               u" Byte-Order-Mark); Einstellungen werden nur aus einer Datei in Codepage 1252, UTF-8 oder UTF-16 "
               u"gelesen.\n\nSpeichern Sie die Datei in einem Texteditor in UTF-8, UTF-16 oder Codepage 1252 "
               u"(ANSI).\n" +
               removed;
    return file + u" is in UTF-32 (" + (big ? u"big" : u"little") + u" endian, " +
           (doc->wholeMark ? u"with" : u"without") +
           u" its byte-order mark); settings are read only from a file in code page 1252, UTF-8 or UTF-16.\n\nSave "
           u"the file in a text editor in UTF-8, UTF-16 or code page 1252 (ANSI).\n" +
           removed;
}

DWORD Win32::ProfileFileError(LPCWSTR fileName) {
    const SharedDocument doc = Parsed(fileName);
    return doc->whole == WholeForm::Readable ? DWORD(ERROR_SUCCESS) : WholeError(*doc);
}

std::size_t Win32::ProfileParseCount() {
    auto& cache = Cache();
    std::lock_guard guard(cache.lock);
    return cache.parses;
}

void Win32::FailProfileReads(int error) { gFailedReads = error; }

void Win32::ResetProfileCache() {
    auto& cache = Cache();
    std::lock_guard guard(cache.lock);
    cache.files.clear();
}

// ---- the file held in memory

struct Win32::ProfileImage::Data {
    std::string path;
    SharedDocument read;            // the file as read or last stored
    std::unique_ptr<Document> doc;  // with the writes since, once there is one
    DefaultsGiven given;

    const Document& Current() const { return doc ? *doc : *read; }
};

Win32::ProfileImage::ProfileImage(LPCWSTR fileName) : data_(std::make_unique<Data>()) {
    data_->path = ProfilePath(fileName);
    auto& cache = Cache();
    std::lock_guard guard(cache.lock);
    data_->read = Load(cache, data_->path).doc;
}

Win32::ProfileImage::~ProfileImage() = default;

DWORD Win32::ProfileImage::GetString(LPCWSTR section, LPCWSTR key, LPCWSTR defaultValue, LPWSTR buffer,
                                     DWORD size) const {
    if (!buffer) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    return GetFrom(data_->Current(), data_->given, section, key, defaultValue, buffer, size);
}

BOOL Win32::ProfileImage::WriteString(LPCWSTR section, LPCWSTR key, LPCWSTR value) {
    if (!section) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    ApplyWrite(data_->Current(), data_->given, section, key, value, [this]() -> Document& {
        if (!data_->doc) data_->doc = std::make_unique<Document>(*data_->read);
        return *data_->doc;
    });
    return TRUE;
}

bool Win32::ProfileImage::Unreadable(LPCWSTR section, LPCWSTR key) const {
    const Document& doc = data_->Current();
    const std::size_t s = doc.FindSection(Fold(TrimSectionArgument(section)));
    if (s == Document::npos) return false;
    const std::size_t l = doc.FindLine(s, Fold(Trim(key)), true);
    return l != Document::npos && doc.lines[l].unreadable;
}

void Win32::ProfileImage::Chosen(LPCWSTR section, LPCWSTR key) {
    data_->given.erase({Fold(TrimSectionArgument(section)), Fold(Trim(key))});
}

bool Win32::ProfileImage::Changed() const {
    return data_->doc && (SerializedSize(*data_->doc) != SerializedSize(*data_->read) ||
                          Serialize(*data_->doc) != Serialize(*data_->read));
}

BOOL Win32::ProfileImage::Store(const std::function<void()>& asItWrites) {
    if (!data_->doc) return TRUE;
    std::string bytes = Serialize(*data_->doc);
    // Writes that put back what was there change nothing.
    if (bytes.size() == SerializedSize(*data_->read) && bytes == Serialize(*data_->read)) return TRUE;
    // A file that cannot be read as a whole is never written over.
    DWORD error = WholeError(*data_->read);
    if (data_->read->whole == WholeForm::Readable) {
        if (asItWrites) asItWrites();
        error = WriteRefused(data_->path);
    }
    if (error == ERROR_SUCCESS) {
        auto& cache = Cache();
        std::lock_guard guard(cache.lock);
        error = StoreCached(cache, data_->path, std::move(bytes));
        if (error == ERROR_SUCCESS) data_->read = cache.files[data_->path].doc;
    }
    if (error != ERROR_SUCCESS) {
        SetLastError(error);
        return FALSE;
    }
    data_->doc.reset();
    return TRUE;
}
