// Private-profile (ini) files: the first byte gives the size of a small buffer, the rest is the
// file. Every section, key and value is read with the small buffer and with a large one; then a
// value that code page 1252 cannot hold is written, and every other value must read back the same
// from the file written.
#include <string>
#include <utility>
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

}  // namespace

KS6_FUZZ_TARGET(profile) {
    if (size == 0) return 0;
    const UnicodeString file = fuzz::Scratch::Get().Win("profile/Fuzz.ini");
    fuzz::Scratch::Write(file, data + 1, size - 1);
    const DWORD smallSize = data[0] % 40;
    std::vector<char16_t> small(smallSize + 1, u'#');
    std::vector<char16_t> large(1 << 16);
    const LPCWSTR path = file.c_str();

    GetPrivateProfileStringW(nullptr, nullptr, u"", small.data(), smallSize, path);
    const DWORD sectionsLength =
        GetPrivateProfileStringW(nullptr, nullptr, u"", large.data(), DWORD(large.size()), path);
    std::vector<std::pair<std::u16string, std::u16string>> read;  // section and key
    std::vector<std::u16string> values;
    const auto value = [&](const std::u16string& section, const std::u16string& key) {
        const DWORD n =
            GetPrivateProfileStringW(section.c_str(), key.c_str(), u"", large.data(), DWORD(large.size()), path);
        return std::u16string(large.data(), n);
    };
    for (const auto& section : Names(large.data(), sectionsLength)) {
        GetPrivateProfileStringW(section.c_str(), nullptr, u"", small.data(), smallSize, path);
        std::vector<char16_t> keys(large.size());
        const DWORD keysLength =
            GetPrivateProfileStringW(section.c_str(), nullptr, u"", keys.data(), DWORD(keys.size()), path);
        for (const auto& key : Names(keys.data(), keysLength)) {
            GetPrivateProfileStringW(section.c_str(), key.c_str(), u"def ", small.data(), smallSize, path);
            values.push_back(value(section, key));
            read.emplace_back(section, key);
            GetPrivateProfileIntW(section.c_str(), key.c_str(), -1, path);
        }
    }

    if (!WritePrivateProfileStringW(u"Fuzz", u"Fuzz", u"\u2265 1 M\u03a9", path)) return 0;
    Win32::ResetProfileCache();  // as a fresh process reads it
    for (std::size_t i = 0; i < read.size(); ++i)
        if (UnicodeString(read[i].second).UpperCase().Pos(u"FUZZ") == 0 &&
            value(read[i].first, read[i].second) != values[i])
            __builtin_trap();
    return 0;
}
