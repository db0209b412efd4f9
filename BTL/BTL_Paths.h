// Folder texts: trailing delimiters and full paths. "\" and "/" both count as delimiters.
#pragma once

#include "platform/rtl/Strings.h"

// Appends "\" unless the text is empty or already ends with a delimiter.
UnicodeString AddPathDelimiter(const UnicodeString& path);
// Removes one trailing delimiter.
UnicodeString RemovePathDelimiter(const UnicodeString& path);
// The full path of a text that has a folder part; any other text unchanged. A trailing "\" stays.
UnicodeString MakeFullPath(const UnicodeString& path);
// The full folder of a file name, with its trailing "\"; empty without a folder part.
UnicodeString ExtractFullDir(const UnicodeString& fileName);
