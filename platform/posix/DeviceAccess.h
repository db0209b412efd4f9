// What stands under a serial port's device file, and whether this account may open it, found out
// without opening it: opening a serial port can change the state of its lines.
#pragma once

#include <filesystem>
#include <string>
#include <system_error>

namespace Posix {

struct CDeviceAccess {
    // What is there, a symbolic link followed: not_found where nothing is (a link to nothing too),
    // none where it cannot be looked at (a link in a loop, a folder on the way that may not be read).
    std::filesystem::file_type type = std::filesystem::file_type::not_found;
    // For a character device: why this account may not open it for reading and writing (EACCES as
    // a rule); empty where it may. Root may open every device.
    std::error_code denied;
    // The file's owner and group by name (by number where the account databases have none), and
    // its permission bits; empty where nothing is there.
    std::string owner, group;
    std::filesystem::perms permissions = std::filesystem::perms::none;
};

CDeviceAccess DeviceAccess(const std::string& path);

}  // namespace Posix
