// The sample store of ks6sim: current with its generator, and every record decodes with the
// add-in's own decoding into the values the generator put there.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "measurements/KS6_LayoutTables.h"
#include "instrument/import/DecodeStoredTest.h"
#include "platform/posix/Process.h"
#include "simulator/Store.h"
#include "tests/common/LayoutTables.h"

namespace {

const std::string kStorePath = std::string(KS6_SOURCE_DIR) + "/examples/sample_store.json";

using ks6test::Layouts;

CharList Chars(const std::string& bytes) { return CharList(bytes.begin(), bytes.end()); }

std::string Lines(const CValueList& values) {
    std::string text;
    for (const CValue& v : values)
        text += std::to_string(v.ValueType) + " " + v.Value.ToUtf8() + " " + v.Unit.ToUtf8() + " " +
                v.LimitSign.ToUtf8() + " " + std::to_string(v.Evaluation) + "\n";
    return text;
}

// Values the generator placed, one per record kind, as "type value unit sign evaluation".
struct ExpectedValue {
    int code;
    std::size_t list;
    const char* line;
};
const ExpectedValue kExpected[] = {
    {0, 0, "30002 0.12 Ohm < 1\n"},    {1, 0, "1000000 10 s  1\n"},      {6, 0, "30000 1.45 Ohm  2\n"},
    {121, 0, "30000 0.44 Ohm < 1\n"},  {29, 0, "1000001 60 s  1\n"},     {30, 0, "70105 380 MOhm > 1\n"},
    {31, 0, "100101 0.4 V  1\n"},      {400, 0, "30001 0.19 Ohm < 1\n"}, {400, 1, "70110 520 MOhm > 1\n"},
    {40, 0, "1000002 230 V  0\n"},     {41, 0, "81000 23.4 ms < 1\n"},   {42, 0, "81003 12.8 ms < 1\n"},
    {43, 0, "1000002 9.5 ms < 1\n"},   {44, 0, "81001 8.6 ms < 1\n"},    {45, 0, "82002 21.5 mA < 1\n"},
    {46, 0, "1000002 10.2 ms < 1\n"},  {47, 0, "81003 12.1 ms < 1\n"},   {400, 0, "81000 21.7 ms < 1\n"},
    {400, 1, "82002 22.5 mA < 1\n"},
    {110, 0, "1000005 3.9 Ohm < 1\n"},  {111, 0, "1000005 12 s  1\n"},     {112, 0, "1000005 2.2 Ohm  1\n"},
    {60, 0, "60000 0.42 Ohm < 1\n"},   {68, 0, "50000 0.42 Ohm < 1\n"},   {62, 0, "20000 Cu - PVC   0\n"},
    {73, 0, "1000003 0.5 Ohm  1\n"},   {74, 0, "1000003 550 A  1\n"},     {80, 0, "1000004 2.9 Ohm  1\n"},
    {81, 0, "1000003 400 A  1\n"},     {83, 0, "40001 0.5 A < 1\n"},      {86, 0, "80002 300 mA < 1\n"},
    {100, 0, "90001 16.5 Ohm  1\n"},   {102, 0, "1000005 0.04 s  1\n"},   {103, 0, "1000005 -   0\n"},
    {400, 0, "1000003 250 A  1\n"},    {400, 1, "30002 0.21 Ohm < 1\n"},
    {10000, 0, "1000010 12.5 A < 1\n"}, {10020, 0, "1000010 2.4 % > 1\n"}, {10021, 0, "1000010 2.4 % > 1\n"},
    {10040, 0, "120006 50.02 Hz  1\n"}, {10048, 0, "1000010 3848 -  0\n"}, {10063, 0, "1000010 -131.2 °  1\n"},
    {262, 0, "10001 1-2-3   1\n"},     {263, 0, "10001 2-1-3   2\n"},    {142, 0, "1000007 0.85 mA < 1\n"},
    {160, 0, "1000008 11.9 V  1\n"},   {302, 0, "40001 16 A  1\n"},      {303, 0, "40001 10 A  1\n"},
    {161, 0, "1000008 312 Lux > 1\n"}, {281, 0, "1000011 47.1 A  1\n"},
    {202, 0, "82001 A   0\n"},         {205, 0, "1000003 410 A  1\n"},   {210, 0, "20000 Cu - PVC   0\n"},
    {210, 0, "1000003 745 A  1\n"},    {213, 0, "100102 232 V  1\n"},    {400, 2, "1000006 C   0\n"},
};

// Phase rotation and auxiliary input tests hold a single value, so may an E0 test of code 103.
const std::set<int> kSingleValueCodes = {103, 160, 262, 263};

TEST(SampleStore, IsWhatItsGeneratorWrites) {
    Posix::ProcessResult run = Posix::RunProcess(std::string(KS6_BINARY_DIR) + "/make_sample_store", {});
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    std::ifstream file(kStorePath, std::ios::binary);
    std::stringstream stored;
    stored << file.rdbuf();
    EXPECT_TRUE(stored.str() == run.output) << "examples/sample_store.json is stale: regenerate it";
}

TEST(SampleStore, EveryTestDecodesWithItsHeader) {
    const Sim::Store store = Sim::LoadStore(kStorePath);
    std::set<int> codes;
    // Every test's lists as lines, by code: an expected value stands in one test of its code.
    std::map<int, std::vector<std::vector<std::string>>> listsByCode;
    for (const Sim::Marker& marker : store.markers) {
        for (const Sim::StoredTest& stored : marker.tests) {
            SCOPED_TRACE("test " + std::to_string(stored.number));
            const CDecodedTest test = DecodeStoredTest(Layouts(), Chars(stored.header), Chars(stored.data));
            const CHeaderSaftyTest& header = test.Measure.Header;
            codes.insert(header.TestCode);
            EXPECT_FALSE(test.Failure);
            EXPECT_EQ(header.FirstText.ToUtf8(), header.TestCode == 400 ? "K" : "K1");
            EXPECT_EQ(header.TypeText.ToUtf8(), "KESTA 640");
            EXPECT_EQ(header.UserText.ToUtf8(), "Prüfkoffer 2");
            EXPECT_NE(header.TestDateTime, 0);
            EXPECT_NE(header.CalibrationDate, 0);
            EXPECT_EQ(header.StructureText[0].ToUtf8(), "Wohnhaus Lindenweg 4");
            EXPECT_FALSE(header.StructureText[2].IsEmpty());
            EXPECT_EQ(header.TesterName.ToUtf8(), "M. Aldinger");
            EXPECT_FALSE(test.Measure.HeaderText.IsEmpty());
            ASSERT_EQ(test.Measure.Values.size(), header.TestCode == 400 ? std::size_t(header.HeaderInt[0]) : 1u);
            const std::size_t least = kSingleValueCodes.count(header.TestCode) ? 1u : 3u;
            std::vector<std::string> lists;
            // Code 103 has no layout: its method alone.
            for (const CValueList& values : test.Measure.Values) {
                EXPECT_GE(values.size(), least) << Lines(values);
                lists.push_back(Lines(values));
            }
            listsByCode[header.TestCode].push_back(lists);
        }
    }
    for (const ExpectedValue& e : kExpected) {
        const auto& tests = listsByCode[e.code];
        EXPECT_TRUE(std::any_of(tests.begin(), tests.end(), [&](const std::vector<std::string>& lists) {
            return e.list < lists.size() && lists[e.list].find(e.line) != std::string::npos;
        })) << "code " << e.code << ": " << e.line;
    }
    std::set<int> expectedCodes{0, 1, 5, 6, 20, 21, 29, 30, 31, 33, 121, 400, 40, 41, 42, 43, 44, 45, 46, 47, 110, 111, 112,
                                142, 160, 161, 262, 263, 281, 302, 303, 202, 203, 204, 205, 210, 211, 212, 213,
                                10011, 10020, 10031};
    for (int code = 60; code <= 103; ++code)
        if (code <= 76 || (code >= 80 && code <= 86) || code >= 100)
            expectedCodes.insert(code);
    for (int code = 10000; code <= 10008; ++code) expectedCodes.insert(code);
    for (int code : {10021, 10040, 10060})
        for (int i = 0; i < (code == 10021 ? 8 : 9); ++i) expectedCodes.insert(code + i);
    EXPECT_EQ(codes, expectedCodes);
}

}  // namespace
