// The form library's ini file object: one file, read and written key by key through the
// private-profile functions, so every read sees the file's current contents.
#pragma once

#include "platform/rtl/Strings.h"
#include "platform/rtl/SysUtils.h"

namespace Inifiles {

// Raised when a key cannot be written; the message names the file.
class EIniFileException : public Sysutils::Exception { public: using Exception::Exception; };

class TIniFile {
public:
    explicit TIniFile(const UnicodeString& fileName) : fileName_(fileName) {}
    const UnicodeString& FileName() const { return fileName_; }

    UnicodeString ReadString(const UnicodeString& section, const UnicodeString& key, const UnicodeString& def);
    // A value that is not a whole number reads as the default.
    int ReadInteger(const UnicodeString& section, const UnicodeString& key, int def);
    // Read as an integer: 0 is false, any other integer true.
    bool ReadBool(const UnicodeString& section, const UnicodeString& key, bool def);
    void WriteString(const UnicodeString& section, const UnicodeString& key, const UnicodeString& value);
    void WriteInteger(const UnicodeString& section, const UnicodeString& key, int value);
    // Written as "1" or "0".
    void WriteBool(const UnicodeString& section, const UnicodeString& key, bool value);
    bool SectionExists(const UnicodeString& section);
    bool ValueExists(const UnicodeString& section, const UnicodeString& key);

private:
    UnicodeString fileName_;
};

}  // namespace Inifiles

using namespace Inifiles;
