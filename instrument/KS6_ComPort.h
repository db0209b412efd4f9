// The instrument's serial port: 115200 baud, 8 data bits, no parity, one stop bit.
#pragma once

#include "framework/user/AWU_ComPort.h"

namespace KS6 {

class CCom_Port : public AWU::CComPort {
public:
    CCom_Port(WIN::ECom port, AWU::CFileLogStream* log, int extraSeconds);
    // Each byte read waits up to 1500 ms + extraSeconds seconds.
    void SetTimeouts(int extraSeconds);
    // count bytes of an answer: a byte not yet there is waited for as a byte read alone is, and
    // once bytes are coming the rest is taken in one read, in which each byte may wait as long after
    // the one before, the whole up to twice its time on the line. A time-out throws as there.
    bool ReadRun(char* data, int count);

    // Test seam: a read time-out in milliseconds used instead of the instrument's; 0 restores it.
    static void OverrideReadTimeout(DWORD milliseconds);
};

}  // namespace KS6
