#include "platform/win32/Umask.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <mutex>

#include "platform/win32/LastError.h"
#include "platform/win32/PosixError.h"

namespace Win32 {
namespace {

// The value of the "Umask:" line of /proc/self/status, an octal number; false where there is none.
bool UmaskFromStatus(unsigned& mask) {
    const int fd = ::open("/proc/self/status", O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    std::string text;
    char buffer[4096];
    for (ssize_t got; (got = ::read(fd, buffer, sizeof buffer)) != 0;) {
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) break;
        text.append(buffer, std::size_t(got));
    }
    ::close(fd);
    const std::size_t line = text.find("\nUmask:");
    if (line == std::string::npos) return false;
    std::size_t at = line + 7;
    while (at < text.size() && (text[at] == ' ' || text[at] == '\t')) ++at;
    unsigned value = 0;
    const std::size_t first = at;
    for (; at < text.size() && text[at] >= '0' && text[at] <= '7'; ++at) value = value * 8 + unsigned(text[at] - '0');
    if (at == first || value > 0777) return false;
    mask = value;
    return true;
}

}  // namespace

unsigned ProcessUmask() {
    unsigned mask = 0;
    if (UmaskFromStatus(mask)) return mask;
    // Read by setting it: one thread of the layer's at a time, and set back at once.
    static std::mutex reading;
    const std::lock_guard<std::mutex> lock(reading);
    const mode_t old = ::umask(022);
    ::umask(old);
    return unsigned(old) & 0777;
}

unsigned NewFileMode() { return 0666 & ~ProcessUmask(); }

DWORD GiveNewFileMode(const std::string& nativePath) {
    const int file = ::open(nativePath.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    if (file < 0) return ErrorFromErrno(errno, nativePath, ERROR_ALREADY_EXISTS);
    struct stat st {};
    DWORD code = ERROR_SUCCESS;
    if (::fstat(file, &st) != 0) {
        code = CodeFromErrno(errno);
    } else if (!S_ISREG(st.st_mode)) {
        code = KindCode(st.st_mode);
    } else {
        // The file itself, by its descriptor's name (fchmod takes no descriptor opened for its path
        // alone); by its path where the system has no /proc.
        const mode_t mode = NewFileMode();
        if (::chmod(("/proc/self/fd/" + std::to_string(file)).c_str(), mode) != 0 &&
            (errno != ENOENT || ::chmod(nativePath.c_str(), mode) != 0))
            code = CodeFromErrno(errno);
    }
    ::close(file);
    return code;
}

}  // namespace Win32
