#include "platform/rtl/Files.h"

#include "platform/rtl/FileNames.h"
#include "platform/win32/FileApi.h"
#include "platform/win32/LastError.h"

bool FileExists(const UnicodeString& fileName) {
    const DWORD attributes = GetFileAttributesW(fileName.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool DirectoryExists(const UnicodeString& directory) {
    const DWORD attributes = GetFileAttributesW(directory.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool ForceDirectories(const UnicodeString& directory) {
    UnicodeString dir = directory;
    while (dir.Length() > 1 && (dir[dir.Length()] == u'\\' || dir[dir.Length()] == u'/'))
        dir.SetLength(dir.Length() - 1);
    if (dir.IsEmpty()) return false;
    if (DirectoryExists(dir)) return true;
    const UnicodeString parent = ExtractFilePath(dir);
    // A drive ("C:") or the root ends the walk up.
    if (!parent.IsEmpty() && parent != dir && parent.Length() < dir.Length() && !ForceDirectories(parent)) return false;
    if (CreateDirectoryW(dir.c_str(), nullptr)) return true;
    // One made meanwhile by another will do; else the reason it could not be made stays the last error.
    const DWORD code = GetLastError();
    if (DirectoryExists(dir)) return true;
    SetLastError(code);
    return false;
}
