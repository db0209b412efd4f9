// One file of the download cache pair as the replay finds it, measured against what the writer
// writes, and the moment its head names.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "framework/user/AWU_FileDataStream.h"
#include "platform/rtl/Strings.h"

// What a head's date and time line names: the writer's "<date> / <time>", the date three numbers
// between one separator. Its form (the separator, the year first) allows these orders: dots day,
// month, year; any other separator day-month-year, month-day-year or year-month-day, a two-digit
// year taken as written. The moment in seconds for each allowed order that makes a day of the
// calendar, with a time of 00:00:00 to 23:59:59. The locale plays no part in the reading.
struct CDownloadMoment {
    enum EOrder { DayMonthYear, MonthDayYear, YearMonthDay, kOrders };
    char Separator = 0;
    bool YearFirst = false;  // the first number has three or four digits
    std::array<std::optional<std::int64_t>, kOrders> ByOrder;

    // The line names a moment in some order its form allows.
    bool Named() const;
};

// The value of a date and time line read whole: nothing but the date and the time.
CDownloadMoment ReadDownloadMoment(const AnsiString& value);

// A writer that stamped each file as it made it wrote the measure file after the header file, up
// to this many seconds later on a slow disk.
constexpr std::int64_t kSlowestWrite = 10 * 60;

// The two heads name one download: both dates have one form, and the measure file's moment is at or
// up to kSlowestWrite after the header file's. Where both dates have the locale's form and its order
// reads both, that order alone says; otherwise every order that reads both must, and one must.
bool OneDownload(const CDownloadMoment& header, const CDownloadMoment& measure);

// One cache file: its head, a count block, each record followed by the separator, and after the
// last one nothing, or line ends and NUL bytes (the header file also an empty block: no header
// record is empty).
struct CStoredFile {
    bool Exists = false;
    AWU::CDataFileScan Scan;  // its head, and its blocks until they are moved into Records
    CDownloadMoment Moment;   // what its date and time line names
    // The count block's number, where the blocks were read and it is one as the writer writes it.
    std::optional<std::size_t> Count;
    std::vector<AnsiString> Records;  // as far as its count names them
    // Its blocks bear its count out: they make it, or the file is cut inside a block before it is
    // reached, with at most one damaged separator. A damaged head costs the records their
    // certainty, not this.
    bool BearsOutCount = false;
    bool MakesCount = false;  // it bears its count out, and its blocks make it
    // It holds more records than its count names, whole or the bytes of one after the blocks that
    // make it: that count is not the download's.
    bool Contradicts = false;
    std::size_t AtLeast = 0;             // the records its blocks show the download held, for certain
    std::size_t Certain = 0;             // the leading records in place for certain
    std::vector<AnsiString> Deviations;  // where and how it leaves the writer's form, for the log
    std::vector<AnsiString> Notes;       // what it holds beyond that form that costs no record
};

// A count or a place as the log writes it.
AnsiString LogNumber(std::size_t n);

// A record's place is certain only where the file is exactly what the writer writes, or an exact
// beginning of it cut inside a block before its count; with one separator damaged (a byte changed,
// dropped or added) in a file that otherwise agrees with its count, the records before the one it
// closes. A hex block that is no hex text leaves the records before it. Anything else leaves none
// certain: the format has no record lengths, numbers or checksums, so a record lost or gained shows
// only in the number of blocks. A missing file (or no plain file) does not exist here; opening an
// existing one raises the file stream's exceptions.
CStoredFile ReadStoredFile(const UnicodeString& path, bool headerFile);
