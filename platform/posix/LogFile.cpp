#include "platform/posix/LogFile.h"

#include <fcntl.h>
#include <unistd.h>

#include "platform/win32/FileApi.h"
#include "platform/win32/LastError.h"
#include "platform/win32/PosixError.h"

namespace Posix {

CLogFile::~CLogFile() {
    sync();
    if (fFile >= 0) ::close(fFile);
}

bool CLogFile::Open(const std::string& path) {
    fPath = path;
    fFile = Win32::OpenNative(path, O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW, 0666, true, ERROR_ALREADY_EXISTS);
    fError = fFile < 0 ? GetLastError() : ERROR_SUCCESS;
    // A name through a folder held open lasts as long as that folder's descriptor: from now on the
    // file goes by a name through its own.
    if (fFile >= 0 && path.starts_with(Win32::kNameThroughStart))
        if (const std::string itself = Win32::NameThrough(fFile, ""); !itself.empty()) fPath = itself;
    return fFile >= 0;
}

int CLogFile::overflow(int c) {
    if (c == traits_type::eof()) return traits_type::not_eof(c);
    if (fFile < 0) return traits_type::eof();
    fPending += char(c);
    return c;
}

std::streamsize CLogFile::xsputn(const char* data, std::streamsize count) {
    if (fFile < 0) return 0;
    fPending.append(data, std::size_t(count));
    return count;
}

int CLogFile::sync() {
    if (fFile >= 0 && Win32::WriteNative(fFile, fPending.data(), fPending.size(), fPath) < fPending.size()) {
        fError = GetLastError();
        ::close(fFile);
        fFile = -1;
        if (fTold) fTold(fError);
    }
    fPending.clear();
    return fFile >= 0 ? 0 : -1;
}

}  // namespace Posix
