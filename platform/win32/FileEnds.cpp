/*
 * Opens a file once, takes its size from the open descriptor and reads its head and tail by
 * offset, so neither read depends on a file position. The first failure ends the work, and its
 * code is all the caller gets.
 */
#include "platform/win32/FileEnds.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/win32/LastError.h"
#include "platform/win32/PosixError.h"

namespace {

// Reads size bytes at the offset into bytes; false with errno set where the read fails, with EIO
// where the file ends before them.
bool ReadAt(int fd, std::uint64_t offset, std::size_t size, std::string& bytes) {
    bytes.resize(size);
    std::size_t done = 0;
    while (done < size) {
        const ssize_t got = ::pread(fd, bytes.data() + done, size - done, off_t(offset + done));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return false;
        if (got == 0) {
            errno = EIO;
            return false;
        }
        done += std::size_t(got);
    }
    return true;
}

}  // namespace

Win32::CFileEnds Win32::ReadFileEnds(const std::string& nativePath, std::size_t headBytes, std::size_t tailBytes) {
    CFileEnds ends;
    const int fd = OpenNative(nativePath, O_RDONLY, 0, true, ERROR_ALREADY_EXISTS);
    if (fd < 0) {
        ends.code = GetLastError();
        return ends;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        ends.code = CodeFromErrno(errno);
    } else {
        ends.size = std::uint64_t(st.st_size);
        const std::size_t head = std::size_t(std::min<std::uint64_t>(headBytes, ends.size));
        // Both lengths are capped at the size, so the tail's offset cannot go below zero: of 10
        // bytes, 8 and 4 asked for give bytes 0 to 7 and 6 to 9.
        const std::size_t tail = std::size_t(std::min<std::uint64_t>(tailBytes, ends.size));
        if (!ReadAt(fd, 0, head, ends.head) || !ReadAt(fd, ends.size - tail, tail, ends.tail))
            ends.code = ReadErrorFromErrno(errno, nativePath);
    }
    ::close(fd);
    // A head already read is dropped when the tail fails.
    if (ends.code != ERROR_SUCCESS) ends = CFileEnds{ends.code, 0, {}, {}};
    return ends;
}
