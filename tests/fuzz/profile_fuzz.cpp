// Private-profile (ini) files: the first byte gives the size of a small buffer, the rest is the
// file. Every section, key and value is read with the small buffer and with a large one; then a
// value that code page 1252 cannot hold is written, and every other value must read back the same
// from the file as written, and the value written as it was. The same again on the rest taken as the
// code units of a UTF-16 file behind its mark, in the byte order the first byte's lowest bit gives
// (halves of surrogate pairs, a cut code unit and lone line ends among them); as a UTF-16 file without
// its mark, each byte of the rest one code unit, so that its zero bytes tell the form (or none, a file
// that reads as no entry); and behind the mark of UTF-32, a file that reads as no entry.
#include <string>
#include <vector>

#include "platform/win32/Profile.h"
#include "tests/fuzz/FuzzScratch.h"
#include "tests/fuzz/FuzzTarget.h"

namespace {

// The names of a double-zero-terminated list.
std::vector<std::u16string> Names(const char16_t* list, DWORD length) {
    std::vector<std::u16string> names;
    for (DWORD i = 0; i < length;) {
        std::u16string name(list + i);
        i += DWORD(name.size()) + 1;
        names.push_back(std::move(name));
    }
    return names;
}

void ReadWriteReadAgain(const UnicodeString& file, const std::uint8_t* data, std::size_t size, DWORD smallSize) {
    fuzz::Scratch::Write(file, data, size);
    std::vector<char16_t> small(smallSize + 1, u'#');
    std::vector<char16_t> large(1 << 16);
    const LPCWSTR path = file.c_str();

    GetPrivateProfileStringW(nullptr, nullptr, u"", small.data(), smallSize, path);
    const DWORD sectionsLength =
        GetPrivateProfileStringW(nullptr, nullptr, u"", large.data(), DWORD(large.size()), path);
    struct Entry {
        std::u16string section, key, value;
    };
    std::vector<Entry> entries;
    for (const auto& section : Names(large.data(), sectionsLength)) {
        GetPrivateProfileStringW(section.c_str(), nullptr, u"", small.data(), smallSize, path);
        std::vector<char16_t> keys(large.size());
        const DWORD keysLength =
            GetPrivateProfileStringW(section.c_str(), nullptr, u"", keys.data(), DWORD(keys.size()), path);
        for (const auto& key : Names(keys.data(), keysLength)) {
            GetPrivateProfileStringW(section.c_str(), key.c_str(), u"def ", small.data(), smallSize, path);
            const DWORD n =
                GetPrivateProfileStringW(section.c_str(), key.c_str(), u"", large.data(), DWORD(large.size()), path);
            entries.push_back({section, key, std::u16string(large.data(), n)});
            GetPrivateProfileIntW(section.c_str(), key.c_str(), -1, path);
        }
    }
    Win32::UnreadableProfileLines(path);

    // Written in memory and read again as from the file written (the disk's flushes would slow the
    // fuzzer down a hundredfold).
    Win32::ProfileImage image(path);
    const std::u16string written = u"\u2265 1 M\u03a9 \U0001D11E";
    image.WriteString(u"Fuzz", u"Fuzz", written.c_str());
    for (const Entry& entry : entries) {
        if (UnicodeString(entry.key).UpperCase().Pos(u"FUZZ") > 0) continue;
        const DWORD n =
            image.GetString(entry.section.c_str(), entry.key.c_str(), u"", large.data(), DWORD(large.size()));
        if (std::u16string(large.data(), n) != entry.value) __builtin_trap();
    }
    const DWORD n = image.GetString(u"Fuzz", u"Fuzz", u"", large.data(), DWORD(large.size()));
    if (std::u16string(large.data(), n) != written) __builtin_trap();
}

}  // namespace

KS6_FUZZ_TARGET(profile) {
    if (size == 0) return 0;
    const DWORD smallSize = data[0] % 40;
    ReadWriteReadAgain(fuzz::Scratch::Get().Win("profile/Fuzz.ini"), data + 1, size - 1, smallSize);
    std::string utf16 = data[0] % 2 == 0 ? "\xFF\xFE" : "\xFE\xFF";
    utf16.append(reinterpret_cast<const char*>(data + 1), size - 1);
    ReadWriteReadAgain(fuzz::Scratch::Get().Win("profile/Fuzz16.ini"),
                       reinterpret_cast<const std::uint8_t*>(utf16.data()), utf16.size(), smallSize);
    std::string unmarked;
    for (std::size_t i = 1; i < size; ++i)
        unmarked += data[0] % 4 < 2 ? std::string{char(data[i]), '\0'} : std::string{'\0', char(data[i])};
    ReadWriteReadAgain(fuzz::Scratch::Get().Win("profile/Fuzz16NoMark.ini"),
                       reinterpret_cast<const std::uint8_t*>(unmarked.data()), unmarked.size(), smallSize);
    std::string utf32("\xFF\xFE\0\0", 4);
    utf32.append(reinterpret_cast<const char*>(data + 1), size - 1);
    ReadWriteReadAgain(fuzz::Scratch::Get().Win("profile/Fuzz32.ini"),
                       reinterpret_cast<const std::uint8_t*>(utf32.data()), utf32.size(), smallSize);
    return 0;
}
