// Texts by number from numbered-text (".ids") files: ini files with one section "IDS" and one
// key per text, the id as nine zero-padded digits. Values may hold the escapes \n, \r, \t, \\.
#pragma once

#include <initializer_list>
#include <memory>
#include <vector>

#include "BTL/BTL_Ini.h"
#include "BTL/UTL_SafeFormat.h"
#include "BTL/WIN_CriticalSection.h"
#include "platform/rtl/Strings.h"
#include "platform/vcl/Classes.h"

namespace BTL {

class AID_Strings {
public:
    virtual ~AID_Strings() = default;
    virtual UnicodeString Get(int n) = 0;
    // The first Get, or def when that is empty.
    virtual UnicodeString Get(int n, const UnicodeString& def);
};

// Reads one key per request from the current section; n is the id.
class AIDSIni : public AIni, public AID_Strings {
public:
    explicit AIDSIni(AIniImp* implementation);
    void ResetKeyFormat();
    // A key the file does not give reads as the base library's text 1, which names the key and the
    // file; where the file cannot be read, as its text 39, which names the file and why, and where it
    // is missing, as its text 0, which says so and names the file: either file in an error box too,
    // and noted (EImportFact::FileMissing). Each such line is kept (MissingTextLine).
    UnicodeString Get(int id) override;
    // An existing key with an empty value gives the empty text, not def.
    UnicodeString Get(int id, const UnicodeString& def) override;

protected:
    UnicodeString fKeyFormat;
};

class CIDSIniFile : public AIDSIni {
public:
    CIDSIniFile();
};

// GetIDSDir() + prefix + "_German.ids", section "IDS"; keyFormat null keeps "000000000".
class Ci18nIniFile : public CIDSIniFile {
public:
    Ci18nIniFile(const UnicodeString& prefix, const char16_t* keyFormat);
};

// Loads every id of a fixed table (ended by -1) into a cache on first use; n is a position.
class AIDSFile : public AID_Strings {
public:
    // kind 1: the file lies in GetIDSDir(), kind 2: in GetProgramDir(), else as given.
    AIDSFile(int kind, const UnicodeString& fileName, const int* idTable);
    ~AIDSFile() override;

    // Texts of table position n from the cache; a position outside the table raises EStringListError.
    // A text the file does not give, or every text of a file missing or one that cannot be read, is a
    // line as AIDSIni::Get gives it, kept as such (MissingTextLine) at each Get; a file that cannot be
    // read is named in an error box and noted (EImportFact::FileMissing) as it is loaded.
    UnicodeString Get(int n) override;
    // Whether the file gives the text of table position n: false where Get gives a line in its place.
    bool Gives(int n);
    // Read from the file directly, never from the cache.
    UnicodeString Get(int n, const UnicodeString& def) override;
    // Drops the cache and prefixes the stored path with the folder; check runs CheckFile, and the
    // file must then be there as its texts are read too.
    void SetFolder(const UnicodeString& folder, bool check);
    // False, after an error box naming the file (once for the path) and the fact noted
    // (EImportFact::FileMissing), when the file does not exist or cannot be read.
    bool CheckFile();
    void DropCache();
    const UnicodeString& Path() const { return fPath; }

    // The file opened on (path, section), carrying the id table.
    class CIni : public CWIN_IniFile {
    public:
        CIni(const UnicodeString& path, const UnicodeString& section, const int* idTable)
            : CWIN_IniFile(path, section), fIdTable(idTable) {}
        const int* IdTable() const { return fIdTable; }

    private:
        const int* fIdTable;
    };

private:
    void Load();
    // The error box naming the file missing, and the fact noted, once for the path.
    void TellMissing();

    WIN::CCriticalSectionObject fLock;
    UnicodeString fPath;
    bool fMustExist = false;
    UnicodeString fSection = u"IDS";
    const int* fIdTable;
    std::unique_ptr<Classes::TStringList> fCache;
    std::vector<bool> fStandIns;  // by position: the cache holds a line in place of the text
};

// The id as key text under a pattern of "0" digits ("000000000": at least nine digits).
UnicodeString FormatIdKey(int id, const UnicodeString& keyFormat);

// The base library's own texts, "BTL_German.ids" in the IDS folder, made on first use.
AIDSFile& Ci18n_IDSFile();
// The ids of the base library's table, ended by -1.
const int* BTLTextIds();
// Forgets the base library's text table so that the next use opens it in the current IDS folder, and
// the lines given in place of texts.
void ResetBTLTexts();

// The first line given in place of a text (a text missing, its file missing or unreadable) since
// ForgetMissingTexts, empty where none was: what would store such a line as data stores nothing.
UnicodeString MissingTextLine();
// Forgets those lines, and which files were named in a box: an import starts so.
void ForgetMissingTexts();

UnicodeString GetBTLText(int index, const UnicodeString& def);
// The text's placeholders filled in order from the arguments (never used as a real format).
UnicodeString FormatText(AID_Strings* table, int n, std::initializer_list<UTL::FormatArg> args);
UnicodeString FormatBTLText(int index, std::initializer_list<UTL::FormatArg> args);

// Languages 1 to 7 by name (compared without case) and their three-letter codes.
int LanguageNameToNo(const UnicodeString& name);
UnicodeString LanguageNoToCode(int number);
// The current language: 1, and nothing changes it.
int CurrentLanguageNo();
// Of a record's texts in language-number order (its fields from the third onward), the one of
// the current language.
void GetLanguageText(const UnicodeString* textsByLanguage, UnicodeString& out);

}  // namespace BTL
