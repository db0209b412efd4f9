#include "platform/win32/Profile.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/rtl/Strings.h"
#include "platform/rtl/SysUtils.h"
#include "platform/win32/FileApi.h"
#include "platform/win32/FilePaths.h"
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

std::u16string Fold(const std::u16string& text) { return std::move(UnicodeString(text).UpperCase().str()); }

// Folded names compared as the reads of a start do it hundreds of times: their lengths first.
bool SameName(const std::u16string& a, const std::u16string& b) {
    return a.size() == b.size() && std::char_traits<char16_t>::compare(a.data(), b.data(), a.size()) == 0;
}

// One line of the file; entries carry their parsed key and value. A line that cannot be read (in
// neither UTF-8 nor code page 1252, or no UTF-16 text) keeps the file's bytes: it is written back as it
// was, its text serves only to find its section or key.
struct Line {
    std::u16string raw;
    std::string unreadable;
    bool entry = false;
    std::u16string key;
    std::u16string keyFold;
    std::u16string value;
};

struct Section {
    std::u16string name;  // empty for the lines before the first header
    std::u16string nameFold;
    bool hasHeader = false;
    std::u16string header;
    std::string headerUnreadable;  // as Line::unreadable
    std::vector<Line> lines;

    // The line a key reads from.
    Line* Find(const std::u16string& keyFold) {
        for (auto& line : lines)
            if (line.entry && SameName(line.keyFold, keyFold) && line.unreadable.empty()) return &line;
        return nullptr;
    }
    // The line a write of the key goes to: the one it reads from, else one of it that cannot be read.
    Line* FindForWrite(const std::u16string& keyFold) {
        if (Line* line = Find(keyFold)) return line;
        for (auto& line : lines)
            if (line.entry && SameName(line.keyFold, keyFold)) return &line;
        return nullptr;
    }
};

// How the file is written back: in code page 1252, as Windows reads an ini file, in UTF-8, as an editor
// may save it, with or without a byte-order mark, or in UTF-16 with its mark, as Windows writes a file
// that has it.
enum class TextForm { Cp1252, Utf8, Utf8WithMark, Utf16Le, Utf16Be };

constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";
constexpr std::string_view kUtf16LeMark = "\xFF\xFE";
constexpr std::string_view kUtf16BeMark = "\xFE\xFF";

// A line that cannot be read: its number (from 1) and why, with the byte that code page 1252 leaves
// undefined or the surrogate without its pair.
struct UnreadableLine {
    enum class Why { UndefinedByte, LoneSurrogate, CutUnit };
    std::size_t number;
    Why why;
    unsigned value = 0;
};

struct Document {
    TextForm form = TextForm::Cp1252;  // a new file's too
    std::vector<Section> sections;
    std::vector<UnreadableLine> unreadable;

    Section* Find(const std::u16string& nameFold) {
        for (auto& s : sections)
            if (s.hasHeader && SameName(s.nameFold, nameFold)) return &s;
        return nullptr;
    }
};

// The defaults that reads gave of keys whose lines all cannot be read, by folded section and key. A
// write of that value puts back nothing new: the line stays as the file holds it.
using DefaultsGiven = std::map<std::pair<std::u16string, std::u16string>, std::u16string>;

std::u16string StripQuotes(std::u16string value) {
    if (value.size() >= 2 && (value.front() == u'"' || value.front() == u'\'') && value.back() == value.front())
        return value.substr(1, value.size() - 2);
    return value;
}

// Whether code page 1252 gives the byte a character: all but 0x81, 0x8D, 0x8F, 0x90 and 0x9D, which
// the conversion passes on as C1 controls.
bool DefinedInCp1252(unsigned char byte) { return byte < 0x80 || byte >= 0xA0 || Cp1252HighToUtf16(byte) != byte; }

// A line's text, for every reader of a profile file alike, line by line as an editor or a script may
// have written each: UTF-8 when its bytes are well-formed UTF-8 (text in code page 1252 with letters
// beyond ASCII practically never is), else code page 1252; nothing when it holds a byte that code
// page 1252 leaves undefined, where it reads neither way. Sets utf8 where it read UTF-8 beyond ASCII.
std::optional<std::u16string> ReadLine(std::string_view bytes, bool& utf8) {
    utf8 = false;
    if (std::none_of(bytes.begin(), bytes.end(), [](char c) { return (c & 0x80) != 0; }))
        return std::u16string(bytes.begin(), bytes.end());
    // The decoder is lenient (a broken sequence gives U+FFFD, an overlong form its character): the
    // bytes are UTF-8 only when their text encodes back to them.
    UnicodeString text = UnicodeString::FromUtf8(bytes);
    if (text.ToUtf8() == bytes) {
        utf8 = true;
        return std::move(text.str());
    }
    if (std::any_of(bytes.begin(), bytes.end(), [](char c) { return !DefinedInCp1252(static_cast<unsigned char>(c)); }))
        return std::nullopt;
    return UnicodeString(AnsiString(std::string(bytes))).str();
}

// A line's bytes in code page 1252, where they read back as the line (not as UTF-8, nor a character
// that code page 1252 lacks as "?").
std::optional<std::string> InCp1252(const std::u16string& line) {
    std::string bytes = AnsiString(UnicodeString(line)).str();
    bool utf8 = false;
    const auto read = ReadLine(bytes, utf8);
    if (!read || *read != line) return std::nullopt;
    return bytes;
}

// Adds a line of the file with its text; unreadable holds the file's bytes of a line that cannot be
// read. A header starts a section, any other line goes to the last one.
void AddLine(Document& doc, std::u16string&& text, std::string&& unreadable) {
    const std::u16string trimmed = Trim(text);
    if (!trimmed.empty() && trimmed.front() == u'[') {
        Section s;
        const auto close = trimmed.find(u']');
        s.name = Trim(
            std::u16string_view(trimmed).substr(1, close == std::u16string::npos ? std::u16string::npos : close - 1));
        s.nameFold = Fold(s.name);
        s.hasHeader = true;
        s.header = std::move(text);
        s.headerUnreadable = std::move(unreadable);
        doc.sections.push_back(std::move(s));
        return;
    }
    Line line;
    line.raw = std::move(text);
    line.unreadable = std::move(unreadable);
    // A key line has an "="; comments and other lines are kept as they are but are no keys.
    const auto eq = trimmed.find(u'=');
    if (!trimmed.empty() && trimmed.front() != u';' && eq != std::u16string::npos) {
        line.entry = true;
        line.key = Trim(std::u16string_view(trimmed).substr(0, eq));
        line.value = StripQuotes(Trim(std::u16string_view(trimmed).substr(eq + 1)));
        line.keyFold = Fold(line.key);
    }
    doc.sections.back().lines.push_back(std::move(line));
}

bool IsHighSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLowSurrogate(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// The first code unit that is half of a surrogate pair without the other half (0: none).
char16_t LoneSurrogate(std::u16string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (IsHighSurrogate(text[i]) && i + 1 < text.size() && IsLowSurrogate(text[i + 1]))
            ++i;
        else if (IsHighSurrogate(text[i]) || IsLowSurrogate(text[i]))
            return text[i];
    }
    return 0;
}

// A file that begins with the mark of UTF-16, as Windows reads it: code units in the mark's byte order,
// lines that end in CR LF, LF or CR. A line with a surrogate that lacks its other half, and the line
// that the file ends inside a code unit of, cannot be read.
Document ParseUtf16(std::string_view bytes) {
    Document doc;
    doc.sections.emplace_back();
    const bool bigEndian = bytes.starts_with(kUtf16BeMark);
    doc.form = bigEndian ? TextForm::Utf16Be : TextForm::Utf16Le;
    bytes.remove_prefix(kUtf16LeMark.size());
    const std::size_t units = bytes.size() / 2;
    const bool cut = bytes.size() % 2 != 0;
    const auto unit = [bytes, bigEndian](std::size_t i) {
        const auto first = static_cast<unsigned char>(bytes[2 * i]),
                   second = static_cast<unsigned char>(bytes[2 * i + 1]);
        return char16_t(bigEndian ? first << 8 | second : second << 8 | first);
    };
    std::size_t number = 0;
    bool cutTaken = false;
    for (std::size_t at = 0; at < units;) {
        std::size_t end = at;
        std::u16string text;
        for (char16_t c; end < units && (c = unit(end)) != u'\r' && c != u'\n'; ++end) text.push_back(c);
        ++number;
        std::string unreadable;
        if (end == units && cut) {
            unreadable = bytes.substr(2 * at);
            doc.unreadable.push_back({number, UnreadableLine::Why::CutUnit});
            cutTaken = true;
        } else if (const char16_t lone = LoneSurrogate(text)) {
            unreadable = bytes.substr(2 * at, 2 * (end - at));
            doc.unreadable.push_back({number, UnreadableLine::Why::LoneSurrogate, lone});
        }
        AddLine(doc, std::move(text), std::move(unreadable));
        at = end < units && unit(end) == u'\r' && end + 1 < units && unit(end + 1) == u'\n' ? end + 2 : end + 1;
    }
    // The byte that is left after the last line end is a line of its own.
    if (cut && !cutTaken) {
        doc.unreadable.push_back({number + 1, UnreadableLine::Why::CutUnit});
        AddLine(doc, std::u16string(), std::string(bytes.substr(2 * units)));
    }
    return doc;
}

Document Parse(const std::string& bytes) {
    if (bytes.starts_with(kUtf16LeMark) || bytes.starts_with(kUtf16BeMark)) return ParseUtf16(bytes);
    Document doc;
    doc.sections.emplace_back();
    std::string_view rest(bytes);
    // The mark is no part of the first line, whichever form that line and the others are in.
    if (rest.starts_with(kUtf8Mark)) {
        doc.form = TextForm::Utf8WithMark;
        rest.remove_prefix(kUtf8Mark.size());
    }
    for (std::size_t number = 1; !rest.empty(); ++number) {
        // Lines end in CR LF, LF or a lone CR.
        const std::size_t end = std::min(rest.find_first_of("\r\n"), rest.size());
        std::string_view bytesOfLine = rest.substr(0, end);
        rest.remove_prefix(std::min(rest.size(), end + (rest.substr(end).starts_with("\r\n") ? 2 : 1)));
        // A mark that starts another line is what is left of a file pasted on.
        if (bytesOfLine.starts_with(kUtf8Mark)) bytesOfLine.remove_prefix(kUtf8Mark.size());
        bool utf8 = false;
        std::optional<std::u16string> read = ReadLine(bytesOfLine, utf8);
        std::string unreadable;
        if (utf8 && doc.form == TextForm::Cp1252) doc.form = TextForm::Utf8;
        if (!read) {
            unreadable = bytesOfLine;
            const auto undefined = std::find_if(bytesOfLine.begin(), bytesOfLine.end(),
                                                [](char c) { return !DefinedInCp1252(static_cast<unsigned char>(c)); });
            doc.unreadable.push_back(
                {number, UnreadableLine::Why::UndefinedByte, static_cast<unsigned char>(*undefined)});
            read = UnicodeString(AnsiString(unreadable)).str();
        }
        AddLine(doc, std::move(*read), std::move(unreadable));
    }
    return doc;
}

// The bytes of a file read in UTF-16: its mark, then each line in the mark's byte order; a line that
// could not be read as the file held it, the one that the file ended inside a code unit of last, after
// the lines added since.
std::string SerializeUtf16(const Document& doc) {
    const bool bigEndian = doc.form == TextForm::Utf16Be;
    std::string bytes(bigEndian ? kUtf16BeMark : kUtf16LeMark);
    const auto put = [&bytes, bigEndian](std::u16string_view text) {
        for (const char16_t c : text) {
            const char high = char(c >> 8), low = char(c & 0xFF);
            bytes += bigEndian ? high : low;
            bytes += bigEndian ? low : high;
        }
    };
    std::string cut;
    const auto line = [&](const std::u16string& text, const std::string& unreadable) {
        if (unreadable.size() % 2 != 0) {
            cut = unreadable;
            return;
        }
        if (unreadable.empty())
            put(text);
        else
            bytes += unreadable;
        put(u"\r\n");
    };
    for (const auto& s : doc.sections) {
        if (s.hasHeader) line(s.header, s.headerUnreadable);
        for (const auto& l : s.lines) line(l.raw, l.unreadable);
    }
    return bytes + cut;
}

// The file's bytes: in UTF-16 where it was read so; in code page 1252 where it was read so and every
// line reads back the same in it, else in UTF-8 (its mark kept). A line that could not be read stays
// as the file held it.
std::string Serialize(const Document& doc) {
    if (doc.form == TextForm::Utf16Le || doc.form == TextForm::Utf16Be) return SerializeUtf16(doc);
    const auto eachLine = [&doc](const auto& put) {
        for (const auto& s : doc.sections) {
            if (s.hasHeader && !put(s.header, s.headerUnreadable)) return false;
            for (const auto& line : s.lines)
                if (!put(line.raw, line.unreadable)) return false;
        }
        return true;
    };
    std::string bytes;
    if (doc.form == TextForm::Cp1252 && eachLine([&bytes](const std::u16string& text, const std::string& unreadable) {
            if (!unreadable.empty()) {
                bytes += unreadable + "\r\n";
                return true;
            }
            const auto line = InCp1252(text);
            if (line) bytes += *line + "\r\n";
            return line.has_value();
        }))
        return bytes;
    bytes = doc.form == TextForm::Utf8WithMark ? std::string(kUtf8Mark) : std::string();
    eachLine([&bytes](const std::u16string& text, const std::string& unreadable) {
        bytes += (unreadable.empty() ? UnicodeString(text).ToUtf8() : unreadable) + "\r\n";
        return true;
    });
    return bytes;
}

struct FileStamp {
    bool exists = false;
    dev_t dev = 0;
    ino_t ino = 0;
    off_t size = 0;
    timespec mtime{};

    bool operator==(const FileStamp& o) const {
        return exists == o.exists && dev == o.dev && ino == o.ino && size == o.size && mtime.tv_sec == o.mtime.tv_sec &&
               mtime.tv_nsec == o.mtime.tv_nsec;
    }
};

FileStamp StampOf(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return {};
    return FileStamp{true, st.st_dev, st.st_ino, st.st_size, st.st_mtim};
}

struct CachedFile {
    FileStamp stamp;
    Document doc;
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

bool ReadAll(const std::string& path, std::string& out) {
    const int fd = Win32::OpenNative(path, O_RDONLY, 0, true, ERROR_ALREADY_EXISTS);
    if (fd < 0) return false;
    char buffer[1 << 14];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) {
            ::close(fd);
            return got == 0;
        }
        out.append(buffer, std::size_t(got));
    }
}

// The parsed file, read again when its stamp changed. Caller holds the cache lock.
CachedFile& Load(ProfileCache& cache, const std::string& path) {
    const FileStamp stamp = StampOf(path);
    auto found = cache.files.find(path);
    if (found != cache.files.end() && found->second.stamp == stamp) return found->second;
    std::string bytes;
    if (stamp.exists && !ReadAll(path, bytes)) bytes.clear();
    ++cache.parses;
    CachedFile& entry = cache.files[path];
    entry.stamp = stamp;
    entry.doc = Parse(bytes);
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
    for (const auto& name : names) {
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

DWORD CopyValue(const std::u16string& value, LPWSTR buffer, DWORD size) {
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
DWORD GetFrom(Document& doc, DefaultsGiven& given, LPCWSTR section, LPCWSTR key, LPCWSTR defaultValue, LPWSTR buffer,
              DWORD size) {
    if (!section) {
        std::vector<std::u16string> names;
        for (const auto& s : doc.sections)
            if (s.hasHeader) names.push_back(s.name);
        return CopyList(names, buffer, size);
    }
    Section* found = doc.Find(Fold(TrimSectionArgument(section)));
    if (!key) {
        std::vector<std::u16string> names;
        if (found)
            for (const auto& line : found->lines)
                if (line.entry && line.unreadable.empty()) names.push_back(line.key);
        return CopyList(names, buffer, size);
    }
    if (found) {
        const std::u16string keyFold = Fold(Trim(key));
        if (const Line* line = found->Find(keyFold)) return CopyValue(line->value, buffer, size);
        if (!doc.unreadable.empty() && found->FindForWrite(keyFold))
            given[{found->nameFold, keyFold}] = DefaultOf(defaultValue);
    }
    return CopyValue(DefaultOf(defaultValue), buffer, size);
}

// A write into the parsed file (section not null); false when it has nothing to do. A line that cannot
// be read stays where the value is the default that a read of its key gave.
bool ApplyWrite(Document& doc, const DefaultsGiven& given, LPCWSTR section, LPCWSTR key, LPCWSTR value) {
    const std::u16string sectionName = TrimSectionArgument(section);
    Section* target = doc.Find(Fold(sectionName));
    // Deleting keeps the comment and other lines that are no keys.
    const auto dropKeys = [](std::vector<Line>& lines) {
        std::erase_if(lines, [](const Line& line) { return line.entry; });
    };
    if (!key) {
        if (!target) return false;
        std::vector<Line> kept = std::move(target->lines);
        dropKeys(kept);
        const auto at = doc.sections.begin() + (target - doc.sections.data());
        std::vector<Line>& before = std::prev(at)->lines;
        before.insert(before.end(), kept.begin(), kept.end());
        doc.sections.erase(at);
        return true;
    }
    const std::u16string keyName = Trim(key);
    const std::u16string keyFold = Fold(keyName);
    Line* line = target ? target->FindForWrite(keyFold) : nullptr;
    if (value && line && !line->unreadable.empty()) {
        const auto read = given.find({target->nameFold, keyFold});
        if (read != given.end() && read->second == value) return false;
    }
    if (!value) {
        if (!line) return false;
        target->lines.erase(target->lines.begin() + (line - target->lines.data()));
    } else if (line) {
        line->raw = line->key + u"=" + value;
        line->unreadable.clear();
    } else {
        if (!target) {
            // A new section goes at the end, right after the last line.
            Section s;
            s.name = sectionName;
            s.nameFold = Fold(sectionName);
            s.hasHeader = true;
            s.header = u"[" + sectionName + u"]";
            doc.sections.push_back(std::move(s));
            target = &doc.sections.back();
        }
        // A new key follows the last key of its section (or its header), before the comment and
        // blank lines that close the section.
        auto at = target->lines.begin();
        for (auto it = target->lines.begin(); it != target->lines.end(); ++it)
            if (it->entry) at = std::next(it);
        target->lines.insert(at, Line{keyName + u"=" + value, {}, true, keyName, keyFold, {}});
    }
    return true;
}

// Why the file cannot be written before trying: no path, or read-only; else ERROR_SUCCESS.
DWORD WriteRefused(const std::string& path) {
    if (path.empty()) return ERROR_PATH_NOT_FOUND;
    return Win32::IsReadOnlyNative(path) ? ERROR_ACCESS_DENIED : ERROR_SUCCESS;
}

// Writes the file's new contents and caches them as the file now reads, so a value reads back
// now as it will after a restart. Caller holds the cache lock and has found the file writable.
DWORD StoreCached(ProfileCache& cache, const std::string& path, const std::string& bytes) {
    if (const DWORD error = Win32::StoreFileNative(path, bytes); error != ERROR_SUCCESS) return error;
    CachedFile& entry = cache.files[path];
    entry.doc = Parse(bytes);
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
    SetLastError(file.stamp.exists ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND);
    return GetFrom(file.doc, file.given, section, key, defaultValue, buffer, size);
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
    Document doc = file.doc;  // changed on a copy: a failed write leaves the cache as the file is
    if (!ApplyWrite(doc, file.given, section, key, value)) return TRUE;
    if (const DWORD error = StoreCached(cache, path, Serialize(doc)); error != ERROR_SUCCESS) {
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

// The sentence on the lines that cannot be read for one reason; of names the file, or is empty where
// a sentence before named it.
UnicodeString UnreadableSentence(UnreadableLine::Why why, const std::vector<UnreadableLine>& lines,
                                 const UnicodeString& of, bool german) {
    using Why = UnreadableLine::Why;
    const UnicodeString file = of.IsEmpty() ? UnicodeString() : u" " + of;
    if (lines.size() == 1) {
        const UnicodeString line = (german ? u"Zeile " : u"Line ") + IntToStr(int(lines[0].number)) + file;
        const UnicodeString value = u"0x" + IntToHex(int(lines[0].value), why == Why::UndefinedByte ? 2 : 4);
        switch (why) {
            case Why::UndefinedByte:
                return german ? line + u" lässt sich weder als UTF-8 noch als Codepage 1252 lesen; ihr Byte " + value +
                                    u" steht in Codepage 1252 für kein Zeichen."
                              : line + u" reads neither as UTF-8 nor as code page 1252; its byte " + value +
                                    u" stands for no character in code page 1252.";
            case Why::LoneSurrogate:
                return german ? line + u" ist kein gültiger UTF-16-Text; ihre Codeeinheit " + value +
                                    u" ist die Hälfte eines Surrogatpaars, dessen andere Hälfte fehlt."
                              : line + u" is no valid UTF-16 text; its code unit " + value +
                                    u" is half of a surrogate pair whose other half is missing.";
            case Why::CutUnit:
                return german ? line + u" ist abgeschnitten; die Datei endet mitten in einem UTF-16-Zeichen."
                              : line + u" is cut off; the file ends inside a UTF-16 character.";
        }
    }
    UnicodeString numbers;
    for (std::size_t i = 0; i < lines.size(); ++i)
        numbers += (i == 0                 ? u""
                    : i + 1 < lines.size() ? u", "
                    : german               ? u" und "
                                           : u" and ") +
                   IntToStr(int(lines[i].number));
    const UnicodeString these = (german ? u"Die Zeilen " : u"Lines ") + numbers + file;
    if (why == Why::LoneSurrogate)
        return german ? these +
                            u" sind kein gültiger UTF-16-Text; jede enthält die Hälfte eines Surrogatpaars, dessen "
                            u"andere Hälfte fehlt."
                      : these +
                            u" are no valid UTF-16 text; each holds half of a surrogate pair whose other half is "
                            u"missing.";
    return german ? these +
                        u" lassen sich weder als UTF-8 noch als Codepage 1252 lesen; jede enthält ein Byte, das in "
                        u"Codepage 1252 für kein Zeichen steht (0x81, 0x8D, 0x8F, 0x90 oder 0x9D)."
                  : these +
                        u" read neither as UTF-8 nor as code page 1252; each holds a byte that stands for no "
                        u"character in code page 1252 (0x81, 0x8D, 0x8F, 0x90 or 0x9D).";
}

}  // namespace

UnicodeString Win32::UnreadableProfileLines(LPCWSTR fileName) {
    std::vector<UnreadableLine> lines;
    {
        auto& cache = Cache();
        std::lock_guard guard(cache.lock);
        lines = Load(cache, ProfilePath(fileName)).doc.unreadable;
    }
    if (lines.empty()) return UnicodeString();
    const bool german = UiLanguage == TUiLanguage::German;
    const UnicodeString name = ProfileName(fileName);
    UnicodeString file =
        (german ? u"der Datei „" + name + u"“" : u"of file \"" + name + u"\"") + Win32::NativePathNote(name);
    // One sentence for each reason, the first naming the file.
    UnicodeString text;
    using Why = UnreadableLine::Why;
    for (const Why why : {Why::UndefinedByte, Why::LoneSurrogate, Why::CutUnit}) {
        std::vector<UnreadableLine> these;
        std::copy_if(lines.begin(), lines.end(), std::back_inserter(these),
                     [why](const UnreadableLine& line) { return line.why == why; });
        if (these.empty()) continue;
        text += (text.IsEmpty() ? u"" : u" ") + UnreadableSentence(why, these, file, german);
        file = UnicodeString();
    }
    return text;
}

std::size_t Win32::ProfileParseCount() {
    auto& cache = Cache();
    std::lock_guard guard(cache.lock);
    return cache.parses;
}

void Win32::ResetProfileCache() {
    auto& cache = Cache();
    std::lock_guard guard(cache.lock);
    cache.files.clear();
}

// ---- the file held in memory

struct Win32::ProfileImage::Data {
    std::string path;
    Document doc;
    std::string stored;  // the contents as last read or written
    DefaultsGiven given;
};

Win32::ProfileImage::ProfileImage(LPCWSTR fileName) : data_(std::make_unique<Data>()) {
    data_->path = ProfilePath(fileName);
    auto& cache = Cache();
    std::lock_guard guard(cache.lock);
    data_->doc = Load(cache, data_->path).doc;
    data_->stored = Serialize(data_->doc);
}

Win32::ProfileImage::~ProfileImage() = default;

DWORD Win32::ProfileImage::GetString(LPCWSTR section, LPCWSTR key, LPCWSTR defaultValue, LPWSTR buffer,
                                     DWORD size) const {
    if (!buffer) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    return GetFrom(data_->doc, data_->given, section, key, defaultValue, buffer, size);
}

BOOL Win32::ProfileImage::WriteString(LPCWSTR section, LPCWSTR key, LPCWSTR value) {
    if (!section) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // Parsed again, so that the value reads back as it will from the file.
    if (ApplyWrite(data_->doc, data_->given, section, key, value)) data_->doc = Parse(Serialize(data_->doc));
    return TRUE;
}

bool Win32::ProfileImage::Unreadable(LPCWSTR section, LPCWSTR key) const {
    Section* found = data_->doc.Find(Fold(TrimSectionArgument(section)));
    const Line* line = found ? found->FindForWrite(Fold(Trim(key))) : nullptr;
    return line && !line->unreadable.empty();
}

void Win32::ProfileImage::Chosen(LPCWSTR section, LPCWSTR key) {
    data_->given.erase({Fold(TrimSectionArgument(section)), Fold(Trim(key))});
}

bool Win32::ProfileImage::Changed() const { return Serialize(data_->doc) != data_->stored; }

BOOL Win32::ProfileImage::Store() {
    std::string bytes = Serialize(data_->doc);
    if (bytes == data_->stored) return TRUE;
    if (const DWORD error = WriteRefused(data_->path); error != ERROR_SUCCESS) {
        SetLastError(error);
        return FALSE;
    }
    auto& cache = Cache();
    std::lock_guard guard(cache.lock);
    if (const DWORD error = StoreCached(cache, data_->path, bytes); error != ERROR_SUCCESS) {
        SetLastError(error);
        return FALSE;
    }
    data_->stored = std::move(bytes);
    return TRUE;
}
