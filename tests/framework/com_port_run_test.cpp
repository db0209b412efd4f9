#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "framework/user/AWU_ComPort.h"
#include "framework/user/AWU_FileLogStream.h"
#include "platform/win32/FilePaths.h"
#include "platform/win32/MemorySerialLine.h"
#include "tests/common/TempFolder.h"

namespace {

// A port on a memory line that answers every write with the same bytes, logging to its own file.
struct LoggedPort {
    LoggedPort(const ks6test::TempFolder& folder, const std::string& answer, int mode) {
        Win32::MapSerialPortToMemory(u"COM81", [answer](const std::string&) { return answer; });
        log = std::make_unique<AWU::CFileLogStream>(Win32::WindowsPath(folder / "traffic.log"), mode);
        port = std::make_unique<AWU::CComPort>(80, log.get());
        path = folder / "traffic.log";
        port->Write("?");
        port->LogDirection(0);
    }
    ~LoggedPort() {
        port.reset();
        log.reset();
        Win32::MapSerialPortToMemory(u"COM81", nullptr);
    }
    // What the log holds after the port's status lines.
    std::string Traffic() {
        log->Flush();
        std::ifstream in(path, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        const std::string all = text.str(), rule(64, '=');
        const auto at = all.rfind(rule);
        return at == std::string::npos ? all : all.substr(at + rule.size());
    }

    std::unique_ptr<AWU::CFileLogStream> log;
    std::unique_ptr<AWU::CComPort> port;
    std::string path;
};

// A run read leaves the log as the same bytes read one at a time do, in plain text and in RTF,
// when all come and when the line falls silent before the end.
TEST(ComPortRun, LogsWhatByteReadsLog) {
    const std::string answer = std::string("\x06\x01{ab\\}\x0A", 8) + std::string(1, '\0') + "z\x04";
    struct Case {
        int mode;
        int count;
    };
    const Case cases[] = {{0, 11}, {1, 11}, {0, 14}, {1, 14}, {1, 4}};
    for (const auto& c : cases) {
        SCOPED_TRACE("mode " + std::to_string(c.mode) + ", " + std::to_string(c.count) + " bytes");
        const bool complete = c.count <= int(answer.size());
        std::string byByte, asRun;
        {
            ks6test::TempFolder folder("ks6-run-");
            LoggedPort one(folder, answer, c.mode);
            char byte = 0;
            try {
                for (int i = 0; i < c.count; ++i) one.port->Read(byte);
                EXPECT_TRUE(complete);
            } catch (const AWU::CTimeoutException&) {
                EXPECT_FALSE(complete);
            }
            byByte = one.Traffic();
        }
        {
            ks6test::TempFolder folder("ks6-run-");
            LoggedPort run(folder, answer, c.mode);
            std::string data(std::size_t(c.count), '\0');
            try {
                int count = c.count;
                EXPECT_TRUE(run.port->Read(data.data(), count));
                EXPECT_EQ(count, c.count);
                EXPECT_TRUE(complete);
                EXPECT_EQ(data, answer.substr(0, std::size_t(c.count)));
            } catch (const AWU::CTimeoutException&) {
                EXPECT_FALSE(complete);
            }
            asRun = run.Traffic();
        }
        EXPECT_EQ(asRun, byByte);
        EXPECT_EQ(asRun.find("Timeout") != std::string::npos, !complete);
    }
}

}  // namespace
