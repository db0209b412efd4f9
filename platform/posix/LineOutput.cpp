#include "platform/posix/LineOutput.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace Posix {

int CLineOutput::overflow(int c) {
    if (c == traits_type::eof()) return traits_type::not_eof(c);
    fPending += char(c);
    return c != '\n' || Write() ? c : traits_type::eof();
}

std::streamsize CLineOutput::xsputn(const char* data, std::streamsize count) {
    fPending.append(data, std::size_t(count));
    return !std::memchr(data, '\n', std::size_t(count)) || Write() ? count : 0;
}

int CLineOutput::sync() { return Write() ? 0 : -1; }

bool CLineOutput::Write() {
    std::size_t done = 0;
    while (done < fPending.size()) {
        const ssize_t n = write(fFd, fPending.data() + done, fPending.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += std::size_t(n);
    }
    if (done > 0) fLineOpen = fPending[done - 1] != '\n';
    const bool written = done == fPending.size();
    fPending.clear();
    return written;
}

}  // namespace Posix
