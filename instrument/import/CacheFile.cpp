#include "instrument/import/CacheFile.h"

#include <algorithm>
#include <cctype>
#include <regex>
#include <string>
#include <utility>

#include "platform/rtl/SysUtils.h"

namespace {

using EOrder = CDownloadMoment::EOrder;

AnsiString Number(std::size_t n) { return AnsiString(std::to_string(n)); }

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

// The form of a date: its separator, and whether the year stands first.
struct DateForm {
    char separator = 0;
    bool yearFirst = false;
};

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

// The orders a date of this form may have been written in.
std::vector<EOrder> OrdersOf(const DateForm& form) {
    const std::optional<EOrder> locale = LocaleOrder();
    if (locale && char16_t(form.separator) == FormatSettings.DateSeparator &&
        form.yearFirst == (*locale == CDownloadMoment::YearMonthDay))
        return {*locale};
    if (form.yearFirst) return {CDownloadMoment::YearMonthDay};
    if (form.separator == '.') return {CDownloadMoment::DayMonthYear};
    return {CDownloadMoment::DayMonthYear, CDownloadMoment::MonthDayYear};
}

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

// The log's words for a record of a file, by its block (block 0 is the count).
AnsiString RecordText(std::size_t block) {
    return block == 0 ? AnsiString("its record count") : "record " + Number(block);
}

}  // namespace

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
    const DateForm form{match[2].str()[0], match[1].length() >= 3};
    for (const EOrder order : OrdersOf(form)) {
        const auto [y, m, d] = order == CDownloadMoment::DayMonthYear   ? std::array{c, b, a}
                               : order == CDownloadMoment::MonthDayYear ? std::array{c, a, b}
                                                                        : std::array{a, b, c};
        if (m >= 1 && m <= 12 && d >= 1 && d <= DaysInMonth(y, m))
            moment.ByOrder[order] = DaysFromCivil(y, m, d) * 86400 + h * 3600 + mi * 60 + sec;
    }
    return moment;
}

bool OneDownload(const CDownloadMoment& header, const CDownloadMoment& measure) {
    bool read = false;
    for (std::size_t order = 0; order < CDownloadMoment::kOrders; ++order) {
        const auto &h = header.ByOrder[order], &m = measure.ByOrder[order];
        if (!h || !m) continue;
        if (*m < *h || *m - *h > kSlowestWrite) return false;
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
        file.Deviations.push_back("Cache file holds an empty record " + Number(empty) +
                                  ", which no download writes: a record was gained" + noneCertain);
    file.BearsOutCount = damaged <= 1 && (whole || cut) && !emptyHeader;
    file.MakesCount = file.BearsOutCount && whole;
    // A file cut inside a block shows that block too, unless a damaged separator made one of two.
    file.AtLeast = file.MakesCount ? count : file.BearsOutCount ? std::min(count, shown + 1 - damaged) : 0;
    std::size_t certain = shown;
    if (damaged == 1) {
        const std::size_t block = scan.DamagedSeparators.front();
        file.Deviations.push_back("Cache file: the separator after " + RecordText(block) + " is damaged");
        certain = block > 0 ? block - 1 : 0;
    } else if (damaged > 1) {
        file.Deviations.push_back("Cache file holds " + Number(damaged) + " damaged separators, the first after " +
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
        file.Deviations.push_back("Cache file holds " + Number(shown) + " of its " + Number(count) +
                                  " records whole, then it is cut short");
    } else if (shown < count) {
        AnsiString after = "it ends after a separator";
        if (!scan.Tail.empty()) after += " and " + Number(scan.Tail.size()) + " bytes of line ends and NUL bytes";
        file.Deviations.push_back("Cache file holds " + Number(shown) + " whole records where its count names " +
                                  Number(count) + ", and " + after + ": a record is missing or its count is wrong" +
                                  unknownPlace);
    } else if (shown > count) {
        file.Deviations.push_back("Cache file holds " + Number(shown) + " records where its count names " +
                                  Number(count) + ": a record was gained or its count is wrong" + unknownPlace);
    } else if (!junkTail) {
        file.Deviations.push_back("Cache file holds its " + Number(count) + " records, then " +
                                  Number(scan.Tail.size()) +
                                  " bytes of another: a record was gained or its count is wrong" + unknownPlace);
    } else if (!scan.Tail.empty()) {
        file.Notes.push_back("Cache file holds " + Number(scan.Tail.size()) +
                             " bytes after its last record, which make no record");
    }
    file.Records.reserve(kept);
    for (std::size_t i = 1; i <= kept; ++i) file.Records.push_back(std::move(scan.Blocks[i]));
    scan.Blocks.clear();
    return file;
}
