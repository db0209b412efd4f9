#include "framework/user/AWU_Driver.h"

#include <cstdint>
#include <cstdlib>
#include <initializer_list>

#include "framework/AW_ExportGuard.h"
#include "framework/user/AWU_IniFile.h"
#include "platform/rtl/SysUtils.h"
#include "platform/win32/Beep.h"

namespace AWU {

namespace {

constexpr int kToneMilliseconds = 100;

// Tones of the detection kinds 0 to 2, in Hz.
const std::initializer_list<int> kDetectionTones[] = {
    {440, 660, 880},
    {880, 660, 440},
    {660, 440, 660, 440},
};

}  // namespace

// Every supported system is of the NT family: the tone is the system's Beep, and switching the
// speaker off is left to it.
void PlayTone(int frequency, int duration) { Beep(DWORD(std::abs(frequency)), DWORD(std::abs(duration))); }

bool ADriver::ScanPorts(int number, APortNameHandler& handler, CIniFile& settings) {
    if (!settings.DetectionActive) return false;
    int kind = 0;
    PlayDetectionTone(kind);
    const WIN::CComNoList ports = settings.GetPortsToScan(true);
    settings.Save();
    bool found = false;
    for (std::uint32_t i = 0; i < ports.Size() && !found; ++i) {
        int port = int(ports[i]);
        handler.ShowPortName(u"COM " + IntToStr(port + 1), number);
        found = CheckPort(port);
    }
    kind = found ? 1 : 2;
    PlayDetectionTone(kind);
    return found;
}

bool ADriver::CheckPort(int&) { return false; }

void ADriver::PlayDetectionTone(int& kind) {
    if (kind < 0 || kind >= int(std::size(kDetectionTones))) return;
    try {
        for (int frequency : kDetectionTones[kind]) PlayTone(frequency, kToneMilliseconds);
    } catch (...) {
        // A tone is a courtesy; it never stops a detection.
        AW::LogCaughtFailure("Detection tone");
    }
}

}  // namespace AWU
