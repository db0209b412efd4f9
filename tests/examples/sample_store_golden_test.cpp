// Every byte the decoding gives for the sample store, header and value lists, against a stored
// dump: a faster decoding must give the same texts. Set KS6_WRITE_GOLDEN=1 to write the dump anew.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "instrument/import/DecodeStoredTest.h"
#include "simulator/Store.h"
#include "tests/common/LayoutTables.h"
#include "tests/common/SeparatorGuard.h"

namespace {

const std::string kStorePath = std::string(KS6_SOURCE_DIR) + "/examples/sample_store.json";
const std::string kDumpPath = std::string(KS6_SOURCE_DIR) + "/tests/examples/data/sample_store_decoded.txt";

// Seventeen significant digits tell any two different finite doubles apart, so a change in the
// last bit shows in the dump: 0.1 comes out as 0.10000000000000001. The longest such text has 24
// characters, which the buffer holds with room to spare.
std::string Exact(double value) {
    char text[40];
    std::snprintf(text, sizeof text, "%.17g", value);
    return text;
}

// Texts stand in brackets so that an empty one, or a blank at either end, still shows as a
// difference.
void DumpValue(std::ostringstream& out, const CValue& v) {
    out << "  [" << v.Name.ToUtf8() << "] " << v.ValueType << " [" << v.Value.ToUtf8() << "] [" << v.Unit.ToUtf8()
        << "] [" << v.LimitSign.ToUtf8() << "] " << v.Evaluation << " [" << v.ExtraText.ToUtf8() << "]";
    // The braces appear only with the flag set, so a parameter gained or lost changes the dump
    // even if its fields are empty.
    if (v.HasParameter)
        out << " {" << v.Parameter.Name.ToUtf8() << "|" << v.Parameter.ValueType << "|" << v.Parameter.Value.ToUtf8()
            << "|" << v.Parameter.Unit.ToUtf8() << "|" << v.Parameter.LimitSign.ToUtf8() << "}";
    out << "\n";
}

// Walks markers and tests in the order the store holds them, so the dump depends on that order as
// well as on the decoded values.
std::string DumpStore() {
    const Sim::Store store = Sim::LoadStore(kStorePath);
    std::ostringstream out;
    for (const Sim::Marker& marker : store.markers)
        for (const Sim::StoredTest& stored : marker.tests) {
            const CDecodedTest test =
                DecodeStoredTest(ks6test::Layouts(), CharList(stored.header.begin(), stored.header.end()),
                                 CharList(stored.data.begin(), stored.data.end()));
            const CHeaderSaftyTest& h = test.Measure.Header;
            // A failure is written as part of the expected result and does not end the walk; the
            // fields and lists of that test still follow.
            out << "test " << marker.letter << " " << stored.number << " [" << test.Measure.Name.ToUtf8() << "] code "
                << h.TestCode << (test.Failure ? " failure [" + test.Failure->ToUtf8() + "]" : std::string()) << "\n";
            out << " texts [" << h.FirstText.ToUtf8() << "] [" << h.ManufacturerText.ToUtf8() << "] ["
                << h.TypeText.ToUtf8() << "] [" << h.SerialNumberText.ToUtf8() << "] [" << h.UserText.ToUtf8() << "] ["
                << h.Text60.ToUtf8() << "] [" << h.TesterName.ToUtf8() << "]\n";
            out << " dates " << Exact(h.CalibrationDate) << " " << Exact(h.TestDateTime) << "\n";
            out << " structure";
            for (int i = 0; i < CHeaderSaftyTest::StructureLevels; ++i)
                out << " " << h.StructureCode[std::size_t(i)] << " [" << h.StructureText[std::size_t(i)].ToUtf8()
                    << "]";
            out << "\n ints";
            for (const std::int32_t value : h.HeaderInt) out << " " << value;
            out << "\n subtests";
            for (const CMultisequenceMeas& sub : h.SubTests) out << " " << sub.SubTestCode << "@" << sub.DataOffset;
            out << "\n";
            // Each list gets its own line first, so an empty list, or a value that moves from one
            // list to the next, changes the dump.
            for (const CValueList& list : test.Measure.Values) {
                out << " list\n";
                for (const CValue& value : list) DumpValue(out, value);
            }
        }
    return out.str();
}

TEST(SampleStoreGolden, EveryDecodedByteMatchesTheStoredDump) {
    // The store is loaded and decoded anew under each separator, and each has its own dump: the
    // comma's lies beside the other with ".comma" added to its name.
    for (const char16_t separator : {u'.', u','}) {
        SeparatorGuard guard(separator);
        const std::string dump = DumpStore();
        const std::string path = separator == u'.' ? kDumpPath : kDumpPath + ".comma";
        // Only the presence of the variable counts, so a value of 0 writes the dumps too. Such a
        // run compares nothing.
        if (std::getenv("KS6_WRITE_GOLDEN")) {
            std::ofstream(path, std::ios::binary) << dump;
            continue;
        }
        std::ifstream in(path, std::ios::binary);
        ASSERT_TRUE(in) << path;
        std::ostringstream stored;
        stored << in.rdbuf();
        // Comparing inside EXPECT_TRUE keeps both long texts out of the failure message. A
        // mismatch does not stop the loop, so the comma dump is still checked after the point's
        // has failed.
        EXPECT_TRUE(dump == stored.str()) << "decoded texts differ from " << path;
    }
}

}  // namespace
