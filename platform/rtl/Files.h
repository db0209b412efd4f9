// File and folder tests of the run-time library, on Windows path texts.
#pragma once

#include "platform/rtl/Strings.h"

bool FileExists(const UnicodeString& fileName);
bool DirectoryExists(const UnicodeString& directory);
// Creates the folder with every missing parent; true when it exists afterwards.
bool ForceDirectories(const UnicodeString& directory);
