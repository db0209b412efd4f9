// Decoding speed: every test of the sample store, header record and data record to the decoded
// test with its value lists, as the import and the replay decode them.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "instrument/import/DecodeStoredTest.h"
#include "measurements/KS6_LayoutTables.h"
#include "measurements/KS6_Texts.h"
#include "platform/win32/FilePaths.h"
#include "simulator/Store.h"

namespace {

struct Records {
    CharList header, data;
};

std::vector<Records> SampleRecords() {
    const Sim::Store store = Sim::LoadStore(std::string(KS6_SOURCE_DIR) + "/examples/sample_store.json");
    std::vector<Records> records;
    for (const Sim::Marker& marker : store.markers)
        for (const Sim::StoredTest& test : marker.tests)
            records.push_back(
                {CharList(test.header.begin(), test.header.end()), CharList(test.data.begin(), test.data.end())});
    return records;
}

void BM_DecodeSampleStore(benchmark::State& state) {
    const std::vector<Records> records = SampleRecords();
    // The add-in's texts, as the build ships them beside the library: the names of the values.
    static const bool textsFound = [] {
        KS6::SetIDSFolder(Win32::WindowsPath(KS6_BINARY_DIR) + u"\\", false);
        return true;
    }();
    benchmark::DoNotOptimize(textsFound);
    KS6::LayoutTables layouts;
    KS6::FillLayoutTables(layouts);
    for (auto _ : state)
        for (const Records& r : records) {
            CDecodedTest test = DecodeStoredTest(layouts, r.header, r.data);
            benchmark::DoNotOptimize(test);
        }
    state.SetItemsProcessed(std::int64_t(state.iterations()) * std::int64_t(records.size()));
    state.counters["tests"] = double(records.size());
    // Each test is two records, its header record and its data record.
    state.counters["records_per_s"] =
        benchmark::Counter(2.0 * double(state.iterations()) * double(records.size()), benchmark::Counter::kIsRate);
}

BENCHMARK(BM_DecodeSampleStore)->Unit(benchmark::kMicrosecond);

}  // namespace
