// Raw deflate streams (no zlib header or trailer) and the CRC-32 of the ZIP format, over zlib.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

namespace Zlib {

// CRC-32 (ISO 3309) of `size` bytes, continued from `crc` (0 to start).
std::uint32_t Crc32(std::uint32_t crc, const void* data, std::size_t size);

class RawDeflate {
public:
    // Receives each filled piece of the output buffer; false stops the compression.
    using Sink = std::function<bool(const char* data, std::size_t size)>;

    // Level 0 to 9 with a 32 KB window and a 15-bit hash. Throws std::bad_alloc when zlib cannot
    // make its state.
    explicit RawDeflate(int level);
    ~RawDeflate();
    RawDeflate(const RawDeflate&) = delete;
    RawDeflate& operator=(const RawDeflate&) = delete;

    // Starts a new stream with the same settings.
    bool Reset();
    // Compresses `size` bytes through `buffer`; with `finish` the stream is ended. False when zlib
    // fails or the sink refuses a piece.
    bool Compress(const void* data, std::size_t size, bool finish, char* buffer, std::size_t bufferSize,
                  const Sink& sink);

private:
    struct Stream;
    std::unique_ptr<Stream> stream_;
};

}  // namespace Zlib
