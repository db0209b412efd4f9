// The instrument's serial port: 115200 baud, 8 data bits, no parity, one stop bit.
#pragma once

#include "framework/user/AWU_ComPort.h"

namespace KS6 {

class CCom_Port : public AWU::CComPort {
public:
    CCom_Port(WIN::ECom port, AWU::CFileLogStream* log, int extraSeconds);
    // Each byte read waits up to 1500 ms + extraSeconds seconds.
    void SetTimeouts(int extraSeconds);
    // count bytes of an answer in one read: each waits up to the same time after the one before,
    // as a byte read alone does (the first after the call, up to twice the run's time on the line
    // longer). A time-out throws as there.
    bool ReadRun(char* data, int count);

    // Test seam: a read time-out in milliseconds used instead of the instrument's; 0 restores it.
    static void OverrideReadTimeout(DWORD milliseconds);
};

}  // namespace KS6
