#include "instrument/KS6_Driver.h"

#include <memory>

#include "BTL/UTL_STR_UtilitiesW.h"
#include "framework/AW_ExportGuard.h"
#include "framework/user/AWU_AddIn.h"
#include "framework/user/AWU_ErrorBox.h"
#include "framework/user/AWU_FileLogStream.h"
#include "instrument/KS6_INIFile.h"
#include "instrument/KS6_TestDevDetector.h"
#include "measurements/KS6_Texts.h"
#include "platform/ImportFacts.h"
#include "platform/vcl/Forms.h"
#include "platform/win32/ErrorText.h"
#include "platform/win32/FilePaths.h"
#include "platform/win32/LastError.h"
#include "platform/win32/MessageBox.h"
#include "platform/win32/Ownership.h"

namespace KS6 {

namespace {

CDriver* gDriver = nullptr;
std::unique_ptr<AWU::CFileLogStream> gTrafficLog;

constexpr int kRtfLog = 1;

// Failures caught on the way leave their line in the traffic log, while one is open.
void WriteFailureLine(const UnicodeString& line) { WriteTrafficLogLine(AnsiString(line)); }

}  // namespace

CDriver* GetDriver() { return gDriver; }

AWU::CFileLogStream* GetTrafficLog() { return gTrafficLog.get(); }

void DeleteTrafficLog() { gTrafficLog.reset(); }

void WriteTrafficLogLine(const AnsiString& line) {
    if (!gTrafficLog) return;
    gTrafficLog->WriteText(line);
    gTrafficLog->LineEnd();
}

// The driver becomes the global one only once it is whole: a log file that cannot be created
// must not leave the global pointer on a driver that was never built.
CDriver::CDriver() {
    bool logging = false;
    {
        CINIFile settings;
        logging = settings.LoggingActive;
    }
    if (logging && AWU::GetAddIn()) {
        // A log left by an earlier driver is closed, not lost with its file handle.
        DeleteTrafficLog();
        const UnicodeString path = AWU::GetAddIn()->GetLogFilePath();
        try {
            gTrafficLog = std::make_unique<AWU::CFileLogStream>(path, kRtfLog);
            AW::SetFailureLog(&WriteFailureLine);
        } catch (const Classes::EStreamError&) {
            // The imports of this driver go on without a log: the user learns once which file and
            // why (the stream set the last error before it raised).
            const DWORD code = GetLastError();
            Application->MessageBox(TrafficLogFailureText(TextLogNotCreated, path, code), Application->Title,
                                    MB_OK | MB_ICONWARNING);
        }
    }
    gDriver = this;
}

UnicodeString TrafficLogFailureText(int text, const UnicodeString& path, DWORD code) {
    const UnicodeString shown = UTL::ReplaceFirst(GetIDSString(text), u"%FILE%", path + Win32::NativePathNote(path));
    // The log is opened to read and to write.
    return UTL::ReplaceFirst(shown, u"%CAUSE%", Win32::FileFailureReason(path, code, "rw"));
}

CDriver::~CDriver() {
    DeleteTrafficLog();
    if (gDriver == this) gDriver = nullptr;
}

bool CDriver::DetectTester() {
    DeleteDetector();
    // The old detector took its port with it.
    Port = nullptr;
    auto* detector = new CTestDevDetector(gTrafficLog.get());  // becomes the global detector
    if (detector->Detect()) {
        // The detector stays and keeps the port open for the download.
        Port = detector->GetPort();
        Ident = detector->GetIdent();
        return true;
    }
    // A cancel ends the import quietly; only a scan that found nothing says so.
    const bool cancelled = detector->Cancelled();
    delete detector;
    Platform::NoteImportFact(cancelled ? Platform::EImportFact::Cancelled : Platform::EImportFact::NoInstrument);
    if (!cancelled) AWU::ShowErrorBox(GetIDSString(279));
    return false;
}

void CDriver::DeleteDetector() { delete GetTestDevDetector(); }

void CDriver::FillLayoutTables() { KS6::FillLayoutTables(Layouts); }

}  // namespace KS6
