#include "instrument/import/CachedDownload.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <regex>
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

// Bytes a writer may leave behind by mistake after its last record: they make no record.
bool OnlyLineEndsAndNuls(const std::string& bytes) {
    return std::all_of(bytes.begin(), bytes.end(), [](char c) { return c == '\r' || c == '\n' || c == '\0'; });
}

// A count block as the writer writes it: a decimal number without leading zeros.
std::optional<std::size_t> CountOf(const AnsiString& block) {
    const std::string& digits = block.str();
    if (digits.empty() || digits.size() > 18 || (digits[0] == '0' && digits.size() > 1)) return std::nullopt;
    std::size_t count = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') return std::nullopt;
        count = count * 10 + std::size_t(c - '0');
    }
    return count;
}

// The moment a head's date and time line names, in seconds: the writer's "<date> / <time>" at the
// line's end, the date three numbers between one separator, the time hours, minutes and seconds.
// The date's numbers stand in the order of the writer's locale: one moment for each order they may
// have (day month year, month day year, year month day) that makes a day of the calendar. A line
// that is no such date reads no moment at all.
using Moments = std::array<std::optional<std::int64_t>, 3>;

std::int64_t DaysFromCivil(std::int64_t y, std::int64_t m, std::int64_t d) {
    y -= m <= 2;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400, yoe = y - era * 400;
    const std::int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    return era * 146097 + yoe * 365 + yoe / 4 - yoe / 100 + doy;
}

std::int64_t DaysInMonth(std::int64_t y, std::int64_t m) {
    static const std::int64_t days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    return m == 2 && leap ? 29 : days[m - 1];
}

Moments DownloadMoments(const AnsiString& line) {
    static const std::regex kDateTime(
        R"((?:^|[^0-9])([0-9]{1,4})([./-])([0-9]{1,2})\2([0-9]{1,4}) / ([0-9]{1,2}):([0-9]{2}):([0-9]{2})$)");
    Moments moments;
    std::smatch match;
    if (!std::regex_search(line.str(), match, kDateTime)) return moments;
    const auto number = [&match](std::size_t group) { return std::int64_t(std::stoi(match[group].str())); };
    const std::int64_t a = number(1), b = number(3), c = number(4), h = number(5), mi = number(6), sec = number(7);
    if (h > 23 || mi > 59 || sec > 59) return moments;
    const std::int64_t orders[3][3] = {{c, b, a}, {c, a, b}, {a, b, c}};  // y, m, d
    for (std::size_t o = 0; o < 3; ++o) {
        const auto [y, m, d] = orders[o];
        if (m >= 1 && m <= 12 && d >= 1 && d <= DaysInMonth(y, m))
            moments[o] = DaysFromCivil(y, m, d) * 86400 + h * 3600 + mi * 60 + sec;
    }
    return moments;
}

bool Readable(const Moments& moments) {
    return std::any_of(moments.begin(), moments.end(), [](const auto& m) { return m.has_value(); });
}

// The download names one moment in both heads. A writer that stamped each file as it made it wrote
// the measure file after the header file, up to kSlowestWrite later on a slow disk.
constexpr std::int64_t kSlowestWrite = 10 * 60;

bool OneDownload(const Moments& header, const Moments& measure) {
    for (std::size_t o = 0; o < header.size(); ++o)
        if (header[o] && measure[o] && *measure[o] >= *header[o] && *measure[o] - *header[o] <= kSlowestWrite)
            return true;
    return false;
}

// One cache file as it was found, measured against what the writer writes: its head, a count
// block, each record followed by the separator, and after the last one nothing, or line ends and
// NUL bytes (the header file also an empty block: no header record is empty).
struct StoredFile {
    bool exists = false;
    AWU::CDataFileScan scan;  // its head, and its blocks until they are moved into records
    Moments moments;          // what its date and time line names
    bool counted = false;     // the count block holds a count
    std::size_t count = 0;
    std::vector<AnsiString> records;  // its records, as far as its count names them
    // It has a count, and its records stand where the writer put them as far as the file tells: it
    // is whole, or cut inside a block before its count, with at most one damaged separator.
    bool bearsOutCount = false;
    bool whole = false;                  // it bears out its count, and its blocks make it
    std::size_t atLeast = 0;             // the records it shows the download held, for certain
    std::size_t certain = 0;             // the leading records in place for certain
    std::vector<AnsiString> deviations;  // where and how it leaves the writer's form, for the log
    std::vector<AnsiString> notes;       // what it holds beyond that form that costs no record
};

// The log's words for a record of a file, by its block (block 0 is the count).
AnsiString RecordText(std::size_t block) {
    return block == 0 ? AnsiString("its record count") : "record " + Number(std::int64_t(block));
}

// A record's place is certain only where the file is exactly what the writer writes, or an exact
// beginning of it cut inside a block before its count; with one separator damaged (a byte changed,
// dropped or added) in a file that otherwise agrees with its count, the records before the one it
// closes. A hex block that is no hex text leaves the records before it. Anything else leaves none
// certain: the format has no record lengths, numbers or checksums, so a record lost or gained shows
// only in the number of blocks.
StoredFile ReadStoredFile(const UnicodeString& path, bool headerFile) {
    StoredFile file;
    AWU::CFileDataStream stream(path, false, true);
    file.exists = stream.HasFile();
    if (!file.exists) return file;
    file.scan = stream.Scan();
    AWU::CDataFileScan& scan = file.scan;
    // A head that names no moment cannot be shown to be of the other file's download.
    file.moments = DownloadMoments(scan.DateLine);
    if (scan.BrokenLine.IsEmpty() && !Readable(file.moments)) scan.BrokenLine = "its date and time line";
    const AnsiString noneCertain = ", so none of its records is certain";
    if (!scan.BrokenLine.IsEmpty())
        file.deviations.push_back("Cache file head damaged: " + scan.BrokenLine + " is not as written" + noneCertain);
    for (const AnsiString& label : scan.DamagedLabels)
        file.notes.push_back("Cache file head not as written, which costs no record: " + label);
    if (!scan.BlocksRead) return file;
    if (scan.Blocks.empty()) {
        file.deviations.push_back("Cache file ends before its record count is closed");
        return file;
    }
    const std::optional<std::size_t> count = CountOf(scan.Blocks.front());
    if (!count) {
        file.deviations.push_back("Cache file's count block is no number" + noneCertain);
        return file;
    }
    file.counted = true;
    file.count = *count;

    const std::size_t damaged = scan.DamagedSeparators.size();
    const bool junkTail = OnlyLineEndsAndNuls(scan.Tail);
    std::size_t shown = scan.Blocks.size() - 1;
    const bool emptyBlock = headerFile && shown == file.count + 1 && scan.Blocks.back().IsEmpty() &&
                            (damaged == 0 || scan.DamagedSeparators.back() != shown) && junkTail;
    if (emptyBlock) {
        shown = file.count;
        file.notes.push_back("Cache file holds an empty block after its last record, which makes no record");
    }
    const bool whole = shown == file.count && junkTail, cut = shown < file.count && !junkTail;
    const std::size_t kept = std::min(shown, file.count);
    // The download keeps no test without its header record: an empty one is a block gained (a hex
    // block that is no hex text reads empty too, and is told below).
    std::size_t empty = 1;
    while (empty <= kept && (!scan.Blocks[empty].IsEmpty() ||
                             std::count(scan.UndecodedBlocks.begin(), scan.UndecodedBlocks.end(), empty) > 0))
        ++empty;
    const bool emptyHeader = headerFile && empty <= kept;
    if (emptyHeader)
        file.deviations.push_back("Cache file holds an empty record " + Number(std::int64_t(empty)) +
                                  ", which no download writes: a record was gained" + noneCertain);
    file.bearsOutCount = scan.BrokenLine.IsEmpty() && damaged <= 1 && (whole || cut) && !emptyHeader;
    file.whole = file.bearsOutCount && whole;
    // A file cut inside a block shows that block too, unless a damaged separator made one of two.
    file.atLeast = file.whole ? file.count : file.bearsOutCount ? std::min(file.count, shown + 1 - damaged) : 0;
    if (damaged == 1) {
        const std::size_t block = scan.DamagedSeparators.front();
        file.deviations.push_back("Cache file: the separator after " + RecordText(block) + " is damaged");
        if (file.bearsOutCount) file.certain = block > 0 ? block - 1 : 0;
    } else if (damaged > 1) {
        file.deviations.push_back("Cache file holds " + Number(std::int64_t(damaged)) +
                                  " damaged separators, the first after " + RecordText(scan.DamagedSeparators.front()) +
                                  noneCertain);
    } else if (file.bearsOutCount) {
        file.certain = shown;
    }
    if (!scan.UndecodedBlocks.empty()) {
        const std::size_t block = scan.UndecodedBlocks.front();
        file.deviations.push_back("Cache file: " + RecordText(block) +
                                  " is not two hex digits per byte, so only the records before it are certain");
        file.certain = std::min(file.certain, block > 0 ? block - 1 : 0);
    }
    const AnsiString unknownPlace = ", and nothing tells which or where" + noneCertain;
    if (cut) {
        file.deviations.push_back("Cache file holds " + Number(std::int64_t(shown)) + " of its " +
                                  Number(std::int64_t(file.count)) + " records whole, then it is cut short");
    } else if (shown < file.count) {
        AnsiString after = "it ends after a separator";
        if (!scan.Tail.empty())
            after += " and " + Number(std::int64_t(scan.Tail.size())) + " bytes of line ends and NUL bytes";
        file.deviations.push_back("Cache file holds " + Number(std::int64_t(shown)) +
                                  " whole records where its count names " + Number(std::int64_t(file.count)) +
                                  ", and " + after + ": a record is missing or its count is wrong" + unknownPlace);
    } else if (shown > file.count) {
        file.deviations.push_back("Cache file holds " + Number(std::int64_t(shown)) +
                                  " records where its count names " + Number(std::int64_t(file.count)) +
                                  ": a record was gained or its count is wrong" + unknownPlace);
    } else if (!junkTail) {
        file.deviations.push_back("Cache file holds its " + Number(std::int64_t(file.count)) + " records, then " +
                                  Number(std::int64_t(scan.Tail.size())) +
                                  " bytes of another: a record was gained or its count is wrong" + unknownPlace);
    } else if (!scan.Tail.empty()) {
        file.notes.push_back("Cache file holds " + Number(std::int64_t(scan.Tail.size())) +
                             " bytes after its last record, which make no record");
    }
    file.records.reserve(kept);
    for (std::size_t i = 1; i <= kept; ++i) file.records.push_back(std::move(scan.Blocks[i]));
    scan.Blocks.clear();
    return file;
}

// What a head says of its download, for the log.
AnsiString DownloadText(const AWU::CDataFileScan& scan) {
    const std::string& line = scan.DateLine.str();
    AnsiString text(line.substr(line.find_last_of('\t') == std::string::npos ? 0 : line.find_last_of('\t') + 1));
    const AWU::CTestDevInfo& id = scan.Identity;
    for (const UnicodeString* field : {&id.Maker, &id.Type, &id.SerialNo, &id.Firmware})
        text += " / " + AnsiString(*field);
    return "\"" + text + "\"";
}

void NoteFaults(const StoredFile& file, const UnicodeString& path, CCachedDownload& cache) {
    const AnsiString name(path);
    if (!file.exists) cache.Faults.push_back("Cache file missing: " + name);
    for (const AnsiString& deviation : file.deviations) cache.Faults.push_back(deviation + ": " + name);
    for (const AnsiString& note : file.notes) cache.Notes.push_back(note + ": " + name);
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

// The instrument's fields that neither head gives, named to the user with what lacks them: the
// identity handed to the module holds maker, type and serial number, and nothing stored in the
// database comes from the heads.
void TellUnreadFields(const CCachedDownload& cache, bool toModule) {
    UnicodeString names;
    for (std::size_t i = 0; i < cache.UnreadFields.size(); ++i)
        if (cache.UnreadFields[i])
            names += (names.IsEmpty() ? u"„" : u", „") + UnicodeString(AWU::TesterFieldName(i)) + u"“";
    if (names.IsEmpty()) return;
    const bool lacking = toModule && (cache.UnreadFields[0] || cache.UnreadFields[1] || cache.UnreadFields[2]);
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
    StoredFile headers = ReadStoredFile(pair.Header, true);
    StoredFile measures = ReadStoredFile(pair.Measure, false);

    // No file at all is no download yet, not a damaged one.
    cache.Found = headers.exists || measures.exists;
    if (cache.Found) {
        NoteFaults(headers, pair.Header, cache);
        NoteFaults(measures, pair.Measure, cache);
    }
    // Both heads carry the instrument: a field is read from the header file, else from the measure
    // file; a line neither gives is named, and so is its field.
    const AWU::CDataFileScan &h = headers.scan, &m = measures.scan;
    const auto& fields = AWU::TesterFields;
    for (std::size_t i = 0; i < std::size(fields); ++i) {
        cache.Identity.*fields[i] = (h.FieldRead[i] ? h.Identity : m.Identity).*fields[i];
        cache.UnreadFields[i] = !h.FieldRead[i] && !m.FieldRead[i];
        const AnsiString whence = cache.UnreadFields[i] ? AnsiString("neither file") : AnsiString("the other file");
        for (const auto& [file, path] : {std::pair(&headers, &pair.Header), std::pair(&measures, &pair.Measure)})
            if (file->scan.BlocksRead && !file->scan.FieldRead[i])
                cache.Notes.push_back(AnsiString("Cache file head not as written, which costs no record: the line ") +
                                      AWU::TesterFieldName(i) + ", whose field is read from " + whence + ": " +
                                      AnsiString(*path));
    }
    // The download writes one count into both files: counts that disagree leave no pair certain.
    const bool countsAgree = headers.counted && measures.counted && headers.count == measures.count;
    if (headers.counted && measures.counted && !countsAgree)
        cache.Faults.push_back("Cache files disagree: " + Number(std::int64_t(headers.count)) + " header records, " +
                               Number(std::int64_t(measures.count)) + " data records");
    // Both heads name their download: its moment, and the instrument by each field both read. Heads
    // that name two are no pair. (A head that names no moment leaves no record of its file certain.)
    if (headers.exists && measures.exists) {
        bool sameInstrument = true;
        for (std::size_t i = 0; i < std::size(fields); ++i)
            if (h.FieldRead[i] && m.FieldRead[i] && h.Identity.*fields[i] != m.Identity.*fields[i])
                sameInstrument = false;
        const bool twoMoments =
            Readable(headers.moments) && Readable(measures.moments) && !OneDownload(headers.moments, measures.moments);
        if (twoMoments || !sameInstrument) {
            cache.TwoDownloads = true;
            cache.Faults.push_back("Cache files are of two downloads: the header file's head names " + DownloadText(h) +
                                   ", the measure file's " + DownloadText(m));
        }
    }
    cache.Paired = countsAgree && !cache.TwoDownloads ? std::min(headers.certain, measures.certain) : 0;
    // What the download stored: the count a whole file bears out (both files' where both are whole
    // and agree). Otherwise only a lower bound is known, from what is certain: the smaller count
    // where two whole files disagree, else the records a file shows the download held.
    if (headers.whole && measures.whole) {
        cache.Stored = std::min(headers.count, measures.count);
        cache.StoredKnown = countsAgree;
    } else if (headers.whole || measures.whole) {
        cache.Stored = headers.whole ? headers.count : measures.count;
    } else {
        cache.Stored = std::max(headers.atLeast, measures.atLeast);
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
    // The positions after the certain pairs, in one log line: the faults logged before say why.
    const std::size_t stored = std::max(cache.Stored, paired);
    if (cache.StoredKnown)
        LogSkipped(paired, stored, "not paired for certain");
    else
        KS6::WriteTrafficLogLine("Stored tests from " + Number(std::int64_t(paired + 1)) +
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
