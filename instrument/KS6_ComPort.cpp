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
    // The byte time-out between bytes; for the first one the same plus twice the run's time on the
    // line, so that a pause ends the read through the interval. A run that takes longer goes on
    // in further reads.
    const unsigned long long lineMs =
        2ull * 10 * 1000 * unsigned(std::max(count, 0)) / unsigned(BaudOfEBaud(GetSettings().Baud)) + 1;
    COMMTIMEOUTS run = single;
    run.ReadIntervalTimeout = single.ReadTotalTimeoutConstant;
    run.ReadTotalTimeoutMultiplier = 0;
    run.ReadTotalTimeoutConstant =
        DWORD(std::min<unsigned long long>(single.ReadTotalTimeoutConstant + lineMs, MAXDWORD - 1));
    WIN::CCom::SetTimeouts(&run);
    struct Restore {
        CCom_Port& port;
        COMMTIMEOUTS timeouts;
        ~Restore() { port.WIN::CCom::SetTimeouts(&timeouts); }
    } restore{*this, single};
    return AWU::CComPort::Read(data, count);
}

void CCom_Port::OverrideReadTimeout(DWORD milliseconds) { readTimeoutOverride = milliseconds; }

}  // namespace KS6
