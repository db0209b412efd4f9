/*
 * Builds a one-marker store of n tests by cycling through the sample store's tests, and turns such
 * a store into cache records.
 */
#include "bench/BenchStore.h"

#include <string>

namespace Bench {

Sim::Store StoreOf(unsigned n) {
    const Sim::Store sample = Sim::LoadStore(std::string(KS6_SOURCE_DIR) + "/examples/sample_store.json");
    std::vector<Sim::StoredTest> pool;
    for (const Sim::Marker& marker : sample.markers) pool.insert(pool.end(), marker.tests.begin(), marker.tests.end());
    Sim::Store store{sample.identity, {{'A', "Bench", {}}}};
    unsigned number = 0;
    for (unsigned i = 0; i < n; ++i) {
        // Skips multiples of 256, so 300 tests are numbered 1 to 301 without 256.
        if ((++number & 0xFF) == 0) ++number;
        Sim::StoredTest test = pool[i % pool.size()];
        test.number = number;
        store.markers[0].tests.push_back(test);
    }
    return store;
}

CacheRecords CacheRecordsOf(unsigned n) {
    CacheRecords records;
    const Sim::Store store = StoreOf(n);
    for (const Sim::StoredTest& test : store.markers[0].tests) {
        // Both lists grow together, so equal indexes belong to the same test.
        records.headers.emplace_back(std::string(test.header.begin(), test.header.end()));
        records.data.emplace_back(std::string(test.data.begin(), test.data.end()));
    }
    return records;
}

}  // namespace Bench
