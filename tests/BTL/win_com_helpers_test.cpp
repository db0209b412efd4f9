// The serial-port helpers: port names, line rates, registry type names and the ports that exist.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "BTL/WIN_Com.h"
#include "platform/posix/PseudoTerminal.h"
#include "platform/win32/SerialPortMap.h"
#include "tests/common/TempFolder.h"

namespace {

TEST(PortHelpers, NamesAndLineRates) {
    const struct {
        const char* name;
        int port;
    } names[] = {{"COM1", 0},  {"COM20", 19}, {"COM256", 255}, {"COM0", -1}, {"com1", -1},
                 {"LPT1", -1}, {"COM", -1},   {"COMx", -1},    {"", -1},     {nullptr, -1}};
    for (const auto& c : names) EXPECT_EQ(ComNameToPort(c.name), c.port) << (c.name ? c.name : "null");

    const struct {
        WIN::EBaud index;
        int baud;
    } rates[] = {{0, 110}, {6, 9600}, {12, 57600}, {13, 115200}, {15, 256000}, {16, 9600}, {-1, 9600}};
    for (const auto& c : rates) EXPECT_EQ(BaudOfEBaud(c.index), c.baud) << c.index;
}

// Two ports the host maps to a device that exists, and a USB and an ACM device found in the tty
// class folder whose device files do not exist here.
TEST(PortHelpers, TypeNamesAndExistingPorts) {
    ks6test::TempFolder sys("ks6-ports-");
    for (const char* tty : {"ttyUSB0", "ttyACM0"}) std::filesystem::create_directories(sys.Path() / tty / "device");
    Win32::SetTtyClassFolder(sys.Native());
    Posix::PseudoTerminal line;
    Win32::MapSerialPort(u"COM2", line.DevicePath());
    Win32::MapSerialPort(u"COM4", line.DevicePath());

    // ACM0 takes COM1, USB0 COM3: the lowest numbers the host left free.
    const struct {
        WIN::ECom port;
        const char* kept;
        const char* stripped;
    } types[] = {
        {0, "USBSER0", "USBSER"}, {1, "Serial1", "Serial"}, {2, "VCP0", "VCP"}, {3, "Serial3", "Serial"}, {4, "", ""}};
    for (const auto& c : types) {
        EXPECT_EQ(GetPortTypeName(c.port, true).str(), c.kept) << c.port;
        EXPECT_EQ(GetPortTypeName(c.port, false).str(), c.stripped) << c.port;
    }

    const auto list = [](unsigned char last) {
        WIN::CComNoList ports;
        ListComPorts(last, ports);
        std::vector<WIN::ECom> found;
        for (std::uint32_t i = 0; i < ports.Size(); ++i) found.push_back(ports[i]);
        return found;
    };
    EXPECT_EQ(list(19), (std::vector<WIN::ECom>{1, 3}));
    EXPECT_EQ(list(2), (std::vector<WIN::ECom>{1})) << "the last index is included, nothing after it";

    Win32::ClearSerialPortMappings();
    Win32::SetTtyClassFolder("/sys/class/tty");
}

}  // namespace
