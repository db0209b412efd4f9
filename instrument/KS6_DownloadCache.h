// The two download cache files: the raw header records and the raw data records of the last
// download, each file opened by a file header and the instrument's identity.
#pragma once

#include <vector>

#include "framework/user/AWU_TestDevInfo.h"
#include "platform/rtl/Strings.h"

namespace KS6 {

// The user-data Temp folder + "KESTA_6XX-VELTRONA\".
UnicodeString GetCacheFolder();
// The two file names, without extension, in a cache folder.
UnicodeString GetCacheHeaderFile(const UnicodeString& folder);
UnicodeString GetCacheMeasureFile(const UnicodeString& folder);

// Writes both files into the folder as a pair: each is written to a temporary file beside it,
// and only when both are complete do they take the place of the previous pair. A failure
// raises the file layer's exception and leaves the previous pair as it was.
void WriteDownloadCache(const UnicodeString& folder, const AWU::CTestDevInfo& identity,
                        const std::vector<AnsiString>& headerRecords, const std::vector<AnsiString>& dataRecords);

}  // namespace KS6
