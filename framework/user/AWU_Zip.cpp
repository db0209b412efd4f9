/*
 * Builds a ZIP archive in one pass over its source files, going back only to complete headers.
 * OpenZipForWriting hands out the archive state, AddFileToZip writes a provisional local header,
 * streams the data behind it and then rewrites the header with CRC and sizes, and FinishZip
 * appends the central directory and frees the state. The entry list collects what the directory
 * needs, and an entry joins it only when it is wholly written. The write position must follow the
 * bytes written, because the offsets in the directory and the return after a header rewrite are
 * taken from it.
 */
#include "framework/user/AWU_Zip.h"

#include <array>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/vcl/Streams.h"
#include "platform/win32/FileApi.h"
#include "platform/win32/FilePaths.h"
#include "platform/zlib/RawDeflate.h"

namespace AWU {

// Compressor of the deflated entries: made at the first one and reused by every later one.
struct TState {
    Zlib::RawDeflate deflate{8};
};

namespace {

// Size of a read and of the compressor's output buffer, so memory use does not grow with the
// source file.
constexpr std::size_t PieceSize = 16 * 1024;
// Largest value that the 32-bit size and offset fields hold; larger ones are refused before they
// are cast to DWORD.
constexpr std::uint64_t Max32 = 0xFFFFFFFFu;
// The end record gives the number of entries in 16 bits.
constexpr std::size_t MaxEntries = 0xFFFF;

constexpr WORD VersionMadeBy = 0x0B17;
constexpr WORD VersionNeeded = 20;
constexpr WORD FlagMaxCompression = 0x0002;  // deflate level 8 or 9
constexpr WORD FlagSizesFollow = 0x0008;
constexpr WORD FlagUtf8Name = 0x0800;
constexpr WORD MethodStored = 0;
constexpr WORD MethodDeflated = 8;

// Signature 4, version 2, shared fields 22 and extra length 2 make 30 bytes. AddFileToZip advances
// the write position by this constant, so it must change together with LocalHeader.
constexpr std::size_t LocalHeaderSize = 30;
// Tag 2, length 2, flag byte 1 and three times of 4 bytes make 17. The length written inside the
// field is 13, as it leaves out tag and length.
constexpr std::size_t LocalExtraSize = 17;

// What the local and the central header of one file are made from. Between the two writes of the
// local header the name must not change, or the second would differ in length and run into the
// data.
struct Entry {
    WORD flags = 0;
    WORD method = 0;
    WORD dosTime = 0;
    WORD dosDate = 0;
    DWORD crc = 0;
    DWORD compressedSize = 0;
    DWORD uncompressedSize = 0;
    std::string name;                               // UTF-8
    DWORD modified = 0, accessed = 0, created = 0;  // seconds since 1970, low 32 bits
    DWORD externalAttributes = 0;
    DWORD localHeaderOffset = 0;
};

// Low byte first, as the format wants, whatever the machine's own order: 0x0B17 goes out as 17 0B.
void Put16(std::string& out, WORD v) {
    out += char(v & 0xFF);
    out += char(v >> 8);
}

void Put32(std::string& out, DWORD v) {
    for (int shift = 0; shift < 32; shift += 8) out += char((v >> shift) & 0xFF);
}

// The fields that the local and the central header share, in the same order.
void PutEntryFields(std::string& h, const Entry& e) {
    Put16(h, e.flags);
    Put16(h, e.method);
    Put16(h, e.dosTime);
    Put16(h, e.dosDate);
    Put32(h, e.crc);
    Put32(h, e.compressedSize);
    Put32(h, e.uncompressedSize);
    // Cannot be cut off here, since AddFileToZip refuses names over 0xFFFF bytes.
    Put16(h, WORD(e.name.size()));
}

std::string LocalHeader(const Entry& e) {
    std::string h("PK\x03\x04", 4);
    Put16(h, VersionNeeded);
    PutEntryFields(h, e);
    Put16(h, LocalExtraSize);
    h += e.name;
    h += "UT";  // extended time stamp: modification, access and creation time
    Put16(h, 13);
    h += char(0x07);
    Put32(h, e.modified);
    Put32(h, e.accessed);
    Put32(h, e.created);
    return h;
}

std::string CentralHeader(const Entry& e) {
    std::string h("PK\x01\x02", 4);
    Put16(h, VersionMadeBy);
    Put16(h, VersionNeeded);
    PutEntryFields(h, e);
    // Extra field length: tag 2, length 2, flag byte 1 and one time of 4 bytes.
    Put16(h, 9);
    Put16(h, 0);  // comment
    Put16(h, 0);  // disk number start
    Put16(h, 0);  // internal attributes
    Put32(h, e.externalAttributes);
    Put32(h, e.localHeaderOffset);
    h += e.name;
    h += "UT";  // central form carries the modification time only
    Put16(h, 5);
    // The same flag byte as in the local header, although just one time follows: it tells which
    // times the local field holds, while the length 5 tells what is here.
    h += char(0x07);
    Put32(h, e.modified);
    return h;
}

// The entry count stands twice, for this disk and for the whole archive, which are the same as
// there is one disk. Without entries this 22-byte record is the whole archive.
std::string EndRecord(std::size_t entries, DWORD directorySize, DWORD directoryOffset) {
    std::string h("PK\x05\x06", 4);
    Put16(h, 0);
    Put16(h, 0);
    Put16(h, WORD(entries));
    Put16(h, WORD(entries));
    Put32(h, directorySize);
    Put32(h, directoryOffset);
    Put16(h, 0);
    return h;
}

// FILETIME counts steps of 100 ns from 1601. The ticks 116444736000000000 give 11644473600 seconds
// and thus 0, the start of 1970; earlier times come out negative.
std::int64_t UnixSeconds(const FILETIME& t) {
    constexpr std::int64_t TicksPerSecond = 10000000;
    constexpr std::int64_t From1601To1970 = 11644473600;
    const std::uint64_t ticks = (std::uint64_t(t.dwHighDateTime) << 32) | t.dwLowDateTime;
    return std::int64_t(ticks / TicksPerSecond) - From1601To1970;
}

// DOS date and time of the file system's UTC time; DOS dates start in 1980, so earlier times
// are given as its first day.
void SetDosTime(Entry& e, std::int64_t unixSeconds) {
    using namespace std::chrono;
    const sys_seconds first = sys_days(year(1980) / January / 1);
    sys_seconds t{seconds(unixSeconds)};
    if (t < first) t = first;
    const sys_days day = floor<days>(t);
    const year_month_day ymd(day);
    const hh_mm_ss hms(t - day);
    // Years since 1980 go above bit 9, the month above bit 5 and the day below: 15 March 2024
    // gives 44, 3 and 15, together 0x586F.
    e.dosDate = WORD(((int(ymd.year()) - 1980) << 9) | (unsigned(ymd.month()) << 5) | unsigned(ymd.day()));
    // The seconds have five bits and are stored halved, so odd ones are rounded down: 13:45:31
    // gives 13, 45 and 15, together 0x6DAF.
    e.dosTime = WORD((hms.hours().count() << 11) | (hms.minutes().count() << 5) | (hms.seconds().count() / 2));
}

// The low byte keeps the DOS attributes and the upper half holds a Unix file mode, so that both
// kinds of system find their own. A writable file with the archive bit 0x20 gives 0x81800020.
DWORD ExternalAttributes(DWORD attributes) {
    constexpr DWORD Kept = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | 0x04 /* system */ |
                           FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_ARCHIVE;
    DWORD result = attributes & Kept;
    result |= (attributes & FILE_ATTRIBUTE_DIRECTORY) ? 0x40000000 : 0x80000000;
    result |= 0x01000000;                                               // owner may read
    if (!(attributes & FILE_ATTRIBUTE_READONLY)) result |= 0x00800000;  // owner may write
    return result;
}

// ZIP names separate folders with "/". The exchange is made before the conversion, so the byte
// length checked later is that of the final name.
std::string ToZipName(const UnicodeString& name) {
    std::u16string text = name.str();
    for (auto& c : text)
        if (c == u'\\') c = u'/';
    return UnicodeString(std::move(text)).ToUtf8();
}

// Decides whether the entry needs the UTF-8 flag; a pure ASCII name reads the same without it.
bool IsAscii(const std::string& text) {
    for (char c : text)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}

}  // namespace

struct TZip {
    std::unique_ptr<Classes::TFileStream> file;
    std::uint64_t writePosition = 0;  // kept wide so that passing 4 GB is seen, not wrapped
    std::vector<Entry> entries;
    std::array<char, PieceSize> output{};
    std::optional<TState> state;

    bool Write(const std::string& bytes) { return Write(bytes.data(), bytes.size()); }
    // Only landing exactly on the wanted position counts as success.
    bool SeekTo(std::uint64_t position) {
        return file->Seek(std::int64_t(position), Classes::soBeginning) == std::int64_t(position);
    }
    // A short write is a failure too. The write position is not moved here; the callers add what
    // they wrote.
    bool Write(const char* data, std::size_t size) {
        return file->Write(data, std::int64_t(size)) == std::int64_t(size);
    }

    // Streams the source into the archive and sets the entry's CRC and sizes: ZR_OK, ZR_READ or
    // ZR_WRITE; `written` counts the bytes that went into the archive either way.
    DWORD WriteData(Classes::TFileStream& source, Entry& e, std::uint64_t& written) {
        std::array<char, PieceSize> input;
        std::uint64_t read = 0;
        DWORD crc = 0;
        auto sink = [&](const char* data, std::size_t size) {
            written += size;
            return Write(data, size);
        };
        // The compressor is made for the first deflated entry. Later ones must reset it, or their
        // data would continue the previous entry's stream.
        if (e.method == MethodDeflated) {
            if (!state)
                state.emplace();
            else if (!state->deflate.Reset())
                return ZR_WRITE;
        }
        for (;;) {
            const std::int64_t n = source.Read(input.data(), std::int64_t(input.size()));
            if (n < 0) return ZR_READ;  // a read error is an error, not a short entry
            const auto got = std::size_t(n);
            // An empty read still goes through the round below, because the compressor has to be
            // told the end to put out its last bytes. An empty source takes just this one round.
            const bool end = got == 0;
            read += got;
            crc = Zlib::Crc32(crc, input.data(), got);
            const bool ok = e.method == MethodDeflated
                                ? state->deflate.Compress(input.data(), got, end, output.data(), output.size(), sink)
                                : sink(input.data(), got);
            // Checked after each piece, since the source may have grown past the size that
            // AddFileToZip looked at before.
            if (!ok || read > Max32 || written > Max32) return ZR_WRITE;
            if (end) break;
        }
        e.crc = crc;
        // The bytes counted here replace the sizes taken from the file's attributes, so the
        // headers match the data even if the file changed meanwhile.
        e.compressedSize = DWORD(written);
        e.uncompressedSize = DWORD(read);
        return ZR_OK;
    }
};

}  // namespace AWU

bool IsStoredSuffix(const UnicodeString& name) {
    const std::u16string& text = name.str();
    // The part from the last dot counts, without regard to case: "logs.TAR.GZ" gives ".gz" and is
    // stored. A name without a dot is deflated.
    const auto dot = text.rfind(u'.');
    if (dot == std::u16string::npos) return false;
    const UnicodeString suffix = UnicodeString(text.substr(dot)).LowerCase();
    for (const char16_t* stored : {u".z", u".zip", u".zoo", u".arc", u".lzh", u".arj", u".gz", u".tgz"})
        if (suffix == UnicodeString(stored)) return true;
    return false;
}

HZIP OpenZipForWriting(const UnicodeString& fileName) {
    auto zip = std::make_unique<AWU::TZip>();
    const std::string path = Win32::NativePath(fileName);
    if (path.empty()) return nullptr;
    // Unbuffered, so that a failed write shows at the call that made it.
    try {
        zip->file =
            std::make_unique<Classes::TFileStream>(fileName, Classes::fmCreate | Classes::fmExclusive, 0600u, false);
    } catch (const Classes::EStreamError&) {
        return nullptr;
    }
    // From here the caller owns the state and gives it back through FinishZip, which deletes it.
    return zip.release();
}

DWORD AddFileToZip(HZIP zip, const UnicodeString& name, const UnicodeString& sourceFile) {
    using AWU::Entry;
    if (!zip || name.Length() == 0) return ZR_ARGS;
    if (zip->entries.size() >= AWU::MaxEntries) return ZR_WRITE;

    Entry e;
    e.name = AWU::ToZipName(name);
    // Counts UTF-8 bytes, not characters, as the header's 16-bit length does; an "ä" takes two.
    if (e.name.size() > 0xFFFF) return ZR_ARGS;
    e.method = IsStoredSuffix(name) ? AWU::MethodStored : AWU::MethodDeflated;

    WIN32_FILE_ATTRIBUTE_DATA info{};
    if (!GetFileAttributesExW(sourceFile.c_str(), GetFileExInfoStandard, &info) ||
        !IsPlainFileAttributes(info.dwFileAttributes))
        return ZR_NOFILE;
    // Opened as a plain file only, so that a pipe put under the name meanwhile cannot hold the writer.
    std::unique_ptr<Classes::TFileStream> source;
    try {
        source = std::make_unique<Classes::TFileStream>(sourceFile, Classes::fmOpenRead | Classes::fmShareDenyNone);
    } catch (const Classes::EStreamError&) {
        return ZR_NOFILE;
    }
    const std::uint64_t size = (std::uint64_t(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    // Asked before anything is written, so a refused file leaves the archive as it was and further
    // files can still be added.
    if (size > AWU::Max32 || zip->writePosition > AWU::Max32) return ZR_WRITE;

    // Provisional: until the data is through, the header says that CRC and sizes follow.
    e.flags = AWU::FlagSizesFollow | (AWU::IsAscii(e.name) ? 0 : AWU::FlagUtf8Name);
    AWU::SetDosTime(e, AWU::UnixSeconds(info.ftLastWriteTime));
    e.modified = DWORD(AWU::UnixSeconds(info.ftLastWriteTime));
    e.accessed = DWORD(AWU::UnixSeconds(info.ftLastAccessTime));
    e.created = DWORD(AWU::UnixSeconds(info.ftCreationTime));
    e.compressedSize = e.method == AWU::MethodStored ? DWORD(size) : 0;
    e.uncompressedSize = DWORD(size);
    e.externalAttributes = AWU::ExternalAttributes(info.dwFileAttributes);
    e.localHeaderOffset = DWORD(zip->writePosition);

    if (!zip->Write(AWU::LocalHeader(e))) return ZR_WRITE;
    zip->writePosition += AWU::LocalHeaderSize + e.name.size() + AWU::LocalExtraSize;

    std::uint64_t written = 0;
    const DWORD result = zip->WriteData(*source, e, written);
    source.reset();
    // Also after a failure, so that the position still covers the bytes that reached the archive.
    zip->writePosition += written;
    // The entry is not listed, so the central directory will not name it though its bytes remain
    // in the file.
    if (result != ZR_OK) return result;

    // The completed header carries the real sizes, so it must no longer announce them behind the
    // data. The central header takes over the same flags.
    e.flags &= ~AWU::FlagSizesFollow;
    if (e.method == AWU::MethodDeflated) e.flags |= AWU::FlagMaxCompression;

    // The sizes and CRC are known only now: complete the local header in place.
    if (!zip->SeekTo(e.localHeaderOffset)) return ZR_SEEK;
    // Only fields of fixed width have changed, so the header has its old length and ends right
    // before the data.
    if (!zip->Write(AWU::LocalHeader(e))) return ZR_WRITE;
    // Back to the end; otherwise the next header would overwrite this entry's data.
    if (!zip->SeekTo(zip->writePosition)) return ZR_SEEK;

    zip->entries.push_back(std::move(e));
    return ZR_OK;
}

DWORD FinishZip(HZIP zip) {
    if (!zip) return ZR_ARGS;
    // Frees the state on every way out, so the handle must not be used again after this call.
    const std::unique_ptr<AWU::TZip> owner(zip);
    bool ok = true;
    // The directory starts where the last entry's data ended, which is where the file stands now.
    const std::uint64_t directoryOffset = zip->writePosition;
    std::uint64_t directorySize = 0;
    for (const AWU::Entry& e : zip->entries) {
        const std::string header = AWU::CentralHeader(e);
        if (!zip->Write(header)) {
            ok = false;
            break;
        }
        directorySize += header.size();
    }
    // The range test stands before the write in the chain, so both casts to DWORD keep their
    // value.
    ok = ok && directoryOffset + directorySize <= AWU::Max32 &&
         zip->Write(AWU::EndRecord(zip->entries.size(), DWORD(directorySize), DWORD(directoryOffset)));
    // On the disk before anyone puts the archive under its final name.
    try {
        if (ok) zip->file->FlushBuffers();
    } catch (const Classes::EStreamError&) {
        ok = false;
    }
    // Closed before the result is returned, so the caller can rename or remove the file at once.
    zip->file.reset();
    return ok ? ZR_OK : ZR_WRITE;
}
