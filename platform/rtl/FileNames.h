// File-name texts of the run-time library. Names are Windows path texts: "\" and "/" separate
// folders, ":" ends a drive.
#pragma once

#include "platform/rtl/Strings.h"

// The folder part up to and including the last "\", "/" or ":"; empty without one.
UnicodeString ExtractFilePath(const UnicodeString& fileName);
// The part after the last "\", "/" or ":".
UnicodeString ExtractFileName(const UnicodeString& fileName);
// The absolute form (GetFullPathNameW): relative to the current folder, "." and ".." resolved.
UnicodeString ExpandFileName(const UnicodeString& fileName);
