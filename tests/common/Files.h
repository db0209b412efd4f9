// Whole-file reads for tests that compare what was written byte for byte, and named pipes for
// tests of readers that must never open one.
#pragma once

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace ks6test {

// Every byte of the file; empty when it cannot be opened.
inline std::string FileBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A named pipe at the path, which blocks whoever opens it to read; false when it cannot be made.
inline bool MakePipe(const std::filesystem::path& path) { return ::mkfifo(path.c_str(), 0600) == 0; }

}  // namespace ks6test
