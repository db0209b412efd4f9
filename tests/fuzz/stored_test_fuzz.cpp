// One stored test as the instrument sends it: two bytes giving the header record's length (high
// byte first), the header record, and the data record. Decoded the way a download decodes it.
#include "instrument/import/DecodeStoredTest.h"
#include "tests/fuzz/FuzzTarget.h"

KS6_FUZZ_TARGET(stored_test) {
    static const KS6::LayoutTables layouts = [] {
        KS6::LayoutTables tables;
        KS6::FillLayoutTables(tables);
        return tables;
    }();
    if (size < 2) return 0;
    const std::size_t headerSize = std::min<std::size_t>(size - 2, std::size_t(data[0]) << 8 | data[1]);
    const char* bytes = reinterpret_cast<const char*>(data) + 2;
    const CharList header(bytes, bytes + headerSize);
    const CharList record(bytes + headerSize, reinterpret_cast<const char*>(data) + size);
    const CHeaderSaftyTest parsed = DecodeTestHeader(layouts, header);
    if (!HeaderHoldsDispatchFields(layouts, parsed, header)) return 0;
    DecodeTest(layouts, parsed, record);
    return 0;
}
