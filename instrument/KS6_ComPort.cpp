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

void CCom_Port::OverrideReadTimeout(DWORD milliseconds) { readTimeoutOverride = milliseconds; }

}  // namespace KS6
