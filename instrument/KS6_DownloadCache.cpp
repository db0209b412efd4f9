#include "instrument/KS6_DownloadCache.h"

#include <string>

#include "BTL/BTL_Folders.h"
#include "BTL/WIN_Error.h"
#include "framework/AW_ExportGuard.h"
#include "framework/user/AWU_FileDataStream.h"
#include "platform/win32/FileApi.h"

namespace KS6 {
namespace {

const char16_t CachePrefix[] = u"KESTA_6XX-VELTRONA";

bool Exists(const UnicodeString& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

void WriteCacheFile(const UnicodeString& path, const AWU::CTestDevInfo& identity,
                    const std::vector<AnsiString>& records) {
    AWU::CFileDataStream out(path, true, true);
    out.WriteTestDevInfo(identity);
    out.WriteBlock(AnsiString(std::to_string(records.size())));
    for (const AnsiString& record : records) out.WriteBlock(record);
    out.Flush();
}

void Move(const UnicodeString& from, const UnicodeString& to) {
    if (!MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING)) throw WIN::XLastError();
}

// A replacement on its way: both new files beside their names, then the measure file under its
// committed name, which says that both are whole.
struct CacheNames {
    explicit CacheNames(const UnicodeString& folder)
        : header(GetCacheHeaderFile(folder)),
          measure(GetCacheMeasureFile(folder)),
          newHeader(header + u".new"),
          newMeasure(measure + u".new"),
          committedMeasure(measure + u".committed") {}
    UnicodeString header, measure, newHeader, newMeasure, committedMeasure;
};

// Puts a committed pair in place, the header file first; a failed rename raises and leaves the
// pair committed, so that it can be done again.
void PutCommittedPair(const CacheNames& names) {
    if (!Exists(names.committedMeasure)) return;
    if (Exists(names.newHeader)) Move(names.newHeader, names.header);
    Move(names.committedMeasure, names.measure);
}

// The same, where a failed rename is only logged; false then.
bool TryPutCommittedPair(const CacheNames& names) {
    try {
        PutCommittedPair(names);
        return true;
    } catch (...) {
        AW::LogCaughtFailure("Putting the cache pair in place");
        return false;
    }
}

// New files that were never committed may be cut short: they go.
void DropUncommittedFiles(const CacheNames& names) {
    for (const UnicodeString* path : {&names.newHeader, &names.newMeasure})
        if (Exists(*path)) DeleteFileW(path->c_str());
}

}  // namespace

UnicodeString GetCacheFolder() { return GetTempDir() + CachePrefix + u"\\"; }

UnicodeString GetCacheHeaderFile(const UnicodeString& folder) { return folder + CachePrefix + u"_Header_data"; }

UnicodeString GetCacheMeasureFile(const UnicodeString& folder) { return folder + CachePrefix + u"_Measure_data"; }

void WriteDownloadCache(const UnicodeString& folder, const AWU::CTestDevInfo& identity,
                        const std::vector<AnsiString>& headerRecords, const std::vector<AnsiString>& dataRecords) {
    const CacheNames names(folder);
    // A pair committed earlier must be in place before new files take the temporary names.
    PutCommittedPair(names);
    DropUncommittedFiles(names);
    try {
        WriteCacheFile(names.newHeader, identity, headerRecords);
        WriteCacheFile(names.newMeasure, identity, dataRecords);
        Move(names.newMeasure, names.committedMeasure);
    } catch (...) {
        DropUncommittedFiles(names);
        throw;
    }
    // Committed: should a rename fail now, the next reader or writer finishes the job.
    TryPutCommittedPair(names);
}

CCachePair ResolveDownloadCache(const UnicodeString& folder) {
    const CacheNames names(folder);
    if (!TryPutCommittedPair(names))
        return {Exists(names.newHeader) ? names.newHeader : names.header, names.committedMeasure};
    DropUncommittedFiles(names);
    return {names.header, names.measure};
}

}  // namespace KS6
