#include "platform/win32/SerialPortMap.h"

#include <map>
#include <mutex>

namespace Win32 {
namespace {

std::mutex mapLock;

std::map<std::u16string, std::string>& Mappings() {
    static std::map<std::u16string, std::string> mappings;
    return mappings;
}

}  // namespace

void MapSerialPort(const UnicodeString& portName, const std::string& devicePath) {
    std::lock_guard guard(mapLock);
    Mappings()[portName.UpperCase().str()] = devicePath;
}

std::string SerialPortDevice(const UnicodeString& portName) {
    std::lock_guard guard(mapLock);
    auto found = Mappings().find(portName.UpperCase().str());
    return found == Mappings().end() ? std::string() : found->second;
}

}  // namespace Win32
