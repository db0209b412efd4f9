#include "instrument/import/CachedDownload.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>

#include "BTL/BTL_AFC_AAuto_FormCreator.h"
#include "BTL/UTL_STR_UtilitiesW.h"
#include "framework/user/AWU_FileDataStream.h"
#include "framework/user/AWU_FileLogStream.h"
#include "import_dialog/U_ks6_mfilter.h"
#include "instrument/KS6_DownloadCache.h"
#include "instrument/KS6_M_PwrInstTester.h"
#include "instrument/import/DecodeStoredTest.h"

namespace {

// False when the count block is not a number.
bool ReadCount(AWU::CFileDataStream& stream, int& count)
{
    return UTL::TryStrToInt(UnicodeString(stream.ReadBlock()), count);
}

// A damaged count must not make the replay read (and keep) billions of empty blocks.
std::vector<AnsiString> ReadRecords(AWU::CFileDataStream& stream, int count)
{
    const std::int64_t n = std::clamp<std::int64_t>(count, 0, stream.MaxBlocksLeft());
    std::vector<AnsiString> records;
    records.reserve(std::size_t(n));
    for (std::int64_t i = 0; i < n; ++i)
        records.push_back(stream.ReadBlock());
    return records;
}

void LogDecodeFailure(std::size_t position, const AnsiString& failure)
{
    if (AWU::CFileLogStream* log = KS6::GetTrafficLog()) {
        log->WriteText("Stored test " + AnsiString(std::to_string(position + 1)) + " not decoded: " + failure);
        log->LineEnd();
    }
}

}  // namespace

CCachedDownload ReadCacheFiles(const UnicodeString& folder)
{
    CCachedDownload cache;
    AWU::CFileDataStream headers(KS6::GetCacheHeaderFile(folder), false, true);
    cache.Identity = headers.ReadTestDevInfo();
    int headerCount = 0;
    const bool headerCounted = ReadCount(headers, headerCount);

    AWU::CFileDataStream measures(KS6::GetCacheMeasureFile(folder), false, true);
    measures.ReadTestDevInfo();  // the same identity; read only to get past it
    int dataCount = 0;
    const bool dataCounted = ReadCount(measures, dataCount);

    if (headerCounted && dataCounted) {
        cache.HeaderRecords = ReadRecords(headers, headerCount);
        cache.DataRecords = ReadRecords(measures, dataCount);
    }
    return cache;
}

CMeasureList DecodeCachedTests(const KS6::LayoutTables& layouts, const CCachedDownload& cache)
{
    // The download stores a test's two records together, so position i of both lists is one test.
    const std::size_t paired = std::min(cache.HeaderRecords.size(), cache.DataRecords.size());
    CMeasureList tests;
    tests.reserve(paired);
    for (std::size_t i = 0; i < paired; ++i) {
        const CharView headerRecord(cache.HeaderRecords[i].str());
        CHeaderSaftyTest header = DecodeTestHeader(layouts, headerRecord);
        // A damaged cache must not make a test that was never stored: a header without its test code
        // (a missing block reads as an empty record) is no test.
        if (!HeaderHoldsDispatchFields(layouts, header, headerRecord)) {
            LogDecodeFailure(i, "header record too short");
            continue;
        }
        // A data record the decoders cannot take leaves its test its name and header, as in a download.
        CDecodedTest test = DecodeTest(layouts, std::move(header), CharView(cache.DataRecords[i].str()));
        if (test.Failure)
            LogDecodeFailure(i, AnsiString(*test.Failure));
        tests.push_back(std::move(test.Measure));
    }
    return tests;
}

void ReadCachedDownload(KS6::CDriver& driver, std::vector<CMeasureList>& lists)
{
    lists.clear();
    const CCachedDownload cache = ReadCacheFiles(KS6::GetCacheFolder());
    driver.Ident.Firmware = cache.Identity.Firmware;
    driver.Ident.Maker = cache.Identity.Maker;
    driver.Ident.Model = cache.Identity.Type;
    driver.Ident.SerialNo = cache.Identity.SerialNo;
    driver.FillLayoutTables();
    lists.push_back(DecodeCachedTests(driver.Layouts, cache));
}

bool ShowCachedDownload(KS6::CDriver& driver)
{
    std::vector<CMeasureList> lists;
    ReadCachedDownload(driver, lists);
    if (lists.empty())
        return false;
    BTL::GAuto_FormPtr<TDLG_MFilter> form;
    KS6::PrepareDatabaseImport(*form.GetForm());
    form.GetForm()->ExecuteDatabaseImport(std::move(lists));
    return true;
}

bool ShowCachedDownloadWithTesterInfo(KS6::CDriver& driver, KS6::CM_PwrInstTester& module, int kind)
{
    std::vector<CMeasureList> lists;
    ReadCachedDownload(driver, lists);
    if (lists.empty())
        return false;
    // The module reports this identity to the host from now on, so it is set before the form opens.
    module.SetTesterInfo(driver.GetTestDevInfo());
    BTL::GAuto_FormPtr<TDLG_MFilter> form;
    form.GetForm()->ExecuteResultsImport(&module, kind, std::move(lists));
    return true;
}
