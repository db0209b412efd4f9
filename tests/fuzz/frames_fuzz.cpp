// The instrument's answers, read from memory: the first byte picks the request, the rest is
// what the instrument sends back to it.
#include <string>

#include "instrument/Ks6_com_protocols.h"
#include "platform/win32/MemorySerialLine.h"
#include "tests/fuzz/FuzzTarget.h"

namespace {

bool RunRequest(int kind, KS6::CCom_Port& port) {
    switch (kind) {
        case 0:
            return KS6::CIdentProtocol().Run(port);
        case 1:
            return KS6::CDownloadListOfMarkers().Run(port);
        case 2:
            return KS6::CDownloadNbOfTest("A").Run(port);
        case 3:
            return KS6::CDownloadStringFirstMarker("A").Run(port);
        case 4:
            return KS6::CDownloadListOfTestNb("A").Run(port);
        case 5:
            return KS6::CDownloadHeaderOfTestNb(AnsiString(char(1))).Run(port);
        default:
            return KS6::CDownloadDataOfTestNb(AnsiString(std::string("\0\1", 2)), 2).Run(port);
    }
}

}  // namespace

KS6_FUZZ_TARGET(frames) {
    if (size == 0) return 0;
    const std::string answer(reinterpret_cast<const char*>(data) + 1, size - 1);
    bool answered = false;
    // The answer follows the request; the acknowledgement after it meets silence.
    Win32::MapSerialPortToMemory(u"COM250", [&](const std::string&) {
        if (answered) return std::string();
        answered = true;
        return answer;
    });
    {
        KS6::CCom_Port port(249, nullptr, 0);
        try {
            RunRequest(data[0] % 7, port);
        } catch (const AWU::CPortException&) {
        }
        // An answer ends at its first time-out: on a real line no answer, whatever length it
        // promises, keeps the reader waiting longer than one byte time-out for bytes that never come.
        if (Win32::MemoryLineWaited(u"COM250") > port.GetTimeouts().ReadTotalTimeoutConstant) __builtin_trap();
    }
    Win32::MapSerialPortToMemory(u"COM250", {});
    return 0;
}
