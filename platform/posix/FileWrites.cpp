/*
 * Puts plain files on disk and carries the first failure as a Win32 code past the close to the
 * caller. A whole write fills a sibling name and reaches the target by one rename, so the target
 * changes in that single step. A copy streams straight into the target piece by piece, with
 * neither sibling nor flush.
 */
#include "platform/posix/FileWrites.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "platform/win32/FileFaults.h"
#include "platform/win32/LastError.h"
#include "platform/win32/PosixError.h"

namespace Posix {
namespace {

// The last error, once the descriptor is closed (a close that fails after the write stood: a
// delayed write error, a full disk on a network file system).
DWORD Closed(int fd, const std::string& path, DWORD code) {
    // close stands left of && so that it runs even after a failure; the earlier code then wins
    // over its own.
    if (::close(fd) != 0 && code == ERROR_SUCCESS) code = Win32::ErrorFromErrno(errno, path, ERROR_ALREADY_EXISTS);
    return code;
}

}  // namespace

DWORD WriteWholeFile(const std::string& path, const std::string& bytes) {
    const std::string beside = path + ".new";
    struct stat st {};
    // lstat looks at the name itself: a link or a pipe stays there, and the exclusive create below
    // then fails.
    if (::lstat(beside.c_str(), &st) == 0 && S_ISREG(st.st_mode)) ::unlink(beside.c_str());
    const int fd = Win32::OpenNative(beside, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0666, true, ERROR_FILE_EXISTS);
    if (fd < 0) return GetLastError();
    DWORD code = ERROR_SUCCESS;
    if (Win32::WriteNative(fd, bytes.data(), bytes.size(), beside) != bytes.size() || !Win32::FlushNative(fd, beside))
        code = GetLastError();
    code = Closed(fd, beside, code);
    if (code == ERROR_SUCCESS) {
        // rename would replace a link or a pipe under path without complaint, so the target is
        // checked first.
        if (const DWORD refused = Win32::PlainOrAbsentNative(path); refused != ERROR_SUCCESS)
            code = refused;
        else if (Win32::FileOperationFails(Win32::FileOperation::Rename, path))
            code = ERROR_ACCESS_DENIED;
        else if (::rename(beside.c_str(), path.c_str()) != 0)
            code = Win32::ErrorFromErrno(errno, path, ERROR_ALREADY_EXISTS);
    }
    if (code != ERROR_SUCCESS) {
        ::unlink(beside.c_str());
        return code;
    }
    Win32::FlushFolderOf(path);
    return ERROR_SUCCESS;
}

DWORD CopyPlainFile(const std::string& from, const std::string& to) {
    const int in = Win32::OpenNative(from, O_RDONLY, 0, true, ERROR_ALREADY_EXISTS);
    if (in < 0) return GetLastError();
    struct stat st {};
    // The mask drops the file type and the set-id bits: 0104755 becomes 0755.
    const unsigned mode = ::fstat(in, &st) == 0 ? unsigned(st.st_mode & 0777) : 0644;
    const int out = Win32::OpenNative(to, O_WRONLY | O_CREAT | O_TRUNC, mode, true, ERROR_FILE_EXISTS);
    if (out < 0) {
        const DWORD code = GetLastError();
        ::close(in);
        return code;
    }
    DWORD code = ERROR_SUCCESS;
    std::vector<char> buffer(1 << 16);
    for (;;) {
        // With full reads, 150000 bytes come as 65536, 65536 and 18928; the 0 after them ends the
        // loop with code still ERROR_SUCCESS.
        const ssize_t got = ::read(in, buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) code = Win32::ErrorFromErrno(errno, from, ERROR_ALREADY_EXISTS);
        if (got <= 0) break;
        if (Win32::WriteNative(out, buffer.data(), std::size_t(got), to) != std::size_t(got)) {
            code = GetLastError();
            break;
        }
    }
    ::close(in);
    return Closed(out, to, code);
}

}  // namespace Posix
