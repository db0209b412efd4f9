/*
 * Turns typed settings into ini text and back, over an implementation that can be exchanged. The
 * base class builds its typed reads and writes on the virtual ReadString and WriteString, which
 * take no section and work on the current one, so the methods that go through a given section's
 * values switch to it with a CIniImpSection guard. The Win32 implementation hands file name,
 * section and key to the private-profile functions at each call and keeps no file open. File name
 * and section must therefore be set before a key is read or written.
 */
#include "BTL/BTL_Ini.h"

#include <cfloat>
#include <memory>
#include <vector>

#include "BTL/BTL_IDS.h"
#include "BTL/BTL_Paths.h"
#include "BTL/BTL_StringList.h"
#include "BTL/UTL_STR_UtilitiesW.h"
#include "platform/rtl/FileNames.h"
#include "platform/rtl/SysUtils.h"
#include "platform/win32/FileApi.h"
#include "platform/win32/LastError.h"
#include "platform/win32/Profile.h"

namespace BTL {
namespace {

// Index of the ini write failure text in the base library's text table.
constexpr int kIniWriteFailedText = 10;
// In characters, for single values and for whole name lists alike. The profile call cuts off what
// does not fit.
constexpr DWORD kReadBufferSize = 0xffff;

}  // namespace

AIniImp::AIniImp() = default;

AIniImp::AIniImp(const UnicodeString& name, int parameter1, int parameter2)
    : fParameter1(parameter1), fParameter2(parameter2) {
    // Not virtual while constructing: the base class's version, as intended.
    AIniImp::SetFileName(name);
}

void AIniImp::SetParameters(int parameter1, int parameter2) {
    fParameter1 = parameter1;
    fParameter2 = parameter2;
}

// The name is kept as given, while the folder is expanded to a full path and stays empty when the
// name has no folder part. The profile functions look for such a bare name in the Windows folder,
// not in the current one.
void AIniImp::SetFileName(const UnicodeString& name) {
    fFileName = name;
    fDirectory = ExtractFullDir(name);
    fFilePart = ExtractFileName(name);
}

// A section counts as existing only once it holds a key: a bare header with nothing under it gives
// false.
bool AIniImp::SectionExists(const UnicodeString& section) {
    CStringList keys;
    ReadSection(section, keys.List());
    return keys.Count() > 0;
}

bool AIniImp::ValueExists(const UnicodeString& section, const UnicodeString& key) {
    CStringList keys;
    ReadSection(section, keys.List());
    return keys.List()->IndexOf(key) >= 0;
}

// Goes through the virtual overload, so an implementation that overrides the two-argument form
// changes this one too.
bool AIniImp::ValueExists(const UnicodeString& key) { return ValueExists(fSection, key); }

void AIniImp::ReadSectionValues(const UnicodeString& section, Classes::TStrings* values) {
    // ReadString below reads from the current section, so that has to be switched first. The guard
    // puts the old section back on every way out, exceptions included.
    CIniImpSection guard(this, section);
    values->Clear();
    CStringList keys;
    ReadSection(section, keys.List());
    for (int i = 0; i < keys.Count(); ++i) values->Add(ReadString(keys.Get(i), UnicodeString()));
}

void AIniImp::ReadSectionLines(const UnicodeString& section, Classes::TStrings* lines) {
    CIniImpSection guard(this, section);
    lines->Clear();
    CStringList keys;
    ReadSection(section, keys.List());
    for (int i = 0; i < keys.Count(); ++i) lines->Add(keys.Get(i) + u"=" + ReadString(keys.Get(i), UnicodeString()));
}

// The lists match by index: values[i] belongs to keys[i]. They must be two different objects,
// because the loop appends to one while it counts the other.
void AIniImp::ReadSectionKeysValues(const UnicodeString& section, Classes::TStrings* keys, Classes::TStrings* values) {
    CIniImpSection guard(this, section);
    keys->Clear();
    values->Clear();
    ReadSection(section, keys);
    for (int i = 0; i < keys->Count(); ++i) values->Add(ReadString(keys->Strings(i), UnicodeString()));
}

void AIniImp::WriteKeyLines(const UnicodeString& section, Classes::TStrings* lines, bool onlyMissing) {
    // The keys the section holds are read once, before any line is written.
    CSortedStringList existing(Classes::dupIgnore);
    // Left empty when every line is to be written, so no key is then looked up. The list is not
    // extended while writing: a missing key given twice in lines is written twice, and the later
    // value stays.
    if (onlyMissing) ReadSection(section, existing.List());
    CIniImpSection guard(this, section);
    for (int i = 0; i < lines->Count(); ++i) {
        const UnicodeString& line = lines->Strings(i);
        // Pos counts from 1 and gives 0 where there is no "=", so lines without one are skipped.
        // Only the first "=" separates; later ones belong to the value.
        const int eq = line.Pos(u"=");
        if (eq == 0) continue;
        // For "Size = 10 " eq is 6: the key is characters 1 to 5, trimmed to "Size", and the value
        // is the 4 characters from position 7, trimmed to "10".
        const UnicodeString key = line.SubString(1, eq - 1).Trim();
        if (onlyMissing && existing.Find(key)) continue;
        WriteString(key, line.SubString(eq + 1, line.Length() - eq).Trim());
    }
}

void AIniImp::WriteMissingLines(const UnicodeString& section, Classes::TStrings* lines) {
    WriteKeyLines(section, lines, true);
}

// Overwrites the keys named in lines; other keys of the section stay as they are.
void AIniImp::WriteLines(const UnicodeString& section, Classes::TStrings* lines) {
    WriteKeyLines(section, lines, false);
}

// The names are collected before the first erase, so the loop does not depend on a file that
// changes under it.
void AIniImp::EraseAllSections() {
    CStringList sections;
    ReadSections(sections.List());
    for (int i = 0; i < sections.Count(); ++i) EraseSection(sections.Get(i));
}

// The text is read as a number: "0" is false, "2" is true, and a word such as "true" is no number
// and gives def, as a missing key does.
bool AIniImp::ReadBool(const UnicodeString& key, bool def) {
    return StrToIntDef(ReadString(key, UnicodeString()), def ? 1 : 0) != 0;
}

// def stands in only for a missing key. A key that is there with an empty value gives 0, and of a
// longer text just the first character counts.
char AIniImp::ReadChar(const UnicodeString& key, char def) {
    const UnicodeString text = ReadString(key, UnicodeString(AnsiString(def, 1)));
    return text.IsEmpty() ? 0 : char(text[1] & 0xFF);
}

char16_t AIniImp::ReadWideChar(const UnicodeString& key, char16_t def) {
    const UnicodeString text = ReadString(key, UnicodeString(def, 1));
    return text.IsEmpty() ? char16_t(0) : text[1];
}

int AIniImp::ReadInteger(const UnicodeString& key, int def) {
    return StrToIntDef(ReadString(key, UnicodeString()), def);
}

std::int64_t AIniImp::ReadInt64(const UnicodeString& key, std::int64_t def) {
    std::int64_t value = 0;
    return TryStrToInt64(ReadString(key, UnicodeString()), value) ? value : def;
}

double AIniImp::ReadFloat(const UnicodeString& key, double def) {
    const UnicodeString text = ReadString(key, UnicodeString());
    // Markers for the ends of the range, which the writer never produces itself.
    if (text == u"+oo") return DBL_MAX;
    // Compared before the conversion, since neither marker is a number.
    if (text == u"-oo") return -DBL_MAX;
    return UTL::StrToDoubleDef(text, def);
}

// Written as digits because ReadBool converts the text as a number.
void AIniImp::WriteBool(const UnicodeString& key, bool value) { WriteString(key, value ? u"1" : u"0"); }

void AIniImp::WriteChar(const UnicodeString& key, char value) { WriteString(key, UnicodeString(AnsiString(value, 1))); }

void AIniImp::WriteWideChar(const UnicodeString& key, char16_t value) { WriteString(key, UnicodeString(value, 1)); }

void AIniImp::WriteInteger(const UnicodeString& key, int value) { WriteString(key, IntToStr(value)); }

void AIniImp::WriteInt64(const UnicodeString& key, std::int64_t value) { WriteString(key, IntToStr(value)); }

void AIniImp::WriteFloat(const UnicodeString& key, double value) { WriteString(key, FloatToStr(value)); }

// --- Win32 implementation ---

int CWIN_IniFileImp::MakeWritable() {
    const DWORD attributes = GetFileAttributesW(fFileName.c_str());
    // A missing file yields INVALID_FILE_ATTRIBUTES, which has all bits set and would pass the
    // read-only test, so it is ruled out first.
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY)) {
        // Clears the one bit and keeps the others: read-only plus archive, 0x21, becomes 0x20.
        if (!SetFileAttributesW(fFileName.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY)) return int(GetLastError());
    }
    return Flush();
}

// With section, key and value all null the call writes nothing and instead flushes the system's
// cached copy of the file.
int CWIN_IniFileImp::Flush() { return WritePrivateProfileStringW(nullptr, nullptr, nullptr, fFileName.c_str()); }

bool CWIN_IniFileImp::IsReadOnly() {
    const DWORD attributes = GetFileAttributesW(fFileName.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY);
}

// A folder of the same name does not count as the file.
bool CWIN_IniFileImp::Exists() {
    const DWORD attributes = GetFileAttributesW(fFileName.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool CWIN_IniFileImp::ValueExists(const UnicodeString& section, const UnicodeString& key) {
    char16_t buffer[5];
    // Five characters are enough, as only "some text or none" matters: a longer value is cut to 4
    // and still counts. A key with an empty value gives 0 and so false, unlike the base version,
    // which looks for the key's name.
    return GetPrivateProfileStringW(section.c_str(), key.c_str(), u"", buffer, 5, fFileName.c_str()) > 0;
}

void CWIN_IniFileImp::ReadNames(const char16_t* section, Classes::TStrings* list) {
    CStringsUpdate update(list);
    list->Clear();
    std::vector<char16_t> buffer(kReadBufferSize);
    // A null key asks for the key names of the section, and a null section for the section names.
    // Nothing found leaves the list empty.
    if (GetPrivateProfileStringW(section, nullptr, nullptr, buffer.data(), kReadBufferSize, fFileName.c_str()) == 0)
        return;
    // The names follow one another, each ended by a zero, with one more zero after the last. For
    // "A", "BC" the pointer moves by 2, then by 3, and stops at the empty text. A list that was
    // cut ends the same way.
    for (const char16_t* p = buffer.data(); *p; p += std::char_traits<char16_t>::length(p) + 1)
        list->Add(UnicodeString(p));
}

void CWIN_IniFileImp::ReadSections(Classes::TStrings* list) { ReadNames(nullptr, list); }

void CWIN_IniFileImp::ReadSection(const UnicodeString& section, Classes::TStrings* keys) {
    ReadNames(section.c_str(), keys);
}

void CWIN_IniFileImp::ThrowWriteError() { throw Sysutils::Exception(FormatBTLText(kIniWriteFailedText, {fFileName})); }

void CWIN_IniFileImp::EraseSection(const UnicodeString& section) {
    // A null key removes the section with everything in it.
    if (!WritePrivateProfileStringW(section.c_str(), nullptr, nullptr, fFileName.c_str())) ThrowWriteError();
}

int CWIN_IniFileImp::DeleteKey(const UnicodeString& key) {
    // A null value removes the key. Failure is returned as 0 here, not raised as in EraseSection
    // and WriteString.
    return WritePrivateProfileStringW(fSection.c_str(), key.c_str(), nullptr, fFileName.c_str());
}

// Differs from the base version on text that is not purely a number: "12abc" gives 12 and "abc"
// gives 0, where the base version gives def for both.
int CWIN_IniFileImp::ReadInteger(const UnicodeString& key, int def) {
    return int(GetPrivateProfileIntW(fSection.c_str(), key.c_str(), def, fFileName.c_str()));
}

UnicodeString CWIN_IniFileImp::ReadString(const UnicodeString& key, const UnicodeString& def) {
    // Left unfilled: the call writes what it returns, and a start reads hundreds of values.
    const auto buffer = std::make_unique_for_overwrite<char16_t[]>(kReadBufferSize);
    // The call drops one pair of quotes around a value, and n does not count the closing zero.
    const DWORD n = GetPrivateProfileStringW(fSection.c_str(), key.c_str(), def.c_str(), buffer.get(), kReadBufferSize,
                                             fFileName.c_str());
    return UnicodeString(buffer.get(), int(n));
}

void CWIN_IniFileImp::WriteString(const UnicodeString& key, const UnicodeString& value) {
    if (!WritePrivateProfileStringW(fSection.c_str(), key.c_str(), value.c_str(), fFileName.c_str())) ThrowWriteError();
}

// --- guard and facade ---

CIniImpSection::CIniImpSection(AIniImp* implementation, const UnicodeString& section)
    : fImplementation(implementation), fSection(implementation->Section()) {
    // The old section was copied in the initializer list. It has to be a copy, since Section()
    // refers to the very field overwritten here.
    fImplementation->SetSection(section);
}

// Nested guards end in reverse order, so the outermost section comes back last. The implementation
// must outlive the guard.
CIniImpSection::~CIniImpSection() { fImplementation->SetSection(fSection); }

// Only stores the names; the file is first touched by a later read or write.
void AIni::Open(const UnicodeString& section, const UnicodeString& fileName, const UnicodeString& directory) {
    SetSection(section);
    SetFileName(directory + fileName);
}

int AIni::ReadHex(const char* key, int def) {
    int value = 0;
    return UTL::TryHexToInt(fImp->ReadString(UnicodeString(key), u"0"), value) ? value : def;
}

// def is unescaped as well, so a backslash meant literally has to be doubled there too.
UnicodeString AIni::ReadStringUnescaped(const UnicodeString& key, const UnicodeString& def) {
    return UTL::Unescape(fImp->ReadString(key, def));
}

// The base class owns the object and deletes it. fWinImp is a second pointer to it under its real
// type and must not be deleted.
CWIN_IniFile::CWIN_IniFile(const UnicodeString& name) : AIni(new CWIN_IniFileImp(name)) {
    fWinImp = static_cast<CWIN_IniFileImp*>(fImp);
}

CWIN_IniFile::CWIN_IniFile(const UnicodeString& name, const UnicodeString& section) : CWIN_IniFile(name) {
    SetSection(section);
}

}  // namespace BTL
