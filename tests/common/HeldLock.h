// A lock (flock) held on a file, a folder or a device by this process, as another program, a live
// writer of a temporary file or another start holds it (a terminal device opened without becoming
// the process's terminal). flock is of the open file, so it keeps out a lock of this process taken
// through another open as one of another process would.
#pragma once

#include <fcntl.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "tests/common/HangLimit.h"

namespace ks6test {

class HeldLock {
public:
    explicit HeldLock(const std::filesystem::path& path) : fd_(::open(path.c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC)) {
        if (fd_ < 0 || ::flock(fd_, LOCK_EX | LOCK_NB) != 0) ADD_FAILURE() << "no lock on " << path;
    }
    ~HeldLock() {
        if (fd_ >= 0) ::close(fd_);
    }
    HeldLock(const HeldLock&) = delete;
    HeldLock& operator=(const HeldLock&) = delete;

private:
    int fd_;
};

// Whether the lock of the file or folder could be had now: nobody holds it.
inline bool Unlocked(const std::filesystem::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    const bool free = fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    if (fd >= 0) ::close(fd);
    return free;
}

// A child process under a name of its own that holds a lock on a file through an open of its own, a
// flock as a serial port's open takes one or a POSIX lock (fcntl), until it is killed (or the test
// ends). A flock may be left to a child by the process that took it, which then ends, as `flock FILE
// sleep 60` leaves it once the flock is killed: the holder is then that child, named so, and the
// taker has ended.
class LockHolder {
public:
    enum class Kind { Flock, Posix, FlockLeftToAChild };
    LockHolder(const std::string& path, Kind kind, const char* name) {
        int ready[2];
        if (::pipe(ready) != 0 || ::pipe(hold_) != 0) return;
        taker_ = ::fork();
        if (taker_ == 0) {
            ::close(ready[0]);
            ::close(hold_[1]);
            struct flock range {};
            range.l_type = F_WRLCK;
            range.l_whence = SEEK_SET;
            const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY);
            if (fd < 0 || (kind == Kind::Posix ? ::fcntl(fd, F_SETLK, &range) : ::flock(fd, LOCK_EX | LOCK_NB)) != 0)
                ::_exit(1);
            pid_t holder = ::getpid();
            // The taker ends at once; its child keeps the open, and the lock with it.
            if (kind == Kind::FlockLeftToAChild && (holder = ::fork()) != 0) ::_exit(holder > 0 ? 0 : 1);
            holder = ::getpid();
            if (::prctl(PR_SET_NAME, name) != 0 || ::write(ready[1], &holder, sizeof holder) != sizeof holder)
                ::_exit(1);
            // Until it is killed, or the test's end of the pipe closes.
            char end = 0;
            (void)!::read(hold_[0], &end, 1);
            ::_exit(0);
        }
        ::close(ready[1]);
        ::close(hold_[0]);
        if (taker_ > 0 && ::read(ready[0], &pid_, sizeof pid_) != sizeof pid_)
            ADD_FAILURE() << "no child took a lock on " << path;
        ::close(ready[0]);
        int status = 0;
        if (kind == Kind::FlockLeftToAChild && taker_ > 0) ks6test::WaitForChild(taker_, status);
    }
    ~LockHolder() {
        ::close(hold_[1]);
        if (pid_ <= 0) return;
        ::kill(pid_, SIGKILL);
        int status = 0;
        // A child left the lock is no child of the test's.
        if (pid_ == taker_) ks6test::WaitForChild(pid_, status);
    }
    LockHolder(const LockHolder&) = delete;
    LockHolder& operator=(const LockHolder&) = delete;
    // The process that holds the lock now, and the one that took it.
    int Pid() const { return pid_; }
    int Taker() const { return taker_; }

private:
    pid_t taker_ = -1, pid_ = -1;
    int hold_[2] = {-1, -1};
};

}  // namespace ks6test
