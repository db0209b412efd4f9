#include "BTL/BTL_IDS.h"

#include <mutex>
#include <utility>

#include "BTL/BTL_Folders.h"
#include "BTL/UTL_STR_UtilitiesW.h"
#include "platform/ImportFacts.h"
#include "platform/rtl/SysUtils.h"
#include "platform/vcl/Forms.h"
#include "platform/win32/FilePaths.h"
#include "platform/win32/MessageBox.h"

namespace BTL {
namespace {

const char16_t* const kDefaultKeyFormat = u"000000000";

// The base library's texts 0 and 1, built in for where its own file cannot give them either, in the
// user's language. The file's place on this machine (Win32::NativePlaceNote, whatever its drive) follows
// its quoted name.
UnicodeString MissingFileText() {
    return UiLanguage == TUiLanguage::German ? u"Die Textdatei\n„%s“%s\nist nicht vorhanden."
                                             : u"IDS File \n'%s'%s\n is missing.";
}
UnicodeString MissingKeyText() {
    return UiLanguage == TUiLanguage::German ? u"Der Text mit der Nummer %s fehlt in der Datei\n„%s“%s."
                                             : u"IDS-Key '%s' is missing in File \n'%s'%s.";
}

const int kBTLTextIds[] = {
    100000100, 100000101, 100000200, 100000210, 100000330, 100000340, 100000350, 100000360, 100000400, 100000410,
    100000900, 100000901, 100001000, 100001001, 100001500, 100001510, 100002000, 100003000, 100004000, 100004010,
    100005000, 200000000, 200000001, 200000002, 200000003, 200000004, 200000005, 200000006, 200000007, 200000008,
    200000009, 200000010, 200000011, 200000012, 200011000, 200011010, 200011020, 200011060, 200020000, -1,
};

const struct {
    const char16_t* name;
    const char16_t* code;
} kLanguages[] = {
    {u"German", u"ger"},  {u"English", u"eng"}, {u"Dutch", u"nld"},   {u"French", u"fre"},
    {u"Italian", u"ita"}, {u"Spanish", u"spa"}, {u"Klingon", u"tlh"},
};

int TableLength(const int* table) {
    int n = 0;
    while (table[n] != -1) ++n;
    return n;
}

std::unique_ptr<AIDSFile>& BTLTexts() {
    static std::unique_ptr<AIDSFile> table;
    return table;
}

}  // namespace

UnicodeString AID_Strings::Get(int n, const UnicodeString& def) {
    UnicodeString text = Get(n);
    return text.IsEmpty() ? def : text;
}

UnicodeString FormatIdKey(int id, const UnicodeString& keyFormat) {
    int digits = 0;
    for (int i = 1; i <= keyFormat.Length(); ++i)
        if (keyFormat[i] == u'0') ++digits;
    UnicodeString text = IntToStr(id < 0 ? -id : id);
    if (text.Length() < digits) text = UnicodeString(u'0', digits - text.Length()) + text;
    return id < 0 ? u"-" + text : text;
}

// --- ini-backed tables ---

AIDSIni::AIDSIni(AIniImp* implementation) : AIni(implementation), fKeyFormat(kDefaultKeyFormat) {}

void AIDSIni::ResetKeyFormat() { fKeyFormat = kDefaultKeyFormat; }

UnicodeString AIDSIni::Get(int id) {
    const UnicodeString key = FormatIdKey(id, fKeyFormat);
    const UnicodeString text = ReadStringUnescaped(key, UnicodeString());
    // A text the file does not give still says something true: which text is missing, and where; or,
    // where the file itself is gone, that it is, a file of the add-in's own missing. The base class's
    // look at the section's keys tells an empty text from none.
    if (!text.IsEmpty() || fImp->AIniImp::ValueExists(fImp->Section(), key)) return text;
    const UnicodeString& file = fImp->FileName();
    if (!fImp->Exists()) {
        Platform::NoteImportFact(Platform::EImportFact::FileMissing);
        return UTL::SafeFormat(GetBTLText(0, MissingFileText()), {file, Win32::NativePlaceNote(file)});
    }
    return UTL::SafeFormat(GetBTLText(1, MissingKeyText()), {key, file, Win32::NativePlaceNote(file)});
}

UnicodeString AIDSIni::Get(int id, const UnicodeString& def) {
    return ReadStringUnescaped(FormatIdKey(id, fKeyFormat), def);
}

CIDSIniFile::CIDSIniFile() : AIDSIni(new CWIN_IniFileImp) {}

Ci18nIniFile::Ci18nIniFile(const UnicodeString& prefix, const char16_t* keyFormat) {
    Open(u"IDS", prefix + u"_German.ids", GetIDSDir());
    if (keyFormat)
        fKeyFormat = keyFormat;
    else
        ResetKeyFormat();
}

// --- cached tables ---

AIDSFile::AIDSFile(int kind, const UnicodeString& fileName, const int* idTable) : fIdTable(idTable) {
    switch (kind) {
        case 1:
            fPath = GetIDSDir() + fileName;
            break;
        case 2:
            fPath = GetProgramDir() + fileName;
            break;
        default:
            fPath = fileName;
            break;
    }
}

AIDSFile::~AIDSFile() { DropCache(); }

void AIDSFile::Load() {
    auto cache = std::make_unique<Classes::TStringList>();
    CIni ini(fPath, fSection, fIdTable);
    // A text missing names its number; where the file itself is gone, each text says that it is.
    const bool gone = !ini.Exists();
    const UnicodeString pattern = gone ? GetBTLText(0, MissingFileText()) : GetBTLText(1, MissingKeyText());
    // The base library's own texts name their file by its name, and where it is on this machine.
    const UnicodeString filePart = ini.GetFilePart(), place = Win32::NativePlaceNote(fPath);
    for (const int* id = fIdTable; *id != -1; ++id) {
        const UnicodeString key = FormatIdKey(*id, kDefaultKeyFormat);
        cache->Add(ini.ReadStringUnescaped(key, gone ? UTL::SafeFormat(pattern, {filePart, place})
                                                     : UTL::SafeFormat(pattern, {key, filePart, place})));
    }
    // A file the check found that is gone as its texts are read (its folder removed meanwhile) is
    // as missing as one the check did not find.
    if (fMustExist && gone) TellMissing();
    fCache = std::move(cache);
}

UnicodeString AIDSFile::Get(int n) {
    if (!fCache) Load();
    return fCache->Strings(n);
}

UnicodeString AIDSFile::Get(int n, const UnicodeString& def) {
    if (n < 0 || n >= TableLength(fIdTable))
        throw Classes::EStringListError(u"List index out of bounds (" + IntToStr(n) + u")");
    CIni ini(fPath, fSection, fIdTable);
    return ini.ReadStringUnescaped(IntToStr(fIdTable[n]), def);
}

void AIDSFile::SetFolder(const UnicodeString& folder, bool check) {
    DropCache();
    fPath = folder + fPath;
    fMustExist = check;
    fMissingTold = false;
    if (check) CheckFile();
}

bool AIDSFile::CheckFile() {
    CIni ini(fPath, fSection, fIdTable);
    if (ini.Exists()) return true;
    TellMissing();
    return false;
}

void AIDSFile::TellMissing() {
    if (std::exchange(fMissingTold, true)) return;
    const UnicodeString text =
        UTL::SafeFormat(GetBTLText(0, MissingFileText()), {fPath, Win32::NativePlaceNote(fPath)});
    const UnicodeString caption = Application ? Application->Title : UnicodeString();
    MessageBoxW(nullptr, text.c_str(), caption.c_str(), MB_ICONERROR);
    Platform::NoteImportFact(Platform::EImportFact::FileMissing);
}

void AIDSFile::DropCache() {
    WIN::CCriticalSection guard(&fLock);
    fCache.reset();
}

// --- the base library's table ---

AIDSFile& Ci18n_IDSFile() {
    auto& table = BTLTexts();
    if (!table) table = std::make_unique<AIDSFile>(1, u"BTL_German.ids", kBTLTextIds);
    return *table;
}

const int* BTLTextIds() { return kBTLTextIds; }

void ResetBTLTexts() { BTLTexts().reset(); }

UnicodeString GetBTLText(int index, const UnicodeString& def) { return Ci18n_IDSFile().Get(index, def); }

UnicodeString FormatText(AID_Strings* table, int n, std::initializer_list<UTL::FormatArg> args) {
    return UTL::SafeFormat(table->Get(n), args);
}

UnicodeString FormatBTLText(int index, std::initializer_list<UTL::FormatArg> args) {
    return FormatText(&Ci18n_IDSFile(), index, args);
}

// --- languages ---

int LanguageNameToNo(const UnicodeString& name) {
    for (int i = 0; i < int(std::size(kLanguages)); ++i)
        if (Classes::CompareText(name, kLanguages[i].name) == 0) return i + 1;
    return 0;
}

UnicodeString LanguageNoToCode(int number) {
    return number >= 1 && number <= int(std::size(kLanguages)) ? UnicodeString(kLanguages[number - 1].code)
                                                               : UnicodeString();
}

int CurrentLanguageNo() { return 1; }

void GetLanguageText(const UnicodeString* textsByLanguage, UnicodeString& out) {
    out = textsByLanguage[CurrentLanguageNo() - 1];
}

}  // namespace BTL
