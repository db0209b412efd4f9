#include "platform/posix/DeviceAccess.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/posix/FileLocks.h"
#include "platform/win32/Account.h"
#include "platform/win32/SerialPortMap.h"

namespace Posix {
namespace {

// The group that the system gives serial lines to.
constexpr const char* kSerialGroup = "dialout";

}  // namespace

CDeviceAccess DeviceAccess(const std::string& path) {
    namespace fs = std::filesystem;
    CDeviceAccess access;
    const Win32::PortDevice device = Win32::LookAtPortDevice(path);
    access.type = device.type;
    access.error = device.error;
    access.port = device.IsPort();
    if (access.type != fs::file_type::character) return access;
    // Only a flock keeps the serial port's own lock out: a holder of another kind holds nothing.
    const CFileLocks locks = FileLocks(path);
    access.held = locks.flock;
    for (const CLockHolder& holder : locks.holders)
        if (holder.kind == ELockKind::Flock) {
            access.holder = holder.pid;
            access.holderName = holder.name;
            break;
        }
    // The rights an open would be judged by: the effective user and groups.
    if (::faccessat(AT_FDCWD, path.c_str(), R_OK | W_OK, AT_EACCESS) == 0) return access;
    access.denied = std::error_code(errno, std::generic_category());
    access.owner = Win32::UserName(device.owner);
    access.group = Win32::GroupName(device.group);
    access.ownedHere = device.owner == ::geteuid();
    access.permissions = device.permissions;
    // The rights that let the owner and the group read and write it.
    constexpr fs::perms kOwnerReadWrite = fs::perms::owner_read | fs::perms::owner_write;
    constexpr fs::perms kGroupReadWrite = fs::perms::group_read | fs::perms::group_write;
    Win32::CDeviceLook& look = access.look;
    look.path = path;
    look.account = Win32::UserName(::geteuid());
    look.owner = access.owner;
    look.group = access.group;
    look.own = access.ownedHere;
    look.ownerMay = (device.permissions & kOwnerReadWrite) == kOwnerReadWrite;
    look.groupMay = (device.permissions & kGroupReadWrite) == kGroupReadWrite;
    look.inGroup = Win32::InGroup(device.group);
    // The group serial lines are given to, where the machine has it; else the device's own, but root's.
    if (const long long dialout = Win32::GroupNumber(kSerialGroup); dialout >= 0) {
        look.giveTo = kSerialGroup;
        look.inGiveTo = Win32::InGroup(unsigned(dialout));
    } else if (device.group != 0) {
        look.giveTo = access.group;
        look.inGiveTo = look.inGroup;
    }
    return access;
}

}  // namespace Posix
