// One section of one ini file (or of the system's win.ini when no file is given), with integer
// and text reads and writes and a bracketed text form that keeps blanks around a value.
#pragma once

#include "platform/rtl/Strings.h"

namespace WIN {

class CIniFileW {
public:
    CIniFileW() = default;
    CIniFileW(const UnicodeString& section, const UnicodeString& name, const UnicodeString& directory);
    ~CIniFileW() { Reset(); }
    // The raw pointers point into the texts: not copyable.
    CIniFileW(const CIniFileW&) = delete;
    CIniFileW& operator=(const CIniFileW&) = delete;

    void Reset();
    // An empty name selects win.ini; otherwise the file is directory + name.
    void Open(const UnicodeString& section, const UnicodeString& name, const UnicodeString& directory);
    // Asserts when a non-empty name has no extension.
    void OpenFile(const UnicodeString& section, const UnicodeString& fileName);

    int ReadInteger(const UnicodeString& key, int def);
    int GetString(const UnicodeString& key, char16_t* buffer, const UnicodeString& def, int size);
    // True when at least one character came back (the value, or the default of a missing key).
    bool ReadString(const UnicodeString& key, UnicodeString& out, const UnicodeString& def);
    // As ReadString, with one enclosing "[" "]" pair removed.
    bool ReadBracketedString(const UnicodeString& key, UnicodeString& out, const UnicodeString& def);
    UnicodeString ReadBracketedString(const UnicodeString& key, const UnicodeString& def);
    // On failure runs the last-error check (which raises) and returns false.
    bool WriteString(const UnicodeString& key, const UnicodeString& value);
    bool WriteBracketedString(const UnicodeString& key, const UnicodeString& value);
    bool WriteInteger(const UnicodeString& key, int value);

    const UnicodeString& Section() const { return fSection; }
    const UnicodeString& FileName() const { return fFileName; }

private:
    void CheckPointers(int sectionLine, int fileLine) const;

    UnicodeString fSection;
    UnicodeString fFileName;
    const char16_t* fSectionChars = nullptr;  // null when the section is empty
    const char16_t* fFileChars = nullptr;     // null selects win.ini
};

}  // namespace WIN

namespace BTL {

// A CIniFileW that hands a value to a closure on request.
class CIniFile : public WIN::CIniFileW {
public:
    struct TEvent {
        void (*code)(void* object, int value, CIniFile* sender) = nullptr;
        void* object = nullptr;
    };
    CIniFile(const UnicodeString& section, const UnicodeString& name, TEvent event, const UnicodeString& directory);
    virtual ~CIniFile() = default;
    virtual void FireEvent(int value);

private:
    TEvent fEvent;
};

}  // namespace BTL
