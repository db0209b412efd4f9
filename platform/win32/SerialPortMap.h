// The registry's serial-port map (HARDWARE\DEVICEMAP\SERIALCOMM): which device file each
// port name "COMn" opens.
#pragma once

#include <string>

#include "platform/rtl/Strings.h"

namespace Win32 {

// Maps a port name ("COM3") to a device file ("/dev/pts/7"); replaces an earlier mapping.
void MapSerialPort(const UnicodeString& portName, const std::string& devicePath);

// The device file of a port name (compared without case), or empty when it has none.
std::string SerialPortDevice(const UnicodeString& portName);

}  // namespace Win32
