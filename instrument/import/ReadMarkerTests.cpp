#include "instrument/import/ReadMarkerTests.h"

#include <algorithm>
#include <deque>
#include <utility>

#include "framework/AW_ExportGuard.h"
#include "framework/user/AWU_FileLogStream.h"
#include "instrument/Ks6_com_protocols.h"
#include "instrument/U_ks6_filter.h"
#include "instrument/import/DecodeStoredTest.h"
#include "measurements/FieldDecoders.h"
#include "measurements/FieldTexts.h"
#include "platform/rtl/SysUtils.h"

namespace {

// The test number and one letter of the header's first text: its second, or its only one.
AnsiString DataRequestKey(const AnsiString& testNumber, const UnicodeString& firstText) {
    const AnsiString text(firstText);
    return testNumber + text[text.Length() >= 2 ? 2 : 1];
}

void LogLine(KS6::CCom_Port& port, const AnsiString& text) {
    if (AWU::CFileLogStream* log = port.GetLog()) {
        log->WriteText(text);
        log->LineEnd();
    }
}

// The number text is the instrument's raw bytes; the log shows it in decimal.
AnsiString TestNumberText(const AnsiString& testNumber) { return AnsiString(IntToStr(TextToIntBE(testNumber))); }

// One test; a failed request, a header without first text or one too short for the fields the
// dispatch goes by leave it out, and the reason is returned. A data record shorter than its layout
// reads is what the instrument stored: the test keeps it, and only the log names it.
const char* ReadTest(KS6::CDriver& driver, const CMarker& marker, const AnsiString& testNumber, CMeasureList& tests,
                     DataRecordDecoder decode) {
    KS6::CCom_Port& port = *driver.Port;
    KS6::CDownloadHeaderOfTestNb headerRequest(testNumber);
    if (!headerRequest.Run(port)) return "no header record";
    const CharList headerRecord = headerRequest.GetAnswerData();
    CHeaderSaftyTest header = DecodeTestHeader(driver.Layouts, headerRecord);
    if (header.FirstText.IsEmpty()) return "header record without test type";
    if (!HeaderHoldsDispatchFields(driver.Layouts, header, headerRecord)) return "header record too short";

    KS6::CDownloadDataOfTestNb dataRequest(DataRequestKey(testNumber, header.FirstText), 1);
    if (!dataRequest.Run(port)) return "no data record";
    const CharList dataRecord = dataRequest.GetAnswerData();
    // Both records together, so the cache pairs every header with its own data record.
    driver.RawHeaders.push_back(FieldToRawText(headerRecord));
    driver.RawData.push_back(FieldToRawText(dataRecord));

    CDecodedTest test = DecodeTest(driver.Layouts, std::move(header), dataRecord, decode);
    if (test.Failure)
        LogLine(port, "Test " + TestNumberText(testNumber) + " not decoded: " + AnsiString(*test.Failure));
    if (test.Needed)
        LogLine(port, "Test " + TestNumberText(testNumber) + " of marker " + marker.LetterText() + ": data record of " +
                          AnsiString(IntToStr(int(dataRecord.size()))) + " bytes, its layout reads " +
                          AnsiString(IntToStr(int(*test.Needed))));
    tests.push_back(std::move(test.Measure));
    // The bar and its counter show the tests that arrived, not those asked for.
    driver.ProgressForm.GetForm()->StepCounted();
    return nullptr;
}

// Inside a catch handler: whether the log itself failed. The download then tells that in its box,
// and no line is tried on it again.
bool LogFailed() {
    try {
        throw;
    } catch (const AWU::ELogWriteError&) {
        return true;
    } catch (...) {
        return false;
    }
}

}  // namespace

void ReadMarkerTests(KS6::CDriver& driver, CMarker marker, CMeasureList& tests, DataRecordDecoder decode) {
    using KS6::CDriver;
    const AnsiString letter = marker.LetterText();
    std::deque<UnicodeString> testNumbers;
    bool listRead = false;
    std::size_t unread = 0;  // the first test that is neither in `tests` nor left out
    try {
        const UnicodeString phaseText = KS6::TDLG_Filter::GetMarkerText(marker);
        KS6::CDownloadListOfTestNb listRequest(letter);
        const bool answered = listRequest.Run(*driver.Port);
        listRequest.GetTestNumbers(testNumbers);
        listRead = true;
        if (!answered) {
            // The marker's tests are lost with their list: the user hears of it as of skipped tests.
            ++driver.LostMarkers;
            driver.SkippedTests += std::max(marker.NbOfTest, 0);
            driver.LeftOut.push_back(CDriver::CLeftOut::WholeMarker(marker.Name(), marker.NbOfTest));
            LogLine(*driver.Port, "Marker " + letter + ": list of test numbers not read, its " +
                                      AnsiString(marker.CountText()) + " tests skipped");
        }

        KS6::TDLG_PROGBAR* progress = driver.ProgressForm.GetForm();
        progress->BeginPhase(int(testNumbers.size()), phaseText);
        progress->ShowBusy();

        for (const UnicodeString& number : testNumbers) {
            const AnsiString testNumber(number);
            const char* reason = ReadTest(driver, marker, testNumber, tests, decode);
            ++unread;
            if (reason) {
                // The user hears of it after the run; the log says which test it was.
                ++driver.SkippedTests;
                driver.LeftOut.push_back(CDriver::CLeftOut::Test(marker.Name(), TextToIntBE(testNumber)));
                LogLine(*driver.Port,
                        "Test " + TestNumberText(testNumber) + " of marker " + letter + " skipped: " + reason);
            }
        }
    } catch (...) {
        // The tests that arrived stay; the rest of the marker is left out, the whole marker when its
        // list did not come.
        UnicodeString line;
        if (!listRead) {
            driver.SkippedTests += std::max(marker.NbOfTest, 0);
            driver.LeftOut.push_back(CDriver::CLeftOut::UnreachedMarker(marker.Name(), marker.NbOfTest));
            line = u"Marker " + UnicodeString(letter) + u": not read, the download broke off";
        } else if (unread < testNumbers.size()) {
            UnicodeString numbers;
            for (; unread < testNumbers.size(); ++unread) {
                const int number = TextToIntBE(AnsiString(testNumbers[unread]));
                ++driver.SkippedTests;
                driver.LeftOut.push_back(CDriver::CLeftOut::Test(marker.Name(), number));
                numbers += (numbers.IsEmpty() ? u"" : u", ") + IntToStr(number);
            }
            line = u"Marker " + UnicodeString(letter) + u": tests " + numbers + u" not read, the download broke off";
        }
        if (!line.IsEmpty() && !LogFailed()) AW::WriteFailureLog(line);
        driver.ProgressForm.GetForm()->Finish();
        throw;
    }
}

CMeasureList ReadMarkerTests(KS6::CDriver& driver, CMarker marker) {
    CMeasureList tests;
    ReadMarkerTests(driver, std::move(marker), tests);
    return tests;
}
