// The framework's tester driver base: a device-information record, three flags, a generic port
// scan and the detection tones. The instrument add-in detects with its own detector and uses
// none of this but the destructor.
#pragma once

#include "framework/user/AWU_TestDevInfo.h"
#include "platform/rtl/Strings.h"

namespace AWU {

class CIniFile;

// Told the name of each port the scan tries.
class APortNameHandler {
public:
    virtual ~APortNameHandler() = default;
    virtual void ShowPortName(const UnicodeString& name, int number) = 0;
};

class ADriver {
public:
    ADriver() = default;
    virtual ~ADriver() = default;
    ADriver(const ADriver&) = delete;
    ADriver& operator=(const ADriver&) = delete;

    // With "Detection active" off, false without tones; otherwise the ports of the settings in
    // order until CheckPort answers true, between the start tone and the found or not-found tone.
    virtual bool ScanPorts(int number, APortNameHandler& handler, CIniFile& settings);
    virtual bool CheckPort(int& port);

    virtual void SetFirstFlag(bool flag) { fFirstFlag = flag; }
    virtual bool GetFirstFlag() { return fFirstFlag; }
    virtual void SetSecondFlag(bool flag) { fSecondFlag = flag; }
    virtual void SetThirdFlag(bool flag) { fThirdFlag = flag; }
    virtual bool GetThirdFlag() { return fThirdFlag; }

    // Kind 0: scan starts, 1: instrument found, 2: nothing found; any other kind plays nothing.
    virtual void PlayDetectionTone(int& kind);

protected:
    bool fFirstFlag = false;
    bool fSecondFlag = false;
    bool fThirdFlag = false;
    CTestDevInfo fDevInfo;
};

// The speaker tone at the absolute frequency (Hz) for the absolute duration (ms).
void PlayTone(int frequency, int duration);

}  // namespace AWU
