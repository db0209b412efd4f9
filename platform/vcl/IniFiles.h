// The form library's ini file objects on one file: TIniFile reads and writes key by key through
// the private-profile functions, so every read sees the file's current contents; TMemIniFile
// reads the file once and keeps its writes in memory until UpdateFile writes them in one go.
#pragma once

#include <functional>
#include <memory>

#include "platform/rtl/Strings.h"
#include "platform/rtl/SysUtils.h"
#include "platform/win32/windef.h"

namespace Win32 {
class ProfileImage;
}

namespace Inifiles {

// Raised when a key cannot be written; the message names the file.
class EIniFileException : public Sysutils::Exception {
public:
    using Exception::Exception;
};

class TCustomIniFile {
public:
    explicit TCustomIniFile(const UnicodeString& fileName) : fileName_(fileName) {}
    virtual ~TCustomIniFile() = default;
    TCustomIniFile(const TCustomIniFile&) = delete;
    TCustomIniFile& operator=(const TCustomIniFile&) = delete;
    const UnicodeString& FileName() const { return fileName_; }

    virtual UnicodeString ReadString(const UnicodeString& section, const UnicodeString& key,
                                     const UnicodeString& def) = 0;
    // A value that is not a whole number reads as the default.
    int ReadInteger(const UnicodeString& section, const UnicodeString& key, int def);
    // Read as an integer: 0 is false, any other integer true.
    bool ReadBool(const UnicodeString& section, const UnicodeString& key, bool def);
    virtual void WriteString(const UnicodeString& section, const UnicodeString& key, const UnicodeString& value) = 0;
    void WriteInteger(const UnicodeString& section, const UnicodeString& key, int value);
    // Written as "1" or "0".
    void WriteBool(const UnicodeString& section, const UnicodeString& key, bool value);
    bool SectionExists(const UnicodeString& section);
    bool ValueExists(const UnicodeString& section, const UnicodeString& key);
    // Writes what is held back; raises EIniFileException when that fails.
    virtual void UpdateFile() = 0;

protected:
    // The names of a section's keys (null: of the sections) as a double-zero-terminated list.
    virtual DWORD ReadNames(LPCWSTR section, LPWSTR buffer, DWORD size) = 0;
    // Raises EIniFileException with the line that tells the failed write of the file (the last
    // error's reason, in the user's language).
    [[noreturn]] void WriteFailed() const;

private:
    bool ListHolds(LPCWSTR section, const UnicodeString& name);
    UnicodeString fileName_;
};

class TIniFile : public TCustomIniFile {
public:
    using TCustomIniFile::TCustomIniFile;
    UnicodeString ReadString(const UnicodeString& section, const UnicodeString& key, const UnicodeString& def) override;
    void WriteString(const UnicodeString& section, const UnicodeString& key, const UnicodeString& value) override;
    // Every write is in the file already.
    void UpdateFile() override {}

protected:
    DWORD ReadNames(LPCWSTR section, LPWSTR buffer, DWORD size) override;
};

class TMemIniFile : public TCustomIniFile {
public:
    // Reads the file as it is now.
    explicit TMemIniFile(const UnicodeString& fileName);
    ~TMemIniFile() override;
    UnicodeString ReadString(const UnicodeString& section, const UnicodeString& key, const UnicodeString& def) override;
    void WriteString(const UnicodeString& section, const UnicodeString& key, const UnicodeString& value) override;
    // Writes the file in one go, and only when the writes changed something in it.
    void UpdateFile() override;
    // The same, asItWrites called just before a write is tried (ProfileImage::Store): never where
    // nothing is written.
    void UpdateFile(const std::function<void()>& asItWrites);
    // Whether the key's entry is on a line of the file that cannot be read, so that it reads as
    // missing. A write of the default that a read of it gave keeps such a line; any other value
    // replaces it, and so does the next one after ValueChosen.
    bool ValueUnreadable(const UnicodeString& section, const UnicodeString& key) const;
    void ValueChosen(const UnicodeString& section, const UnicodeString& key);

protected:
    DWORD ReadNames(LPCWSTR section, LPWSTR buffer, DWORD size) override;

private:
    std::unique_ptr<Win32::ProfileImage> image_;
};

}  // namespace Inifiles

using namespace Inifiles;
