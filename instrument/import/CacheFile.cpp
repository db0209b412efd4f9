#include "instrument/import/CacheFile.h"

#include <algorithm>
#include <cctype>
#include <regex>
#include <string>
#include <utility>

#include "platform/rtl/SysUtils.h"

namespace {

using EOrder = CDownloadMoment::EOrder;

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

// The order of the locale's short date format, where it has one of the three.
std::optional<EOrder> LocaleOrder() {
    std::string letters;
    for (const char16_t c : FormatSettings.ShortDateFormat.str()) {
        const char letter = c < 128 ? char(std::tolower(int(c))) : 0;
        if ((letter == 'd' || letter == 'm' || letter == 'y') && letters.find(letter) == std::string::npos)
            letters += letter;
    }
    if (letters == "dmy") return CDownloadMoment::DayMonthYear;
    if (letters == "mdy") return CDownloadMoment::MonthDayYear;
    if (letters == "ymd") return CDownloadMoment::YearMonthDay;
    return std::nullopt;
}

// A date of the locale's form: its separator, the year first or last as the locale writes it.
bool InLocaleForm(const CDownloadMoment& moment, EOrder locale) {
    return char16_t(moment.Separator) == FormatSettings.DateSeparator &&
           moment.YearFirst == (locale == CDownloadMoment::YearMonthDay);
}

// The measure file's moment is that of the header file's or up to kSlowestWrite after it.
bool InWindow(std::int64_t header, std::int64_t measure) {
    return measure >= header && measure - header <= kSlowestWrite;
}

// Bytes a writer may leave behind by mistake after its last record: they make no record.
bool OnlyLineEndsAndNuls(const std::string& bytes) {
    return std::all_of(bytes.begin(), bytes.end(), [](char c) { return c == '\r' || c == '\n' || c == '\0'; });
}

// The most digits a count block may have: any more could overflow the count.
constexpr std::size_t kCountDigits = 18;

// A count block as the writer writes it: a decimal number without leading zeros.
std::optional<std::size_t> CountOf(const AnsiString& block) {
    const std::string& digits = block.str();
    if (digits.empty() || digits.size() > kCountDigits || (digits[0] == '0' && digits.size() > 1)) return std::nullopt;
    std::size_t count = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') return std::nullopt;
        count = count * 10 + std::size_t(c - '0');
    }
    return count;
}

// The log's words for a record of a file, by its block (block 0 is the count).
AnsiString RecordText(std::size_t block) {
    return block == 0 ? AnsiString("its record count") : "record " + LogNumber(block);
}

}  // namespace

AnsiString LogNumber(std::size_t n) { return AnsiString(std::to_string(n)); }

bool CDownloadMoment::Named() const {
    return std::any_of(ByOrder.begin(), ByOrder.end(), [](const auto& moment) { return moment.has_value(); });
}

CDownloadMoment ReadDownloadMoment(const AnsiString& value) {
    static const std::regex kDateTime(
        R"(([0-9]{1,4})([./-])([0-9]{1,2})\2([0-9]{1,4}) / ([0-9]{1,2}):([0-9]{2}):([0-9]{2}))");
    CDownloadMoment moment;
    std::smatch match;
    if (!std::regex_match(value.str(), match, kDateTime)) return moment;
    const auto number = [&match](std::size_t group) { return std::int64_t(std::stoi(match[group].str())); };
    const std::int64_t a = number(1), b = number(3), c = number(4), h = number(5), mi = number(6), sec = number(7);
    if (h > 23 || mi > 59 || sec > 59) return moment;
    moment.Separator = match[2].str()[0];
    moment.YearFirst = match[1].length() >= 3;
    for (std::size_t order = 0; order < CDownloadMoment::kOrders; ++order) {
        if (moment.Separator == '.' && order != CDownloadMoment::DayMonthYear) continue;
        const auto [y, m, d] = order == CDownloadMoment::DayMonthYear   ? std::array{c, b, a}
                               : order == CDownloadMoment::MonthDayYear ? std::array{c, a, b}
                                                                        : std::array{a, b, c};
        if (m >= 1 && m <= 12 && d >= 1 && d <= DaysInMonth(y, m))
            moment.ByOrder[order] = DaysFromCivil(y, m, d) * 86400 + h * 3600 + mi * 60 + sec;
    }
    return moment;
}

bool OneDownload(const CDownloadMoment& header, const CDownloadMoment& measure) {
    if (header.Separator != measure.Separator || header.YearFirst != measure.YearFirst) return false;
    const std::optional<EOrder> locale = LocaleOrder();
    if (locale && InLocaleForm(header, *locale) && header.ByOrder[*locale] && measure.ByOrder[*locale])
        return InWindow(*header.ByOrder[*locale], *measure.ByOrder[*locale]);
    bool read = false;
    for (std::size_t order = 0; order < CDownloadMoment::kOrders; ++order) {
        const auto &h = header.ByOrder[order], &m = measure.ByOrder[order];
        if (!h || !m) continue;
        if (!InWindow(*h, *m)) return false;
        read = true;
    }
    return read;
}

CStoredFile ReadStoredFile(const UnicodeString& path, bool headerFile) {
    CStoredFile file;
    AWU::CFileDataStream stream(path, false, true);
    file.Exists = stream.HasFile();
    if (!file.Exists) return file;
    file.Scan = stream.Scan();
    AWU::CDataFileScan& scan = file.Scan;
    // A head that names no moment cannot be shown to be of the other file's download.
    file.Moment = ReadDownloadMoment(scan.DateValue);
    if (scan.BrokenLine.IsEmpty() && !file.Moment.Named()) scan.BrokenLine = "its date and time line";
    const bool headWhole = scan.BrokenLine.IsEmpty();
    const AnsiString noneCertain = ", so none of its records is certain";
    if (!headWhole)
        file.Deviations.push_back("Cache file head damaged: " + scan.BrokenLine + " is not as written" + noneCertain);
    for (const AnsiString& label : scan.DamagedLabels)
        file.Notes.push_back("Cache file head not as written, which costs no record: " + label);
    if (!scan.BlocksRead) return file;
    if (scan.Blocks.empty()) {
        file.Deviations.push_back("Cache file ends before its record count is closed");
        return file;
    }
    file.Count = CountOf(scan.Blocks.front());
    if (!file.Count) {
        file.Deviations.push_back("Cache file's count block is no number" + noneCertain);
        return file;
    }
    const std::size_t count = *file.Count;

    const std::size_t damaged = scan.DamagedSeparators.size();
    const bool junkTail = OnlyLineEndsAndNuls(scan.Tail);
    std::size_t shown = scan.Blocks.size() - 1;
    const bool emptyBlock = headerFile && shown == count + 1 && scan.Blocks.back().IsEmpty() &&
                            (damaged == 0 || scan.DamagedSeparators.back() != shown) && junkTail;
    if (emptyBlock) {
        shown = count;
        file.Notes.push_back("Cache file holds an empty block after its last record, which makes no record");
    }
    const bool whole = shown == count && junkTail, cut = shown < count && !junkTail;
    const std::size_t kept = std::min(shown, count);
    // The download keeps no test without its header record: an empty one is a block gained (a hex
    // block that is no hex text reads empty too, and is told below).
    std::size_t empty = 1;
    while (empty <= kept && (!scan.Blocks[empty].IsEmpty() ||
                             std::count(scan.UndecodedBlocks.begin(), scan.UndecodedBlocks.end(), empty) > 0))
        ++empty;
    const bool emptyHeader = headerFile && empty <= kept;
    if (emptyHeader)
        file.Deviations.push_back("Cache file holds an empty record " + LogNumber(empty) +
                                  ", which no download writes: a record was gained" + noneCertain);
    // Bytes of a record after the blocks that make the count are a record beyond it, as a whole block is.
    file.Contradicts = shown > count || (shown == count && !junkTail);
    file.BearsOutCount = damaged <= 1 && (whole || cut) && !emptyHeader;
    file.MakesCount = file.BearsOutCount && whole;
    // A file cut inside a block shows that block too; a damaged separator counts one less, as it may
    // have made one record two.
    file.AtLeast = file.MakesCount ? count : file.BearsOutCount ? std::min(count, shown + 1 - damaged) : 0;
    std::size_t certain = shown;
    if (damaged == 1) {
        const std::size_t block = scan.DamagedSeparators.front();
        file.Deviations.push_back("Cache file: the separator after " + RecordText(block) + " is damaged");
        certain = block > 0 ? block - 1 : 0;
    } else if (damaged > 1) {
        file.Deviations.push_back("Cache file holds " + LogNumber(damaged) + " damaged separators, the first after " +
                                  RecordText(scan.DamagedSeparators.front()) + noneCertain);
    }
    if (!scan.UndecodedBlocks.empty()) {
        const std::size_t block = scan.UndecodedBlocks.front();
        file.Deviations.push_back("Cache file: " + RecordText(block) +
                                  " is not two hex digits per byte, so only the records before it are certain");
        certain = std::min(certain, block > 0 ? block - 1 : 0);
    }
    file.Certain = headWhole && file.BearsOutCount ? certain : 0;
    const AnsiString unknownPlace = ", and nothing tells which or where" + noneCertain;
    if (cut) {
        file.Deviations.push_back("Cache file holds " + LogNumber(shown) + " of its " + LogNumber(count) +
                                  " records whole, then it is cut short");
    } else if (shown < count) {
        AnsiString after = "it ends after a separator";
        if (!scan.Tail.empty()) after += " and " + LogNumber(scan.Tail.size()) + " bytes of line ends and NUL bytes";
        file.Deviations.push_back("Cache file holds " + LogNumber(shown) + " whole records where its count names " +
                                  LogNumber(count) + ", and " + after + ": a record is missing or its count is wrong" +
                                  unknownPlace);
    } else if (shown > count) {
        file.Deviations.push_back("Cache file holds " + LogNumber(shown) + " records where its count names " +
                                  LogNumber(count) + ": a record was gained or its count is wrong" + unknownPlace);
    } else if (!junkTail) {
        file.Deviations.push_back("Cache file holds its " + LogNumber(count) + " records, then " +
                                  LogNumber(scan.Tail.size()) +
                                  " bytes of another: a record was gained or its count is wrong" + unknownPlace);
    } else if (!scan.Tail.empty()) {
        file.Notes.push_back("Cache file holds " + LogNumber(scan.Tail.size()) +
                             " bytes after its last record, which make no record");
    }
    file.Records.reserve(kept);
    for (std::size_t i = 1; i <= kept; ++i) file.Records.push_back(std::move(scan.Blocks[i]));
    scan.Blocks.clear();
    return file;
}
