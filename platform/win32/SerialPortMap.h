// The registry's serial-port map (HARDWARE\DEVICEMAP\SERIALCOMM): which device file each
// port name "COMn" opens. Real devices come from /sys/class/tty: ttySn is COM(n+1), ttyUSB
// and ttyACM devices take the lowest free numbers in name order. Mappings the host is given
// come first and hide a real device of the same name. Beside it, the one rule of which device
// file is a port (LookAtPortDevice).
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <system_error>
#include <vector>

#include "platform/rtl/Strings.h"

namespace Win32 {

// Maps a port name ("COM3") to a device file ("/dev/pts/7"); replaces an earlier mapping,
// an empty device path removes it.
void MapSerialPort(const UnicodeString& portName, const std::string& devicePath);
// Drops every mapping the host gave.
void ClearSerialPortMappings();

// The device file of a port name (compared without case), or empty when it has none.
std::string SerialPortDevice(const UnicodeString& portName);

struct SerialPortEntry {
    UnicodeString deviceName;  // the registry value name, "\Device\Serial0"
    UnicodeString portName;    // "COM1"
    std::string devicePath;    // "/dev/ttyS0"
};
// Every mapped port in COM number order.
std::vector<SerialPortEntry> SerialPorts();

// The folder scanned for real devices; tests point it at a prepared tree. Its default is
// /sys/class/tty, and the devices lie in /dev. Only in a build with the tests (KS6_TEST_SEAMS), and
// for tests of the programs, whose machine devices they cannot make: with the environment variable
// KS6_DEVICE_ROOT set to an absolute path, <root>/sys/class/tty and <root>/dev.
void SetTtyClassFolder(const std::string& folder);

// What stands under a port's device file, a symbolic link followed, looked at with stat alone: an
// open can change the lines of a serial port.
struct PortDevice {
    // not_found where nothing is there (a link to nothing, a file on the way too), none where it
    // cannot be looked at (a folder on the way that may not be searched, a link in a loop).
    std::filesystem::file_type type = std::filesystem::file_type::not_found;
    std::error_code error;  // why stat failed
    // A character device of a serial driver or a pseudo-terminal's line (IsSerialLine).
    bool serialLine = false;
    unsigned owner = 0, group = 0;  // user and group numbers
    std::filesystem::perms permissions = std::filesystem::perms::none;
    // Only a character device that is a serial line is a port: a folder, a file, a pipe, a socket,
    // a block device or a character device of another kind (/dev/null) is none, as a missing one.
    bool IsPort() const { return type == std::filesystem::file_type::character && serialLine; }
};
PortDevice LookAtPortDevice(const std::string& path);

// Whether the character device with these numbers is a serial line: one of a tty driver of the
// type "serial" or "pty:slave" in the list of tty drivers (/proc/tty/drivers), not a console, the
// terminal of the process (/dev/tty) or a pseudo-terminal's master. Where the list cannot be
// read, every character device counts as one.
bool IsSerialLine(unsigned deviceMajor, unsigned deviceMinor);
// The list IsSerialLine reads; tests point it at their own.
void SetTtyDriversFile(const std::string& path);

// Called with the port's name and its device file before a serial port is opened (null: none).
using TPortOpenWatcher = std::function<void(const UnicodeString& portName, const std::string& devicePath)>;
void SetPortOpenWatcher(TPortOpenWatcher watcher);
// Tells the watcher of an open that is about to happen.
void TellPortOpen(const UnicodeString& portName, const std::string& devicePath);

}  // namespace Win32
