// Who locks a file now, by /proc: the locks that /proc/locks lists on it, and the live processes that
// hold one. A flock belongs to an open of the file, which a child shares and keeps after the process
// that took the lock has ended (`flock DEV sleep 60`, the flock killed): the process number that
// /proc/locks gives is the taker's, so a holder is found instead among the processes whose open files
// (/proc/PID/fd) lead to the file and hold a lock through that open (/proc/PID/fdinfo). A POSIX lock
// (fcntl) belongs to its process, and is found the same way.
#pragma once

#include <string>
#include <vector>

namespace Posix {

enum class ELockKind {
    Flock,  // flock
    Fcntl,  // fcntl: a POSIX lock, or one of an open file description (OFD)
};

struct CLockHolder {
    int pid = 0;
    // Its program name (/proc/PID/comm), any control character told as "?"; empty where it cannot be read.
    std::string name;
    ELockKind kind = ELockKind::Flock;
};

struct CFileLocks {
    // Whether /proc/locks lists a lock of the kind on the file that another process than this one
    // took (a waiter's line holds none), by its kind.
    bool flock = false;
    bool fcntl = false;
    // The live processes other than this one that hold such a lock now, each once for each kind it
    // holds, in the order of their numbers. A process whose open files this account may not look at
    // (another account's, where it is not root) is not found.
    std::vector<CLockHolder> holders;
};

// The locks on the file at the path (a symbolic link followed); none where the file or /proc/locks
// cannot be read. The processes are looked at only where a lock is listed.
CFileLocks FileLocks(const std::string& path);

}  // namespace Posix
