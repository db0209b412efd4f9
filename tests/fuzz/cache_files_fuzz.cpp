// The download cache pair: two bytes giving the header file's length (high byte first), the
// header file, and the measure file. Read and decoded the way the replay does.
#include <exception>

#include "instrument/KS6_DownloadCache.h"
#include "instrument/import/CachedDownload.h"
#include "tests/fuzz/FuzzScratch.h"
#include "tests/fuzz/FuzzTarget.h"

KS6_FUZZ_TARGET(cache_files) {
    static const KS6::LayoutTables layouts = [] {
        KS6::LayoutTables tables;
        KS6::FillLayoutTables(tables);
        return tables;
    }();
    if (size < 2) return 0;
    const UnicodeString folder = fuzz::Scratch::Get().Win("cache/");
    const std::size_t headerSize = std::min<std::size_t>(size - 2, std::size_t(data[0]) << 8 | data[1]);
    fuzz::Scratch::Write(KS6::GetCacheHeaderFile(folder), data + 2, headerSize);
    fuzz::Scratch::Write(KS6::GetCacheMeasureFile(folder), data + 2 + headerSize, size - 2 - headerSize);
    try {
        DecodeCachedTests(layouts, ReadCacheFiles(folder));
    } catch (const Sysutils::Exception&) {
        // what opening or reading a file raises; the replay reports it to the user
    }
    return 0;
}
