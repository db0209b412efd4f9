// A program's own log: a file appended to a line at a time, opened only when it is a plain file or
// absent, so that a named pipe or a device under its name never holds the program, and through no
// symbolic link, so that nothing is written where one leads. A write that fails closes it: the
// program goes on without its log.
#pragma once

#include <functional>
#include <streambuf>
#include <string>

#include "platform/win32/windef.h"

namespace Posix {

class CLogFile : public std::streambuf {
public:
    CLogFile() = default;
    ~CLogFile() override;
    CLogFile(const CLogFile&) = delete;
    CLogFile& operator=(const CLogFile&) = delete;

    // Opens the file at the native path to append to; where nothing is, it is made (mode 0666 less
    // the umask). False, with Error set, for anything but a plain file or nothing under the name (a
    // symbolic link too, as Win32::PlainOrAbsent tells it without following it) and for a file that
    // cannot be opened or made.
    bool Open(const std::string& path);
    bool IsOpen() const { return fFile >= 0; }
    // The name the file goes by: the path it was opened by, or, where that led through a folder held
    // open (Win32::NameThrough), a name through the file's own descriptor.
    const std::string& Path() const { return fPath; }
    // Why the open or a write failed, as a Win32 code (Win32::SystemErrorText tells it);
    // ERROR_SUCCESS while none did.
    DWORD Error() const { return fError; }
    // Called once, with Error, when a write fails; the file is closed then.
    void OnWriteFailure(std::function<void(DWORD)> told) { fTold = std::move(told); }

protected:
    int overflow(int c) override;
    std::streamsize xsputn(const char* data, std::streamsize count) override;
    // Writes what has gathered.
    int sync() override;

private:
    std::string fPath;
    int fFile = -1;
    DWORD fError = 0;
    std::string fPending;
    std::function<void(DWORD)> fTold;
};

}  // namespace Posix
