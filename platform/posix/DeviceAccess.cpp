#include "platform/posix/DeviceAccess.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "platform/win32/SerialPortMap.h"

namespace Posix {
namespace {

namespace fs = std::filesystem;

// The buffer a look-up in the account databases starts with, and the most it grows to while the
// entry does not fit (ERANGE).
constexpr std::size_t kFirstNameBuffer = 1024;
constexpr std::size_t kLargestNameBuffer = std::size_t(1) << 20;

// The name of a user or group number in its database (getpwuid_r, getgrgid_r), else the number.
template <class Entry, class Id, class Lookup>
std::string NameOf(Id id, Lookup lookup, char* Entry::*name) {
    std::vector<char> buffer(kFirstNameBuffer);
    Entry entry{};
    Entry* found = nullptr;
    int error = 0;
    while ((error = lookup(id, &entry, buffer.data(), buffer.size(), &found)) == ERANGE &&
           buffer.size() < kLargestNameBuffer)
        buffer.resize(buffer.size() * 2);
    return error == 0 && found && found->*name ? std::string(found->*name) : std::to_string(id);
}

}  // namespace

CDeviceAccess DeviceAccess(const std::string& path) {
    CDeviceAccess access;
    const Win32::PortDevice device = Win32::LookAtPortDevice(path);
    access.type = device.type;
    access.error = device.error;
    access.port = device.IsPort();
    // The rights an open would be judged by: the effective user and groups.
    if (access.type != fs::file_type::character || ::faccessat(AT_FDCWD, path.c_str(), R_OK | W_OK, AT_EACCESS) == 0)
        return access;
    access.denied = std::error_code(errno, std::generic_category());
    access.owner = NameOf<passwd>(uid_t(device.owner), ::getpwuid_r, &passwd::pw_name);
    access.group = NameOf<group>(gid_t(device.group), ::getgrgid_r, &group::gr_name);
    access.ownedHere = device.owner == ::geteuid();
    access.permissions = device.permissions;
    return access;
}

}  // namespace Posix
