// Settings files: a facade (AIni) over an exchangeable implementation (AIniImp) that keeps
// the file name and a current section and reads and writes typed keys. CWIN_IniFileImp works
// through the private-profile functions.
#pragma once

#include <cstdint>

#include "platform/rtl/Strings.h"
#include "platform/vcl/Classes.h"

namespace BTL {

class AIniImp {
public:
    AIniImp();
    AIniImp(const UnicodeString& name, int parameter1, int parameter2);
    virtual ~AIniImp() = default;
    AIniImp(const AIniImp&) = delete;
    AIniImp& operator=(const AIniImp&) = delete;

    // Slots without effect in every implementation of this system.
    virtual AIniImp* Hook1() { return this; }
    virtual AIniImp* Hook2() { return this; }
    // 0 here; the Win32 implementation returns an error code or the flush's result.
    virtual int MakeWritable() { return 0; }
    virtual int Flush() { return 0; }
    virtual AIniImp* Hook5() { return this; }
    virtual AIniImp* Hook6() { return this; }
    virtual AIniImp* Hook7() { return this; }
    virtual void SetParameters(int parameter1, int parameter2);
    virtual void SetFileName(const UnicodeString& name);
    virtual void SetSection(const UnicodeString& section) { fSection = section; }
    virtual bool IsReadOnly() { return false; }
    virtual bool Exists() { return true; }
    virtual bool SectionExists(const UnicodeString& section);
    virtual bool ValueExists(const UnicodeString& section, const UnicodeString& key);
    virtual bool ValueExists(const UnicodeString& key);
    virtual void ReadSections(Classes::TStrings* list) = 0;
    virtual void ReadSection(const UnicodeString& section, Classes::TStrings* keys) = 0;
    virtual void ReadSectionValues(const UnicodeString& section, Classes::TStrings* values);
    virtual void ReadSectionLines(const UnicodeString& section, Classes::TStrings* lines);
    virtual void ReadSectionKeysValues(const UnicodeString& section, Classes::TStrings* keys,
                                       Classes::TStrings* values);
    virtual void WriteMissingLines(const UnicodeString& section, Classes::TStrings* lines);
    virtual void WriteLines(const UnicodeString& section, Classes::TStrings* lines);
    virtual void EraseAllSections();
    virtual void EraseSection(const UnicodeString& section) = 0;
    virtual int DeleteKey(const UnicodeString& key) = 0;
    virtual bool ReadBool(const UnicodeString& key, bool def);
    virtual char ReadChar(const UnicodeString& key, char def);
    virtual char16_t ReadWideChar(const UnicodeString& key, char16_t def);
    virtual int ReadInteger(const UnicodeString& key, int def);
    virtual std::int64_t ReadInt64(const UnicodeString& key, std::int64_t def);
    virtual double ReadFloat(const UnicodeString& key, double def);
    virtual UnicodeString ReadString(const UnicodeString& key, const UnicodeString& def) = 0;
    virtual void WriteBool(const UnicodeString& key, bool value);
    virtual void WriteChar(const UnicodeString& key, char value);
    virtual void WriteWideChar(const UnicodeString& key, char16_t value);
    virtual void WriteInteger(const UnicodeString& key, int value);
    virtual void WriteInt64(const UnicodeString& key, std::int64_t value);
    virtual void WriteFloat(const UnicodeString& key, double value);
    virtual void WriteString(const UnicodeString& key, const UnicodeString& value) = 0;

    const UnicodeString& FileName() const { return fFileName; }
    const UnicodeString& Directory() const { return fDirectory; }
    const UnicodeString& FilePart() const { return fFilePart; }
    const UnicodeString& Section() const { return fSection; }

protected:
    int fParameter1 = 0;
    int fParameter2 = 0;
    UnicodeString fFileName;
    UnicodeString fDirectory;
    UnicodeString fFilePart;
    UnicodeString fSection;

private:
    // Writes each key=value line; with onlyMissing, only keys the section does not hold yet.
    void WriteKeyLines(const UnicodeString& section, Classes::TStrings* lines, bool onlyMissing);
};

class CWIN_IniFileImp : public AIniImp {
public:
    CWIN_IniFileImp() = default;
    explicit CWIN_IniFileImp(const UnicodeString& name) : AIniImp(name, 0, 0) {}

    int MakeWritable() override;
    int Flush() override;
    bool IsReadOnly() override;
    bool Exists() override;
    bool ValueExists(const UnicodeString& section, const UnicodeString& key) override;
    using AIniImp::ValueExists;
    void ReadSections(Classes::TStrings* list) override;
    void ReadSection(const UnicodeString& section, Classes::TStrings* keys) override;
    // Failures raise Sysutils::Exception with the base library's ini write text.
    void EraseSection(const UnicodeString& section) override;
    int DeleteKey(const UnicodeString& key) override;
    int ReadInteger(const UnicodeString& key, int def) override;
    UnicodeString ReadString(const UnicodeString& key, const UnicodeString& def) override;
    void WriteString(const UnicodeString& key, const UnicodeString& value) override;

private:
    void ReadNames(const char16_t* section, Classes::TStrings* list);
    [[noreturn]] void ThrowWriteError();
};

// Switches the implementation's section for a scope and restores the previous one.
class CIniImpSection {
public:
    CIniImpSection(AIniImp* implementation, const UnicodeString& section);
    ~CIniImpSection();
    CIniImpSection(const CIniImpSection&) = delete;
    CIniImpSection& operator=(const CIniImpSection&) = delete;

private:
    AIniImp* fImplementation;
    UnicodeString fSection;
};

class AIni {
public:
    explicit AIni(AIniImp* implementation) : fImp(implementation) {}
    virtual ~AIni() { delete fImp; }
    AIni(const AIni&) = delete;
    AIni& operator=(const AIni&) = delete;

    virtual AIni* Hook1() { return this; }
    virtual AIni* Hook2() { return this; }

    // directory ends with its delimiter: the name is directory + fileName.
    void Open(const UnicodeString& section, const UnicodeString& fileName, const UnicodeString& directory);
    void SetFileName(const UnicodeString& name) { fImp->SetFileName(name); }
    void SetSection(const UnicodeString& section) { fImp->SetSection(section); }
    const UnicodeString& GetFilePart() const { return fImp->FilePart(); }
    bool Exists() { return fImp->Exists(); }
    int ReadInteger(const char* key, int def) { return fImp->ReadInteger(UnicodeString(key), def); }
    // A missing key reads as 0 (the default text is "0"); def applies to a text that is no hex number.
    int ReadHex(const char* key, int def);
    UnicodeString ReadString(const char* key, const char* def) {
        return fImp->ReadString(UnicodeString(key), UnicodeString(def));
    }
    // With the escapes \n, \r, \t and \\ replaced.
    UnicodeString ReadStringUnescaped(const UnicodeString& key, const UnicodeString& def);

    AIniImp* Imp() const { return fImp; }

protected:
    AIniImp* fImp;
};

class CWIN_IniFile : public AIni {
public:
    explicit CWIN_IniFile(const UnicodeString& name);
    CWIN_IniFile(const UnicodeString& name, const UnicodeString& section);
    CWIN_IniFileImp* WinImp() const { return fWinImp; }

private:
    CWIN_IniFileImp* fWinImp;
};

}  // namespace BTL
