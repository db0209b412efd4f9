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

// Writes both files into the folder as one: each is written beside its name first, and a rename
// of the new measure file commits the pair. A failure before that raises the file layer's
// exception and leaves the previous pair as it was; from the commit on the new pair stands, and
// what is left of putting it in place, should a rename fail or the process stop there, is done
// by the next reader or writer.
void WriteDownloadCache(const UnicodeString& folder, const AWU::CTestDevInfo& identity,
                        const std::vector<AnsiString>& headerRecords, const std::vector<AnsiString>& dataRecords);

struct CCachePair {
    UnicodeString Header;
    UnicodeString Measure;
};

// Where the folder's whole pair is to be read: a replacement stopped after its commit is put in
// place, one stopped before it is dropped. While a committed pair cannot be put in place (a rename
// fails; logged), its files are read where they lie.
CCachePair ResolveDownloadCache(const UnicodeString& folder);

}  // namespace KS6
