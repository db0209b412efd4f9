/*
 * Derives the add-in's identity texts, language and file paths from the version record of its own
 * module and the host's folders. The constructor makes the object the global add-in and reads the
 * record once; the getters work their texts out anew on each call. The short name is cut from the
 * product name and goes into the captions and the add-in name, while module base name and language
 * code make up the document names.
 */
#include "framework/user/AWU_AddIn.h"

#include <vector>

#include "BTL/BTL_CU_Utilities.h"
#include "BTL/BTL_Folders.h"
#include "BTL/BTL_IDS.h"
#include "BTL/WIN_IniFileW.h"
#include "platform/rtl/FileNames.h"
#include "platform/rtl/SysUtils.h"
#include "platform/win32/Icons.h"
#include "platform/win32/Module.h"

namespace AWU {

namespace {

AAddIn* gAddIn = nullptr;

constexpr int kModuleNameSize = 260;

// The file name of the library this code lives in.
UnicodeString OwnModuleFileName() {
    HMODULE self = nullptr;
    // Looking up by the address of GetAddIn finds the module holding this code, not the host's
    // executable. The reference count stays unchanged, so no FreeLibrary is due.
    if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            reinterpret_cast<LPCWSTR>(&GetAddIn), &self))
        return UnicodeString();
    // One element more than the size passed below, so the text ends in a zero even when a long
    // path is cut off.
    std::vector<char16_t> buffer(kModuleNameSize + 1, u'\0');
    GetModuleFileNameW(self, buffer.data(), kModuleNameSize);
    return UnicodeString(buffer.data());
}

// Sets the date format for a day.month.year text and puts the process settings back after.
class CDayMonthYearFormat {
public:
    // FormatSettings is shared by the process, so the whole record is saved here and the
    // destructor restores it, also when the conversion throws.
    CDayMonthYearFormat() : fSaved(FormatSettings) {
        FormatSettings.DateSeparator = u'.';
        FormatSettings.ShortDateFormat = u"dd.MM.yyyy";
    }
    ~CDayMonthYearFormat() { FormatSettings = fSaved; }
    CDayMonthYearFormat(const CDayMonthYearFormat&) = delete;
    CDayMonthYearFormat& operator=(const CDayMonthYearFormat&) = delete;

private:
    TFormatSettings fSaved;
};

}  // namespace

AAddIn* GetAddIn() { return gAddIn; }

AAddIn::AAddIn() {
    gAddIn = this;
    ReadFileVersionInfo(OwnModuleFileName(), fVersionInfo);
}

AAddIn::~AAddIn() {
    if (fAddInIcon) DestroyIcon(fAddInIcon);
    // A newer add-in may have taken the global place already; it must not be cleared then.
    if (gAddIn == this) gAddIn = nullptr;
}

HICON AAddIn::GetAddInIcon() {
    // The module file as the version reader found it; the add-in icon is its only icon group.
    if (!fAddInIcon && !fVersionInfo.FileName.IsEmpty()) fAddInIcon = ExtractFileIcon(fVersionInfo.FileName, 0);
    return fAddInIcon;
}

UnicodeString AAddIn::GetAddInShortName() {
    const UnicodeString& product = GetProductName();
    UnicodeString result;
    const int open = product.Pos(u"[");
    const int close = product.Pos(u"]");
    // Positions count from 1. "Test [ABC 12] X1" has the brackets at 6 and 13, so SubString(7, 6)
    // gives "ABC 12".
    if (open > 0 && close > 0 && open < close) result = product.SubString(open + 1, close - open - 1);
    const int semicolon = product.Pos(u";");
    // Without a usable bracket pair the part before the first semicolon counts: "ABC;X1" gives
    // "ABC". Failing that, the whole product name is taken.
    if (result.IsEmpty() && semicolon > 1) result = product.SubString(1, semicolon - 1);
    if (result.IsEmpty()) result = product;
    return result.Trim();
}

UnicodeString AAddIn::GetSupportedTesters() {
    UnicodeString product = GetProductName();
    const int close = product.Pos(u"]");
    // Drops everything through the bracket, so "Test [ABC 12] X1" leaves "X1". Without a bracket
    // the whole product name is returned.
    if (close > 0) product.Delete(1, close);
    return product.Trim();
}

UnicodeString AAddIn::GetAddInCaption() { return GetAddInShortName() + u" - AddIn"; }

UnicodeString AAddIn::GetAddInName() {
    UnicodeString name = UnicodeString(u"TORVANE::") + GetAddInShortName();
    for (int i = 1; i <= name.Length(); ++i)
        if (name[i] == u' ') name[i] = u'_';
    return name;
}

UnicodeString AAddIn::GetCaption() { return GetCompanyName() + u" - " + GetAddInShortName(); }

std::int64_t AAddIn::GetVersionNo() {
    std::int64_t number = 0;
    // A version text that is no plain integer, such as "1.2", gives 0.
    return TryStrToInt64(GetFileVersion(), number) ? number : 0;
}

UnicodeString AAddIn::GetVersionText() { return UnicodeString(u"Version ") + GetFileVersion(); }

UnicodeString AAddIn::GetCopyrightText() { return fVersionInfo.LegalCopyright; }

TDateTime AAddIn::GetFileDate() const {
    // Must live until StrToDate has returned, as the conversion reads the changed settings.
    CDayMonthYearFormat format;
    return StrToDate(fVersionInfo.Dateidatum);
}

UnicodeString AAddIn::GetLanguageName() {
    BTL::CIniFile languages(u"MAIN", u"Language.ini", {}, GetIniDir());
    UnicodeString name;
    languages.ReadString(u"Language", name, u"German");
    return name;
}

UnicodeString AAddIn::GetLanguageCode() {
    // Hosts up to 11F03 know only German; the comparison is plain text order.
    if (GetAppVersionNo() <= UnicodeString(u"11F03")) return u"ger";
    return BTL::LanguageNoToCode(BTL::LanguageNameToNo(GetLanguageName()));
}

UnicodeString AAddIn::GetModuleBaseName(bool withDot) {
    UnicodeString name = ExtractFileName(GetAddInFileName());
    int dot = 0;
    // Searching from the end finds the last dot, so "Probe.v2.dll" gives "Probe.v2", or
    // "Probe.v2." with the dot.
    for (int i = name.Length(); i >= 1 && dot == 0; --i)
        if (name[i] == u'.') dot = i;
    if (dot > 0) name = name.SubString(1, dot - 1);
    return withDot ? name + u"." : name;
}

UnicodeString AAddIn::GetDocsDir(bool withSeparator) {
    // The folder name is appended directly, so GetAddInPath has to end in a separator. The same
    // holds for the folders in the ini, log and dat paths below.
    const UnicodeString docs = GetAddInPath() + u"Docs";
    return withSeparator ? docs + u"\\" : docs;
}

UnicodeString AAddIn::GetIniFilePath() { return GetIniDir() + GetModuleBaseName(false) + u".ini"; }
UnicodeString AAddIn::GetLogFilePath() { return GetLogDir() + GetModuleBaseName(false) + u".log"; }
UnicodeString AAddIn::GetDatFilePath() { return GetTempDir() + GetModuleBaseName(false) + u".dat"; }

UnicodeString AAddIn::GetHelpFilePath() {
    return GetDocsDir(true) + GetModuleBaseName(false) + u"_" + GetLanguageCode() + u".chm";
}

UnicodeString AAddIn::GetManualFilePath() { return GetDocsDir(true) + u"Manual_" + GetLanguageCode() + u".pdf"; }
UnicodeString AAddIn::GetHintsFilePath() { return GetDocsDir(true) + u"Hints_" + GetLanguageCode() + u".rtf"; }
// The read-me exists in German only.
UnicodeString AAddIn::GetReadMeFilePath() { return GetDocsDir(true) + u"Readme_ger.rtf"; }

UnicodeString AAddIn::GetAddInNameWithoutPrefix() {
    const UnicodeString name = GetAddInName();
    const int separator = name.Pos(u"::");
    // For "AB::C_1" the separator is at 3 and the length is 7, so SubString(5, 3) gives "C_1".
    return separator > 0 ? name.SubString(separator + 2, name.Length() - separator - 1) : name;
}

}  // namespace AWU
