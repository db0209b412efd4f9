#include "instrument/import/DecodeStoredTest.h"

#include <algorithm>
#include <cstdint>
#include <exception>
#include <new>
#include <utility>

#include "measurements/TestNames.h"
#include "platform/rtl/SysUtils.h"

CHeaderSaftyTest DecodeTestHeader(const KS6::LayoutTables& layouts, CharView headerRecord) {
    CHeaderSaftyTest header;
    DecodeHeader(layouts, header, headerRecord);
    if (header.FirstText.IsEmpty()) DecodeHeaderWithSubTests(layouts, header, headerRecord);
    return header;
}

namespace {

// Fields of the header layouts: the test code (both layouts), and in layout B the sub-test count
// followed by the pairs of sub-test code and data offset.
constexpr int TestCodeField = 1;
constexpr int SubTestCountField = 25;
constexpr std::int32_t CompositeTestCode = 400;

}  // namespace

bool HeaderHoldsDispatchFields(const KS6::LayoutTables& layouts, const CHeaderSaftyTest& header,
                               CharView headerRecord) {
    // Only layout B fills the sub-test list.
    const bool layoutB = !header.SubTests.empty();
    const KS6::LayoutTable& table = layouts[layoutB ? 1 : 0];
    auto holds = [&](int field) {
        const auto entry = KS6::GetLayoutEntry(table, std::size_t(field));
        return entry && entry->offset >= 0 && entry->length >= 0 &&
               std::uint64_t(entry->offset) + std::uint64_t(entry->length) <= headerRecord.size();
    };
    if (!holds(TestCodeField)) return false;
    if (!layoutB || header.TestCode != CompositeTestCode) return true;
    // The composite decoder reads as many entries as the count names, at most the list's length.
    const std::size_t entries = std::min<std::size_t>(std::uint32_t(header.HeaderInt[0]), header.SubTests.size());
    for (int field = SubTestCountField; field <= SubTestCountField + 2 * int(entries); ++field)
        if (!holds(field)) return false;
    return true;
}

CDecodedTest DecodeTest(const KS6::LayoutTables& layouts, CHeaderSaftyTest header, CharView dataRecord,
                        DataRecordDecoder decode) {
    CDecodedTest test;
    if (const std::size_t needed = DataRecordNeededLength(layouts, header); dataRecord.size() < needed)
        test.Needed = needed;
    test.Measure.Name = UnicodeString(GetTestName(header.TestCode));
    test.Measure.Header = std::move(header);
    // A record the decoders cannot take costs this test its values, never the other tests.
    try {
        decode(layouts, test.Measure.Header, dataRecord, test.Measure);
    } catch (const std::bad_alloc&) {
        throw;  // no fault of the record
    } catch (const Sysutils::Exception& e) {
        test.Failure = e.Message;
    } catch (const std::exception& e) {
        test.Failure = UnicodeString::FromUtf8(e.what());
    }
    return test;
}

CDecodedTest DecodeStoredTest(const KS6::LayoutTables& layouts, CharView headerRecord, CharView dataRecord) {
    return DecodeTest(layouts, DecodeTestHeader(layouts, headerRecord), dataRecord);
}
