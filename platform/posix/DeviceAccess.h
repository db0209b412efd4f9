// What stands under a serial port's device file, whether this account may open it and whether
// another process holds it, found out without opening it: opening a serial port can change the
// state of its lines.
#pragma once

#include <filesystem>
#include <string>
#include <system_error>

#include "platform/win32/Advice.h"

namespace Posix {

struct CDeviceAccess {
    // What is there, a symbolic link followed: not_found where nothing is (a link to nothing too),
    // none where it cannot be looked at (a link in a loop, a folder on the way that may not be
    // searched); error says why (Win32::LookAtPortDevice).
    std::filesystem::file_type type = std::filesystem::file_type::not_found;
    std::error_code error;
    // Whether it is a port: a character device that is a serial line (Win32::PortDevice::IsPort).
    bool port = false;
    // For a character device: why this account may not open it for reading and writing (EACCES as
    // a rule); empty where it may. Root may open every device, unless it gave up the rights that
    // let it past file permissions.
    std::error_code denied;
    // Only for a device that may not be opened: the file's owner and group by name (by number where
    // the account databases have none), whether this account is its owner, and its permission bits.
    std::string owner, group;
    bool ownedHere = false;
    std::filesystem::perms permissions = std::filesystem::perms::none;
    // And what this account can do about it (Win32::DeviceAdvice): who may open it, a group to let open
    // it (dialout where the machine has it), and whether this account is in those groups.
    Win32::CDeviceLook look;
    // For a character device: whether another process holds a lock (flock) on the device file, as
    // the serial port's open takes one, by /proc/locks (none told where it cannot be read; a lock
    // of this process is none); a process that holds it now, one whose open files include the device
    // (Posix::FileLocks), by its number (0 where none can be found: never the taker of a lock that it
    // left to a child as it ended) and program name (/proc/<pid>/comm, empty where it cannot be read).
    bool held = false;
    int holder = 0;
    std::string holderName;
};

CDeviceAccess DeviceAccess(const std::string& path);

}  // namespace Posix
