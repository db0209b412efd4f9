#include "instrument/import/CachedDownload.h"

#include <algorithm>
#include <cstdint>
#include <optional>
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

// One cache file as it was found: its count, the blocks it holds whole, and how many of them stand
// where the download wrote them.
struct StoredFile {
    bool exists = false;
    bool counted = false;  // the count block holds a count
    int count = 0;
    std::vector<AnsiString> records;  // its whole blocks up to its count; none without a count
    std::size_t shown = 0;            // the records its whole blocks hold, a merged block counting two
    std::size_t tail = 0;             // bytes after its last whole block, which make no block
    bool bearsOutCount = false;       // it has a count, and its blocks agree with it as far as the file tells
    std::size_t inPlace = 0;
    std::vector<AnsiString> deviations;  // where and how it leaves its count, for the log
};

// A record's place is certain only where the whole file agrees with its count: its blocks make the
// count (a block holding a separator with one byte changed is two records run into one, and counts
// two) and the file ends there, or in bytes that make no block (a line end, NUL bytes); or the file
// ends inside a block, cut there, before its count is reached. Then the records before the first
// merged block are in place, all of them when there is none. A file whose blocks make fewer records
// than its count and end with a whole block, or more records than its count, lost or gained a block
// at a place nobody can tell (a block removed, a count changed, a record holding the separator's
// bytes): none is certain. A record lost before a cut is the one fault nothing in the file shows.
StoredFile ReadStoredFile(const UnicodeString& path, AWU::CTestDevInfo& identity) {
    StoredFile file;
    AWU::CFileDataStream stream(path, false, true);
    file.exists = stream.HasFile();
    identity = stream.ReadTestDevInfo();
    AnsiString block;
    bool merged = false;
    if (!stream.TryReadBlock(block, &merged)) return file;
    file.counted = UTL::TryStrToInt(UnicodeString(block), file.count) && file.count >= 0;
    const std::size_t wanted = file.counted ? std::size_t(file.count) : 0;
    // A damaged count must not make the replay reserve room for billions of records.
    file.records.reserve(std::size_t(std::min<std::int64_t>(std::int64_t(wanted), stream.MaxBlocksLeft())));
    std::optional<std::size_t> mergedAt;
    if (merged) {
        mergedAt = 0;  // the count ran into the first record
        file.shown = 1;
    }
    for (;;) {
        const std::size_t bytesLeft = stream.BytesLeft();
        if (!stream.TryReadBlock(block, &merged)) {
            file.tail = bytesLeft;
            break;
        }
        if (merged && !mergedAt) mergedAt = file.shown;
        file.shown += merged ? 2 : 1;
        if (file.records.size() < wanted) file.records.push_back(std::move(block));
    }
    if (!file.counted) return file;
    if (mergedAt)
        file.deviations.push_back("Cache file record " + Number(std::int64_t(*mergedAt + 1)) +
                                  " holds a damaged separator: two records ran into one");
    const AnsiString ofCount = Number(std::int64_t(file.shown)) + " of its " + Number(file.count) + " records whole";
    const bool cut = file.tail > 0 && file.shown < wanted;
    file.bearsOutCount = file.shown == wanted || cut;
    if (file.bearsOutCount) file.inPlace = mergedAt.value_or(file.shown);
    if (cut)
        file.deviations.push_back("Cache file holds " + ofCount + ", then it is cut short");
    else if (file.shown < wanted)
        file.deviations.push_back("Cache file holds " + ofCount + ", the others lost at a place not known");
    else if (file.shown > wanted)
        file.deviations.push_back("Cache file holds more than its " + Number(file.count) +
                                  " records, at a place not known");
    return file;
}

void NoteFaults(const StoredFile& file, const UnicodeString& path, CCachedDownload& cache) {
    const AnsiString name(path);
    if (!file.exists)
        cache.Faults.push_back("Cache file missing: " + name);
    else if (!file.counted)
        cache.Faults.push_back("Cache file without a record count: " + name);
    for (const AnsiString& deviation : file.deviations) cache.Faults.push_back(deviation + ": " + name);
    // Bytes after the records the count names cost no record.
    if (file.counted && file.tail > 0 && file.shown == std::size_t(file.count))
        cache.Notes.push_back("Cache file holds " + Number(std::int64_t(file.tail)) +
                              " bytes after its last record, which make no record: " + name);
}

// Positions are counted from 1 in the log.
void LogStoredTest(std::size_t position, const AnsiString& what) {
    KS6::WriteTrafficLogLine("Stored test " + Number(std::int64_t(position + 1)) + what);
}

// Positions first to end - 1.
void LogSkipped(std::size_t first, std::size_t end, const char* reason) {
    if (first >= end) return;
    if (first + 1 == end)
        LogStoredTest(first, AnsiString(" skipped: ") + reason);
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
        NoteFaults(headers, pair.Header, cache);
        NoteFaults(measures, pair.Measure, cache);
    }
    // The download writes one count into both files: counts that disagree leave no pair certain.
    const bool countsAgree = headers.counted && measures.counted && headers.count == measures.count;
    if (headers.counted && measures.counted && !countsAgree)
        cache.Faults.push_back("Cache files disagree: " + Number(headers.count) + " header records, " +
                               Number(measures.count) + " data records");
    cache.Paired = countsAgree ? std::min(headers.inPlace, measures.inPlace) : 0;
    // What the download stored: the count both files name, never less for the room the files have
    // left. Without that, the count of the one file whose blocks bear its count out, as long as the
    // other file shows no more records; else neither count can be believed, and what is known is a
    // lower bound, the most records either file shows.
    const std::size_t shown = std::max(headers.shown, measures.shown);
    if (countsAgree) {
        cache.Stored = std::size_t(headers.count);
    } else if (headers.bearsOutCount != measures.bearsOutCount) {
        const std::size_t named = std::size_t(headers.bearsOutCount ? headers.count : measures.count);
        cache.Stored = std::max(named, shown);
        cache.StoredKnown = named >= shown;
    } else {
        cache.Stored = shown;
        cache.StoredKnown = false;
    }
    cache.HeaderRecords = std::move(headers.records);
    cache.DataRecords = std::move(measures.records);
    return cache;
}

CCachedTests DecodeCachedTests(const KS6::LayoutTables& layouts, const CCachedDownload& cache) {
    const std::size_t paired = std::min({cache.Paired, cache.HeaderRecords.size(), cache.DataRecords.size()});
    CCachedTests result;
    result.Tests.reserve(paired);
    for (std::size_t i = 0; i < paired; ++i) {
        const CharView headerRecord(cache.HeaderRecords[i].str());
        CHeaderSaftyTest header = DecodeTestHeader(layouts, headerRecord);
        // A damaged cache must not make a test that was never stored: a header without its test code
        // is no test.
        if (!HeaderHoldsDispatchFields(layouts, header, headerRecord)) {
            ++result.LeftOut;
            LogStoredTest(i, " not decoded: header record too short");
            continue;
        }
        const CharView dataRecord(cache.DataRecords[i].str());
        // A data record the decoders cannot take leaves its test its name and header, as in a download.
        CDecodedTest test = DecodeTest(layouts, std::move(header), dataRecord);
        if (test.Failure) LogStoredTest(i, " not decoded: " + AnsiString(*test.Failure));
        if (test.Needed)
            LogStoredTest(i, ": data record of " + Number(std::int64_t(dataRecord.size())) +
                                 " bytes, its layout reads " + Number(std::int64_t(*test.Needed)));
        result.Tests.push_back(std::move(test.Measure));
    }
    // The positions after the certain pairs, a log line for each run of one reason: the records of
    // either file end at its size, so a count far beyond them costs no more than one line.
    const std::size_t stored = std::max({cache.Stored, cache.HeaderRecords.size(), cache.DataRecords.size()});
    const std::size_t bothEnd = std::min(cache.HeaderRecords.size(), cache.DataRecords.size()),
                      eitherEnd = std::max(cache.HeaderRecords.size(), cache.DataRecords.size());
    LogSkipped(paired, std::max(paired, bothEnd), "its records are not paired for certain");
    LogSkipped(std::max(paired, bothEnd), std::max(paired, eitherEnd),
               cache.HeaderRecords.size() > cache.DataRecords.size() ? "no data record" : "no header record");
    LogSkipped(std::max(paired, eitherEnd), stored, "neither record");
    result.LeftOut += stored - paired;
    result.LeftOutKnown = cache.StoredKnown;
    return result;
}

void ReadCachedDownload(KS6::CDriver& driver, std::vector<CMeasureList>& lists) {
    lists.clear();
    CCachedDownload cache;
    try {
        cache = ReadCacheFiles(KS6::GetCacheFolder());
    } catch (const KS6::ECacheFault& e) {
        // Nothing is read and nothing is changed: the user hears that the replay cannot run, and why.
        Platform::NoteImportFact(Platform::EImportFact::Fault);
        KS6::WriteTrafficLogLine(AnsiString(e.Message));
        Application->MessageBox(KS6::GetIDSString(KS6::TextReplayNotPossible) + u"\n\n" + e.UserText,
                                Application->Title, MB_OK | MB_ICONWARNING);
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
    for (const AnsiString& note : cache.Notes) KS6::WriteTrafficLogLine(note);
    CCachedTests decoded = DecodeCachedTests(driver.Layouts, cache);
    // Told, but it costs no test: the pair beside it was read.
    if (!cache.Foreign.IsEmpty()) TellForeignName(cache);
    // What is certain is imported; the user hears once how much of the last download is not.
    if (!cache.Faults.empty() || decoded.LeftOut > 0 || !decoded.LeftOutKnown) {
        Platform::NoteImportFact(Platform::EImportFact::Fault);
        Application->MessageBox(KS6::GetIDSString(KS6::TextDamagedCache) + u"\n\n" +
                                    KS6::TestsLeftOutLine(decoded.LeftOut, decoded.LeftOutKnown),
                                Application->Title, MB_OK | MB_ICONWARNING);
    }
    lists.push_back(std::move(decoded.Tests));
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
