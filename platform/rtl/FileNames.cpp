/*
 * Splits file names at their last delimiter and makes them absolute, leaving a name unchanged
 * where that fails.
 */
#include "platform/rtl/FileNames.h"

#include <vector>

#include "platform/win32/FileApi.h"

namespace {

int LastDelimiter(const UnicodeString& name) {
    // Positions start at 1, so 0 means no delimiter: the path is then empty and the file name the
    // whole text.
    for (int i = name.Length(); i >= 1; --i)
        if (name[i] == u'\\' || name[i] == u'/' || name[i] == u':') return i;
    return 0;
}

}  // namespace

UnicodeString ExtractFilePath(const UnicodeString& fileName) { return fileName.SubString(1, LastDelimiter(fileName)); }

UnicodeString ExtractFileName(const UnicodeString& fileName) {
    const int last = LastDelimiter(fileName);
    return fileName.SubString(last + 1, fileName.Length() - last);
}

UnicodeString ExpandFileName(const UnicodeString& fileName) {
    std::vector<char16_t> buffer(MAX_PATH);
    DWORD length = GetFullPathNameW(fileName.c_str(), DWORD(buffer.size()), buffer.data(), nullptr);
    // When the buffer is too small, the result is the size needed, terminator included.
    if (length >= buffer.size()) {
        buffer.resize(length);
        length = GetFullPathNameW(fileName.c_str(), DWORD(buffer.size()), buffer.data(), nullptr);
    }
    if (length == 0 || length >= buffer.size()) return fileName;
    return UnicodeString(buffer.data(), int(length));
}
