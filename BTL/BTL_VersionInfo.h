// The texts of a file's version resource.
#pragma once

#include <cstdint>

#include "platform/rtl/Strings.h"

namespace BTL {

struct CVersionInfo {
    UnicodeString OriginalFilename;
    UnicodeString InternalName;
    UnicodeString Autor;
    UnicodeString FileDescription;
    UnicodeString FileVersion;
    UnicodeString Dateidatum;
    UnicodeString Builder;
    UnicodeString Unused;
    UnicodeString CompanyName;
    UnicodeString ProductName;
    UnicodeString ProductVersion;
    UnicodeString Comments;
    UnicodeString LegalCopyright;
    UnicodeString LegalTrademarks;
    UnicodeString FileName;
    std::int32_t Number = 0;
};

}  // namespace BTL

// False, with the record untouched, when the file carries no version resource; false with
// fallback texts when the resource cannot be read.
bool ReadFileVersionInfo(const UnicodeString& fileName, BTL::CVersionInfo& info);
