// What qmhost tells of the serial ports: at the start, each --port that the add-in will not search
// or whose device it cannot use; while the add-in searches, each device of the machine it tries
// that this account may not open or that another program holds.
#pragma once

#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "platform/posix/MadeFiles.h"

namespace QMHost {

// The most ports the add-in knows: COM1 to COM256.
inline constexpr int kMostPorts = 256;

// "COM3" and its device, as --port gives them.
using CPortList = std::vector<std::pair<std::string, std::string>>;

// The add-in's settings file in the data folder (drive C:), which holds "Max. ports number".
std::string AddInSettingsPath(const std::string& driveC);
// How many ports the add-in searches, COM1 to COMn: "Max. ports number" in the section
// [COMMUNICATION] of its settings file (an empty name: none), read as the add-in reads it; 20 where
// it is missing or not from 1 to 256.
int SearchedPortCount(const std::string& settingsFile);
// The port the add-in's options have it search alone ("Used port", where that port is there and
// among those searched), as "COM3"; empty where it searches every port there.
std::string UsedPortAlone(const std::string& settingsFile, int searchedPorts);

// What the user hears of a port's device that the add-in cannot use, empty where it can: one this
// account may not open or one that another program holds (the add-in tries it, and fails), and of
// a --port (given) also one that is missing, cannot be reached or is no serial device (the add-in
// leaves its port out of its search).
std::string PortDeviceFault(const std::string& port, const std::string& device, bool given);

// Names each --port, on `errors`, that the add-in will not search (beyond the ports its settings
// search, or beside the one port its options have it search alone) or whose device it cannot use.
// The settings file is read through the data folder that made holds, through no symbolic link
// (Posix::CMadeFiles::OpenFile): false, told, where one stands under its name or on the way to it, and
// nothing named.
bool NameGivenPorts(const CPortList& ports, const std::string& driveC, Posix::CMadeFiles& made, std::ostream& errors);

// From now on, a device of the machine (a port not among `given`) that the add-in is about to open
// and that this account may not open or that another program holds is named on `errors`, each
// port once; PortOpenWatcher is the function the add-in's platform layer calls
// (CPlatformSetup::portOpenWatcher).
void WatchMachinePorts(const CPortList& given, std::ostream& errors);
void PortOpenWatcher(const char* portName, const char* devicePath);

}  // namespace QMHost
