// Text streams over a platform stream the host lends for one call, standard input streams
// whose bytes come from a host stream buffer ("AStdStreambuf"), and the transfer stream that
// the host creates and deletes like a proxy.
#pragma once

#include <istream>
#include <streambuf>

#include "BTL/BTL_Streams.h"
#include "framework/AW_AddInLink.h"
#include "framework/AW_LinkSupport.h"

namespace AW {

// Writing goes on where the host's stream stands; the stream stays the host's.
class CVclOutStream : public BTL::COutStream {
public:
    explicit CVclOutStream(Classes::TStream* stream) : BTL::COutStream(stream, 1) {}
};

// Reading starts at the beginning of the host's stream; the stream stays the host's.
class CVclInStream : public BTL::CInStream {
public:
    explicit CVclInStream(Classes::TStream* stream) : BTL::CInStream(stream, 2) {}
};

class AStdStreambuf : public std::streambuf {
public:
    explicit AStdStreambuf(TLinkHandle streambuf) : fStreambuf(streambuf) {}

    TLinkHandle GetStreambufHandle() const { return fStreambuf; }
    void SetStreambufHandle(TLinkHandle streambuf) { fStreambuf = streambuf; }

protected:
    // Positions are the host's; a byte waiting in the get area is given back first.
    pos_type seekoff(off_type offset, std::ios_base::seekdir direction, std::ios_base::openmode mode) override;
    pos_type seekpos(pos_type position, std::ios_base::openmode mode) override;

    TLinkHandle fStreambuf;
};

class CStdInStreambuf : public AStdStreambuf {
public:
    explicit CStdInStreambuf(TLinkHandle streambuf) : AStdStreambuf(streambuf) { setg(nullptr, nullptr, nullptr); }

protected:
    int_type underflow() override;
    std::streamsize xsgetn(char_type* buffer, std::streamsize count) override;

private:
    char fByte = 0;
};

class CStdInStream : public CStdInStreambuf, public std::istream {
public:
    explicit CStdInStream(TLinkHandle streambuf) : CStdInStreambuf(streambuf), std::istream(this) {}
};

class CStdTransferInStream : public CStdInStream, public CLinkedProxy {
public:
    // With create and handle 0 the host makes the counterpart; no "DelLink" is ever sent.
    CStdTransferInStream(TLinkHandle handle, bool create);

    static CProxyClass sClass;
};

// "CStdTransferInStream" keys and the registered class.
void RegisterTransferStreamUnit();

}  // namespace AW
