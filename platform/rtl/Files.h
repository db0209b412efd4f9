// File and folder tests of the run-time library, on Windows path texts.
#pragma once

#include "platform/rtl/Strings.h"

bool FileExists(const UnicodeString& fileName);
bool DirectoryExists(const UnicodeString& directory);
// Creates the folder with every missing parent; true when it exists afterwards, else false with the
// reason the first folder that could not be made was not made as the last error.
bool ForceDirectories(const UnicodeString& directory);
