#include "BTL/BTL_IDS.h"

#include <mutex>
#include <set>
#include <utility>

#include "BTL/BTL_Folders.h"
#include "BTL/BTL_StringList.h"
#include "BTL/UTL_STR_UtilitiesW.h"
#include "platform/ImportFacts.h"
#include "platform/rtl/SysUtils.h"
#include "platform/vcl/Forms.h"
#include "platform/win32/ErrorText.h"
#include "platform/win32/FileApi.h"
#include "platform/win32/FilePaths.h"
#include "platform/win32/LastError.h"
#include "platform/win32/MessageBox.h"
#include "platform/win32/Profile.h"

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
// Its text 39: a file that is there but cannot be read; the last %s is why.
UnicodeString UnreadableFileText() {
    return UiLanguage == TUiLanguage::German ? u"Die Textdatei\n„%s“%s\nlässt sich nicht lesen: %s"
                                             : u"IDS File \n'%s'%s\n cannot be read: %s";
}
constexpr int kMissingFileText = 0, kMissingKeyText = 1, kUnreadableFileText = 39;

const int kBTLTextIds[] = {
    100000100, 100000101, 100000200, 100000210, 100000330, 100000340, 100000350, 100000360, 100000400,
    100000410, 100000900, 100000901, 100001000, 100001001, 100001500, 100001510, 100002000, 100003000,
    100004000, 100004010, 100005000, 200000000, 200000001, 200000002, 200000003, 200000004, 200000005,
    200000006, 200000007, 200000008, 200000009, 200000010, 200000011, 200000012, 200011000, 200011010,
    200011020, 200011060, 200020000, 100000102, -1,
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

// The lines given in place of texts since they were last forgotten (the first is kept), and the files
// named in a box meanwhile.
struct CStandIns {
    std::mutex lock;
    UnicodeString first;
    std::set<UnicodeString> told;
};

CStandIns& StandIns() {
    static CStandIns standIns;
    return standIns;
}

// A line given in place of a text.
const UnicodeString& GivenInstead(const UnicodeString& line) {
    CStandIns& standIns = StandIns();
    const std::lock_guard guard(standIns.lock);
    if (standIns.first.IsEmpty()) standIns.first = line;
    return line;
}

// Why the texts file cannot be read: what stands under its name where that is no file (a folder, a
// pipe, a link that leads nowhere), the system's reason where its bytes are not given, or a form that is
// not read. ERROR_SUCCESS where it can be read, or where nothing is there.
DWORD UnreadableCode(const UnicodeString& file) {
    const DWORD code = Win32::PlainOrAbsent(file.c_str());
    return code != ERROR_SUCCESS ? code : Win32::ProfileFileError(file.c_str());
}

// The reason of UnreadableCode in the user's language; the text of a form that is not read would speak
// of a file not written over, which a texts file never is.
UnicodeString UnreadableReason(DWORD code) {
    if (code != ERROR_UNREADABLE_TEXT_FORM) return Win32::SystemErrorText(code);
    return UiLanguage == TUiLanguage::German
               ? u"Sie ist in keiner Kodierung gespeichert, die hier gelesen wird (Codepage 1252, UTF-8 oder UTF-16)."
               : u"It is not saved in an encoding that is read here (code page 1252, UTF-8 or UTF-16).";
}

// The line that says so, naming the file as shown (its name or its path) and where it is on this
// machine.
UnicodeString UnreadableLine(const UnicodeString& shown, const UnicodeString& path, DWORD code) {
    return UTL::SafeFormat(GetBTLText(kUnreadableFileText, UnreadableFileText()),
                           {shown, Win32::NativePlaceNote(path), UnreadableReason(code)});
}

// The error box that names a texts file missing or unreadable, once for the file until the texts are
// forgotten, and the fact: the add-in misses a file of its own.
void TellFile(const UnicodeString& path, const UnicodeString& text) {
    {
        CStandIns& standIns = StandIns();
        const std::lock_guard guard(standIns.lock);
        if (!standIns.told.insert(path).second) return;
    }
    const UnicodeString caption = Application ? Application->Title : UnicodeString();
    MessageBoxW(nullptr, text.c_str(), caption.c_str(), MB_ICONERROR);
    Platform::NoteImportFact(Platform::EImportFact::FileMissing);
}

void ForgetTold(const UnicodeString& path) {
    CStandIns& standIns = StandIns();
    const std::lock_guard guard(standIns.lock);
    standIns.told.erase(path);
}

}  // namespace

UnicodeString MissingTextLine() {
    CStandIns& standIns = StandIns();
    const std::lock_guard guard(standIns.lock);
    return standIns.first;
}

void ForgetMissingTexts() {
    CStandIns& standIns = StandIns();
    const std::lock_guard guard(standIns.lock);
    standIns.first = UnicodeString();
    standIns.told.clear();
}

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
    // where the file itself cannot be read or is gone, that, a file of the add-in's own missing, named
    // in its box. The base class's look at the section's keys tells an empty text from none.
    if (!text.IsEmpty() || fImp->AIniImp::ValueExists(fImp->Section(), key)) return text;
    const UnicodeString& file = fImp->FileName();
    if (const DWORD code = UnreadableCode(file); code != ERROR_SUCCESS) {
        const UnicodeString line = UnreadableLine(file, file, code);
        TellFile(file, line);
        return GivenInstead(line);
    }
    if (!fImp->Exists()) {
        const UnicodeString line =
            UTL::SafeFormat(GetBTLText(kMissingFileText, MissingFileText()), {file, Win32::NativePlaceNote(file)});
        TellFile(file, line);
        return GivenInstead(line);
    }
    return GivenInstead(
        UTL::SafeFormat(GetBTLText(kMissingKeyText, MissingKeyText()), {key, file, Win32::NativePlaceNote(file)}));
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
    std::vector<bool> standIns;
    CIni ini(fPath, fSection, fIdTable);
    // A text missing names its number; where the file itself cannot be read or is gone, each text
    // says that.
    const DWORD unreadable = UnreadableCode(fPath);
    const bool gone = unreadable == ERROR_SUCCESS && !ini.Exists();
    // The base library's own texts name their file by its name, and where it is on this machine.
    const UnicodeString filePart = ini.GetFilePart(), place = Win32::NativePlaceNote(fPath);
    const UnicodeString pattern =
        gone ? GetBTLText(kMissingFileText, MissingFileText()) : GetBTLText(kMissingKeyText, MissingKeyText());
    const UnicodeString whole = unreadable != ERROR_SUCCESS ? UnreadableLine(filePart, fPath, unreadable)
                                : gone                      ? UTL::SafeFormat(pattern, {filePart, place})
                                                            : UnicodeString();
    // A key the file lacks reads as a text no file gives; the file's keys, read once where one does,
    // tell the rare file that gives it. An empty text the file gives is a text; only a key it lacks
    // stands in.
    static const UnicodeString kAbsent = u"\uFFFF\uFFFE";
    CSortedStringList keys(Classes::dupIgnore);
    bool keysRead = false;
    for (const int* id = fIdTable; *id != -1; ++id) {
        const UnicodeString key = FormatIdKey(*id, kDefaultKeyFormat);
        UnicodeString text = whole.IsEmpty() ? ini.ReadStringUnescaped(key, kAbsent) : kAbsent;
        if (text == kAbsent && whole.IsEmpty() && !std::exchange(keysRead, true))
            ini.Imp()->ReadSection(fSection, keys.List());
        const bool given = text != kAbsent || (whole.IsEmpty() && keys.Find(key));
        cache->Add(given ? text : !whole.IsEmpty() ? whole : UTL::SafeFormat(pattern, {key, filePart, place}));
        standIns.push_back(!given);
    }
    // A file that cannot be read is told wherever its texts are needed; one the check found that is
    // gone as its texts are read (its folder removed meanwhile) is as missing as one the check did not
    // find.
    if (unreadable != ERROR_SUCCESS)
        TellFile(fPath, UnreadableLine(fPath, fPath, unreadable));
    else if (fMustExist && gone)
        TellMissing();
    fCache = std::move(cache);
    fStandIns = std::move(standIns);
}

UnicodeString AIDSFile::Get(int n) {
    if (!fCache) Load();
    const UnicodeString& text = fCache->Strings(n);
    return fStandIns[std::size_t(n)] ? GivenInstead(text) : text;
}

bool AIDSFile::Gives(int n) {
    if (!fCache) Load();
    return n >= 0 && std::size_t(n) < fStandIns.size() && !fStandIns[std::size_t(n)];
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
    ForgetTold(fPath);
    if (check) CheckFile();
}

bool AIDSFile::CheckFile() {
    if (const DWORD code = UnreadableCode(fPath); code != ERROR_SUCCESS) {
        TellFile(fPath, UnreadableLine(fPath, fPath, code));
        return false;
    }
    CIni ini(fPath, fSection, fIdTable);
    if (ini.Exists()) return true;
    TellMissing();
    return false;
}

void AIDSFile::TellMissing() {
    TellFile(fPath,
             UTL::SafeFormat(GetBTLText(kMissingFileText, MissingFileText()), {fPath, Win32::NativePlaceNote(fPath)}));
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

void ResetBTLTexts() {
    BTLTexts().reset();
    ForgetMissingTexts();
}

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
