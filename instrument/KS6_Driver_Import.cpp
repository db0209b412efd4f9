#include <algorithm>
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

// The download ended at a fault; the tests that came until then are shown.
constexpr int TextTransferFault = 14;

// Text 14, or TextFaultDownloadWentOn for a run that went on after the fault, followed by the tests
// left out when they are known, and what else the user has to know of the run.
void WarnTransferFault(int text, const std::vector<CDriver::CLeftOut>& leftOut = {}, const UnicodeString& why = {}) {
    Warn(GetIDSString(text) + LeftOutText(leftOut) + (why.IsEmpty() ? UnicodeString() : u"\n\n" + why));
}

// The text of one left-out entry.
int LeftOutLineText(CDriver::CLeftOut::EKind kind) {
    using EKind = CDriver::CLeftOut::EKind;
    switch (kind) {
        case EKind::Marker:
            return TextLostMarker;
        case EKind::UnreachedMarker:
            return TextUnreachedMarker;
        case EKind::Test:
            break;
    }
    return TextLeftOutTest;
}

// A whole marker's tests: "alle 5 Messungen", its only one, or all of a number not known.
UnicodeString MarkerTestsText(int count) {
    if (count < 0) return GetIDSString(TextMarkerTestsUnknown);
    if (count == 1) return GetIDSString(TextMarkerOnlyTest);
    return UTL::ReplaceFirst(GetIDSString(TextMarkerTests), u"%COUNT%", IntToStr(count));
}

}  // namespace

UnicodeString TestsLeftOutLine(std::size_t count, bool known) {
    if (known) return UTL::ReplaceFirst(GetIDSString(TextTestsLeftOut), u"%COUNT%", IntToStr(std::int64_t(count)));
    if (count == 0) return UTL::ReplaceFirst(GetIDSString(TextTestsLeftOut), u"%COUNT%", u"?");
    return UTL::ReplaceFirst(GetIDSString(TextTestsLeftOutAtLeast), u"%COUNT%", IntToStr(std::int64_t(count)));
}

UnicodeString LeftOutText(const std::vector<CDriver::CLeftOut>& leftOut) {
    // A box shows this many; the traffic log names every one.
    constexpr std::size_t kShown = 20;
    if (leftOut.empty()) return UnicodeString();
    std::size_t count = 0;
    bool countKnown = true;
    for (const CDriver::CLeftOut& entry : leftOut) {
        countKnown = countKnown && entry.Count >= 0;
        count += std::size_t(std::max(entry.Count, 0));
    }
    // A count not known: at least the known ones, or "?" when none is known.
    UnicodeString text = u"\n\n" + TestsLeftOutLine(count, countKnown);
    for (std::size_t i = 0; i < leftOut.size() && i < kShown; ++i) {
        const CDriver::CLeftOut& entry = leftOut[i];
        UnicodeString line = UTL::ReplaceFirst(GetIDSString(LeftOutLineText(entry.Kind)), u"%MARKER%", entry.Marker);
        line = UTL::ReplaceFirst(line, u"%TEST%", IntToStr(entry.TestNumber));
        text += u"\n" + UTL::ReplaceFirst(line, u"%TESTS%", MarkerTestsText(entry.Count));
    }
    if (leftOut.size() > kShown) text += u"\n...";
    return text;
}

bool CDriver::DownloadTests(std::vector<CMeasureList>& out) {
    BTL::GAuto_FormPtr<TDLG_Hint> hint;
    if (!hint.GetForm()->Execute()) {
        NoteImportFact(EImportFact::Cancelled);
        return false;
    }

    bool result = false;
    SkippedTests = 0;
    LostMarkers = 0;
    LeftOut.clear();
    CMarkerList chosen;
    std::size_t reached = 0;  // chosen markers whose download began
    bool everyMarkerRead = false;
    CMeasureList arrived;  // the tests of the marker being read
    // A run that broke off keeps the tests of its last marker that arrived whole, leaves out the
    // chosen markers it did not reach, and keeps the last download's cache pair: the pair stands for
    // every chosen marker or for none.
    const auto endBrokenOffRun = [&](bool logWorks) {
        if (reached == 0 || everyMarkerRead) return;
        if (!arrived.empty()) out.push_back(std::move(arrived));
        UnicodeString letters;
        for (std::size_t m = reached; m < chosen.size(); ++m) {
            SkippedTests += std::max(chosen[m].NbOfTest, 0);
            LeftOut.push_back(CLeftOut::UnreachedMarker(chosen[m].Name(), chosen[m].NbOfTest));
            letters += (letters.IsEmpty() ? u"" : u", ") + UnicodeString(chosen[m].LetterText());
        }
        if (!logWorks) return;
        if (!letters.IsEmpty()) AW::WriteFailureLog(u"Markers " + letters + u" not read, the download broke off");
        AW::WriteFailureLog(
            u"Download cache not written: the download broke off before every chosen marker was "
            u"read; the previous download stays");
    };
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
                WarnTransferFault(TextTransferFault);
            } else if (!markers.empty()) {
                BTL::GAuto_FormPtr<TDLG_Filter> filter;
                result = filter.GetForm()->Execute(markers, chosen);
                if (!result) {
                    NoteImportFact(EImportFact::Cancelled);
                } else {
                    out.clear();
                    RawHeaders.clear();
                    RawData.clear();
                    for (const CMarker& marker : chosen) {
                        ++reached;
                        ReadMarkerTests(*this, marker, arrived);
                        out.push_back(std::move(arrived));
                        arrived.clear();
                    }
                    everyMarkerRead = true;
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
                    // were left out, the log why.
                    const bool leftOut = !LeftOut.empty();
                    if (leftOut) {
                        NoteImportFact(EImportFact::Fault);
                        ProgressForm.GetForm()->Finish();
                        WarnTransferFault(TextFaultDownloadWentOn, LeftOut, notCached);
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
        endBrokenOffRun(false);
        Warn(TrafficLogFailureText(TextLogNotWritten, e.Path, e.Code) + LeftOutText(LeftOut));
    } catch (...) {
        // The line went down or a step failed: what arrived goes on to the form, the user learns
        // what did not. A lack of memory ends the import.
        AW::PassOnLackOfMemory();
        AW::LogCaughtFailure("Import");
        ProgressForm.GetForm()->Finish();
        NoteImportFact(EImportFact::Fault);
        endBrokenOffRun(true);
        WarnTransferFault(TextTransferFault, LeftOut);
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
