#include "instrument/import/ReadMarkerTests.h"

#include <algorithm>
#include <deque>
#include <utility>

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
// dispatch goes by leave it out, and the reason is returned. A data record shorter than its value
// builder reads keeps its test, which is told as incomplete.
const char* ReadTest(KS6::CDriver& driver, const CMarker& marker, const AnsiString& testNumber, CMeasureList& tests) {
    KS6::CCom_Port& port = *driver.Port;
    KS6::CDownloadHeaderOfTestNb headerRequest(testNumber);
    if (!headerRequest.Run(port)) return "no header record";
    driver.ProgressForm.GetForm()->StepCounted();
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

    CDecodedTest test = DecodeTest(driver.Layouts, std::move(header), dataRecord);
    if (test.Failure)
        LogLine(port, "Test " + TestNumberText(testNumber) + " not decoded: " + AnsiString(*test.Failure));
    if (test.Needed) {
        driver.LeftOut.push_back(KS6::CDriver::CLeftOut::Incomplete(marker.Text, TextToIntBE(testNumber)));
        LogLine(port, "Test " + TestNumberText(testNumber) + " of marker " + AnsiString(char(marker.Letter & 0xFF)) +
                          " incomplete: data record of " + AnsiString(IntToStr(int(dataRecord.size()))) +
                          " bytes, its layout needs " + AnsiString(IntToStr(int(*test.Needed))));
    }
    tests.push_back(std::move(test.Measure));
    return nullptr;
}

}  // namespace

CMeasureList ReadMarkerTests(KS6::CDriver& driver, CMarker marker) {
    try {
        const UnicodeString phaseText = KS6::TDLG_Filter::GetMarkerText(marker);
        const AnsiString letter(char(marker.Letter & 0xFF));
        KS6::CDownloadListOfTestNb listRequest(letter);
        if (!listRequest.Run(*driver.Port)) {
            // The marker's tests are lost with their list: the user hears of it as of skipped tests.
            ++driver.LostMarkers;
            driver.SkippedTests += std::max(marker.NbOfTest, 0);
            driver.LeftOut.push_back(KS6::CDriver::CLeftOut::WholeMarker(marker.Text, std::max(marker.NbOfTest, 0)));
            LogLine(*driver.Port, "Marker " + letter + ": list of test numbers not read, its " +
                                      AnsiString(IntToStr(marker.NbOfTest)) + " tests skipped");
        }
        std::deque<UnicodeString> testNumbers;
        listRequest.GetTestNumbers(testNumbers);

        KS6::TDLG_PROGBAR* progress = driver.ProgressForm.GetForm();
        progress->BeginPhase(int(testNumbers.size()), phaseText);
        progress->ShowBusy();

        CMeasureList tests;
        for (const UnicodeString& number : testNumbers) {
            const AnsiString testNumber(number);
            if (const char* reason = ReadTest(driver, marker, testNumber, tests)) {
                // The user hears of it after the run; the log says which test it was.
                ++driver.SkippedTests;
                driver.LeftOut.push_back(KS6::CDriver::CLeftOut::Test(marker.Text, TextToIntBE(testNumber)));
                LogLine(*driver.Port,
                        "Test " + TestNumberText(testNumber) + " of marker " + letter + " skipped: " + reason);
            }
        }
        return tests;
    } catch (...) {
        driver.ProgressForm.GetForm()->Finish();
        throw;
    }
}
