#include "platform/posix/LogFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/win32/FileFaults.h"
#include "platform/win32/LastError.h"
#include "platform/win32/PosixError.h"

namespace Posix {

CLogFile::~CLogFile() {
    sync();
    if (fFile >= 0) ::close(fFile);
}

bool CLogFile::Open(const std::string& path) {
    fPath = path;
    fFile = Win32::OpenNative(path, O_WRONLY | O_APPEND | O_CREAT, 0644, true, ERROR_ALREADY_EXISTS);
    fError = fFile < 0 ? GetLastError() : ERROR_SUCCESS;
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
    std::size_t done = 0;
    while (fFile >= 0 && done < fPending.size()) {
        int error = Win32::FileFault(Win32::FileOperation::Write, fPath);
        if (error == 0) {
            const ssize_t n = ::write(fFile, fPending.data() + done, fPending.size() - done);
            if (n > 0) {
                done += std::size_t(n);
                continue;
            }
            error = n < 0 ? errno : ENOSPC;
            if (error == EINTR) continue;
        }
        fError = Win32::ErrorFromErrno(error, fPath, ERROR_ALREADY_EXISTS);
        ::close(fFile);
        fFile = -1;
        if (fTold) fTold(fError);
    }
    fPending.clear();
    return fFile >= 0 ? 0 : -1;
}

}  // namespace Posix
