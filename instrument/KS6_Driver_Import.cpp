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
#include "platform/ImportFacts.h"
#include "platform/rtl/SysUtils.h"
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

using Platform::EImportFact;
using Platform::NoteImportFact;

void Warn(const UnicodeString& text) { Application->MessageBox(text, Application->Title, MB_OK | MB_ICONWARNING); }

// Text 14, followed by the tests left out when they are known, and what else the user has to
// know of the run.
void WarnTransferFault(const std::vector<CDriver::CLeftOut>& leftOut = {}, const UnicodeString& why = {}) {
    Warn(GetIDSString(14) + LeftOutText(leftOut) + (why.IsEmpty() ? UnicodeString() : u"\n\n" + why));
}

}  // namespace

UnicodeString LeftOutText(const std::vector<CDriver::CLeftOut>& all) {
    // A box shows this many of each; the traffic log names every one.
    constexpr std::size_t kShown = 20;
    using EKind = CDriver::CLeftOut::EKind;
    std::vector<CDriver::CLeftOut> leftOut, incomplete;
    for (const CDriver::CLeftOut& entry : all)
        (entry.Kind == EKind::Incomplete ? incomplete : leftOut).push_back(entry);
    const auto lineOf = [](const CDriver::CLeftOut& entry) {
        UnicodeString line = GetIDSString(entry.Kind == EKind::Test         ? TextLeftOutTest
                                          : entry.Kind == EKind::Incomplete ? TextIncompleteTest
                                                                            : TextLostMarker);
        line = UTL::ReplaceFirst(line, u"%MARKER%", entry.Marker);
        line = UTL::ReplaceFirst(line, u"%TEST%", IntToStr(entry.TestNumber));
        return UTL::ReplaceFirst(line, u"%COUNT%", IntToStr(entry.Count));
    };
    UnicodeString text;
    if (!leftOut.empty()) {
        int count = 0;
        for (const CDriver::CLeftOut& entry : leftOut) count += entry.Count;
        text = u"\n\n" + UTL::ReplaceFirst(GetIDSString(TextTestsLeftOut), u"%COUNT%", IntToStr(count));
        for (std::size_t i = 0; i < leftOut.size() && i < kShown; ++i) text += u"\n" + lineOf(leftOut[i]);
        if (leftOut.size() > kShown) text += u"\n...";
    }
    for (std::size_t i = 0; i < incomplete.size() && i < kShown; ++i)
        text += (i == 0 ? u"\n\n" : u"\n") + lineOf(incomplete[i]);
    if (incomplete.size() > kShown) text += u"\n...";
    return text;
}

bool CDriver::DownloadTests(std::vector<CMeasureList>& out) {
    BTL::GAuto_FormPtr<TDLG_Hint> hint;
    if (!hint.GetForm()->Execute()) {
        NoteImportFact(EImportFact::Cancelled);
        return false;
    }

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
                NoteImportFact(EImportFact::Fault);
                WarnTransferFault();
            } else if (!markers.empty()) {
                BTL::GAuto_FormPtr<TDLG_Filter> filter;
                CMarkerList chosen;
                result = filter.GetForm()->Execute(markers, chosen);
                if (!result) {
                    NoteImportFact(EImportFact::Cancelled);
                } else {
                    out.clear();
                    RawHeaders.clear();
                    RawData.clear();
                    SkippedTests = 0;
                    LostMarkers = 0;
                    LeftOut.clear();
                    for (const CMarker& marker : chosen) out.push_back(ReadMarkerTests(*this, marker));
                    // The cache pair is replaced whenever a test arrived, also when others were left
                    // out; a run that brought none leaves the last download for the replay. A pair
                    // that cannot be written costs no test and is no transfer fault: the user hears
                    // that the tests were not kept for a replay, and why.
                    UnicodeString cacheFault;
                    if (!RawHeaders.empty())
                        cacheFault = TryWriteDownloadCache(GetCacheFolder(), GetTestDevInfo(), RawHeaders, RawData,
                                                           ProgressForm.GetForm());
                    const UnicodeString notCached = cacheFault.IsEmpty()
                                                        ? UnicodeString()
                                                        : GetIDSString(TextCacheNotWritten) + u"\n\n" + cacheFault;
                    // A report must not miss a measurement unnoticed: the user learns which tests
                    // were left out or arrived incomplete, the log why.
                    const bool leftOut = !LeftOut.empty();
                    if (leftOut) {
                        NoteImportFact(EImportFact::Fault);
                        ProgressForm.GetForm()->Finish();
                        WarnTransferFault(LeftOut, notCached);
                    } else if (!notCached.IsEmpty()) {
                        ProgressForm.GetForm()->Finish();
                        Warn(notCached);
                    }
                }
            }
        }
    } catch (EProgressException) {
        // The user cancelled: the run ends quietly.
        NoteImportFact(EImportFact::Cancelled);
        result = false;
    } catch (const AWU::ELogWriteError& e) {
        // The log is what failed, not the line: the user learns which file could not be written.
        ProgressForm.GetForm()->Finish();
        NoteImportFact(EImportFact::Fault);
        Warn(UTL::ReplaceFirst(GetIDSString(TextLogNotWritten), u"%FILE%", e.Path));
    } catch (...) {
        AW::LogCaughtFailure("Import");
        ProgressForm.GetForm()->Finish();
        NoteImportFact(EImportFact::Fault);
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
