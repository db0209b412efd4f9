#include "instrument/KS6_DownloadCache.h"

#include <string>

#include "BTL/BTL_Folders.h"
#include "BTL/WIN_Error.h"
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

// One cache file on its way in: the new content, the file it replaces, and where the old
// one waits until both new files are in place.
struct Slot {
    UnicodeString target, fresh, old;
    bool oldMoved = false, freshPlaced = false;
};

bool Move(const UnicodeString& from, const UnicodeString& to) {
    return MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING) != FALSE;
}

// Puts both fresh files in place, or none: on a failure the old files come back and the
// failure is raised.
void ReplacePair(Slot (&slots)[2]) {
    try {
        for (Slot& s : slots) {
            if (Exists(s.target)) {
                if (!Move(s.target, s.old)) throw WIN::XLastError();
                s.oldMoved = true;
            }
        }
        for (Slot& s : slots) {
            if (!Move(s.fresh, s.target)) throw WIN::XLastError();
            s.freshPlaced = true;
        }
    } catch (...) {
        for (Slot& s : slots) {
            if (s.freshPlaced) DeleteFileW(s.target.c_str());
            if (s.oldMoved) Move(s.old, s.target);
            DeleteFileW(s.fresh.c_str());
        }
        throw;
    }
    for (Slot& s : slots) DeleteFileW(s.old.c_str());
}

}  // namespace

UnicodeString GetCacheFolder() { return GetTempDir() + CachePrefix + u"\\"; }

UnicodeString GetCacheHeaderFile(const UnicodeString& folder) {
    return folder + CachePrefix + u"_Header_data";
}

UnicodeString GetCacheMeasureFile(const UnicodeString& folder) {
    return folder + CachePrefix + u"_Measure_data";
}

void WriteDownloadCache(const UnicodeString& folder, const AWU::CTestDevInfo& identity,
                        const std::vector<AnsiString>& headerRecords, const std::vector<AnsiString>& dataRecords) {
    Slot slots[2];
    slots[0].target = GetCacheHeaderFile(folder);
    slots[1].target = GetCacheMeasureFile(folder);
    for (Slot& s : slots) {
        s.fresh = s.target + u".new";
        s.old = s.target + u".old";
        // What an earlier write could not delete goes now; an old file stays while it is the only copy.
        if (Exists(s.fresh)) DeleteFileW(s.fresh.c_str());
        if (Exists(s.old) && Exists(s.target)) DeleteFileW(s.old.c_str());
    }
    try {
        WriteCacheFile(slots[0].fresh, identity, headerRecords);
        WriteCacheFile(slots[1].fresh, identity, dataRecords);
    } catch (...) {
        for (Slot& s : slots) DeleteFileW(s.fresh.c_str());
        throw;
    }
    ReplacePair(slots);
}

}  // namespace KS6
