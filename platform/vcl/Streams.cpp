/*
 * Moves bytes between a caller's buffer and either a growing memory block or a POSIX file
 * descriptor, with failures reported as Win32 error codes and exceptions. The checked calls and
 * the size query of the base class are built on the virtual Read, Write and Seek, so they share
 * and move the stream's one position. The file stream passes failure reasons through the
 * last-error value, which its error text reads back afterwards.
 */
#include "platform/vcl/Streams.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/win32/ErrorText.h"
#include "platform/win32/FileFaults.h"
#include "platform/win32/FilePaths.h"
#include "platform/win32/InPlace.h"
#include "platform/win32/LastError.h"
#include "platform/win32/PosixError.h"

namespace Classes {

void TStream::ReadBuffer(void* buffer, std::int64_t count) {
    // A short read raises only after the bytes that did arrive were stored and the position moved
    // past them.
    if (count != 0 && Read(buffer, count) != count) throw EReadError(u"Stream read error");
}

void TStream::WriteBuffer(const void* buffer, std::int64_t count) {
    // The text is fetched right after Write because a file stream builds it from GetLastError; a
    // call in between could replace the reason.
    if (count != 0 && Write(buffer, count) != count) throw EWriteError(WriteErrorText());
}

UnicodeString TStream::WriteErrorText() const {
    return UiLanguage == TUiLanguage::German ? u"Fehler beim Schreiben in den Stream" : u"Stream write error";
}

std::int64_t TStream::Size() {
    const std::int64_t position = Seek(0, soCurrent);
    const std::int64_t size = Seek(0, soEnd);
    // Measuring the size moved the position to the end, so it is put back for the next read or
    // write.
    Seek(position, soBeginning);
    return size;
}

std::int64_t TMemoryStream::Read(void* buffer, std::int64_t count) {
    const std::int64_t available = std::int64_t(data_.size()) - position_;
    // Seek may leave the position past the end, which makes available negative; the lower bound
    // turns that into 0. With 10 bytes, position 8 and count 5, n is 2.
    const std::int64_t n = std::max<std::int64_t>(0, std::min(count, available));
    if (n > 0) std::memcpy(buffer, data_.data() + position_, std::size_t(n));
    position_ += n;
    return n;
}

std::int64_t TMemoryStream::Write(const void* buffer, std::int64_t count) {
    if (count <= 0) return 0;
    // Grows only when the write passes the end. With 4 bytes, position 6 and count 3 the size
    // becomes 9, and the skipped bytes 4 and 5 are zero.
    if (position_ + count > std::int64_t(data_.size())) data_.resize(std::size_t(position_ + count));
    std::memcpy(data_.data() + position_, buffer, std::size_t(count));
    position_ += count;
    return count;
}

std::int64_t TMemoryStream::Seek(std::int64_t offset, TSeekOrigin origin) {
    const std::int64_t base = origin == soBeginning ? 0 : origin == soCurrent ? position_ : std::int64_t(data_.size());
    position_ = std::max<std::int64_t>(0, base + offset);
    return position_;
}

void TMemoryStream::Clear() {
    data_.clear();
    // Left where it was, the position would make the next write pad the emptied block with zeros
    // up to it.
    position_ = 0;
}

TFileStream::TFileStream(const UnicodeString& fileName, unsigned short mode, bool followLink)
    : TFileStream(fileName, mode, 0666, followLink) {}

TFileStream::TFileStream(const UnicodeString& fileName, unsigned short mode, unsigned rights, bool followLink)
    : fileName_(fileName), native_(Win32::NativePath(fileName)) {
    // All bits of fmCreate must be set, so fmCreate | fmExclusive (0xFF04) still counts as create.
    const bool create = (mode & fmCreate) == fmCreate;
    const std::string& native = native_;
    int flags = 0;
    if (create && (mode & fmExclusive))
        flags = O_CREAT | O_EXCL | O_RDWR;
    else if (create)
        flags = O_CREAT | O_TRUNC | O_RDWR;
    else if ((mode & 3) == fmOpenWrite)
        flags = O_WRONLY;
    else if ((mode & 3) == fmOpenReadWrite)
        flags = O_RDWR;
    else
        flags = O_RDONLY;
    if (!followLink) flags |= O_NOFOLLOW;
    DWORD error = ERROR_PATH_NOT_FOUND;
    // Create is tested on its own because the low two bits of fmCreate are 0, the same as
    // fmOpenRead.
    const bool writes = create || (mode & 3) != fmOpenRead;
    if (!native.empty() && writes && Win32::IsReadOnlyNative(native)) {
        error = ERROR_ACCESS_DENIED;  // the read-only attribute holds whatever the process's rights
    } else if (create && Win32::FileOperationsStopped()) {
        error = ERROR_ACCESS_DENIED;
    } else if (!native.empty()) {
        // Only a plain file is opened, or made where nothing is: a pipe would hold a reader, or a
        // writer once it is full, for ever.
        fd_ = Win32::OpenNative(native, flags, rights, true, ERROR_FILE_EXISTS);
        if (fd_ < 0) error = GetLastError();
        // A file read alone is never read half saved: a save in place of it is waited for, a while, and
        // none begins while the stream holds it.
        if (fd_ >= 0 && !writes && (error = Win32::WaitForInPlaceWriter(fd_)) != ERROR_SUCCESS) {
            ::close(fd_);
            fd_ = -1;
        }
    }
    // A throw from here skips the destructor, so a descriptor that was opened and then refused has
    // to be closed before this point.
    if (fd_ < 0) {
        SetLastError(error);
        if (create) throw EFCreateError(Win32::FileErrorText(Win32::FileAction::Create, fileName, error));
        throw EFOpenError(Win32::FileErrorText(Win32::FileAction::Open, fileName, error));
    }
}

TFileStream::~TFileStream() {
    if (fd_ >= 0) ::close(fd_);
}

std::int64_t TFileStream::Read(void* buffer, std::int64_t count) {
    std::int64_t done = 0;
    while (done < count) {
        const ssize_t n = ::read(fd_, static_cast<char*>(buffer) + done, std::size_t(count - done));
        if (n < 0 && errno == EINTR) continue;
        // Recorded at once, while errno still belongs to the read. If 60 of 100 bytes had arrived,
        // the caller gets 60 and this last error.
        if (n < 0) SetLastError(Win32::ReadErrorFromErrno(errno, native_));
        if (n < 0 && done == 0) return -1;
        if (n <= 0) break;
        done += n;
    }
    return done;
}

std::int64_t TFileStream::Write(const void* buffer, std::int64_t count) {
    // A negative count would turn into a huge size_t, so it is stopped here.
    return count > 0 ? std::int64_t(Win32::WriteNative(fd_, buffer, std::size_t(count), native_)) : 0;
}

void TFileStream::FlushBuffers() {
    if (!Win32::FlushNative(fd_, native_)) throw EWriteError(WriteErrorText());
}

UnicodeString TFileStream::WriteErrorText() const {
    return Win32::FileErrorText(Win32::FileAction::Write, fileName_, GetLastError());
}

std::int64_t TFileStream::Seek(std::int64_t offset, TSeekOrigin origin) {
    const int whence = origin == soBeginning ? SEEK_SET : origin == soCurrent ? SEEK_CUR : SEEK_END;
    // A failed seek returns -1, unlike the memory stream, which clamps a negative target to 0.
    return std::int64_t(::lseek(fd_, off_t(offset), whence));
}

}  // namespace Classes
