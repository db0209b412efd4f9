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
#include "measurements/KS6_Texts.h"
#include "platform/ImportFacts.h"
#include "platform/rtl/Files.h"
#include "platform/vcl/Forms.h"
#include "platform/win32/MessageBox.h"

namespace {

AnsiString Number(std::int64_t n) { return AnsiString(std::to_string(n)); }

// One cache file as it was found: its count and the blocks it holds whole, up to that count.
struct StoredFile {
    bool exists = false;
    bool counted = false;  // the count block holds a count
    int count = 0;
    bool trailing = false;  // bytes follow the counted blocks
    std::vector<AnsiString> records;
};

StoredFile ReadStoredFile(const UnicodeString& path, AWU::CTestDevInfo& identity) {
    StoredFile file;
    AWU::CFileDataStream stream(path, false, true);
    file.exists = stream.HasFile();
    identity = stream.ReadTestDevInfo();
    file.counted = UTL::TryStrToInt(UnicodeString(stream.ReadBlock()), file.count) && file.count >= 0;
    if (!file.counted) return file;
    // A damaged count must not make the replay reserve room for billions of records.
    file.records.reserve(std::size_t(std::min<std::int64_t>(file.count, stream.MaxBlocksLeft())));
    AnsiString block;
    while (file.records.size() < std::size_t(file.count) && stream.TryReadBlock(block))
        file.records.push_back(std::move(block));
    file.trailing = !stream.AtEnd();
    return file;
}

void NoteFaults(const StoredFile& file, const UnicodeString& path, std::vector<AnsiString>& faults) {
    const AnsiString name(path);
    if (!file.exists)
        faults.push_back("Cache file missing: " + name);
    else if (!file.counted)
        faults.push_back("Cache file without a record count: " + name);
    else {
        if (file.records.size() < std::size_t(file.count))
            faults.push_back("Cache file holds " + Number(std::int64_t(file.records.size())) + " of its " +
                             Number(file.count) + " records whole: " + name);
        if (file.trailing)
            faults.push_back("Cache file holds more than its " + Number(file.count) + " records: " + name);
    }
}

// Positions are counted from 1 in the log.
void LogStoredTest(std::size_t position, const AnsiString& what) {
    KS6::WriteTrafficLogLine("Stored test " + Number(std::int64_t(position + 1)) + " " + what);
}

// Positions first to end - 1.
void LogSkipped(std::size_t first, std::size_t end, const char* reason) {
    if (first >= end) return;
    if (first + 1 == end)
        LogStoredTest(first, AnsiString("skipped: ") + reason);
    else
        KS6::WriteTrafficLogLine("Stored tests " + Number(std::int64_t(first + 1)) + " to " +
                                 Number(std::int64_t(end)) + " skipped: " + reason);
}

// A cache name taken by something that is no file, named in the log and to the user.
void TellForeignName(const CCachedDownload& cache) {
    KS6::WriteTrafficLogLine(AnsiString("Cache name taken by something that is no file") +
                             (cache.Blocked ? ", nothing replayed: " : ": ") + AnsiString(cache.Foreign));
    Application->MessageBox(KS6::ForeignObjectText(cache.Foreign, cache.Blocked), Application->Title,
                            MB_OK | MB_ICONWARNING);
}

}  // namespace

CCachedDownload ReadCacheFiles(const UnicodeString& folder) {
    CCachedDownload cache;
    // No folder is no download yet; no writer makes the folder, so none can be at work in it.
    if (!DirectoryExists(folder)) return cache;
    // Held until both files are read: no writer replaces the pair half way through the reading.
    const KS6::CCacheLock lock(folder);
    const KS6::CCachePair pair = KS6::ResolveDownloadCache(lock, folder);
    cache.Foreign = pair.Foreign;
    cache.Blocked = pair.Blocked;
    if (pair.Blocked) return cache;
    StoredFile headers = ReadStoredFile(pair.Header, cache.Identity);
    AWU::CTestDevInfo sameIdentity;  // the measure file's; read only to get past it
    StoredFile measures = ReadStoredFile(pair.Measure, sameIdentity);

    // No file at all is no download yet, not a damaged one.
    cache.Found = headers.exists || measures.exists;
    if (cache.Found) {
        NoteFaults(headers, pair.Header, cache.Faults);
        NoteFaults(measures, pair.Measure, cache.Faults);
        if (headers.counted && measures.counted && headers.count != measures.count)
            cache.Faults.push_back("Cache files disagree: " + Number(headers.count) + " header records, " +
                                   Number(measures.count) + " data records");
    }
    cache.HeaderRecords = std::move(headers.records);
    cache.DataRecords = std::move(measures.records);
    return cache;
}

CMeasureList DecodeCachedTests(const KS6::LayoutTables& layouts, const CCachedDownload& cache, std::size_t* skipped) {
    // The download stores a test's two records together, so position i of both lists is one test.
    const std::size_t paired = std::min(cache.HeaderRecords.size(), cache.DataRecords.size());
    std::size_t left = 0;
    CMeasureList tests;
    tests.reserve(paired);
    for (std::size_t i = 0; i < paired; ++i) {
        const CharView headerRecord(cache.HeaderRecords[i].str());
        CHeaderSaftyTest header = DecodeTestHeader(layouts, headerRecord);
        // A damaged cache must not make a test that was never stored: a header without its test code
        // is no test.
        if (!HeaderHoldsDispatchFields(layouts, header, headerRecord)) {
            ++left;
            LogStoredTest(i, "not decoded: header record too short");
            continue;
        }
        // A data record the decoders cannot take leaves its test its name and header, as in a download.
        CDecodedTest test = DecodeTest(layouts, std::move(header), CharView(cache.DataRecords[i].str()));
        if (test.Failure) LogStoredTest(i, "not decoded: " + AnsiString(*test.Failure));
        tests.push_back(std::move(test.Measure));
    }
    LogSkipped(paired, cache.HeaderRecords.size(), "no data record");
    LogSkipped(paired, cache.DataRecords.size(), "no header record");
    left += std::max(cache.HeaderRecords.size(), cache.DataRecords.size()) - paired;
    if (skipped) *skipped = left;
    return tests;
}

void ReadCachedDownload(KS6::CDriver& driver, std::vector<CMeasureList>& lists) {
    lists.clear();
    CCachedDownload cache;
    try {
        cache = ReadCacheFiles(KS6::GetCacheFolder());
    } catch (const KS6::ECacheFault& e) {
        // Nothing is read and nothing is changed: the user hears why.
        Platform::NoteImportFact(Platform::EImportFact::Fault);
        KS6::WriteTrafficLogLine(AnsiString(e.Message));
        Application->MessageBox(e.UserText, Application->Title, MB_OK | MB_ICONWARNING);
        return;
    }
    if (cache.Blocked) {
        // The pair cannot be had whole: nothing was read, and the user hears what stands in the way.
        Platform::NoteImportFact(Platform::EImportFact::Fault);
        TellForeignName(cache);
        return;
    }
    if (!cache.Found && cache.Foreign.IsEmpty()) {
        // Nothing was ever downloaded here: there is nothing to replay, and nothing is stored.
        Platform::NoteImportFact(Platform::EImportFact::Fault);
        Application->MessageBox(KS6::GetIDSString(KS6::TextNoEarlierDownload), Application->Title,
                                MB_OK | MB_ICONWARNING);
        return;
    }
    driver.Ident.Firmware = cache.Identity.Firmware;
    driver.Ident.Maker = cache.Identity.Maker;
    driver.Ident.Model = cache.Identity.Type;
    driver.Ident.SerialNo = cache.Identity.SerialNo;
    driver.FillLayoutTables();
    for (const AnsiString& fault : cache.Faults) KS6::WriteTrafficLogLine(fault);
    std::size_t skipped = 0;
    lists.push_back(DecodeCachedTests(driver.Layouts, cache, &skipped));
    // Told, but it costs no test: the pair beside it was read.
    if (!cache.Foreign.IsEmpty()) TellForeignName(cache);
    // What is whole is imported; the user hears once that it is not all of the last download.
    if (!cache.Faults.empty() || skipped > 0) {
        Platform::NoteImportFact(Platform::EImportFact::Fault);
        Application->MessageBox(KS6::GetIDSString(KS6::TextDamagedCache), Application->Title, MB_OK | MB_ICONWARNING);
    }
}

bool ShowCachedDownload(KS6::CDriver& driver) {
    std::vector<CMeasureList> lists;
    ReadCachedDownload(driver, lists);
    if (lists.empty()) return false;
    BTL::GAuto_FormPtr<TDLG_MFilter> form;
    form.GetForm()->ExecuteDatabaseImport(std::move(lists), KS6::DatabaseImportSetup());
    return true;
}

bool ShowCachedDownloadWithTesterInfo(KS6::CDriver& driver, KS6::CM_PwrInstTester& module, int kind) {
    std::vector<CMeasureList> lists;
    ReadCachedDownload(driver, lists);
    if (lists.empty()) return false;
    // The module reports this identity to the host from now on, so it is set before the form opens.
    module.SetTesterInfo(driver.GetTestDevInfo());
    BTL::GAuto_FormPtr<TDLG_MFilter> form;
    form.GetForm()->ExecuteResultsImport(&module, kind, std::move(lists));
    return true;
}
