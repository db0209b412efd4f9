// Every fuzz target over its seeds and the inputs of past findings, without a fuzzer: a finding
// that comes back fails here under the sanitizers of the test build.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "tests/fuzz/FuzzTarget.h"

namespace {

class CorpusReplay : public ::testing::TestWithParam<std::string> {};

TEST_P(CorpusReplay, EveryInputRunsThrough) {
    const fuzz::Target target = fuzz::Targets().at(GetParam());
    int inputs = 0;
    for (const char* kind : {"corpus", "findings"}) {
        const std::filesystem::path folder = std::filesystem::path(KS6_SOURCE_DIR) / "tests/fuzz" / kind / GetParam();
        if (!std::filesystem::is_directory(folder)) continue;
        for (const auto& entry : std::filesystem::directory_iterator(folder)) {
            std::ifstream in(entry.path(), std::ios::binary);
            const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            SCOPED_TRACE(entry.path().string());
            target(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
            ++inputs;
        }
    }
    EXPECT_GT(inputs, 0) << "no seeds for " << GetParam();
}

INSTANTIATE_TEST_SUITE_P(Fuzz, CorpusReplay,
                         ::testing::Values("frames", "stored_test", "cache_files", "profile", "numbered_texts",
                                           "form_geometry", "sim_store"),
                         [](const ::testing::TestParamInfo<std::string>& info) { return info.param; });

}  // namespace
