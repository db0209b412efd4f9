// Icons of files (Win32 subset). Headless, an icon is a recorded handle that knows the file
// and index it was taken from; only icon files (.ico layout) carry icons here.
#pragma once

#include "platform/rtl/Strings.h"
#include "platform/win32/windef.h"

// The icon at `index` of the file, or null when the file has no icon there (or is missing, or no plain
// file: a named pipe or a device under the name is never opened).
// An index of UINT(-1) gives the number of icons instead of a handle.
HICON ExtractIconW(HINSTANCE instance, LPCWSTR fileName, UINT index);
// Frees a handle from ExtractIconW; FALSE for a handle that is not a live icon.
BOOL DestroyIcon(HICON icon);

namespace Win32 {

// The file and index a live icon handle was taken from; false for any other handle.
bool DescribeIcon(HICON icon, UnicodeString& fileName, UINT& index);

}  // namespace Win32
