// Serial port that logs its traffic and turns read time-outs and port errors into exceptions.
#pragma once

#include "BTL/WIN_Com.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/SysUtils.h"

namespace AWU {

class CFileLogStream;

class CTimeoutException : public Sysutils::Exception {
public:
    using Sysutils::Exception::Exception;
};

class CPortException : public Sysutils::Exception {
public:
    explicit CPortException(DWORD error) : Sysutils::Exception(u"PortError"), fError(error) {}
    DWORD GetError() const { return fError; }

private:
    DWORD fError;
};

class CComPort : public WIN::CCom {
public:
    // log may be null; it is not owned.
    CComPort(WIN::ECom port, CFileLogStream* log);
    ~CComPort() = default;

    // One byte. A time-out throws CTimeoutException, a port error CPortException.
    bool Read(char& data, int& count);
    bool Read(char& data);
    // Up to count bytes in one read, logged as one run; count gives back how many came. A read
    // that brings nothing, or that a pause ends through the interval time-out, throws as the
    // one-byte read does, after logging what came; one that used up its whole total time-out
    // while bytes were still coming returns short.
    bool Read(char* data, int& count);
    // The whole text; false also when the write timed out with bytes left unsent.
    bool Write(AnsiString text);
    void LogDirection(const char& direction);
    void SetDefaultTimeouts();

    WIN::ECom GetPortNo() const { return fPortNo; }
    CFileLogStream* GetLog() const { return fLog; }

protected:
    // Log the time-out and throw CTimeoutException; log the port error and throw CPortException.
    void TimedOut();
    [[noreturn]] void Failed();

    WIN::ECom fPortNo;
    CFileLogStream* fLog;
    UnicodeString fTimeoutKind;
    bool fThrowOnTimeout = true;
};

}  // namespace AWU
