/*
 * Puts logging and exceptions over the raw serial port. Each multi-argument Read makes one
 * base-class read, then decides from the count, the result and IsIncomplete whether to log the
 * bytes or go to TimedOut or Failed. Write reports trouble through its return value instead. The
 * log is optional, so its uses are guarded by a null test.
 */
#include "framework/user/AWU_ComPort.h"

#include <algorithm>
#include <chrono>
#include <ctime>

#include "framework/user/AWU_FileLogStream.h"

namespace AWU {
namespace {

AnsiString NowText() {
    std::time_t now = std::time(nullptr);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", std::localtime(&now));
    return text;
}

}  // namespace

CComPort::CComPort(WIN::ECom port, CFileLogStream* log)
    : WIN::CCom(port, FILE_ATTRIBUTE_NORMAL), fPortNo(port), fLog(log) {
    SetSettings({6, 3, 2, 0});
    SetDefaultTimeouts();
    if (fLog) {
        const bool exists = Exists();
        const bool good = IsGood();
        const bool cts = IsCtsOn();
        fLog->WritePortStatus(NowText(), AnsiString(GetName()) + " (" + GetTypeName(true) + ")", exists, good, cts,
                              GetSettings());
    }
}

void CComPort::SetDefaultTimeouts() {
    // In milliseconds: a pause of 500 between bytes ends a read, which may last 100 per byte plus
    // 1000 in total. Ten bytes thus get 2000 to read and, at 100 each plus 200, 1200 to write.
    COMMTIMEOUTS timeouts{500, 100, 1000, 100, 200};
    SetTimeouts(&timeouts);
    fTimeoutKind = u"CommTimeout";
}

void CComPort::LogDirection(const char& direction) {
    if (fLog) fLog->WriteDirection(direction);
}

bool CComPort::Write(AnsiString text) {
    unsigned count = unsigned(text.Length());
    bool ok = WIN::CCom::Write(text.c_str(), count);
    if (fLog) {
        fLog->WriteBytes(text.c_str(), text.Length(), 1);
        fLog->Flush();
    }
    return ok && !IsIncomplete();
}

void CComPort::TimedOut() {
    if (fLog) {
        AnsiString text = "###### Timeout: " + AnsiString(fTimeoutKind) + " -- Timeout: reading CHAR ######";
        fLog->WriteBytes(text.c_str(), text.Length(), 0);
        fLog->LineEnd();
    }
    // With the flag off this returns, and the read hands back its own result; the caller then has
    // to look at the count.
    if (fThrowOnTimeout)
        throw CTimeoutException(u"Setted kind of timeout: " + fTimeoutKind + u"\rTimeout sublocation: reading Char");
}

void CComPort::Failed() {
    if (fLog) {
        AnsiString text = "###### ComError: " + AnsiString(std::to_string(GetLastError())) +
                          " AWU::CComPort::Read( char & oData ) ######";
        fLog->WriteBytes(text.c_str(), text.Length(), 0);
    }
    throw CPortException(GetLastError());
}

bool CComPort::Read(char& data, int& count) {
    unsigned moved = 1;
    bool ok = WIN::CCom::Read(&data, moved);
    count = int(moved);
    if (IsIncomplete())
        TimedOut();
    else if (!ok && count == 0)
        Failed();
    else if (fLog)
        fLog->WriteBytes(&data, count, 0);
    return ok;
}

bool CComPort::Read(char* data, int& count) {
    using Clock = std::chrono::steady_clock;
    const COMMTIMEOUTS& t = GetTimeouts();
    // Only the interval time-out ends a read early; the whole-read limit ends it once its time is up.
    const bool interval = t.ReadIntervalTimeout != 0 && t.ReadIntervalTimeout != MAXDWORD;
    // A negative count is taken as 0 instead of wrapping to a huge unsigned size.
    unsigned moved = unsigned(std::max(count, 0));
    // Widened before multiplying so that a large count cannot overflow 32 bits.
    const unsigned long long limit =
        (unsigned long long)t.ReadTotalTimeoutMultiplier * moved + t.ReadTotalTimeoutConstant;
    // The clock is read only when the interval time-out is in use; otherwise the test below never
    // reaches limitUsedUp.
    const Clock::time_point start = interval ? Clock::now() : Clock::time_point();
    const bool ok = WIN::CCom::Read(data, moved);
    count = int(moved);
    // A limit of 0 means there is no total time-out, so it can never be used up.
    const auto limitUsedUp = [&] { return limit > 0 && Clock::now() - start >= std::chrono::milliseconds(limit); };
    // With the default time-outs and 10 bytes asked for, the limit is 2000 ms. Four bytes followed
    // by a pause that ends the read at 900 ms count as a time-out; four bytes when the 2000 ms are
    // over are returned as a short read.
    const bool timedOut = ok && IsIncomplete() && (moved == 0 || (interval && !limitUsedUp()));
    if (fLog && moved > 0) fLog->WriteBytes(data, int(moved), 0);
    if (timedOut)
        TimedOut();
    else if (!ok)
        Failed();
    return ok;
}

bool CComPort::Read(char& data) {
    int count = 0;
    return Read(data, count);
}

}  // namespace AWU
