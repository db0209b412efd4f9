// How long the end-to-end tests let a qmhost run take before they fail it.
#pragma once

#include <chrono>

namespace ks6test {

// A run given --addin loads the add-in and stops, or refuses it, in about a second: one that hangs
// (held by what it opens) fails here, long before the test's own time-out.
constexpr auto kAddInLimit = std::chrono::seconds(20);

}  // namespace ks6test
