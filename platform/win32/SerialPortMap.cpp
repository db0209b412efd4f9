/*
 * Resolves COM names to device files by laying the host's mappings over a scan of the tty class
 * folder, and decides from stat and the tty driver list whether a device file is a serial line.
 * BuildEntries merges both sources into a table keyed by COM number and runs afresh for each
 * listing, so newly plugged devices show up without a refresh. Three mutexes guard separate state,
 * and no function here takes one while holding another.
 */
#include "platform/win32/SerialPortMap.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <tuple>

namespace Win32 {
namespace {

// Guards the mappings and the scan folder. ScanDevices and BuildEntries do not lock, so their
// callers must hold it, and they must not lock it again because std::mutex is not recursive.
std::mutex mapLock;

// Keys are upper case because MapSerialPort converts them; the case-sensitive match in PortNumber
// and the lookup in SerialPortDevice rely on it.
std::map<std::u16string, std::string>& Mappings() {
    static std::map<std::u16string, std::string> mappings;
    return mappings;
}

// The folder that stands for / in the listing of the machine's devices: in a build with the tests,
// KS6_DEVICE_ROOT where it is an absolute path; else none.
std::string DeviceRoot() {
#ifdef KS6_TEST_SEAMS
    const char* root = std::getenv("KS6_DEVICE_ROOT");
    return root && root[0] == '/' ? root : "";
#else
    return {};
#endif
}

// The root is read once, at first use, so a later change of the environment has no effect.
// SetTtyClassFolder replaces this folder only, not the one from DeviceFolder.
std::string& TtyClassFolder() {
    static std::string folder = DeviceRoot() + "/sys/class/tty";
    return folder;
}

const std::string& DeviceFolder() {
    static const std::string folder = DeviceRoot() + "/dev/";
    return folder;
}

std::mutex driversLock;

std::string& TtyDriversFile() {
    static std::string file = "/proc/tty/drivers";
    return file;
}

std::mutex watcherLock;

Win32::TPortOpenWatcher& PortOpenWatcher() {
    static Win32::TPortOpenWatcher watcher;
    return watcher;
}

// "COM12" -> 12, anything else 0.
int PortNumber(const std::u16string& name) {
    if (name.size() < 4 || name.compare(0, 3, u"COM") != 0) return 0;
    int n = 0;
    for (std::size_t i = 3; i < name.size(); ++i) {
        // Checking n before the multiplication keeps it at 10009 or less, so no digit string can
        // overflow the int.
        if (name[i] < u'0' || name[i] > u'9' || n > 1000) return 0;
        n = n * 10 + (name[i] - u'0');
    }
    return n;
}

// Returns -1 rather than 0 for a missing or non-numeric suffix, since 0 is a real kernel number:
// "ttyS0" gives 0, "ttyS" gives -1.
int Suffix(const std::string& name, std::size_t prefixLength) {
    if (name.size() <= prefixLength) return -1;
    int n = 0;
    for (std::size_t i = prefixLength; i < name.size(); ++i) {
        if (name[i] < '0' || name[i] > '9' || n > 1000) return -1;
        n = n * 10 + (name[i] - '0');
    }
    return n;
}

// A tty backed by hardware: it has a device link, and a legacy UART slot also a known type.
bool IsRealDevice(const std::filesystem::path& entry, bool uart) {
    std::error_code ec;
    if (!std::filesystem::exists(entry / "device", ec)) return false;
    if (!uart) return true;
    std::ifstream type(entry / "type");
    int value = 0;
    return type >> value && value != 0;
}

struct RealDevice {
    std::string kernelName;   // "ttyUSB0"
    std::string prefix;       // "ttyUSB"
    int number;               // the kernel's number
    const char* windowsName;  // "Serial", "VCP", "USBSER"
};

std::vector<RealDevice> ScanDevices() {
    static const struct {
        const char* prefix;
        const char* windowsName;
    } kinds[] = {{"ttyS", "Serial"}, {"ttyACM", "USBSER"}, {"ttyUSB", "VCP"}};
    std::vector<RealDevice> found;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(TtyClassFolder(), ec)) {
        const std::string name = entry.path().filename().string();
        for (const auto& kind : kinds) {
            const std::size_t length = std::char_traits<char>::length(kind.prefix);
            if (name.compare(0, length, kind.prefix) != 0) continue;
            const int number = Suffix(name, length);
            // Only "ttyS" is four characters long, so the UART type check applies to that kind
            // alone.
            if (number >= 0 && IsRealDevice(entry.path(), length == 4))
                found.push_back({name, kind.prefix, number, kind.windowsName});
            break;
        }
    }
    // UARTs first (their numbers are fixed), then the others by name and number.
    std::sort(found.begin(), found.end(), [](const RealDevice& a, const RealDevice& b) {
        // false sorts before true, which puts ttyS first; numbers compare as ints, so ttyUSB2
        // comes before ttyUSB10.
        return std::tuple(a.prefix != "ttyS", a.prefix, a.number) < std::tuple(b.prefix != "ttyS", b.prefix, b.number);
    });
    return found;
}

// Host mappings claim their numbers first, then UARTs, then USB devices fill the gaps. With COM1
// and COM3 mapped and ttyS0, ttyUSB0 and ttyUSB1 present, ttyS0 is dropped because COM1 is taken,
// ttyUSB0 becomes COM2 and ttyUSB1 becomes COM4.
std::vector<SerialPortEntry> BuildEntries() {
    std::map<int, SerialPortEntry> byNumber;
    for (const auto& [name, path] : Mappings()) {
        const int number = PortNumber(name);
        // A mapped name without a positive number, such as "LPT1", is not listed here, though
        // SerialPortDevice still finds it by name.
        if (number > 0)
            byNumber[number] = {u"\\Device\\Serial" + UnicodeString(std::to_string(number - 1).c_str()), name, path};
    }
    int next = 1;
    for (const auto& device : ScanDevices()) {
        int number;
        if (device.prefix == "ttyS") {
            number = device.number + 1;
        } else {
            while (byNumber.count(next)) ++next;
            number = next;
        }
        if (byNumber.count(number)) continue;
        const std::string suffix = std::to_string(device.number);
        byNumber[number] = {UnicodeString((std::string("\\Device\\") + device.windowsName + suffix).c_str()),
                            UnicodeString(("COM" + std::to_string(number)).c_str()),
                            DeviceFolder() + device.kernelName};
    }
    std::vector<SerialPortEntry> entries;
    for (auto& [number, entry] : byNumber) entries.push_back(std::move(entry));
    return entries;
}

}  // namespace

void MapSerialPort(const UnicodeString& portName, const std::string& devicePath) {
    std::lock_guard guard(mapLock);
    if (devicePath.empty())
        Mappings().erase(portName.UpperCase().str());
    else
        Mappings()[portName.UpperCase().str()] = devicePath;
}

void ClearSerialPortMappings() {
    std::lock_guard guard(mapLock);
    Mappings().clear();
}

std::string SerialPortDevice(const UnicodeString& portName) {
    std::lock_guard guard(mapLock);
    auto found = Mappings().find(portName.UpperCase().str());
    if (found != Mappings().end()) return found->second;
    const std::u16string wanted = portName.UpperCase().str();
    for (const auto& entry : BuildEntries())
        if (entry.portName == UnicodeString(wanted)) return entry.devicePath;
    return {};
}

std::vector<SerialPortEntry> SerialPorts() {
    std::lock_guard guard(mapLock);
    return BuildEntries();
}

void SetTtyClassFolder(const std::string& folder) {
    std::lock_guard guard(mapLock);
    TtyClassFolder() = folder;
}

PortDevice LookAtPortDevice(const std::string& path) {
    namespace fs = std::filesystem;
    PortDevice device;
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        device.error = std::error_code(errno, std::generic_category());
        device.type = errno == ENOENT || errno == ENOTDIR ? fs::file_type::not_found : fs::file_type::none;
        return device;
    }
    device.type = S_ISREG(st.st_mode)    ? fs::file_type::regular
                  : S_ISDIR(st.st_mode)  ? fs::file_type::directory
                  : S_ISCHR(st.st_mode)  ? fs::file_type::character
                  : S_ISBLK(st.st_mode)  ? fs::file_type::block
                  : S_ISFIFO(st.st_mode) ? fs::file_type::fifo
                  : S_ISSOCK(st.st_mode) ? fs::file_type::socket
                                         : fs::file_type::unknown;
    // st_rdev holds device numbers only for device files, so the driver list is consulted for
    // character devices alone.
    device.serialLine = S_ISCHR(st.st_mode) && IsSerialLine(major(st.st_rdev), minor(st.st_rdev));
    device.owner = st.st_uid;
    device.group = st.st_gid;
    device.permissions = fs::perms(st.st_mode & 07777);
    return device;
}

bool IsSerialLine(unsigned deviceMajor, unsigned deviceMinor) {
    std::string file;
    {
        // Only the path is copied under the lock, so the file is read without holding it.
        std::lock_guard guard(driversLock);
        file = TtyDriversFile();
    }
    // "name  /dev/prefix  major  minor[-last]  type", e.g. "pty_slave /dev/pts 136 0-1048575 pty:slave".
    std::ifstream drivers(file);
    bool listed = false;
    for (std::string line; std::getline(drivers, line);) {
        std::istringstream fields(line);
        std::string name, prefix, minors, type;
        unsigned driverMajor = 0;
        if (!(fields >> name >> prefix >> driverMajor >> minors >> type)) continue;
        // Set by a well-formed line of whatever type, so a list that parses but has no match gives
        // false, while one with no usable line lets every device through.
        listed = true;
        if (type != "serial" && type != "pty:slave") continue;
        const std::size_t dash = minors.find('-');
        char* end = nullptr;
        // strtoul stops at the dash: "0-1048575" gives first 0 and last 1048575, so minor 7
        // matches; a lone "5" gives 5 for both.
        const unsigned long first = std::strtoul(minors.c_str(), &end, 10);
        const unsigned long last =
            dash == std::string::npos ? first : std::strtoul(minors.c_str() + dash + 1, &end, 10);
        if (driverMajor == deviceMajor && first <= deviceMinor && deviceMinor <= last) return true;
    }
    return !listed;
}

void SetTtyDriversFile(const std::string& path) {
    std::lock_guard guard(driversLock);
    TtyDriversFile() = path;
}

void SetPortOpenWatcher(TPortOpenWatcher watcher) {
    std::lock_guard guard(watcherLock);
    PortOpenWatcher() = std::move(watcher);
}

void TellPortOpen(const UnicodeString& portName, const std::string& devicePath) {
    TPortOpenWatcher watcher;
    {
        std::lock_guard guard(watcherLock);
        // Calling a copy after the lock is released lets the watcher itself call
        // SetPortOpenWatcher without deadlock.
        watcher = PortOpenWatcher();
    }
    if (watcher) watcher(portName, devicePath);
}

}  // namespace Win32
