// The simulator's store file.
#include <exception>
#include <string>

#include "simulator/Store.h"
#include "tests/fuzz/FuzzTarget.h"

// Looks up each parsed test by its own number, ignoring the result; a std::exception counts as a
// normal outcome for malformed input.
KS6_FUZZ_TARGET(sim_store) {
    try {
        const Sim::Store store = Sim::ParseStore(std::string(reinterpret_cast<const char*>(data), size));
        for (const Sim::Marker& marker : store.markers)
            for (const Sim::StoredTest& test : marker.tests) store.FindTest(test.number);
    } catch (const std::exception&) {
    }
    return 0;
}
