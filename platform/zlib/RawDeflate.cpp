/*
 * Feeds data of any std::size_t length to zlib in pieces that fit its uInt counts. One z_stream
 * lives as long as the RawDeflate object: Compress may be called repeatedly to continue a stream,
 * a call with finish ends it, and Reset must come before the next one.
 */
#include "platform/zlib/RawDeflate.h"

#include <zlib.h>

#include <climits>
#include <new>

namespace Zlib {

std::uint32_t Crc32(std::uint32_t crc, const void* data, std::size_t size) {
    const auto* bytes = static_cast<const Bytef*>(data);
    while (size > 0) {
        const uInt piece = size > UINT_MAX ? UINT_MAX : uInt(size);
        crc = std::uint32_t(crc32(crc, bytes, piece));
        bytes += piece;
        size -= piece;
    }
    return crc;
}

struct RawDeflate::Stream {
    z_stream z{};
};

RawDeflate::RawDeflate(int level) : stream_(std::make_unique<Stream>()) {
    // Negative window bits: raw deflate. Memory level 8 gives the 15-bit hash.
    if (deflateInit2(&stream_->z, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) throw std::bad_alloc();
}

RawDeflate::~RawDeflate() { deflateEnd(&stream_->z); }

bool RawDeflate::Reset() { return deflateReset(&stream_->z) == Z_OK; }

bool RawDeflate::Compress(const void* data, std::size_t size, bool finish, char* buffer, std::size_t bufferSize,
                          const Sink& sink) {
    z_stream& z = stream_->z;
    const auto* next = static_cast<const Bytef*>(data);
    for (;;) {
        const uInt piece = size > UINT_MAX ? UINT_MAX : uInt(size);
        // Only the last piece may carry Z_FINISH. Size 0 counts as last too, so an empty call with
        // finish still ends the stream.
        const bool last = piece == size;
        z.next_in = const_cast<Bytef*>(next);
        z.avail_in = piece;
        const int flush = finish && last ? Z_FINISH : Z_NO_FLUSH;
        int result;
        do {
            z.next_out = reinterpret_cast<Bytef*>(buffer);
            // bufferSize must be at least 1 and fit uInt, or the loop could not make proper
            // progress.
            z.avail_out = uInt(bufferSize);
            result = deflate(&z, flush);
            // Z_BUF_ERROR is no failure: when output exactly filled the buffer, the loop calls
            // again and zlib may have nothing left to give.
            if (result == Z_STREAM_ERROR) return false;
            const std::size_t produced = bufferSize - z.avail_out;
            if (produced > 0 && !sink(buffer, produced)) return false;
        } while (z.avail_out == 0 || (flush == Z_FINISH && result != Z_STREAM_END));
        next += piece;
        size -= piece;
        if (last) return true;
    }
}

}  // namespace Zlib
