#include "instrument/import/DecodeStoredTest.h"

#include <exception>

#include "instrument/import/DecodeDataRecord.h"
#include "measurements/TestNames.h"
#include "platform/rtl/SysUtils.h"

CHeaderSaftyTest DecodeTestHeader(const KS6::LayoutTables& layouts, const CharList& headerRecord)
{
    CHeaderSaftyTest header;
    DecodeHeader(layouts, header, headerRecord);
    if (header.FirstText.IsEmpty())
        DecodeHeaderWithSubTests(layouts, header, headerRecord);
    return header;
}

CDecodedTest DecodeTest(const KS6::LayoutTables& layouts, const CHeaderSaftyTest& header, const CharList& dataRecord)
{
    CDecodedTest test;
    test.Measure.Name = UnicodeString(GetTestName(header.TestCode));
    test.Measure.Header = header;
    // A record the decoders cannot take costs this test its values, never the other tests.
    try {
        DecodeDataRecord(layouts, header, dataRecord, test.Measure);
    } catch (const Sysutils::Exception& e) {
        test.Failure = e.Message;
    } catch (const std::exception& e) {
        test.Failure = UnicodeString::FromUtf8(e.what());
    }
    return test;
}

CDecodedTest DecodeStoredTest(const KS6::LayoutTables& layouts, const CharList& headerRecord,
                              const CharList& dataRecord)
{
    return DecodeTest(layouts, DecodeTestHeader(layouts, headerRecord), dataRecord);
}
