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
#include "instrument/import/CacheFile.h"
#include "instrument/import/DecodeStoredTest.h"
#include "measurements/KS6_Texts.h"
#include "platform/ImportFacts.h"
#include "platform/rtl/Files.h"
#include "platform/vcl/Forms.h"
#include "platform/win32/MessageBox.h"

namespace {

// What a head says of its download, for the log.
AnsiString DownloadText(const AWU::CDataFileScan& scan) {
    AnsiString text = scan.DateValue;
    for (const AWU::ETesterField field : AWU::TesterFields)
        text += " / " + AnsiString(scan.Identity.*AWU::FieldOf(field));
    return "\"" + text + "\"";
}

// The cache pair as read, with the names it was read under.
struct StoredPair {
    CStoredFile headers, measures;
    const KS6::CCachePair& names;
};

void NoteFaults(const CStoredFile& file, const UnicodeString& path, CCachedDownload& cache) {
    const AnsiString name(path);
    if (!file.Exists) cache.Faults.push_back("Cache file missing: " + name);
    for (const AnsiString& deviation : file.Deviations) cache.Faults.push_back(deviation + ": " + name);
    for (const AnsiString& note : file.Notes) cache.Notes.push_back(note + ": " + name);
}

// Both heads carry the instrument: a field is read from the header file, else from the measure
// file; a line that a head does not give is named, and so is a field neither gives.
void TakeIdentity(const StoredPair& pair, CCachedDownload& cache) {
    const AWU::CDataFileScan &h = pair.headers.Scan, &m = pair.measures.Scan;
    for (const AWU::ETesterField field : AWU::TesterFields) {
        const auto member = AWU::FieldOf(field);
        cache.Identity.*member = (h.FieldsRead.Has(field) ? h.Identity : m.Identity).*member;
        const bool unread = !h.FieldsRead.Has(field) && !m.FieldsRead.Has(field);
        if (unread) cache.UnreadFields.Add(field);
        const AnsiString whence = unread ? AnsiString("neither file") : AnsiString("the other file");
        for (const auto& [scan, path] : {std::pair(&h, &pair.names.Header), std::pair(&m, &pair.names.Measure)})
            if (scan->TesterRead && !scan->FieldsRead.Has(field))
                cache.Notes.push_back(AnsiString("Cache file head not as written, which costs no record: the line ") +
                                      AWU::TesterFieldName(field) + ", whose field is read from " + whence + ": " +
                                      AnsiString(*path));
    }
}

// Both heads name their download: its moment, and the instrument by each field both read. Heads
// that name two are no pair. A head that names no moment leaves no record of its file certain, so
// its moment is not compared.
bool TwoDownloads(const StoredPair& pair, CCachedDownload& cache) {
    const CStoredFile &headers = pair.headers, &measures = pair.measures;
    if (!headers.Exists || !measures.Exists) return false;
    const AWU::CDataFileScan &h = headers.Scan, &m = measures.Scan;
    const bool otherInstrument = std::any_of(AWU::TesterFields.begin(), AWU::TesterFields.end(), [&](auto field) {
        return h.FieldsRead.Has(field) && m.FieldsRead.Has(field) &&
               h.Identity.*AWU::FieldOf(field) != m.Identity.*AWU::FieldOf(field);
    });
    const bool otherMoment =
        headers.Moment.Named() && measures.Moment.Named() && !OneDownload(headers.Moment, measures.Moment);
    if (!otherInstrument && !otherMoment) return false;
    cache.Faults.push_back("Cache files are of two downloads: the header file's head names " + DownloadText(h) +
                           ", the measure file's " + DownloadText(m));
    return true;
}

// The leading positions certain in both files of one download. The download writes one count into
// both files: counts that disagree leave no pair certain.
std::size_t CertainPairs(const StoredPair& pair, bool twoDownloads, CCachedDownload& cache) {
    const CStoredFile &headers = pair.headers, &measures = pair.measures;
    if (!headers.Count || !measures.Count) return 0;
    if (*headers.Count != *measures.Count) {
        cache.Faults.push_back("Cache files disagree: " + LogNumber(*headers.Count) + " header records, " +
                               LogNumber(*measures.Count) + " data records");
        return 0;
    }
    return twoDownloads ? 0 : std::min(headers.Certain, measures.Certain);
}

// How many tests the download stored. A file that holds more records than its count names (bytes of
// a record after the blocks that make it are one) contradicts that count: it is then no count here.
// Exact where both count blocks name one number and a file's blocks bear it out, or where only one
// file has a count and its blocks make it. Otherwise a lower bound from what is certain, never above
// a count: the records a file's blocks show the download held; none where nothing is certain.
void StoredCount(const StoredPair& pair, CCachedDownload& cache) {
    const CStoredFile &headers = pair.headers, &measures = pair.measures;
    const auto countOf = [](const CStoredFile& file) { return file.Contradicts ? std::nullopt : file.Count; };
    const std::optional<std::size_t> headerCount = countOf(headers), measureCount = countOf(measures);
    std::optional<std::size_t> exact;
    if (headerCount && measureCount) {
        if (*headerCount == *measureCount && (headers.BearsOutCount || measures.BearsOutCount)) exact = headerCount;
    } else if (headerCount || measureCount) {
        const CStoredFile& counted = headerCount ? headers : measures;
        if (counted.MakesCount) exact = counted.Count;
    }
    cache.StoredKnown = exact.has_value();
    if (exact) {
        cache.Stored = *exact;
        return;
    }
    cache.Stored = std::max(headers.AtLeast, measures.AtLeast);
    for (const std::optional<std::size_t>& count : {headerCount, measureCount})
        if (count) cache.Stored = std::min(cache.Stored, *count);
}

// Positions are counted from 1 in the log.
void LogStoredTest(std::size_t position, const AnsiString& what) {
    KS6::WriteTrafficLogLine("Stored test " + LogNumber(position + 1) + what);
}

// Positions first to end - 1.
void LogSkipped(std::size_t first, std::size_t end, const char* reason) {
    if (first >= end) return;
    if (first + 1 == end)
        LogStoredTest(first, AnsiString(" skipped: ") + reason);
    else
        KS6::WriteTrafficLogLine("Stored tests " + LogNumber(first + 1) + " to " + LogNumber(end) +
                                 " skipped: " + reason);
}

// A cache name taken by something that is no file, named in the log and to the user.
void TellForeignName(const CCachedDownload& cache) {
    KS6::WriteTrafficLogLine(AnsiString("Cache name taken by something that is no file") +
                             (cache.Blocked ? ", nothing replayed: " : ": ") + AnsiString(cache.Foreign));
    Application->MessageBox(KS6::ForeignObjectText(cache.Foreign, cache.Blocked), Application->Title,
                            MB_OK | MB_ICONWARNING);
}

// The instrument's fields that neither head gives, named to the user with what lacks them: the
// identity handed to the module holds maker, type and serial number, and nothing stored in the
// database comes from the heads.
void TellUnreadFields(const CCachedDownload& cache, bool toModule) {
    if (cache.UnreadFields.Empty()) return;
    UnicodeString names;
    for (const AWU::ETesterField field : AWU::TesterFields)
        if (cache.UnreadFields.Has(field))
            names += (names.IsEmpty() ? u"„" : u", „") + UnicodeString(AWU::TesterFieldName(field)) + u"“";
    const bool lacking = toModule && !(cache.UnreadFields & AWU::ModuleFields).Empty();
    if (lacking) Platform::NoteImportFact(Platform::EImportFact::Incomplete);
    Application->MessageBox(UTL::ReplaceFirst(KS6::GetIDSString(KS6::TextInstrumentUnread), u"%FIELDS%", names) +
                                u"\n" +
                                KS6::GetIDSString(lacking ? KS6::TextModuleLacksFields : KS6::TextNothingLacksFields),
                            Application->Title, MB_OK | MB_ICONWARNING);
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
    StoredPair stored{ReadStoredFile(pair.Header, true), ReadStoredFile(pair.Measure, false), pair};

    // No file at all is no download yet, not a damaged one.
    cache.Found = stored.headers.Exists || stored.measures.Exists;
    if (cache.Found) {
        NoteFaults(stored.headers, pair.Header, cache);
        NoteFaults(stored.measures, pair.Measure, cache);
    }
    TakeIdentity(stored, cache);
    cache.TwoDownloads = TwoDownloads(stored, cache);
    cache.Paired = CertainPairs(stored, cache.TwoDownloads, cache);
    StoredCount(stored, cache);
    cache.HeaderRecords = std::move(stored.headers.Records);
    cache.DataRecords = std::move(stored.measures.Records);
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
            LogStoredTest(i, ": data record of " + LogNumber(dataRecord.size()) + " bytes, its layout reads " +
                                 LogNumber(*test.Needed));
        result.Tests.push_back(std::move(test.Measure));
    }
    // The positions after the certain pairs, in one log line: the faults logged before say why.
    const std::size_t stored = std::max(cache.Stored, paired);
    if (cache.StoredKnown)
        LogSkipped(paired, stored, "not paired for certain");
    else
        KS6::WriteTrafficLogLine("Stored tests from " + LogNumber(paired + 1) +
                                 " on skipped, their number not known: not paired for certain");
    result.LeftOut += stored - paired;
    result.LeftOutKnown = cache.StoredKnown;
    return result;
}

void ReadCachedDownload(KS6::CDriver& driver, std::vector<CMeasureList>& lists, bool toModule) {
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
    for (const AnsiString& fault : cache.Faults) KS6::WriteTrafficLogLine(fault);
    for (const AnsiString& note : cache.Notes) KS6::WriteTrafficLogLine(note);
    if (!cache.Foreign.IsEmpty()) TellForeignName(cache);
    if (cache.TwoDownloads) {
        // Not one pair: nothing of it is imported, and the user hears why.
        Platform::NoteImportFact(Platform::EImportFact::Fault);
        Application->MessageBox(KS6::GetIDSString(KS6::TextCacheOfTwoDownloads), Application->Title,
                                MB_OK | MB_ICONWARNING);
        return;
    }
    driver.Ident.Firmware = cache.Identity.Firmware;
    driver.Ident.Maker = cache.Identity.Maker;
    driver.Ident.Model = cache.Identity.Type;
    driver.Ident.SerialNo = cache.Identity.SerialNo;
    driver.FillLayoutTables();
    CCachedTests decoded = DecodeCachedTests(driver.Layouts, cache);
    // What is certain is imported; the user hears once how much of the last download is not. A fault
    // that costs no test is the log's alone.
    if (decoded.LeftOut > 0 || !decoded.LeftOutKnown) {
        Platform::NoteImportFact(Platform::EImportFact::Fault);
        Application->MessageBox(KS6::GetIDSString(KS6::TextDamagedCache) + u"\n\n" +
                                    KS6::TestsLeftOutLine(decoded.LeftOut, decoded.LeftOutKnown),
                                Application->Title, MB_OK | MB_ICONWARNING);
    }
    if (!decoded.Tests.empty()) TellUnreadFields(cache, toModule);
    lists.push_back(std::move(decoded.Tests));
}

namespace {

// A replay that pairs no test hands the form no list: it says so without opening.
void DropEmptyList(std::vector<CMeasureList>& lists) {
    if (lists.size() == 1 && lists.front().empty()) lists.clear();
}

}  // namespace

bool ShowCachedDownload(KS6::CDriver& driver) {
    std::vector<CMeasureList> lists;
    ReadCachedDownload(driver, lists);
    if (lists.empty()) return false;
    DropEmptyList(lists);
    BTL::GAuto_FormPtr<TDLG_MFilter> form;
    form.GetForm()->ExecuteDatabaseImport(std::move(lists), KS6::DatabaseImportSetup());
    return true;
}

bool ShowCachedDownloadWithTesterInfo(KS6::CDriver& driver, KS6::CM_PwrInstTester& module, int kind) {
    std::vector<CMeasureList> lists;
    ReadCachedDownload(driver, lists, true);
    if (lists.empty()) return false;
    // The module reports this identity to the host from now on, so it is set before the form opens.
    module.SetTesterInfo(driver.GetTestDevInfo());
    DropEmptyList(lists);
    BTL::GAuto_FormPtr<TDLG_MFilter> form;
    form.GetForm()->ExecuteResultsImport(&module, kind, std::move(lists));
    return true;
}
