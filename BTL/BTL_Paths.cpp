/*
 * Works on path texts alone, without checking that a file or folder exists.
 */
#include "BTL/BTL_Paths.h"

#include "platform/rtl/FileNames.h"

namespace {

bool EndsWithDelimiter(const UnicodeString& path) {
    // Strings count from 1, so Length() is the last character; the empty test must come first.
    return !path.IsEmpty() && (path[path.Length()] == u'\\' || path[path.Length()] == u'/');
}

}  // namespace

UnicodeString AddPathDelimiter(const UnicodeString& path) {
    if (path.IsEmpty() || EndsWithDelimiter(path)) return path;
    return path + u"\\";
}

UnicodeString RemovePathDelimiter(const UnicodeString& path) {
    return EndsWithDelimiter(path) ? path.SubString(1, path.Length() - 1) : path;
}

UnicodeString MakeFullPath(const UnicodeString& path) {
    // A bare name such as "a.ini" is not placed in the current folder.
    if (path.IsEmpty() || ExtractFilePath(path).IsEmpty()) return path;
    return ExpandFileName(path);
}

UnicodeString ExtractFullDir(const UnicodeString& fileName) {
    if (fileName.IsEmpty()) return UnicodeString();
    return MakeFullPath(ExtractFilePath(fileName));
}
