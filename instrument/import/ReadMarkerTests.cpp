#include "instrument/import/ReadMarkerTests.h"

#include <deque>

#include "framework/user/AWU_FileLogStream.h"
#include "instrument/Ks6_com_protocols.h"
#include "instrument/U_ks6_filter.h"
#include "instrument/import/DecodeStoredTest.h"
#include "measurements/FieldDecoders.h"
#include "measurements/FieldTexts.h"
#include "platform/rtl/SysUtils.h"

namespace {

// The test number and one letter of the header's first text: its second, or its only one.
AnsiString DataRequestKey(const AnsiString& testNumber, const UnicodeString& firstText)
{
    const AnsiString text(firstText);
    return testNumber + text[text.Length() >= 2 ? 2 : 1];
}

void LogDecodeFailure(KS6::CCom_Port& port, const AnsiString& testNumber, const UnicodeString& failure)
{
    if (AWU::CFileLogStream* log = port.GetLog()) {
        // The number text is the instrument's raw bytes; the log shows it in decimal.
        const AnsiString number(IntToStr(TextToIntBE(testNumber)));
        log->WriteText("Test " + number + " not decoded: " + AnsiString(failure));
        log->LineEnd();
    }
}

// One test; a failed request or a header without first text leaves it out.
void ReadTest(KS6::CDriver& driver, const AnsiString& testNumber, CMeasureList& tests)
{
    KS6::CCom_Port& port = *driver.Port;
    KS6::CDownloadHeaderOfTestNb headerRequest(testNumber);
    if (!headerRequest.Run(port))
        return;
    driver.ProgressForm.GetForm()->StepCounted();
    const CharList headerRecord = headerRequest.GetAnswerData();
    const CHeaderSaftyTest header = DecodeTestHeader(driver.Layouts, headerRecord);
    if (header.FirstText.IsEmpty())
        return;

    KS6::CDownloadDataOfTestNb dataRequest(DataRequestKey(testNumber, header.FirstText), 1);
    if (!dataRequest.Run(port))
        return;
    const CharList dataRecord = dataRequest.GetAnswerData();
    // Both records together, so the cache pairs every header with its own data record.
    driver.RawHeaders.push_back(FieldToRawText(headerRecord));
    driver.RawData.push_back(FieldToRawText(dataRecord));

    CDecodedTest test = DecodeTest(driver.Layouts, header, dataRecord);
    if (test.Failure)
        LogDecodeFailure(port, testNumber, *test.Failure);
    tests.push_back(std::move(test.Measure));
}

}  // namespace

CMeasureList ReadMarkerTests(KS6::CDriver& driver, CMarker marker)
{
    try {
        const UnicodeString phaseText = KS6::TDLG_Filter::GetMarkerText(marker);
        KS6::CDownloadListOfTestNb listRequest(AnsiString(char(marker.Letter & 0xFF)));
        listRequest.Run(*driver.Port);
        std::deque<UnicodeString> testNumbers;
        listRequest.GetTestNumbers(testNumbers);

        KS6::TDLG_PROGBAR* progress = driver.ProgressForm.GetForm();
        progress->BeginPhase(int(testNumbers.size()), phaseText);
        progress->ShowBusy();

        CMeasureList tests;
        for (const UnicodeString& number : testNumbers)
            ReadTest(driver, AnsiString(number), tests);
        return tests;
    } catch (...) {
        driver.ProgressForm.GetForm()->Finish();
        throw;
    }
}
