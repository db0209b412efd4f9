// Byte streams of the form library: the abstract stream with its checked buffer reads and
// writes, a memory stream and a file stream on Windows path texts.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/rtl/Strings.h"
#include "platform/rtl/SysUtils.h"

namespace Classes {

class EStreamError : public Sysutils::Exception {
public:
    using Exception::Exception;
};
class EFCreateError : public EStreamError {
public:
    using EStreamError::EStreamError;
};
class EFOpenError : public EStreamError {
public:
    using EStreamError::EStreamError;
};
class EReadError : public EStreamError {
public:
    using EStreamError::EStreamError;
};
class EWriteError : public EStreamError {
public:
    using EStreamError::EStreamError;
};

enum TSeekOrigin { soBeginning, soCurrent, soEnd };

// File open mode words: one access mode or fmCreate, combined with one share mode.
constexpr unsigned short fmCreate = 0xFF00;
constexpr unsigned short fmOpenRead = 0x0000;
constexpr unsigned short fmOpenWrite = 0x0001;
constexpr unsigned short fmOpenReadWrite = 0x0002;
// With fmCreate: the file is made only where nothing is under its name (EFCreateError otherwise).
constexpr unsigned short fmExclusive = 0x0004;
constexpr unsigned short fmShareCompat = 0x0000;
constexpr unsigned short fmShareExclusive = 0x0010;
constexpr unsigned short fmShareDenyWrite = 0x0020;
constexpr unsigned short fmShareDenyRead = 0x0030;
constexpr unsigned short fmShareDenyNone = 0x0040;

class TStream {
public:
    virtual ~TStream() = default;

    // Move up to count bytes and return how many were moved.
    virtual std::int64_t Read(void* buffer, std::int64_t count) = 0;
    virtual std::int64_t Write(const void* buffer, std::int64_t count) = 0;
    // Returns the new position.
    virtual std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) = 0;

    // Move exactly count bytes or raise EReadError / EWriteError.
    void ReadBuffer(void* buffer, std::int64_t count);
    void WriteBuffer(const void* buffer, std::int64_t count);

    std::int64_t Position() { return Seek(0, soCurrent); }
    void SetPosition(std::int64_t position) { Seek(position, soBeginning); }
    std::int64_t Size();

protected:
    // The message of EWriteError after a short write, in the user's language.
    virtual UnicodeString WriteErrorText() const;
};

class TMemoryStream : public TStream {
public:
    std::int64_t Read(void* buffer, std::int64_t count) override;
    std::int64_t Write(const void* buffer, std::int64_t count) override;
    std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) override;

    const std::vector<char>& Bytes() const { return data_; }
    void Clear();

private:
    std::vector<char> data_;
    std::int64_t position_ = 0;
};

// Sharing is not enforced between processes on this platform; the access mode is.
class TFileStream : public TStream {
public:
    // Raises EFCreateError (fmCreate) or EFOpenError with the line that tells the failure in the
    // user's language (Win32::FileErrorText). The open never waits on a pipe or a device, and refuses
    // anything but a plain file or, for fmCreate, an absent one (a folder, a pipe, a device, a link that
    // leads nowhere); without followLink a symbolic link under the name too, whatever it leads to. A file
    // opened to be read alone is never read half saved: a save of it in place is waited for, a while
    // (Win32::WaitForInPlaceWriter; one that keeps it fails the open, ERROR_SHARING_VIOLATION), and
    // none begins while the stream holds the file's shared lock.
    TFileStream(const UnicodeString& fileName, unsigned short mode, bool followLink = true);
    // The same, a file made by fmCreate getting the permissions rights less the umask, where it is
    // made new (0666 otherwise).
    TFileStream(const UnicodeString& fileName, unsigned short mode, unsigned rights, bool followLink = true);
    ~TFileStream() override;
    TFileStream(const TFileStream&) = delete;
    TFileStream& operator=(const TFileStream&) = delete;

    // -1 when reading fails before the first byte, as the system's file read does.
    std::int64_t Read(void* buffer, std::int64_t count) override;
    std::int64_t Write(const void* buffer, std::int64_t count) override;
    std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) override;

    // What was written goes to the disk, as FlushFileBuffers does; raises EWriteError with the
    // file's name and the system's text of the failure.
    void FlushBuffers();

    const UnicodeString& FileName() const { return fileName_; }

protected:
    // The file, its native path and the system's reason (Win32::FileErrorText).
    UnicodeString WriteErrorText() const override;

private:
    UnicodeString fileName_;
    std::string native_;
    int fd_ = -1;
};

}  // namespace Classes
