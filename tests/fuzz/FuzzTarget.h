// One entry per fuzz target. Built for libFuzzer (KS6_LIBFUZZER) a target is the program's
// LLVMFuzzerTestOneInput; in the test build it registers by name, so that the corpus replay
// runs every target over its seeds and past findings without a fuzzer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

namespace fuzz {

using Target = int (*)(const std::uint8_t* data, std::size_t size);

inline std::map<std::string, Target>& Targets() {
    static std::map<std::string, Target> targets;
    return targets;
}

struct Registration {
    Registration(const char* name, Target target) { Targets()[name] = target; }
};

}  // namespace fuzz

#ifdef KS6_LIBFUZZER
#define KS6_FUZZ_TARGET(name)                                                                                      \
    static int name(const std::uint8_t* data, std::size_t size);                                                   \
    extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) { return name(data, size); } \
    static int name(const std::uint8_t* data, std::size_t size)
#else
#define KS6_FUZZ_TARGET(name)                                        \
    static int name(const std::uint8_t* data, std::size_t size);     \
    static const fuzz::Registration name##Registration(#name, name); \
    static int name(const std::uint8_t* data, std::size_t size)
#endif
