/*
 * Carries bytes between the caller and whatever opens the slave device, all of them through the
 * master descriptor. The constructor sets up the pair, and Close marks both descriptors with -1,
 * which Read and Write check before they touch the master.
 */
#include "platform/posix/PseudoTerminal.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace Posix {
namespace {

[[noreturn]] void ThrowErrno(const char* what) { throw std::system_error(errno, std::generic_category(), what); }

void MakeRaw(int fd) {
    termios tio{};
    if (::tcgetattr(fd, &tio) != 0) ThrowErrno("tcgetattr");
    // Raw mode turns off echo, line buffering and the translation of line ends, so binary data
    // passes unchanged.
    cfmakeraw(&tio);
    if (::tcsetattr(fd, TCSANOW, &tio) != 0) ThrowErrno("tcsetattr");
}

}  // namespace

PseudoTerminal::PseudoTerminal() {
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_ < 0) ThrowErrno("posix_openpt");
    char name[128];
    if (::grantpt(master_) != 0 || ::unlockpt(master_) != 0 || ::ptsname_r(master_, name, sizeof name) != 0) {
        // Kept before close, which may overwrite errno.
        int error = errno;
        ::close(master_);
        throw std::system_error(error, std::generic_category(), "pseudo-terminal");
    }
    devicePath_ = name;
    slave_ = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (slave_ < 0) {
        int error = errno;
        ::close(master_);
        throw std::system_error(error, std::generic_category(), devicePath_);
    }
    MakeRaw(slave_);
    MakeRaw(master_);
}

PseudoTerminal::~PseudoTerminal() { Close(); }

void PseudoTerminal::Close() {
    if (slave_ >= 0) ::close(slave_);
    if (master_ >= 0) ::close(master_);
    // Makes a second Close, such as the destructor's, do nothing.
    slave_ = master_ = -1;
}

bool PseudoTerminal::Write(const void* data, std::size_t size) {
    auto* bytes = static_cast<const char*>(data);
    while (size > 0 && master_ >= 0) {
        // May take only a part: of 10 bytes with 4 taken, the next round sends the other 6.
        ssize_t n = ::write(master_, bytes, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes += n;
        size -= std::size_t(n);
    }
    return size == 0;
}

long PseudoTerminal::Read(void* buffer, std::size_t size, std::chrono::milliseconds timeout) {
    if (master_ < 0) return -1;
    pollfd p{master_, POLLIN, 0};
    int rc;
    do rc = ::poll(&p, 1, int(timeout.count()));
    while (rc < 0 && errno == EINTR);
    if (rc < 0) return -1;
    if (rc == 0) return 0;
    // A hang-up with data still waiting also sets POLLIN, so that data is read first.
    if (!(p.revents & POLLIN)) return -1;
    ssize_t n;
    do n = ::read(master_, buffer, size);
    while (n < 0 && errno == EINTR);
    // An end of file becomes -1, since 0 means a time-out.
    return n <= 0 ? -1 : long(n);
}

// A failed unlink is ignored, as path may not exist yet; if something is still there, symlink
// fails and throws.
void PseudoTerminal::LinkTo(const std::string& path) const {
    ::unlink(path.c_str());
    if (::symlink(devicePath_.c_str(), path.c_str()) != 0) ThrowErrno("symlink");
}

}  // namespace Posix
