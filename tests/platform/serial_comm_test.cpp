#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>
#include <thread>

#include <sys/stat.h>

#include "platform/posix/PseudoTerminal.h"
#include "platform/win32/LastError.h"
#include "platform/win32/MemorySerialLine.h"
#include "platform/win32/SerialComm.h"
#include "platform/win32/SerialPortMap.h"
#include "tests/common/HangLimit.h"
#include "tests/common/TempFolder.h"

using namespace std::chrono_literals;

namespace {

class SerialCommTest : public ::testing::Test {
protected:
    void SetUp() override {
        Win32::MapSerialPort(u"COM41", line.DevicePath());
        port = CreateFileA("\\\\.\\COM41", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(port, INVALID_HANDLE_VALUE) << GetLastError();
    }
    void TearDown() override {
        if (port != INVALID_HANDLE_VALUE) CloseHandle(port);
        Win32::MapSerialPort(u"COM41", "");
    }
    void SetTimeouts(COMMTIMEOUTS t) { ASSERT_TRUE(SetCommTimeouts(port, &t)); }
    // The pseudo-terminal hands written bytes over a moment later; a loaded machine may take a while.
    COMSTAT AwaitInQueue(DWORD count, DWORD& errors) {
        COMSTAT stat{};
        const auto deadline = std::chrono::steady_clock::now() + ks6test::kHangLimit;
        do {
            std::this_thread::sleep_for(1ms);
            if (!ClearCommError(port, &errors, &stat)) break;
        } while (stat.cbInQue < count && std::chrono::steady_clock::now() < deadline);
        return stat;
    }
    std::string ReadPeer(std::size_t size) {
        std::string got(size, '\0');
        std::size_t done = 0;
        while (done < size) {
            long n = line.Read(got.data() + done, size - done, ks6test::kHangLimit);
            if (n <= 0) break;
            done += std::size_t(n);
        }
        got.resize(done);
        return got;
    }

    Posix::PseudoTerminal line;
    HANDLE port = INVALID_HANDLE_VALUE;
};

TEST_F(SerialCommTest, OpensOnlyMappedPortsAndOnlyOnce) {
    struct Case {
        const char* name;
        DWORD disposition;
        DWORD error;
    };
    // clang-format off
    const Case cases[] = {
        {"\\\\.\\COM41", OPEN_EXISTING, ERROR_ACCESS_DENIED},  // already open, no sharing
        {"COM42", OPEN_EXISTING, ERROR_FILE_NOT_FOUND},         // no device mapped
        {"\\\\.\\LPT1", OPEN_EXISTING, ERROR_PATH_NOT_FOUND},
        {"\\\\.\\COM41", 2, ERROR_INVALID_PARAMETER},           // CREATE_ALWAYS
    };
    // clang-format on
    for (const auto& c : cases) {
        SetLastError(0);
        EXPECT_EQ(CreateFileA(c.name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, c.disposition, 0, nullptr),
                  INVALID_HANDLE_VALUE)
            << c.name;
        EXPECT_EQ(GetLastError(), c.error) << c.name;
    }
    ASSERT_TRUE(CloseHandle(port));
    EXPECT_FALSE(CloseHandle(port));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    port = CreateFileW(u"com41", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    EXPECT_NE(port, INVALID_HANDLE_VALUE) << "a closed port opens again, name without case";
}

TEST_F(SerialCommTest, CommStateAcceptsValidLinesAndRejectsOthers) {
    struct Case {
        DWORD baud;
        BYTE size, parity, stop;
        bool ok;
    };
    const Case cases[] = {
        {115200, 8, NOPARITY, ONESTOPBIT, true},  {9600, 8, ODDPARITY, ONESTOPBIT, true},
        {1200, 7, EVENPARITY, TWOSTOPBITS, true}, {300, 5, MARKPARITY, ONE5STOPBITS, true},
        {9600, 4, NOPARITY, ONESTOPBIT, false},   {9600, 8, 5, ONESTOPBIT, false},
        {9600, 8, NOPARITY, ONE5STOPBITS, false}, {9600, 5, NOPARITY, TWOSTOPBITS, false},
        {14400, 8, NOPARITY, ONESTOPBIT, false},  // no such line rate on this driver
    };
    for (const auto& c : cases) {
        DCB dcb{};
        ASSERT_TRUE(GetCommState(port, &dcb));
        const DCB before = dcb;
        dcb.BaudRate = c.baud;
        dcb.ByteSize = c.size;
        dcb.Parity = c.parity;
        dcb.StopBits = c.stop;
        EXPECT_EQ(SetCommState(port, &dcb), c.ok ? TRUE : FALSE) << c.baud << " " << int(c.size);
        DCB after{};
        ASSERT_TRUE(GetCommState(port, &after));
        const DCB& expected = c.ok ? dcb : before;
        EXPECT_EQ(after.BaudRate, expected.BaudRate);
        EXPECT_EQ(after.ByteSize, expected.ByteSize);
        EXPECT_EQ(after.Parity, expected.Parity);
        EXPECT_EQ(after.StopBits, expected.StopBits);
        if (!c.ok) {
            EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
        }
    }
}

TEST_F(SerialCommTest, ReadTimeoutsHaveTheirWin32Meaning) {
    char buffer[16];
    DWORD got = 99;

    // Interval MAXDWORD alone: what is waiting, at once.
    SetTimeouts({MAXDWORD, 0, 0, 0, 0});
    ASSERT_TRUE(ReadFile(port, buffer, 10, &got, nullptr));
    EXPECT_EQ(got, 0u);

    // Interval and multiplier MAXDWORD with a constant: any waiting byte ends the read at once,
    // none makes it wait the constant and return empty. Each read starts once the line holds
    // the written bytes, however long a loaded machine takes to hand them over.
    DWORD errors = 0;
    SetTimeouts({MAXDWORD, MAXDWORD, 200, 0, 0});
    ASSERT_TRUE(line.Write("ab", 2));
    ASSERT_EQ(AwaitInQueue(2, errors).cbInQue, 2u);
    ASSERT_TRUE(ReadFile(port, buffer, 10, &got, nullptr));
    EXPECT_EQ(std::string(buffer, got), "ab");
    auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(ReadFile(port, buffer, 10, &got, nullptr));
    EXPECT_EQ(got, 0u);
    EXPECT_GE(std::chrono::steady_clock::now() - start, 199ms);

    // Total time-out: fewer bytes than asked is still success.
    SetTimeouts({0, 5, 200, 0, 0});
    ASSERT_TRUE(line.Write("xyz", 3));
    ASSERT_EQ(AwaitInQueue(3, errors).cbInQue, 3u);
    ASSERT_TRUE(ReadFile(port, buffer, 5, &got, nullptr));
    EXPECT_EQ(std::string(buffer, got), "xyz");

    // Interval time-out alone: the read ends once the line falls silent after the first byte.
    SetTimeouts({30, 0, 0, 0, 0});
    ASSERT_TRUE(line.Write("12", 2));
    ASSERT_EQ(AwaitInQueue(2, errors).cbInQue, 2u);
    ASSERT_TRUE(ReadFile(port, buffer, 8, &got, nullptr));
    EXPECT_EQ(std::string(buffer, got), "12");
}

TEST_F(SerialCommTest, WritesReachThePeerAndQueuesAreCounted) {
    SetTimeouts({MAXDWORD, MAXDWORD, 50, 100, 200});
    DWORD written = 0;
    ASSERT_TRUE(WriteFile(port, "\x01\x05I\xA7\n\x04", 6, &written, nullptr));
    EXPECT_EQ(written, 6u);
    EXPECT_EQ(ReadPeer(6), std::string("\x01\x05I\xA7\n\x04", 6));

    ASSERT_TRUE(line.Write("hello", 5));
    DWORD errors = 1;
    COMSTAT stat = AwaitInQueue(5, errors);
    EXPECT_EQ(errors, 0u);
    EXPECT_EQ(stat.cbInQue, 5u);
    ASSERT_TRUE(PurgeComm(port, PURGE_RXCLEAR));
    ASSERT_TRUE(ClearCommError(port, &errors, &stat));
    EXPECT_EQ(stat.cbInQue, 0u);
    EXPECT_FALSE(PurgeComm(port, 0x100));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    ASSERT_TRUE(SetupComm(port, 5120, 5120));

    DWORD modem = 0;
    ASSERT_TRUE(GetCommModemStatus(port, &modem));
    EXPECT_TRUE(modem & MS_CTS_ON);
}

// A read takes what the line holds into the receive queue: the rest stays counted as waiting,
// comes out in order, and a purge drops it.
TEST_F(SerialCommTest, TheReceiveQueueKeepsWhatWasReadAhead) {
    SetTimeouts({0, 0, 1000, 0, 0});
    ASSERT_TRUE(line.Write("abcdef", 6));
    DWORD errors = 0;
    COMSTAT stat = AwaitInQueue(6, errors);
    ASSERT_EQ(stat.cbInQue, 6u);
    char buffer[8];
    DWORD got = 0;
    ASSERT_TRUE(ReadFile(port, buffer, 1, &got, nullptr));
    EXPECT_EQ(std::string(buffer, got), "a");
    ASSERT_TRUE(ClearCommError(port, &errors, &stat));
    EXPECT_EQ(stat.cbInQue, 5u);
    ASSERT_TRUE(ReadFile(port, buffer, 2, &got, nullptr));
    EXPECT_EQ(std::string(buffer, got), "bc");

    ASSERT_TRUE(PurgeComm(port, PURGE_RXCLEAR));
    ASSERT_TRUE(ClearCommError(port, &errors, &stat));
    EXPECT_EQ(stat.cbInQue, 0u);
    SetTimeouts({MAXDWORD, 0, 0, 0, 0});
    ASSERT_TRUE(ReadFile(port, buffer, 8, &got, nullptr));
    EXPECT_EQ(got, 0u);
}

// A read that wants more than has come takes the rest as it arrives, however the device cuts it
// into chunks; a pause longer than the interval time-out ends the read with what came before it,
// and the rest is there for the reads that follow. Chunks close together come within an interval
// that no loaded machine outlasts; before the pause, the first four chunks wait in the line when
// the read starts, and the pause lasts until that read has ended.
TEST_F(SerialCommTest, AReadCollectsARunThatComesInChunks) {
    DCB dcb{};
    ASSERT_TRUE(GetCommState(port, &dcb));
    dcb.BaudRate = 115200;
    ASSERT_TRUE(SetCommState(port, &dcb));
    struct Case {
        const char* what;
        DWORD interval;
        bool pause;   // after the fourth chunk
        DWORD first;  // bytes of the first read
    };
    const Case cases[] = {
        {"chunks close together", ks6test::kHangLimitMs, false, 160},
        {"a pause longer than the interval", 1000, true, 64},
    };
    std::string sent;
    for (char c = 'a'; c < 'a' + 10; ++c) sent += std::string(16, c);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SetTimeouts({c.interval, 0, 0, 0, 0});
        std::promise<void> firstRead;
        std::thread device([&, ended = firstRead.get_future()] {
            for (int chunk = 0; chunk < 10; ++chunk) {
                if (chunk == 4 && c.pause) ended.wait();
                line.Write(sent.data() + 16 * chunk, 16);
                if (!c.pause) std::this_thread::sleep_for(2ms);
            }
        });
        if (c.pause) {
            DWORD errors = 0;
            EXPECT_EQ(AwaitInQueue(64, errors).cbInQue, 64u);
        }
        char buffer[160];
        DWORD got = 0;
        EXPECT_TRUE(ReadFile(port, buffer, 160, &got, nullptr));
        firstRead.set_value();
        const DWORD first = got;
        std::string read(buffer, got);
        // A read with only an interval time-out waits for its first byte without end.
        while (read.size() < sent.size() && ReadFile(port, buffer, DWORD(sent.size() - read.size()), &got, nullptr) &&
               got > 0)
            read.append(buffer, got);
        device.join();
        EXPECT_EQ(first, c.first);
        EXPECT_EQ(read, sent);
    }
}

TEST_F(SerialCommTest, HungUpLineFailsReadsAndWrites) {
    SetTimeouts({MAXDWORD, MAXDWORD, 1000, 0, 0});
    line.Close();
    char byte;
    DWORD got = 7;
    EXPECT_FALSE(ReadFile(port, &byte, 1, &got, nullptr));
    EXPECT_EQ(got, 0u);
    EXPECT_EQ(GetLastError(), ERROR_BAD_COMMAND);
    DWORD written = 7;
    EXPECT_FALSE(WriteFile(port, "x", 1, &written, nullptr));
    EXPECT_EQ(written, 0u);
}

TEST_F(SerialCommTest, CallsOnAForeignHandleFail) {
    HANDLE bogus = reinterpret_cast<HANDLE>(0x1234);
    DCB dcb{};
    DWORD count = 0;
    EXPECT_FALSE(GetCommState(bogus, &dcb));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    SetLastError(0);
    EXPECT_FALSE(ReadFile(INVALID_HANDLE_VALUE, &dcb, 1, &count, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

// A port exists where its device is a serial line (a pseudo-terminal's too), also behind a link; a
// missing device and anything else under its name (a character device of another kind such as
// /dev/null, a folder, a plain file, a named pipe, a link to a folder) is none. Without the list of
// tty drivers every character device counts as a serial line.
TEST(DefaultCommConfig, AnswersWhetherThePortExists) {
    Posix::PseudoTerminal line;
    Win32::MapSerialPort(u"COM43", line.DevicePath());
    COMMCONFIG config{};
    DWORD size = 10;
    EXPECT_FALSE(GetDefaultCommConfigA("COM43", &config, &size));
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    EXPECT_EQ(size, 52u);
    EXPECT_TRUE(GetDefaultCommConfigA("COM43", &config, &size));
    EXPECT_EQ(config.dcb.BaudRate, 9600u);
    EXPECT_FALSE(GetDefaultCommConfigA("COM44", &config, &size));
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);

    ks6test::TempFolder dir("ks6-comm-config-");
    std::filesystem::create_directory(dir / "folder");
    std::ofstream(dir / "file") << "no device";
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0666), 0);
    line.LinkTo(dir / "link-to-line");
    std::filesystem::create_directory_symlink(dir / "folder", dir / "link-to-folder");
    const bool driversListed = std::ifstream("/proc/tty/drivers").peek() != EOF;
    // clang-format off
    const struct {
        std::string device;
        bool exists;
    } cases[] = {
        {dir / "link-to-line",   true},
        {"/dev/null",            !driversListed},
        {"/dev/zero",            !driversListed},
        {"/dev/no-such-tty",     false},
        {dir / "folder",         false},
        {dir / "file",           false},
        {dir / "fifo",           false},
        {dir / "link-to-folder", false},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.device);
        Win32::MapSerialPort(u"COM43", c.device);
        SetLastError(0);
        EXPECT_EQ(GetDefaultCommConfigA("COM43", &config, &size), BOOL(c.exists));
        EXPECT_EQ(GetLastError(), c.exists ? DWORD(0) : ERROR_FILE_NOT_FOUND);
    }
    Win32::MapSerialPort(u"COM43", "");
}

// A serial line is a character device in the range of a tty driver of the type "serial" or
// "pty:slave"; a console, the process's terminal, a pseudo-terminal's master and a device of no
// tty driver are none. Where the list of drivers cannot be read, or holds no driver, every
// character device is one.
TEST(SerialLine, IsADeviceOfASerialDriverOrAPseudoTerminal) {
    ks6test::TempFolder dir("ks6-tty-drivers-");
    std::ofstream(dir / "drivers") << "/dev/tty             /dev/tty        5       0 system:/dev/tty\n"
                                      "/dev/ptmx            /dev/ptmx       5       2 system\n"
                                      "usbserial            /dev/ttyUSB   188 0-511 serial\n"
                                      "serial               /dev/ttyS       4 64-111 serial\n"
                                      "pty_slave            /dev/pts      136 0-1048575 pty:slave\n"
                                      "pty_master           /dev/ptm      128 0-1048575 pty:master\n"
                                      "unknown              /dev/tty        4 1-63 console\n";
    std::ofstream(dir / "empty");
    const struct {
        const char* list;
        unsigned major, minor;
        bool serial;
    } cases[] = {
        {"drivers", 188, 0, true}, {"drivers", 188, 511, true}, {"drivers", 188, 512, false},
        {"drivers", 4, 64, true},  {"drivers", 4, 111, true},   {"drivers", 4, 63, false},
        {"drivers", 4, 1, false},  {"drivers", 136, 7, true},   {"drivers", 128, 7, false},
        {"drivers", 5, 0, false},  {"drivers", 5, 2, false},    {"drivers", 1, 3, false},
        {"missing", 1, 3, true},   {"empty", 1, 3, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.list) + " " + std::to_string(c.major) + ":" + std::to_string(c.minor));
        Win32::SetTtyDriversFile(dir / c.list);
        EXPECT_EQ(Win32::IsSerialLine(c.major, c.minor), c.serial);
    }
    Win32::SetTtyDriversFile("/proc/tty/drivers");
}

// The memory line answers each write through its function; its reads never wait.
TEST(MemorySerialLine, AnswersWritesAndNeverWaits) {
    std::string heard;
    Win32::MapSerialPortToMemory(u"COM200", [&](const std::string& written) {
        heard += written;
        return "re:" + written;
    });
    HANDLE h = CreateFileA("\\\\.\\COM200", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    COMMTIMEOUTS timeouts{MAXDWORD, MAXDWORD, 60000, 0, 0};
    ASSERT_TRUE(SetCommTimeouts(h, &timeouts));
    DWORD moved = 0;
    ASSERT_TRUE(WriteFile(h, "ab", 2, &moved, nullptr));
    EXPECT_EQ(moved, 2u);
    EXPECT_EQ(heard, "ab");
    COMSTAT stat{};
    ASSERT_TRUE(ClearCommError(h, nullptr, &stat));
    EXPECT_EQ(stat.cbInQue, 5u);

    char buffer[16] = {};
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(ReadFile(h, buffer, sizeof buffer, &moved, nullptr));
    EXPECT_EQ(std::string(buffer, moved), "re:ab");
    ASSERT_TRUE(ReadFile(h, buffer, 1, &moved, nullptr));
    EXPECT_EQ(moved, 0u);  // silence: a time-out at once
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));

    ASSERT_TRUE(WriteFile(h, "c", 1, &moved, nullptr));
    ASSERT_TRUE(PurgeComm(h, PURGE_RXCLEAR));
    ASSERT_TRUE(ClearCommError(h, nullptr, &stat));
    EXPECT_EQ(stat.cbInQue, 0u);
    EXPECT_TRUE(CloseHandle(h));

    Win32::MapSerialPortToMemory(u"COM200", {});
    EXPECT_EQ(CreateFileA("COM200", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr), INVALID_HANDLE_VALUE);
}

// Reads that could wait without end add up to the top of the range and stay there.
TEST(MemorySerialLine, WaitedTimeStopsAtTheTopOfItsRange) {
    Win32::MapSerialPortToMemory(u"COM201", [](const std::string&) { return std::string(); });
    HANDLE h = CreateFileA("COM201", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    char byte = 0;
    DWORD moved = 0;
    COMMTIMEOUTS timeouts{0, 0, 250, 0, 0};
    ASSERT_TRUE(SetCommTimeouts(h, &timeouts));
    ASSERT_TRUE(ReadFile(h, &byte, 1, &moved, nullptr));
    EXPECT_EQ(Win32::MemoryLineWaited(u"COM201"), 250u);
    timeouts = COMMTIMEOUTS{};  // no time-out: a read waits without end
    ASSERT_TRUE(SetCommTimeouts(h, &timeouts));
    const unsigned long long endless = ~0ull >> 1;
    ASSERT_TRUE(ReadFile(h, &byte, 1, &moved, nullptr));
    EXPECT_EQ(Win32::MemoryLineWaited(u"COM201"), 250 + endless);
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(ReadFile(h, &byte, 1, &moved, nullptr));
        EXPECT_EQ(moved, 0u);
        EXPECT_EQ(Win32::MemoryLineWaited(u"COM201"), ~0ull);
    }
    EXPECT_TRUE(CloseHandle(h));
    Win32::MapSerialPortToMemory(u"COM201", {});
}

}  // namespace
