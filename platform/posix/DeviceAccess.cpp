#include "platform/posix/DeviceAccess.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "platform/win32/Account.h"
#include "platform/win32/SerialPortMap.h"

namespace Posix {
namespace {

// Another process's flock on the file, as /proc/locks lists the locks of the system, one a line:
// "1: FLOCK  ADVISORY  WRITE 4711 00:1a:3 0 EOF", the device numbers of the file's file system in
// hex, then its inode. A waiter's line ("1: -> FLOCK ...") holds nothing, and a lock of another
// kind (POSIX, OFDLCK, LEASE) does not keep a flock out.
void FindHolder(const struct stat& file, CDeviceAccess& access) {
    std::ifstream locks("/proc/locks");
    for (std::string line; std::getline(locks, line);) {
        std::istringstream fields(line);
        std::string number, kind, mode, type, where;
        int pid = 0;
        unsigned major = 0, minor = 0;
        unsigned long long inode = 0;
        if (!(fields >> number >> kind >> mode >> type >> pid >> where) || kind != "FLOCK" ||
            std::sscanf(where.c_str(), "%x:%x:%llu", &major, &minor, &inode) != 3)
            continue;
        if (major != ::major(file.st_dev) || minor != ::minor(file.st_dev) || inode != file.st_ino || pid == ::getpid())
            continue;
        access.held = true;
        access.holder = pid;
        if (pid > 0) {
            std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
            std::getline(comm, access.holderName);
            // Any name a process gave itself, told on one line.
            std::replace_if(
                access.holderName.begin(), access.holderName.end(),
                [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; }, '?');
        }
        return;
    }
}

}  // namespace

CDeviceAccess DeviceAccess(const std::string& path) {
    namespace fs = std::filesystem;
    CDeviceAccess access;
    const Win32::PortDevice device = Win32::LookAtPortDevice(path);
    access.type = device.type;
    access.error = device.error;
    access.port = device.IsPort();
    if (access.type != fs::file_type::character) return access;
    if (struct stat file{}; ::stat(path.c_str(), &file) == 0) FindHolder(file, access);
    // The rights an open would be judged by: the effective user and groups.
    if (::faccessat(AT_FDCWD, path.c_str(), R_OK | W_OK, AT_EACCESS) == 0) return access;
    access.denied = std::error_code(errno, std::generic_category());
    access.owner = Win32::UserName(device.owner);
    access.group = Win32::GroupName(device.group);
    access.ownedHere = device.owner == ::geteuid();
    access.permissions = device.permissions;
    return access;
}

}  // namespace Posix
