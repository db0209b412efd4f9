/*
 * Reads and writes the keys of one ini section through the Win32 profile calls. Open stores the
 * section and file texts together with raw pointers into them, and a null file pointer sends each
 * call to win.ini instead of a private file. Reads and writes check those pointers first. The
 * bracketed and integer writes build on WriteString, and CIniFile adds a callback that FireEvent
 * runs.
 */
#include "BTL/WIN_IniFileW.h"

#include <memory>

#include "BTL/UTL_Assert.h"
#include "BTL/WIN_Error.h"
#include "platform/rtl/SysUtils.h"
#include "platform/win32/LastError.h"
#include "platform/win32/Profile.h"

namespace WIN {
namespace {
const char* const kSource = "..\\BTL\\WIN_IniFileW";
constexpr DWORD kReadBufferSize = 0x8000;

bool HasExtension(const UnicodeString& name) {
    // Searches backwards and stops at the first separator, so a dot in a folder name does not
    // count: "C:\my.dir\file" has no extension.
    for (int i = name.Length(); i > 0; --i) {
        if (name[i] == u'.') return true;
        if (name[i] == u'\\' || name[i] == u'/' || name[i] == u':') return false;
    }
    return false;
}
}  // namespace

CIniFileW::CIniFileW(const UnicodeString& section, const UnicodeString& name, const UnicodeString& directory) {
    Open(section, name, directory);
}

void CIniFileW::Reset() {
    fSection = UnicodeString();
    fFileName = UnicodeString();
    fSectionChars = nullptr;
    fFileChars = nullptr;
}

void CIniFileW::Open(const UnicodeString& section, const UnicodeString& name, const UnicodeString& directory) {
    Reset();
    fSection = section;
    fSectionChars = fSection.IsEmpty() ? nullptr : fSection.c_str();
    if (name.IsEmpty()) return;
    // The parts are joined as they are, so directory must bring its own trailing separator.
    fFileName = directory + name;
    // Taken only after the assignment, which may move the text to other memory.
    fFileChars = fFileName.c_str();
}

void CIniFileW::OpenFile(const UnicodeString& section, const UnicodeString& fileName) {
    if (!fileName.IsEmpty() && !HasExtension(fileName)) UTL::ThrowAssertion("", kSource, 107);
    Open(section, fileName, UnicodeString());
}

// Verifies that the raw pointers still belong to the current texts. Code that changes fSection or
// fFileName must refresh its pointer as well.
void CIniFileW::CheckPointers(int sectionLine, int fileLine) const {
    const bool sectionOk = fSection.IsEmpty() ? fSectionChars == nullptr : fSectionChars == fSection.c_str();
    const bool fileOk = fFileName.IsEmpty() ? fFileChars == nullptr : fFileChars == fFileName.c_str();
    if (!sectionOk) UTL::ThrowAssertion("", kSource, sectionLine);
    if (!fileOk) UTL::ThrowAssertion("", kSource, fileLine);
}

int CIniFileW::ReadInteger(const UnicodeString& key, int def) {
    CheckPointers(292, 293);
    if (!fFileChars) return int(GetProfileIntW(fSectionChars, key.c_str(), def));
    return int(GetPrivateProfileIntW(fSectionChars, key.c_str(), def, fFileChars));
}

int CIniFileW::GetString(const UnicodeString& key, char16_t* buffer, const UnicodeString& def, int size) {
    CheckPointers(397, 398);
    if (!fFileChars) return int(GetProfileStringW(fSectionChars, key.c_str(), def.c_str(), buffer, DWORD(size)));
    return int(GetPrivateProfileStringW(fSectionChars, key.c_str(), def.c_str(), buffer, DWORD(size), fFileChars));
}

bool CIniFileW::ReadString(const UnicodeString& key, UnicodeString& out, const UnicodeString& def) {
    // Left unfilled: the call writes what it returns.
    const auto buffer = std::make_unique_for_overwrite<char16_t[]>(kReadBufferSize);
    // The count leaves out the terminating null, so at most 32767 characters come back and a
    // longer value is cut.
    const int n = GetString(key, buffer.get(), def, int(kReadBufferSize));
    out = UnicodeString(buffer.get(), n);
    return n > 0;
}

bool CIniFileW::ReadBracketedString(const UnicodeString& key, UnicodeString& out, const UnicodeString& def) {
    const bool read = ReadString(key, out, def);
    // Profile reads strip blanks around a value, and the brackets protect them: "[ a ]" gives " a
    // ". The length test keeps a lone "[" from being cut. For "[]" the result is true although out
    // is empty.
    if (read && out.Length() >= 2 && out[1] == u'[' && out[out.Length()] == u']')
        out = out.SubString(2, out.Length() - 2);
    return read;
}

UnicodeString CIniFileW::ReadBracketedString(const UnicodeString& key, const UnicodeString& def) {
    UnicodeString out;
    ReadBracketedString(key, out, def);
    return out;
}

bool CIniFileW::WriteString(const UnicodeString& key, const UnicodeString& value) {
    CheckPointers(628, 629);
    const BOOL written = fFileChars ? WritePrivateProfileStringW(fSectionChars, key.c_str(), value.c_str(), fFileChars)
                                    : WriteProfileStringW(fSectionChars, key.c_str(), value.c_str());
    if (written) return true;
    // Throws in a running application, so callers see false only when the last error is 0 or the
    // text was shown in a box.
    CheckLastError();
    return false;
}

bool CIniFileW::WriteBracketedString(const UnicodeString& key, const UnicodeString& value) {
    return WriteString(key, u"[" + value + u"]");
}

bool CIniFileW::WriteInteger(const UnicodeString& key, int value) { return WriteString(key, IntToStr(value)); }

}  // namespace WIN

namespace BTL {

CIniFile::CIniFile(const UnicodeString& section, const UnicodeString& name, TEvent event,
                   const UnicodeString& directory)
    : WIN::CIniFileW(section, name, directory), fEvent(event) {}

void CIniFile::FireEvent(int value) {
    // Without a function the call does nothing. The value goes only to the callback; the file is
    // not touched.
    if (fEvent.code) fEvent.code(fEvent.object, value, this);
}

}  // namespace BTL
