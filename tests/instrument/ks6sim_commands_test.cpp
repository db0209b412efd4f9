/*
 * Runs the protocol commands over a serial port against the simulator and checks the decoded
 * answers, the acknowledgements, the handling of faults and the traffic log. Connect builds the
 * chain for each test: the simulator on a pseudo-terminal, COM71 mapped to it, an optional log
 * file and the port that writes to it. TearDown takes the chain apart from the port downwards. The
 * acknowledgement count belongs to the simulator and grows on its side of the line, so tests wait
 * for it through AcksAtLeast rather than read it at once.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <filesystem>
#include <memory>
#include <thread>

#include "framework/user/AWU_FileLogStream.h"
#include "instrument/Ks6_com_protocols.h"
#include "platform/win32/FilePaths.h"
#include "platform/win32/SerialPortMap.h"
#include "simulator/Simulator.h"
#include "simulator/Store.h"
#include "tests/common/Files.h"
#include "tests/common/HangLimit.h"
#include "tests/common/ReadTimeout.h"
#include "tests/common/TempFolder.h"

using namespace std::chrono_literals;

namespace {

// Test 4660 is 0x1234, a number of two bytes, while 7 fits in one. Marker B leaves out its test
// list altogether.
const char* const storeText = R"({
  "identity": {"model": "KSTA640", "serial": "00123456", "firmware": "V1.20"},
  "markers": [
    {"letter": "A", "text": "Kitchen", "tests": [
      {"number": 7, "header": "0A7B", "data": "01020304"},
      {"number": 4660, "header": "FF", "data": ""}
    ]},
    {"letter": "B", "text": "Garage"}
  ]
})";

// The instrument's port on COM71, served by the simulator on a pseudo-terminal.
class SimulatedInstrument : public ::testing::Test {
protected:
    void TearDown() override {
        // The port goes first because it holds a plain pointer to the log and talks to the
        // simulator. The fault test also calls TearDown by hand, so it has to bear running twice:
        // resetting an empty pointer does nothing, and removing a file that is already gone is no
        // error.
        port.reset();
        log.reset();
        sim.reset();
        Win32::MapSerialPort(u"COM71", "");
        KS6::CCom_Port::OverrideReadTimeout(0);
        if (!logPath.empty()) std::filesystem::remove(logPath);
    }
    // A logMode of -1 means no log; 0 writes plain text and 1 writes RTF.
    void Connect(Sim::Options options, int logMode = -1) {
        // Must come before the options are moved into the simulator, and before the port is opened
        // below.
        ks6test::SetReadTimeoutFor(options);
        sim = std::make_unique<Sim::Simulator>(Sim::ParseStore(storeText), std::move(options));
        sim->Start();
        Win32::MapSerialPort(u"COM71", sim->DevicePath());
        if (logMode >= 0) {
            logPath = folder_ / "traffic.log";
            log = std::make_unique<AWU::CFileLogStream>(Win32::WindowsPath(logPath), logMode);
        }
        port = std::make_unique<KS6::CCom_Port>(70, log.get(), 1);
        ASSERT_TRUE(port->IsGood());
    }
    // The simulator counts an acknowledgement when it reads it, before the next request.
    unsigned AcksAtLeast(unsigned wanted) {
        // The deadline keeps a missing acknowledgement from hanging the test. The real count is
        // returned even if it is below or above the wanted one, so callers compare for equality
        // and also notice a surplus that has arrived by then.
        const auto deadline = std::chrono::steady_clock::now() + ks6test::kHangLimit;
        while (sim->AcksReceived() < wanted && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(5ms);
        return sim->AcksReceived();
    }

    std::unique_ptr<Sim::Simulator> sim;
    ks6test::TempFolder folder_{"ks6-sim-traffic-"};
    std::string logPath;
    std::unique_ptr<AWU::CFileLogStream> log;
    std::unique_ptr<KS6::CCom_Port> port;
};

TEST_F(SimulatedInstrument, EveryCommandReadsTheStore) {
    Connect({0, {}});

    KS6::CIdentProtocol ident;
    ASSERT_TRUE(ident.Run(*port));
    EXPECT_EQ(ident.GetIdent().Model, u"KSTA640");
    EXPECT_EQ(ident.GetIdent().SerialNo, u"00123456");
    EXPECT_EQ(ident.GetIdent().Firmware, u"V1.20");
    EXPECT_EQ(ident.GetIdent().Maker, u"Brannoc Instruments");

    KS6::CDownloadListOfMarkers markers;
    ASSERT_TRUE(markers.Run(*port));
    std::deque<char> letters;
    markers.GetMarkers(letters);
    EXPECT_EQ(letters, (std::deque<char>{'A', 'B'}));

    KS6::CDownloadStringFirstMarker text("A");
    ASSERT_TRUE(text.Run(*port));
    EXPECT_EQ(text.GetAnswer(), u"Kitchen");

    KS6::CDownloadNbOfTest count("A");
    ASSERT_TRUE(count.Run(*port));
    EXPECT_EQ(count.GetAnswerData(), CharList{2});

    KS6::CDownloadListOfTestNb numbers("A");
    ASSERT_TRUE(numbers.Run(*port));
    std::deque<UnicodeString> got;
    numbers.GetTestNumbers(got);
    // The leading zero byte of 7 is dropped, leaving one character; 4660 keeps both bytes, 0x12
    // and 0x34.
    EXPECT_EQ(got, (std::deque<UnicodeString>{u"\x07", u"\x12\x34"}));

    KS6::CDownloadHeaderOfTestNb header("\x07");
    ASSERT_TRUE(header.Run(*port));
    EXPECT_EQ(header.GetAnswerData(), (CharList{0x0A, 0x7B}));
    // The same two bytes read as text: 0x0A is the line feed and 0x7B the opening brace.
    EXPECT_EQ(header.GetAnswer(), u"\n{");

    // The literal is split because a hex escape takes every hex digit that follows: written in one
    // piece, \x07A would be the single character 0x7A.
    KS6::CDownloadDataOfTestNb data(
        "\x07"
        "A",
        1);
    ASSERT_TRUE(data.Run(*port));
    EXPECT_EQ(data.GetAnswerData(), (CharList{1, 2, 3, 4}));

    // Seven commands have succeeded so far: identification, markers, text, count, test numbers,
    // header and data.
    EXPECT_EQ(AcksAtLeast(7), 7u) << "every accepted answer is acknowledged";
    KS6::CDownloadHeaderOfTestNb unknown("\x09");
    EXPECT_FALSE(unknown.Run(*port)) << "the instrument refuses a test it does not hold";
}

TEST_F(SimulatedInstrument, FaultyAnswersFailUnacknowledgedWithATraceAndTheNextCommandWorks) {
    struct Case {
        const char* fault;
        std::string trace;
    };
    const std::string timeout = "###### Timeout: CommTimeout -- Timeout: reading CHAR ######\r\n";
    // Each trace is what the plain text log must contain. The correct checksum of this
    // identification is 0x1A, as the traffic log tests show, so the faulty one appears as x1B. The
    // cut answer stops inside the serial number, one digit short, and the time-out follows
    // directly.
    const Case cases[] = {
        {"silence@identification:1", "TD->PC: " + timeout},
        {"nak@identification:1", "TD->PC: x15"},
        {"checksum@identification:1", "x1Bx0Ax04###### Checksum error ######\r\n"},
        {"cut@identification:1", "KSTA640 0012345" + timeout},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fault);
        // The fault hits only the first identification, so the same command can succeed on the
        // second try over the same port.
        Connect({0, {Sim::ParseFault(c.fault)}}, 0);
        KS6::CIdentProtocol failed;
        EXPECT_FALSE(failed.Run(*port));
        // A failed run must leave no partial result, even when part of the answer was received, as
        // in the cut case.
        EXPECT_EQ(failed.GetIdent().Model, u"");
        EXPECT_TRUE(failed.GetAnswerData().empty());
        EXPECT_NE(ks6test::FileBytes(logPath).find(c.trace), std::string::npos) << ks6test::FileBytes(logPath);

        KS6::CIdentProtocol next;  // leftovers of the bad answer are drained first
        EXPECT_TRUE(next.Run(*port));
        EXPECT_EQ(next.GetIdent().Model, u"KSTA640");
        EXPECT_EQ(AcksAtLeast(1), 1u) << "only the good answer is acknowledged";
        // Run by hand so that the next case gets a new simulator, whose acknowledgement count
        // starts again at 0, and a new log file.
        TearDown();
        SetUp();
    }
}

TEST_F(SimulatedInstrument, VanishedPortIsAPortError) {
    // The line is to vanish after two commands: both succeed, and the third must throw a port
    // error instead of just returning false.
    Connect({0, {}, Sim::Aim{2}});
    EXPECT_TRUE(KS6::CIdentProtocol().Run(*port));
    EXPECT_TRUE(KS6::CDownloadListOfMarkers().Run(*port));
    KS6::CDownloadNbOfTest third("A");
    try {
        third.Run(*port);
        ADD_FAILURE() << "no port error";
    } catch (const AWU::CPortException& e) {
        EXPECT_NE(e.GetError(), 0u);
    }
}

// The log from the end of the port status block: one identification exchange.
std::string ExchangeLogged(const std::string& all) {
    const std::string rule = std::string(64, '=');
    const auto at = all.rfind(rule);
    // Searches from the end, because the rule of 64 equals signs may occur more than once and only
    // the text after the last one is wanted. Without a rule the result is empty, which fails the
    // comparison in the calling test.
    return at == std::string::npos ? "" : all.substr(at + rule.size());
}

TEST_F(SimulatedInstrument, TrafficLogOfOneExchangeInPlainText) {
    Connect({0, {}}, 0);
    ASSERT_TRUE(KS6::CIdentProtocol().Run(*port));
    // Port and log are closed before the file is read, the port first because it still points to
    // the log.
    port.reset();
    log.reset();
    const std::string dashes(34, '-');
    // Control bytes appear as x and two hex digits, other bytes as they are. The quote after x01
    // is the length byte, 0x22 = 34, which is 30 data bytes plus 4. The serial number fills its
    // eight characters, so the firmware follows without a space. The acknowledgement sent after
    // the answer is not logged.
    EXPECT_EQ(ExchangeLogged(ks6test::FileBytes(logPath)),
              "\r\n" + dashes + "\r\nPC->TD: x01x05I\xA7x0Ax04" + dashes +
                  "\r\nTD->PC: x06x01\"KSTA640 00123456V1.20         x1Ax0Ax04");
}

TEST_F(SimulatedInstrument, TrafficLogOfOneExchangeInRtf) {
    Connect({0, {}}, 1);
    ASSERT_TRUE(KS6::CIdentProtocol().Run(*port));
    port.reset();
    log.reset();
    // The format switches for readable bytes and for control bytes, one pair for each direction. A
    // switch is written even when nothing follows it, which is why toData stands directly before
    // toHex at the start of the request.
    const std::string toData = "\\highlight5\\cf3\\b ", toHex = "\\highlight1\\cf5\\b ";
    const std::string fromData = "\\highlight6\\cf4\\b0 ", fromHex = "\\highlight1\\cf6\\b ";
    // The closing brace at the end of the expected text completes the RTF document, so the file is
    // compared only after the log object is gone.
    EXPECT_EQ(ExchangeLogged(ks6test::FileBytes(logPath)),
              "\\par\r\n" + toData + toHex + "0105" + toData + "I\xA7" + toHex + "0A04" + fromData + fromHex + "0601" +
                  fromData + "\"KSTA640 00123456V1.20         " + fromHex + "1A0A04}");
}

}  // namespace
