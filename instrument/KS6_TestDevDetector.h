// Finds the instrument: opens the configured ports one after the other at the instrument's
// line settings and asks each for its identity; the first supported model wins and its port
// stays open for the download.
#pragma once

#include <cstdint>
#include <memory>

#include "BTL/WIN_Com.h"
#include "framework/AW_M_Tester.h"
#include "instrument/CTesterIdent.h"
#include "instrument/KS6_ComPort.h"
#include "platform/rtl/Strings.h"

namespace AWU {
class CFileLogStream;
}

namespace KS6 {

class TDLG_PROGBAR;

// Shows each port tried on the detection's progress form.
class CDetectionHandler : public AW::ADetectionHandler {
public:
    explicit CDetectionHandler(TDLG_PROGBAR* form) : fForm(form) {}
    // Raises the progress form's cancel exception when the user has cancelled.
    void OnPort(const UnicodeString& port, const UnicodeString& baud) override;
    void OnObject(AW::AObject*) override {}
    std::int32_t Poll() override { return 0; }

private:
    TDLG_PROGBAR* fForm;
};

class CTestDevDetector {
public:
    // log may be null; it is not owned. The new detector becomes the current one.
    explicit CTestDevDetector(AWU::CFileLogStream* log);
    ~CTestDevDetector();
    CTestDevDetector(const CTestDevDetector&) = delete;
    CTestDevDetector& operator=(const CTestDevDetector&) = delete;

    // Scans the ports of the settings; true when an instrument was identified. A cancel on
    // the progress form ends the scan quietly with false.
    bool Detect();
    // Unless silent, a port that does not exist is reported in a warning box.
    bool TryPort(WIN::ECom port, bool silent);
    // Replaces the held port by a new one on port, whether or not it opens.
    void OpenPort(WIN::ECom port, int extraSeconds);
    // Throws Sysutils::Exception "ComError_Exists" or "ComError_good".
    void CheckPort();
    bool Identify();
    void ClosePort();

    // The last Detect ended by the user's cancel on the progress form.
    bool Cancelled() const { return fCancelled; }
    CCom_Port* GetPort() const { return fPort.get(); }
    CTesterIdent GetIdent() const { return {fModel, fSerialNo, fFirmware, fMaker}; }

private:
    std::unique_ptr<CCom_Port> fPort;
    AWU::CFileLogStream* fLog;
    UnicodeString fModel;
    UnicodeString fSerialNo;
    UnicodeString fFirmware;
    UnicodeString fMaker;
    bool fCancelled = false;
};

// The current detector, or null.
CTestDevDetector* GetTestDevDetector();

}  // namespace KS6
