#include "instrument/KS6_ComPort.h"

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
    // The byte time-out between bytes and for the first one; a run longer than it goes on in
    // further reads.
    COMMTIMEOUTS run = single;
    run.ReadIntervalTimeout = single.ReadTotalTimeoutConstant;
    run.ReadTotalTimeoutMultiplier = 0;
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
