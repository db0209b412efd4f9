#include "platform/posix/FileLocks.h"

#include <dirent.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>

namespace Posix {
namespace {

// A lock as /proc/locks lists it, one a line, and /proc/PID/fdinfo after "lock:": "1: FLOCK
// ADVISORY  WRITE 4711 00:1a:3 0 EOF", the device numbers of the file's file system in hex, then its
// inode. A waiter's line ("1: -> FLOCK ...") holds nothing, and a lease is no lock.
struct CLockLine {
    ELockKind kind = ELockKind::Flock;
    int pid = 0;
    unsigned major = 0, minor = 0;
    unsigned long long inode = 0;
};

std::optional<CLockLine> ParseLockLine(const std::string& line) {
    std::istringstream fields(line);
    std::string number, kind, mode, type, where;
    CLockLine lock;
    if (!(fields >> number >> kind >> mode >> type >> lock.pid >> where) ||
        std::sscanf(where.c_str(), "%x:%x:%llu", &lock.major, &lock.minor, &lock.inode) != 3)
        return std::nullopt;
    if (kind == "FLOCK")
        lock.kind = ELockKind::Flock;
    else if (kind == "POSIX" || kind == "OFDLCK")
        lock.kind = ELockKind::Fcntl;
    else
        return std::nullopt;
    return lock;
}

bool OnTheFile(const CLockLine& lock, const struct stat& file) {
    return lock.major == ::major(file.st_dev) && lock.minor == ::minor(file.st_dev) && lock.inode == file.st_ino;
}

// Any name a process gave itself, told on one line.
std::string ProgramName(int pid) {
    std::string name;
    std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
    std::getline(comm, name);
    std::replace_if(
        name.begin(), name.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; }, '?');
    return name;
}

// The kinds of lock on the file that the process holds through its opens of it.
std::array<bool, 2> HeldBy(int pid, const struct stat& file) {
    std::array<bool, 2> held{};
    const std::string process = "/proc/" + std::to_string(pid);
    DIR* const opens = ::opendir((process + "/fd").c_str());
    if (!opens) return held;
    while (const dirent* entry = ::readdir(opens)) {
        const std::string fd = entry->d_name;
        struct stat open {};
        if (fd.front() == '.' || ::stat((process + "/fd/" + fd).c_str(), &open) != 0 || open.st_dev != file.st_dev ||
            open.st_ino != file.st_ino)
            continue;
        std::ifstream info(process + "/fdinfo/" + fd);
        for (std::string line; std::getline(info, line);)
            if (line.starts_with("lock:"))
                if (const auto lock = ParseLockLine(line.substr(5)); lock && OnTheFile(*lock, file))
                    held[std::size_t(lock->kind)] = true;
    }
    ::closedir(opens);
    return held;
}

}  // namespace

CFileLocks FileLocks(const std::string& path) {
    CFileLocks locks;
    struct stat file {};
    if (::stat(path.c_str(), &file) != 0) return locks;
    const int self = ::getpid();
    std::ifstream listed("/proc/locks");
    for (std::string line; std::getline(listed, line);)
        if (const auto lock = ParseLockLine(line); lock && OnTheFile(*lock, file) && lock->pid != self)
            (lock->kind == ELockKind::Flock ? locks.flock : locks.fcntl) = true;
    if (!locks.flock && !locks.fcntl) return locks;

    std::vector<int> pids;
    if (DIR* const proc = ::opendir("/proc")) {
        while (const dirent* entry = ::readdir(proc)) {
            char* end = nullptr;
            const long pid = std::strtol(entry->d_name, &end, 10);
            if (pid > 0 && *end == '\0' && pid != self) pids.push_back(int(pid));
        }
        ::closedir(proc);
    }
    std::sort(pids.begin(), pids.end());
    for (const int pid : pids) {
        const std::array<bool, 2> held = HeldBy(pid, file);
        for (const ELockKind kind : {ELockKind::Flock, ELockKind::Fcntl})
            if (held[std::size_t(kind)]) locks.holders.push_back({pid, ProgramName(pid), kind});
    }
    return locks;
}

}  // namespace Posix
