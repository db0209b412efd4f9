#include "platform/vcl/IniFiles.h"

#include <vector>

#include "platform/win32/Profile.h"

namespace Inifiles {

namespace {

// Key or section names of a double-zero-terminated list, compared without case.
bool ListHolds(const std::vector<char16_t>& list, DWORD length, const UnicodeString& name) {
    const UnicodeString wanted = name.UpperCase();
    for (DWORD start = 0; start < length;) {
        const UnicodeString entry(list.data() + start);
        if (entry.IsEmpty()) break;
        if (entry.UpperCase() == wanted) return true;
        start += DWORD(entry.Length()) + 1;
    }
    return false;
}

std::vector<char16_t> ReadList(LPCWSTR section, const UnicodeString& fileName, DWORD& length) {
    std::vector<char16_t> buffer(4096);
    for (;;) {
        length = GetPrivateProfileStringW(section, nullptr, nullptr, buffer.data(), DWORD(buffer.size()),
                                          fileName.c_str());
        if (length + 2 < buffer.size()) return buffer;
        buffer.resize(buffer.size() * 4);
    }
}

}  // namespace

UnicodeString TIniFile::ReadString(const UnicodeString& section, const UnicodeString& key, const UnicodeString& def) {
    std::vector<char16_t> buffer(2048);
    const DWORD length = GetPrivateProfileStringW(section.c_str(), key.c_str(), def.c_str(), buffer.data(),
                                                  DWORD(buffer.size()), fileName_.c_str());
    return UnicodeString(buffer.data(), int(length));
}

int TIniFile::ReadInteger(const UnicodeString& section, const UnicodeString& key, int def) {
    const UnicodeString text = ReadString(section, key, u"");
    return text.IsEmpty() ? def : StrToIntDef(text, def);
}

bool TIniFile::ReadBool(const UnicodeString& section, const UnicodeString& key, bool def) {
    return ReadInteger(section, key, def ? 1 : 0) != 0;
}

void TIniFile::WriteString(const UnicodeString& section, const UnicodeString& key, const UnicodeString& value) {
    if (!WritePrivateProfileStringW(section.c_str(), key.c_str(), value.c_str(), fileName_.c_str()))
        throw EIniFileException(UnicodeString(u"Unable to write to ") + fileName_);
}

void TIniFile::WriteInteger(const UnicodeString& section, const UnicodeString& key, int value) {
    WriteString(section, key, IntToStr(value));
}

void TIniFile::WriteBool(const UnicodeString& section, const UnicodeString& key, bool value) {
    WriteString(section, key, value ? u"1" : u"0");
}

bool TIniFile::SectionExists(const UnicodeString& section) {
    DWORD length = 0;
    const std::vector<char16_t> list = ReadList(nullptr, fileName_, length);
    return ListHolds(list, length, section);
}

bool TIniFile::ValueExists(const UnicodeString& section, const UnicodeString& key) {
    DWORD length = 0;
    const std::vector<char16_t> list = ReadList(section.c_str(), fileName_, length);
    return ListHolds(list, length, key);
}

}  // namespace Inifiles
