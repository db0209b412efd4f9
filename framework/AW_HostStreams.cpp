/*
 * Feeds standard input streams from a stream buffer that lives in the host: reads and seeks become
 * calls on the host class with the kept handle. At most one byte is buffered on this side, put
 * there by underflow, so a bulk read has to hand it out first and a seek has to discard it. The
 * transfer stream starts without a buffer handle and gets one through the SetStreambufLink export.
 */
#include "framework/AW_HostStreams.h"

#include <cstdint>
#include <cstring>

#include "framework/AW_RegisteredClasses.h"
#include "framework/KW_FunctionExportMap.h"

namespace AW {

namespace {

constexpr const char* kHostClass = "AStdStreambuf";

// "read" has a cache per call site.
CHostFunction gSeekoff, gSeekpos, gReadOne, gReadBlock;

// A negative count from the host is the end of the data.
std::int32_t HostRead(CHostFunction& cache, TLinkHandle streambuf, void* destination, std::int32_t count) {
    std::int32_t delivered = CallHost<std::int32_t>(cache, kHostClass, "read", 0, streambuf, destination, count);
    return delivered < 0 ? 0 : delivered;
}

std::streampos HostPosition(std::int32_t position) { return std::streampos(std::streamoff(position)); }

}  // namespace

std::streambuf::pos_type AStdStreambuf::seekoff(off_type offset, std::ios_base::seekdir direction,
                                                std::ios_base::openmode mode) {
    // The host stands behind a byte that a peek left here: a relative move counts from before it.
    if (direction == std::ios_base::cur) offset -= egptr() - gptr();
    // Without this the next read would return the byte from before the move. Example: a peek at
    // position 4 leaves the host at 5; tellg asks for 0 from the current position, which becomes
    // -1, and the host goes back to 4.
    setg(nullptr, nullptr, nullptr);
    // Offsets and positions pass as 32 bits. The fallback -1 is the standard failure position.
    return HostPosition(CallHost<std::int32_t>(gSeekoff, kHostClass, "seekoff", -1, fStreambuf,
                                               std::int32_t(offset & 0xFFFFFFFF), std::int32_t(direction),
                                               std::int32_t(mode)));
}

std::streambuf::pos_type AStdStreambuf::seekpos(pos_type position, std::ios_base::openmode mode) {
    setg(nullptr, nullptr, nullptr);
    std::streamoff offset = position;
    return HostPosition(CallHost<std::int32_t>(gSeekpos, kHostClass, "seekpos", -1, fStreambuf,
                                               std::int32_t(offset & 0xFFFFFFFF), std::int32_t(mode)));
}

std::streambuf::int_type CStdInStreambuf::underflow() {
    if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
    std::int32_t delivered = HostRead(gReadOne, fStreambuf, &fByte, 1);
    // fByte is the whole get area; at the end of the data the area stays empty, so a later call
    // asks the host again.
    setg(&fByte, &fByte, &fByte + (delivered > 0 ? 1 : 0));
    if (delivered <= 0) return traits_type::eof();
    return traits_type::to_int_type(fByte);
}

std::streamsize CStdInStreambuf::xsgetn(char_type* buffer, std::streamsize count) {
    if (count <= 0) return 0;
    std::streamsize taken = 0;
    // A byte that a peek left in the get area comes first.
    if (gptr() < egptr()) {
        *buffer = *gptr();
        setg(nullptr, nullptr, nullptr);
        taken = 1;
    }
    if (taken == count) return taken;
    // One request without a loop: for 10 bytes after a peek, 1 comes from the get area and 9 are
    // asked of the host, and a short delivery is returned as a short count.
    return taken + HostRead(gReadBlock, fStreambuf, buffer + taken, std::int32_t(count - taken));
}

// Constant-initialised, so it is ready before any dynamic initialiser runs.
constinit CProxyClass CStdTransferInStream::sClass{"CStdTransferInStream", {}, {}};

CStdTransferInStream::CStdTransferInStream(TLinkHandle handle, bool create) : CStdInStream(0) {
    fHandle = LinkStep(sClass, handle, create, this);
}

namespace {
TLinkHandle AW_STDCALL SetStreambufLink(CStdTransferInStream* stream, TLinkHandle streambuf) {
    // The handle is returned in each case, also for a null stream or after an exception.
    return GuardExport<TLinkHandle>("CStdTransferInStream.SetStreambufLink", streambuf, [&] {
        if (stream) stream->SetStreambufHandle(streambuf);
        return streambuf;
    });
}
}  // namespace

void RegisterTransferStreamUnit() {
    RegisterLinkPattern<CStdTransferInStream>("CStdTransferInStream");
    KW::CFunctionExportMap::Register(&SetStreambufLink, "CStdTransferInStream", "SetStreambufLink");
    CRegisteredClasses::Register("AW::CStdTransferInStream", &FactoryExport<CStdTransferInStream>);
}

}  // namespace AW
