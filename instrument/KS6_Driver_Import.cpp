#include <utility>

#include "BTL/BTL_AFC_AAuto_FormCreator.h"
#include "BTL/UTL_STR_UtilitiesW.h"
#include "framework/AW_ExportGuard.h"
#include "framework/user/AWU_FileLogStream.h"
#include "framework/user/AWU_TestDevInfo.h"
#include "import_dialog/U_ks6_mfilter.h"
#include "instrument/KS6_DownloadCache.h"
#include "instrument/KS6_Driver.h"
#include "instrument/KS6_INIFile.h"
#include "instrument/KS6_M_PwrInstTester.h"
#include "instrument/KS6_MarkerList.h"
#include "measurements/KS6_Texts.h"
#include "instrument/Ks6_hint.h"
#include "instrument/U_ks6_filter.h"
#include "instrument/import/ReadMarkerTests.h"
#include "platform/win32/MessageBox.h"

namespace KS6 {
AWU::CTestDevInfo CDriver::GetTestDevInfo() const {
    AWU::CTestDevInfo info;
    info.Maker = Ident.Maker;
    info.Type = Ident.Model;
    info.SerialNo = Ident.SerialNo;
    info.Firmware = Ident.Firmware;
    return info;
}

namespace {

void Warn(const UnicodeString& text) { Application->MessageBox(text, Application->Title, MB_OK | MB_ICONWARNING); }

// Text 14, and a line that says why, where there is more to say.
void WarnTransferFault(const UnicodeString& why = UnicodeString()) {
    Warn(why.IsEmpty() ? GetIDSString(14) : GetIDSString(14) + u"\n\n" + why);
}

}  // namespace

bool CDriver::DownloadTests(std::vector<CMeasureList>& out) {
    BTL::GAuto_FormPtr<TDLG_Hint> hint;
    if (!hint.GetForm()->Execute()) return false;

    bool result = false;
    try {
        result = DetectTester();
        if (result) {
            FillLayoutTables();
            bool listRead = false;
            CMarkerList markers = ReadMarkerList(*this, &listRead);
            if (!listRead) {
                // No answer is not an instrument without markers: the user hears of a transfer fault.
                WriteTrafficLogLine("List of markers not read");
                ProgressForm.GetForm()->Finish();
                WarnTransferFault();
            } else if (!markers.empty()) {
                BTL::GAuto_FormPtr<TDLG_Filter> filter;
                CMarkerList chosen;
                result = filter.GetForm()->Execute(markers, chosen);
                if (result) {
                    out.clear();
                    RawHeaders.clear();
                    RawData.clear();
                    SkippedTests = 0;
                    LostMarkers = 0;
                    for (const CMarker& marker : chosen) out.push_back(ReadMarkerTests(*this, marker));
                    // Only a run that imported every chosen marker replaces the cache pair, and only
                    // when it brought a test: otherwise the replay keeps the last download.
                    // A pair that cannot be written costs no test: the user hears why.
                    UnicodeString cacheFault;
                    if (!RawHeaders.empty())
                        cacheFault = TryWriteDownloadCache(GetCacheFolder(), GetTestDevInfo(), RawHeaders, RawData);
                    // A report must not miss a measurement unnoticed: the log names the skipped tests.
                    if (SkippedTests > 0 || LostMarkers > 0 || !cacheFault.IsEmpty()) {
                        ProgressForm.GetForm()->Finish();
                        WarnTransferFault(cacheFault);
                    }
                }
            }
        }
    } catch (EProgressException) {
        // The user cancelled: the run ends quietly.
        result = false;
    } catch (const AWU::ELogWriteError& e) {
        // The log is what failed, not the line: the user learns which file could not be written.
        ProgressForm.GetForm()->Finish();
        Warn(UTL::ReplaceFirst(GetIDSString(TextLogNotWritten), u"%FILE%", e.Path));
    } catch (...) {
        AW::LogCaughtFailure("Import");
        ProgressForm.GetForm()->Finish();
        WarnTransferFault();
    }
    ProgressForm.GetForm()->Finish();
    return result;
}

bool CDriver::ImportToDatabase() {
    std::vector<CMeasureList> lists;
    const bool result = DownloadTests(lists);
    if (result) {
        BTL::GAuto_FormPtr<TDLG_MFilter> form;
        form.GetForm()->ExecuteDatabaseImport(std::move(lists), DatabaseImportSetup());
    }
    return result;
}

CDatabaseImportSetup DatabaseImportSetup() {
    const CINIFile settings;
    return {settings.TaskKind, settings.AddGeneralTest, GetTrafficLog()};
}

bool CDriver::ImportToModule(CM_PwrInstTester* module, int kind) {
    std::vector<CMeasureList> lists;
    const bool result = DownloadTests(lists);
    if (result) {
        module->SetTesterInfo(GetTestDevInfo());
        BTL::GAuto_FormPtr<TDLG_MFilter> form;
        form.GetForm()->ExecuteResultsImport(module, kind, std::move(lists));
    }
    return result;
}

}  // namespace KS6
