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

// One cache file as it was found: its count, the blocks it holds whole up to that count, and how
// many of them stand where the download wrote them.
struct StoredFile {
    bool exists = false;
    bool counted = false;  // the count block holds a count
    int count = 0;
    std::size_t capacity = 0;  // the most records the file could hold after its count block
    std::vector<AnsiString> records;
    std::size_t inPlace = 0;
    AnsiString deviation;  // where and how the file leaves its count, for the log; empty when it does not
};

// A record's place is certain only up to the first sign of a fault. A block holding a separator with
// one byte changed is two records run into one: the records before it are in place. A file that ends
// inside a block was cut there: its whole records are in place. A file that holds fewer or more whole
// records than its count while every block looks whole lost or gained one at a place nobody can tell
// (a block removed, a count changed, a record holding the separator's bytes): none is certain.
StoredFile ReadStoredFile(const UnicodeString& path, AWU::CTestDevInfo& identity) {
    StoredFile file;
    AWU::CFileDataStream stream(path, false, true);
    file.exists = stream.HasFile();
    identity = stream.ReadTestDevInfo();
    AnsiString countText;
    bool merged = false;
    file.counted = stream.TryReadBlock(countText, &merged) && UTL::TryStrToInt(UnicodeString(countText), file.count) &&
                   file.count >= 0;
    if (!file.counted) return file;
    // A damaged count must not make the replay reserve room for billions of records.
    file.capacity = std::size_t(std::min<std::int64_t>(file.count, stream.MaxBlocksLeft()));
    file.records.reserve(file.capacity);
    std::optional<std::size_t> mergedAt;
    if (merged) mergedAt = 0;  // the count ran into the first record
    bool cutInsideABlock = false;
    AnsiString block;
    while (file.records.size() < std::size_t(file.count)) {
        const bool bytesLeft = !stream.AtEnd();
        if (!stream.TryReadBlock(block, &merged)) {
            cutInsideABlock = bytesLeft;
            break;
        }
        if (merged && !mergedAt) mergedAt = file.records.size();
        file.records.push_back(std::move(block));
    }
    const std::size_t whole = file.records.size();
    const AnsiString ofCount = Number(std::int64_t(whole)) + " of its " + Number(file.count) + " records whole";
    if (mergedAt) {
        file.inPlace = *mergedAt;
        file.deviation = "Cache file record " + Number(std::int64_t(*mergedAt + 1)) +
                         " holds a damaged separator: two records ran into one";
    } else if (whole == std::size_t(file.count) && stream.AtEnd()) {
        file.inPlace = whole;
    } else if (whole == std::size_t(file.count)) {
        file.deviation = "Cache file holds more than its " + Number(file.count) + " records, at a place not known";
    } else if (cutInsideABlock) {
        file.inPlace = whole;
        file.deviation = "Cache file holds " + ofCount + ", then it is cut short";
    } else {
        file.deviation = "Cache file holds " + ofCount + ", the others lost at a place not known";
    }
    return file;
}

void NoteFaults(const StoredFile& file, const UnicodeString& path, std::vector<AnsiString>& faults) {
    const AnsiString name(path);
    if (!file.exists)
        faults.push_back("Cache file missing: " + name);
    else if (!file.counted)
        faults.push_back("Cache file without a record count: " + name);
    else if (!file.deviation.IsEmpty())
        faults.push_back(file.deviation + ": " + name);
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

// Why a position after the certain pairs is left out.
const char* SkipReason(const CCachedDownload& cache, std::size_t position) {
    const bool header = position < cache.HeaderRecords.size(), data = position < cache.DataRecords.size();
    if (header && data) return "its records are not paired for certain";
    if (header) return "no data record";
    if (data) return "no header record";
    return "neither record";
}

// Text 297 and how many tests it left out, when the pair is damaged; then each incomplete test (the
// first 20 of them).
UnicodeString ReplayWarningText(bool damaged, const CCachedTests& decoded) {
    constexpr std::size_t kShown = 20;
    UnicodeString text;
    if (damaged)
        text = KS6::GetIDSString(KS6::TextDamagedCache) + u"\n\n" +
               UTL::ReplaceFirst(KS6::GetIDSString(KS6::TextTestsLeftOut), u"%COUNT%", IntToStr(int(decoded.LeftOut)));
    for (std::size_t i = 0; i < decoded.Incomplete.size() && i < kShown; ++i) {
        const CIncompleteStoredTest& test = decoded.Incomplete[i];
        UnicodeString line = KS6::GetIDSString(KS6::TextIncompleteStoredTest);
        line = UTL::ReplaceFirst(line, u"%TEST%", IntToStr(int(test.Position)));
        line = UTL::ReplaceFirst(line, u"%NAME%", test.Name);
        text += (text.IsEmpty() ? u"" : i == 0 ? u"\n\n" : u"\n") + line;
    }
    if (decoded.Incomplete.size() > kShown) text += u"\n...";
    return text;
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
    }
    // The download writes one count into both files: counts that disagree leave no pair certain.
    const bool countsAgree = headers.counted && measures.counted && headers.count == measures.count;
    if (headers.counted && measures.counted && !countsAgree)
        cache.Faults.push_back("Cache files disagree: " + Number(headers.count) + " header records, " +
                               Number(measures.count) + " data records");
    cache.Paired = countsAgree ? std::min(headers.inPlace, measures.inPlace) : 0;
    // What the download stored: the count the two files agree on, as far as they could hold it; else
    // the whole records either file holds, since a count of its own may be what is damaged.
    cache.Stored = std::max(headers.records.size(), measures.records.size());
    if (countsAgree) cache.Stored = std::max({cache.Stored, headers.capacity, measures.capacity});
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
            LogStoredTest(i, "not decoded: header record too short");
            continue;
        }
        const CharView dataRecord(cache.DataRecords[i].str());
        // A data record the decoders cannot take leaves its test its name and header, as in a download.
        CDecodedTest test = DecodeTest(layouts, std::move(header), dataRecord);
        if (test.Failure) LogStoredTest(i, "not decoded: " + AnsiString(*test.Failure));
        if (test.Needed) {
            LogStoredTest(i, "incomplete: data record of " + Number(std::int64_t(dataRecord.size())) +
                                 " bytes, its layout needs " + Number(std::int64_t(*test.Needed)));
            result.Incomplete.push_back({i + 1, test.Measure.Name, dataRecord.size(), *test.Needed});
        }
        result.Tests.push_back(std::move(test.Measure));
    }
    // The positions after the certain pairs, a log line for each run of one reason.
    const std::size_t stored = std::max({cache.Stored, cache.HeaderRecords.size(), cache.DataRecords.size()});
    for (std::size_t first = paired; first < stored;) {
        const char* reason = SkipReason(cache, first);
        std::size_t end = first + 1;
        while (end < stored && SkipReason(cache, end) == reason) ++end;
        LogSkipped(first, end, reason);
        first = end;
    }
    result.LeftOut += stored - paired;
    return result;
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
    CCachedTests decoded = DecodeCachedTests(driver.Layouts, cache);
    // Told, but it costs no test: the pair beside it was read.
    if (!cache.Foreign.IsEmpty()) TellForeignName(cache);
    // What is certain is imported; the user hears once how much of the last download is not, and
    // which tests arrived incomplete.
    const bool damaged = !cache.Faults.empty() || decoded.LeftOut > 0;
    if (damaged || !decoded.Incomplete.empty()) {
        Platform::NoteImportFact(Platform::EImportFact::Fault);
        Application->MessageBox(ReplayWarningText(damaged, decoded), Application->Title, MB_OK | MB_ICONWARNING);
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
