#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <sstream>
#include <thread>

#include "framework/user/AWU_FileLogStream.h"
#include "instrument/Ks6_com_protocols.h"
#include "platform/posix/PseudoTerminal.h"
#include "platform/win32/FilePaths.h"
#include "platform/win32/MemorySerialLine.h"
#include "platform/win32/SerialPortMap.h"
#include "simulator/Simulator.h"
#include "tests/common/ReadTimeout.h"

using namespace std::chrono_literals;

namespace {

std::string Bytes(std::initializer_list<int> values) {
    std::string s;
    for (int v : values) s += char(v);
    return s;
}

TEST(Ks6Frames, RequestsCarryLengthAndChecksum) {
    struct Case {
        std::string command;
        std::string frame;
    };
    const Case cases[] = {
        {"I", Bytes({1, 5, 0x49, 0xA7, 0x0A, 0x04})},
        {Bytes({0xB3}), Bytes({1, 5, 0xB3, 0x3D, 0x0A, 0x04})},
        {Bytes({0xC8, 'A'}), Bytes({1, 6, 0xC8, 0x41, 0xE6, 0x0A, 0x04})},
        {Bytes({0xF0}), Bytes({1, 5, 0xF0, 0x00, 0x0A, 0x04})},  // sums to 256: checksum 0, not 0x100
    };
    for (const auto& c : cases) EXPECT_EQ(KS6::APCMessage::BuildFrame(c.command, 1).str(), c.frame);
}

// The instrument's side is a pseudo-terminal that answers the next request with canned bytes.
class ScriptedPort : public ::testing::Test {
protected:
    void SetUp() override {
        KS6::CCom_Port::OverrideReadTimeout(ks6test::kHangLimitMs);  // WaitOutSilence() shortens it
        Win32::MapSerialPort(u"COM61", line.DevicePath());
        port = std::make_unique<KS6::CCom_Port>(60, nullptr, 1);
        ASSERT_TRUE(port->IsGood());
    }
    void TearDown() override {
        if (peer.joinable()) peer.join();
        port.reset();
        Win32::MapSerialPort(u"COM61", "");
        KS6::CCom_Port::OverrideReadTimeout(0);
    }
    // For an answer that does not come whole: the reads wait a second for a byte.
    void WaitOutSilence() {
        KS6::CCom_Port::OverrideReadTimeout(ks6test::kSilenceWaitMs);
        port->SetTimeouts(1);
    }
    void Reply(std::string answer) {
        peer = std::thread([this, answer] {
            std::string request;
            char buffer[512];
            while (request.size() < 2 || request.size() < std::size_t(std::uint8_t(request[1])) + 1) {
                long n = line.Read(buffer, sizeof buffer, ks6test::kHangLimit);
                if (n <= 0) return;
                request.append(buffer, std::size_t(n));
            }
            line.Write(answer.data(), answer.size());
        });
    }
    // Bytes the PC sent that the peer did not read (after an answer: its acknowledgement, if any):
    // the expected count is waited for as long as a loaded machine may take to pass it on, more
    // only briefly.
    std::string SentAfter(std::size_t expected) {
        if (peer.joinable()) peer.join();
        std::string all;
        char buffer[512];
        for (long n; (n = line.Read(buffer, sizeof buffer, all.size() < expected ? ks6test::kHangLimit : 20ms)) > 0;)
            all.append(buffer, std::size_t(n));
        return all;
    }

    Posix::PseudoTerminal line;
    std::unique_ptr<KS6::CCom_Port> port;
    std::thread peer;
};

std::string Answer(int type, const std::string& lengthBytes, const std::string& data, int checksumDelta = 0) {
    std::uint8_t sum = 0;
    {
        unsigned k = type == 1 ? 4 : type == 2 ? 5 : 0;
        if (data.size() > 255) ++k;
        unsigned s = unsigned(type) + 10 + unsigned(data.size() % 256) + k;
        for (char c : data) s += std::uint8_t(c);
        sum = std::uint8_t(256 - s % 256 + checksumDelta);
    }
    return Bytes({0x06, type}) + lengthBytes + data + char(sum) + Bytes({0x0A, 0x04});
}

TEST_F(ScriptedPort, AnswersAreReadByTheirLengthAndChecksum) {
    struct Case {
        const char* what;
        std::string answer;
        bool ok;
        std::size_t dataBytes;
        bool acknowledged;
        bool waitedOut = false;  // the frame stops short
    };
    const std::string big(295, 'x');
    const Case cases[] = {
        {"type 1, L = 4: no data", Answer(1, Bytes({4}), ""), true, 0, true},
        {"type 1, L = 3: count -1, only checksum and end", Bytes({0x06, 1, 3, char(0xF2 - 2), 0x0A, 0x04}), false, 0,
         false},
        {"type 2, 01 2C: 295 bytes", Answer(2, Bytes({0x01, 0x2C}), big), true, 295, true},
        {"NAK", Bytes({0x15, 1, 5}), false, 0, false},
        {"wrong checksum", Answer(1, Bytes({6}), "AB", 1), false, 0, false},
        {"time-out in the frame", Bytes({0x06, 1, 9, 'A'}), false, 0, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.waitedOut) WaitOutSilence();
        Reply(c.answer);
        KS6::CDownloadNbOfTest command("A");
        EXPECT_EQ(command.Run(*port), c.ok);
        EXPECT_EQ(command.GetAnswerData().size(), c.dataBytes);
        EXPECT_EQ(SentAfter(c.acknowledged ? 1 : 0), c.acknowledged ? Bytes({0x06}) : "");
    }
}

TEST_F(ScriptedPort, TypeOneAnswerWithLengthThreeIsAcceptedWhenItsChecksumFits) {
    // count -1: the checksum is computed over no data with count -1 mod 256.
    unsigned s = 1 + 10 + 255 + 4;
    const std::string answer = Bytes({0x06, 1, 3, int(std::uint8_t(256 - s % 256)), 0x0A, 0x04});
    Reply(answer);
    KS6::CDownloadNbOfTest command("A");
    EXPECT_TRUE(command.Run(*port));
    EXPECT_TRUE(command.GetAnswerData().empty());
}

TEST_F(ScriptedPort, CommandsCutTheirAnswers) {
    struct Case {
        std::string data;
        int type;
        std::deque<UnicodeString> numbers;
    };
    const Case numberCases[] = {
        {Bytes({0x00, 0x07, 0x12, 0x34, 0x00, 0x00}), 2, {u"\x07", u"\x12\x34", u""}},
        {Bytes({0x00, 0x07, 0x12, 0x34, 0x00, 0x00}), 1, {}},
        {Bytes({0x00, 0x07, 0x12}), 2, {u"\x07"}},
    };
    for (const auto& c : numberCases) {
        std::string answer = c.type == 2 ? Answer(2, Bytes({0, int(c.data.size() + 5)}), c.data)
                                         : Answer(1, Bytes({int(c.data.size() + 4)}), c.data);
        Reply(answer);
        KS6::CDownloadListOfTestNb command("A");
        ASSERT_TRUE(command.Run(*port));
        std::deque<UnicodeString> numbers{u"stale"};
        command.GetTestNumbers(numbers);
        EXPECT_EQ(numbers, c.numbers);
        EXPECT_EQ(SentAfter(1), Bytes({0x06}));
    }

    struct IdentCase {
        std::string text;
        CTesterIdent ident;
    };
    const IdentCase idents[] = {
        {" KSTA640 00123  V1.20 build 7 ", {u"KSTA640", u"00123", u"V1.20 build 7", u"Brannoc Instruments"}},
        {"KSTA6", {u"KSTA6", u"", u"", u"Brannoc Instruments"}},
        {"", {}},
    };
    for (const auto& c : idents) {
        std::string answer = Answer(1, Bytes({int(c.text.size() + 4)}), c.text);
        Reply(answer);
        KS6::CIdentProtocol command;
        ASSERT_TRUE(command.Run(*port));
        CTesterIdent got = command.GetIdent();
        EXPECT_EQ(got.Model, c.ident.Model);
        EXPECT_EQ(got.SerialNo, c.ident.SerialNo);
        EXPECT_EQ(got.Firmware, c.ident.Firmware);
        EXPECT_EQ(got.Maker, c.ident.Maker);
        EXPECT_EQ(SentAfter(1), Bytes({0x06}));
    }
}

TEST_F(ScriptedPort, ShortTestNumbersAndKeysGetALeadingZero) {
    struct Case {
        std::function<bool(KS6::CCom_Port&)> run;
        std::string command;
    };
    // clang-format off
    const Case cases[] = {
        {[](KS6::CCom_Port& p) { return KS6::CDownloadHeaderOfTestNb("\x05").Run(p); }, Bytes({0xC6, 0, 5})},
        {[](KS6::CCom_Port& p) { return KS6::CDownloadHeaderOfTestNb("\x12\x34").Run(p); }, Bytes({0xC6, 0x12, 0x34})},
        {[](KS6::CCom_Port& p) { return KS6::CDownloadDataOfTestNb("\x05" "A", 1).Run(p); }, Bytes({0xC7, 0, 5, 'A'})},
    };
    // clang-format on
    WaitOutSilence();
    for (const auto& c : cases) {
        EXPECT_FALSE(c.run(*port));  // nobody answers
        const std::string frame = KS6::APCMessage::BuildFrame(c.command, 1).str();
        EXPECT_EQ(SentAfter(frame.size()), frame);
    }
}

// An answer's run waits for each byte as long as a byte read alone does, however long the whole
// run takes; a pause longer than that ends it in a time-out. The run comes in many chunks, so that
// each gap leaves a loaded machine most of the time-out while all of them add up to more; the
// pause lasts until the reader has given up.
TEST_F(ScriptedPort, ARunWaitsForEachByteAsAByteReadDoes) {
    KS6::CCom_Port::OverrideReadTimeout(2000);
    port->SetTimeouts(1);
    struct Case {
        const char* what;
        std::chrono::milliseconds gap;  // none: a pause until the run has failed
        int chunks;                     // of the ten the run wants
    };
    const Case cases[] = {
        {"longer in all than the time-out, each chunk in time", 250ms, 10},
        {"a pause longer than the time-out", 0ms, 2},
    };
    std::string sent;
    for (char c = 'a'; c < 'a' + 10; ++c) sent += std::string(15, c);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::promise<void> failed;
        peer = std::thread([&, ended = failed.get_future()] {
            for (int chunk = 0; chunk < c.chunks; ++chunk) {
                if (chunk > 0 && c.gap > 0ms) std::this_thread::sleep_for(c.gap);
                if (chunk > 0 && c.gap == 0ms) ended.wait();
                line.Write(sent.data() + 15 * chunk, 15);
            }
        });
        std::string data(sent.size(), '\0');
        if (c.chunks == 10) {
            EXPECT_TRUE(port->ReadRun(data.data(), int(data.size())));
            EXPECT_EQ(data, sent);
        } else {
            EXPECT_THROW(port->ReadRun(data.data(), int(data.size())), AWU::CTimeoutException);
        }
        failed.set_value();
        peer.join();
        port->Drain();
    }
}

// A run that the line leaves short, before its first byte or after one: the reader waits one byte
// time-out, not the line time of the length the answer promised. The memory line adds up what its
// reads would have waited on a real line.
TEST(Ks6ComPort, ARunThatFallsSilentCostsOneByteTimeOut) {
    const struct {
        const char* what;
        std::string line;
        int wanted;
    } cases[] = {
        {"silence", "", 65282},
        {"one byte, then silence", std::string(1, '\0'), 65282},
        {"a chunk, then silence", std::string(300, 'x'), 65282},
        {"the whole run", std::string(300, 'x'), 300},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Win32::MapSerialPortToMemory(u"COM82", [&c](const std::string&) { return c.line; });
        {
            KS6::CCom_Port port(81, nullptr, 0);
            port.Write("?");
            std::string data(std::size_t(c.wanted), '\0');
            if (int(c.line.size()) == c.wanted) {
                EXPECT_TRUE(port.ReadRun(data.data(), c.wanted));
                EXPECT_EQ(data, c.line);
                EXPECT_EQ(Win32::MemoryLineWaited(u"COM82"), 0u);
            } else {
                EXPECT_THROW(port.ReadRun(data.data(), c.wanted), AWU::CTimeoutException);
                EXPECT_EQ(Win32::MemoryLineWaited(u"COM82"), port.GetTimeouts().ReadTotalTimeoutConstant);
            }
        }
        Win32::MapSerialPortToMemory(u"COM82", {});
    }
}

TEST(Ks6ComPort, MissingPortThrowsPortErrorWithTheOpenError) {
    KS6::CCom_Port port(199, nullptr, 1);
    EXPECT_FALSE(port.IsOpen());
    EXPECT_EQ(port.GetLastError(), 2u);
    char byte;
    try {
        port.Read(byte);
        ADD_FAILURE() << "no exception";
    } catch (const AWU::CPortException& e) {
        EXPECT_EQ(e.GetError(), 2u);
    }
}

TEST(Ks6ComPort, ClosedLineAfterATimeOutIsAPortError) {
    KS6::CCom_Port::OverrideReadTimeout(20);
    auto line = std::make_unique<Posix::PseudoTerminal>();
    Win32::MapSerialPort(u"COM62", line->DevicePath());
    KS6::CCom_Port port(61, nullptr, 1);
    char byte;
    try {
        port.Read(byte);
        ADD_FAILURE() << "no time-out";
    } catch (const AWU::CTimeoutException& e) {
        EXPECT_NE(e.Message.Pos(u"CommTimeout"), 0);
    }
    line.reset();
    EXPECT_THROW(port.Read(byte), AWU::CPortException);
    Win32::MapSerialPort(u"COM62", "");
    KS6::CCom_Port::OverrideReadTimeout(0);
}

}  // namespace
