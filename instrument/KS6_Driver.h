// The import driver: the one object every import from the instrument runs through. It holds
// the port the last detection left open, the instrument's identity, the raw records of the
// last download, the 36 layout tables and the download progress form.
#pragma once

#include <cstddef>
#include <vector>

#include "BTL/BTL_AFC_AAuto_FormCreator.h"
#include "framework/user/AWU_Driver.h"
#include "framework/user/AWU_TestDevInfo.h"
#include "instrument/CTesterIdent.h"
#include "instrument/KS6_ComPort.h"
#include "instrument/KS6_DlgProgBar.h"
#include "measurements/KS6_LayoutTables.h"
#include "measurements/CMeasure.h"
#include "platform/rtl/Strings.h"

struct CDatabaseImportSetup;

namespace AWU {
class CFileLogStream;
}

namespace KS6 {

class CM_PwrInstTester;

class CDriver : public AWU::ADriver {
public:
    // Becomes the global driver; with "Logging active" on, a new traffic log becomes the global one.
    CDriver();
    // Deletes the traffic log and clears the global driver; the detector and its port stay.
    ~CDriver() override;

    // Replaces the global detector by a new one and runs it; on success the detector's port and
    // identity become the driver's. Otherwise no port and false, after an error box with text 279
    // unless the user cancelled the scan.
    bool DetectTester();
    // Deletes the global detector, closing the port it holds.
    static void DeleteDetector();
    // Fills the layout tables once in the driver's life.
    void FillLayoutTables();

    // The download run: one list of tests per chosen marker into `out`; true: go on to the
    // data-import form.
    bool DownloadTests(std::vector<CMeasureList>& out);
    // The menu command's import: download, then the data-import form in database mode.
    bool ImportToDatabase();
    // The module's import: download, then the instrument's identity and the results handed to
    // the module.
    bool ImportToModule(CM_PwrInstTester* module, int kind);

    CCom_Port* Port = nullptr;  // the detected instrument's open port; owned by the detector
    CTesterIdent Ident;         // of the detected instrument, or restored from the cache
    // The identity as the cache files and the module take it.
    AWU::CTestDevInfo GetTestDevInfo() const;
    // Raw records of one download in download order; header i belongs to data record i.
    std::vector<AnsiString> RawHeaders;
    std::vector<AnsiString> RawData;
    // Tests of the download that had to be left out (a failed request, a header cut short), and
    // markers whose test-number list could not be read.
    int SkippedTests = 0;
    int LostMarkers = 0;
    // What a download left out, by its marker's name: one test by its number, or a whole marker,
    // once for its Count tests (CMarker::kUnknownCount when the instrument did not tell it).
    struct CLeftOut {
        enum class EKind {
            Test,             // one test
            Marker,           // a marker whose list of test numbers was not read
            UnreachedMarker,  // a chosen marker the download broke off before
        };
        EKind Kind = EKind::Test;
        UnicodeString Marker;
        int TestNumber = 0;
        int Count = 1;

        static CLeftOut Test(const UnicodeString& marker, int number) { return {EKind::Test, marker, number, 1}; }
        static CLeftOut WholeMarker(const UnicodeString& marker, int count) {
            return {EKind::Marker, marker, 0, count};
        }
        static CLeftOut UnreachedMarker(const UnicodeString& marker, int count) {
            return {EKind::UnreachedMarker, marker, 0, count};
        }
    };
    std::vector<CLeftOut> LeftOut;
    LayoutTables Layouts;
    BTL::GAuto_FormPtr<TDLG_PROGBAR> ProgressForm;
};

// The global driver, or null.
CDriver* GetDriver();

// The global traffic log shared by the detector and the ports, or null.
AWU::CFileLogStream* GetTrafficLog();
// One line into the traffic log, when one is open.
void WriteTrafficLogLine(const AnsiString& line);
void DeleteTrafficLog();
// Add-in text `text` (TextLogNotWritten, TextLogNotCreated) with the traffic log's place and the
// reason for code (Win32::FileFailureReason: a folder of the log's that this account may not make is
// told so, with whose folder is in the way).
UnicodeString TrafficLogFailureText(int text, const UnicodeString& path, DWORD code);

// The lines that follow the transfer warning (text 14 or TextFaultDownloadWentOn): how many tests a
// download left out and which (at most 20 of them); empty for none. A marker whose count is not
// known makes the count a lower bound.
UnicodeString LeftOutText(const std::vector<CDriver::CLeftOut>& leftOut);

// "Ausgelassene Messungen: N", or "mindestens N" when N is only a lower bound; "?" for a lower
// bound of 0.
UnicodeString TestsLeftOutLine(std::size_t count, bool known);

// What a database import is handed: the settings as they are now, and the traffic log.
CDatabaseImportSetup DatabaseImportSetup();

}  // namespace KS6
