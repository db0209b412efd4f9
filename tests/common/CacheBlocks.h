// The blocks of a download cache file, for tests that damage a real pair byte by byte.
#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace ks6test {

// The blocks after the file's tester block, the count block first: where each begins and where its
// separator ends.
inline std::vector<std::pair<std::size_t, std::size_t>> CacheBlockSpans(const std::string& file) {
    const std::string head = std::string(65, '~') + "\r\n", separator = "\r\n" + std::string(65, '-') + "\r\n";
    std::vector<std::pair<std::size_t, std::size_t>> spans;
    for (std::size_t at = file.find(head) + head.size(); at < file.size();) {
        const std::size_t end = file.find(separator, at) + separator.size();
        spans.emplace_back(at, end);
        at = end;
    }
    return spans;
}

}  // namespace ks6test
