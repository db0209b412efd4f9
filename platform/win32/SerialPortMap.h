// The registry's serial-port map (HARDWARE\DEVICEMAP\SERIALCOMM): which device file each
// port name "COMn" opens. Real devices come from /sys/class/tty: ttySn is COM(n+1), ttyUSB
// and ttyACM devices take the lowest free numbers in name order. Mappings the host is given
// come first and hide a real device of the same name.
#pragma once

#include <string>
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

// The folder scanned for real devices; tests point it at a prepared tree.
void SetTtyClassFolder(const std::string& folder);

}  // namespace Win32
