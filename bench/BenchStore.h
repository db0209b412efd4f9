// The tests the benches run on: one marker with n tests, the sample store's tests taken in turn,
// and the records of those tests as a download keeps them for its cache pair.
#pragma once

#include <vector>

#include "platform/rtl/Strings.h"
#include "simulator/Store.h"

namespace Bench {

// Numbers skip a zero low byte, which the add-in cannot ask for.
Sim::Store StoreOf(unsigned n);

struct CacheRecords {
    std::vector<AnsiString> headers, data;
};

CacheRecords CacheRecordsOf(unsigned n);

}  // namespace Bench
