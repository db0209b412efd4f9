#include "instrument/KS6_ComPort.h"

#include <algorithm>

namespace KS6 {
namespace {
DWORD readTimeoutOverride = 0;
}

CCom_Port::CCom_Port(WIN::ECom port, AWU::CFileLogStream* log, int extraSeconds) : AWU::CComPort(port, log) {
    SetSettings({13, 3, 0, 0});
    SetTimeouts(extraSeconds);
}

// Interval and multiplier MAXDWORD: a read returns at once with a waiting byte, else waits
// up to the constant for one.
void CCom_Port::SetTimeouts(int extraSeconds) {
    DWORD constant = readTimeoutOverride ? readTimeoutOverride : DWORD(1500 + 1000 * extraSeconds);
    COMMTIMEOUTS timeouts{MAXDWORD, MAXDWORD, constant, 100, 2000};
    WIN::CCom::SetTimeouts(&timeouts);
}

bool CCom_Port::ReadRun(char* data, int count) {
    const COMMTIMEOUTS single = GetTimeouts();
    struct Restore {
        CCom_Port& port;
        COMMTIMEOUTS timeouts;
        ~Restore() { port.WIN::CCom::SetTimeouts(&timeouts); }
    } restore{*this, single};
    bool ok = true;
    int got = 0;
    while (got < count) {
        // A byte that is not there yet is waited for as a byte read alone: an answer that falls
        // silent costs the byte time-out, whatever length it promised.
        const auto waiting = InQueue();
        if (!waiting.first || waiting.second == 0) {
            WIN::CCom::SetTimeouts(&single);
            ok = AWU::CComPort::Read(data[got]) && ok;
            ++got;
            continue;
        }
        // Bytes are coming: the rest in one read, which a pause of the byte time-out ends, and which
        // may take twice its time on the line.
        int rest = count - got;
        const unsigned long long lineMs =
            2ull * 10 * 1000 * unsigned(rest) / unsigned(BaudOfEBaud(GetSettings().Baud)) + 1;
        COMMTIMEOUTS run = single;
        run.ReadIntervalTimeout = single.ReadTotalTimeoutConstant;
        run.ReadTotalTimeoutMultiplier = 0;
        run.ReadTotalTimeoutConstant =
            DWORD(std::min<unsigned long long>(single.ReadTotalTimeoutConstant + lineMs, MAXDWORD - 1));
        WIN::CCom::SetTimeouts(&run);
        ok = AWU::CComPort::Read(data + got, rest) && ok;
        got += rest;
    }
    return ok;
}

void CCom_Port::OverrideReadTimeout(DWORD milliseconds) { readTimeoutOverride = milliseconds; }

}  // namespace KS6
