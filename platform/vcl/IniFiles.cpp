/*
 * Builds typed reads and writes and the name lookups on three virtual calls: ReadString,
 * WriteString and ReadNames. TIniFile sends these straight to the Windows private-profile
 * functions, while TMemIniFile sends them to a ProfileImage that reaches the file in UpdateFile.
 * Both report a failed write through WriteFailed, which depends on the thread's last error still
 * being that of the write.
 */
#include "platform/vcl/IniFiles.h"

#include <vector>

#include "platform/win32/ErrorText.h"
#include "platform/win32/LastError.h"
#include "platform/win32/Profile.h"

namespace Inifiles {

namespace {
// In characters, with room for the ending zero: GetPrivateProfileStringW cuts a longer value to
// 2047.
constexpr DWORD kValueBuffer = 2048;
}

// ---- TCustomIniFile

int TCustomIniFile::ReadInteger(const UnicodeString& section, const UnicodeString& key, int def) {
    // Read with the default as text, so that a write of it puts back what the read gave.
    const UnicodeString text = ReadString(section, key, IntToStr(def));
    // An entry that is present but empty gives the default too, as does text that is no number:
    // "abc" with a default of 5 reads as 5.
    return text.IsEmpty() ? def : StrToIntDef(text, def);
}

bool TCustomIniFile::ReadBool(const UnicodeString& section, const UnicodeString& key, bool def) {
    // The default travels as 1 or 0, so a word such as "yes", being no number, gives the default
    // and not true.
    return ReadInteger(section, key, def ? 1 : 0) != 0;
}

void TCustomIniFile::WriteInteger(const UnicodeString& section, const UnicodeString& key, int value) {
    WriteString(section, key, IntToStr(value));
}

void TCustomIniFile::WriteBool(const UnicodeString& section, const UnicodeString& key, bool value) {
    WriteString(section, key, value ? u"1" : u"0");
}

void TCustomIniFile::WriteFailed() const {
    // Call this straight after the failed write; another system call in between could replace the
    // last error.
    throw EIniFileException(Win32::FileErrorText(Win32::FileAction::Write, fileName_, GetLastError()));
}

// Key or section names compared without case.
bool TCustomIniFile::ListHolds(LPCWSTR section, const UnicodeString& name) {
    // When a name list does not fit, the profile function returns the buffer size less 2. A result
    // of 4094 for 4096 characters may therefore be a cut list, and the read is repeated with
    // 16384; 4093 is known to be complete.
    std::vector<char16_t> buffer(4096);
    DWORD length = 0;
    for (;;) {
        length = ReadNames(section, buffer.data(), DWORD(buffer.size()));
        if (length + 2 < buffer.size()) break;
        buffer.resize(buffer.size() * 4);
    }
    const UnicodeString wanted = name.UpperCase();
    // Names lie one after the other, each ended by a zero: with "ab" and "cd" the entries start at
    // 0 and 3. An empty entry marks the end of the list.
    for (DWORD start = 0; start < length;) {
        const UnicodeString entry(buffer.data() + start);
        if (entry.IsEmpty()) break;
        if (entry.UpperCase() == wanted) return true;
        start += DWORD(entry.Length()) + 1;
    }
    return false;
}

bool TCustomIniFile::SectionExists(const UnicodeString& section) { return ListHolds(nullptr, section); }

// Goes by the key's name and not its value, so a key with an empty value exists as well.
bool TCustomIniFile::ValueExists(const UnicodeString& section, const UnicodeString& key) {
    return ListHolds(section.c_str(), key);
}

// ---- TIniFile

UnicodeString TIniFile::ReadString(const UnicodeString& section, const UnicodeString& key, const UnicodeString& def) {
    std::vector<char16_t> buffer(kValueBuffer);
    const DWORD length = GetPrivateProfileStringW(section.c_str(), key.c_str(), def.c_str(), buffer.data(),
                                                  DWORD(buffer.size()), FileName().c_str());
    return UnicodeString(buffer.data(), int(length));
}

void TIniFile::WriteString(const UnicodeString& section, const UnicodeString& key, const UnicodeString& value) {
    if (!WritePrivateProfileStringW(section.c_str(), key.c_str(), value.c_str(), FileName().c_str())) WriteFailed();
}

DWORD TIniFile::ReadNames(LPCWSTR section, LPWSTR buffer, DWORD size) {
    // A null key asks for names instead of a value: the section's keys, or the sections when that
    // is null too.
    return GetPrivateProfileStringW(section, nullptr, nullptr, buffer, size, FileName().c_str());
}

// ---- TMemIniFile

TMemIniFile::TMemIniFile(const UnicodeString& fileName)
    : TCustomIniFile(fileName), image_(std::make_unique<Win32::ProfileImage>(fileName.c_str())) {}

// Defined here because the header only declares ProfileImage, and unique_ptr needs the full type
// to delete it.
TMemIniFile::~TMemIniFile() = default;

UnicodeString TMemIniFile::ReadString(const UnicodeString& section, const UnicodeString& key,
                                      const UnicodeString& def) {
    std::vector<char16_t> buffer(kValueBuffer);
    const DWORD length =
        image_->GetString(section.c_str(), key.c_str(), def.c_str(), buffer.data(), DWORD(buffer.size()));
    return UnicodeString(buffer.data(), int(length));
}

void TMemIniFile::WriteString(const UnicodeString& section, const UnicodeString& key, const UnicodeString& value) {
    image_->WriteString(section.c_str(), key.c_str(), value.c_str());
}

// Passes on an empty function, so Store has to cope with one that cannot be called.
void TMemIniFile::UpdateFile() { UpdateFile({}); }

void TMemIniFile::UpdateFile(const std::function<void()>& asItWrites) {
    // Failure of a held-back write shows here and not in WriteString, so callers that care must
    // call UpdateFile themselves.
    if (!image_->Store(asItWrites)) WriteFailed();
}

bool TMemIniFile::ValueUnreadable(const UnicodeString& section, const UnicodeString& key) const {
    return image_->Unreadable(section.c_str(), key.c_str());
}

void TMemIniFile::ValueChosen(const UnicodeString& section, const UnicodeString& key) {
    image_->Chosen(section.c_str(), key.c_str());
}

DWORD TMemIniFile::ReadNames(LPCWSTR section, LPWSTR buffer, DWORD size) {
    return image_->GetString(section, nullptr, nullptr, buffer, size);
}

}  // namespace Inifiles
