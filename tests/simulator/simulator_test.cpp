#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "platform/win32/SerialComm.h"
#include "platform/win32/SerialPortMap.h"
#include "simulator/Protocol.h"
#include "simulator/Simulator.h"
#include "simulator/Store.h"

namespace {

const char* const storeText = R"({
  "identity": {"model": "KSTA640", "serial": "00123456", "firmware": "V1.20"},
  "markers": [
    {"letter": "A", "text": "Küche", "tests": [
      {"number": 7, "header": "0A 0B", "data": "01020304"},
      {"number": 4660, "header": "FF", "data": ""}
    ]},
    {"letter": "B", "text": "Büro – Lager"}
  ]
})";

std::string Bytes(std::initializer_list<int> values) {
    std::string s;
    for (int v : values) s += char(v);
    return s;
}

TEST(SimulatorStore, RejectsBrokenStoresWithTheirPlace) {
    struct Case {
        const char* json;
        const char* message;
    };
    const Case cases[] = {
        {"{", "store: file"},
        {R"({"markers":[{"letter":"AB"}]})", "markers[0].letter"},
        {R"({"markers":[{"letter":"A"},{"letter":"A"}]})", "markers[1].letter: used twice"},
        {R"({"markers":[{"letter":"A","tests":[{"number":256,"header":"","data":""}]}]})", "tests[0].number"},
        {R"({"markers":[{"letter":"A","tests":[{"number":1,"header":"0G","data":""}]}]})", "not a hex digit"},
        {R"({"markers":[{"letter":"A","tests":[{"number":1,"header":"0"}]}]})", "odd number"},
        {R"({"identity":{"model":"123456789"}})", "identity.model: longer than 8"},
        // Texts go on the line in code page 1252: what it lacks is refused, where it stands.
        {R"({"markers":[{"letter":"A"},{"letter":"B","text":"Küche ☃"}]})",
         "store: markers[1].text: character 7 \"☃\" (U+2603) is not in code page 1252"},
        {R"({"identity":{"firmware":"V1 😀"}})", "identity.firmware: character 4 \"😀\" (U+1F600) is not"},
        {R"({"markers":[{"letter":"Ω"}]})", "markers[0].letter: character 1 \"Ω\" (U+03A9)"},
    };
    for (const auto& c : cases) {
        try {
            Sim::ParseStore(c.json);
            ADD_FAILURE() << c.json;
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
    }
}

TEST(SimulatorProtocol, AnswersEveryCommandFromTheStore) {
    const Sim::Store store = Sim::ParseStore(storeText);
    struct Case {
        std::string command;
        int type;
        std::string data;
    };
    const Case cases[] = {
        {"I", 1, "KSTA640 00123456V1.20         "},
        {Bytes({0xB3}), 1, "AB"},
        {Bytes({0xB4, 'A'}), 1,
         "A K\xFC"
         "che"},
        {Bytes({0xB4, 'B'}), 1, "B B\xFCro \x96 Lager"},  // the dash is 0x96 in code page 1252
        {Bytes({0xC8, 'A'}), 1, Bytes({2})},
        {Bytes({0xC5, 'A'}), 2, Bytes({0, 7, 0x12, 0x34})},
        {Bytes({0xC5, 'B'}), 2, ""},
        {Bytes({0xC6, 0, 7}), 1, Bytes({0x0A, 0x0B})},
        {Bytes({0xC7, 0x12, 0x34, 'x'}), 1, ""},
    };
    for (const auto& c : cases) {
        auto answer = Sim::AnswerCommand(store, c.command);
        ASSERT_TRUE(answer) << int(std::uint8_t(c.command[0]));
        EXPECT_EQ(answer->type, c.type);
        EXPECT_EQ(answer->data, c.data);
    }
    EXPECT_FALSE(Sim::AnswerCommand(store, Bytes({0xC8, 'Z'})));
    EXPECT_FALSE(Sim::AnswerCommand(store, Bytes({0xC6, 0, 8})));
    EXPECT_FALSE(Sim::AnswerCommand(store, Bytes({0x99})));
    EXPECT_NO_THROW(Sim::ParseStore(R"({"identity":{"model":"Prüfgerä"}})"))
        << "eight characters, one byte each on the line";
}

TEST(SimulatorProtocol, FramesCarryZeroSumChecksums) {
    EXPECT_EQ(Sim::CommandOfRequest(Bytes({1, 5, 'I', 0xA7, 0x0A, 0x04})), "I");
    EXPECT_EQ(Sim::CommandOfRequest(Bytes({1, 6, 0xC8, 'A', 0xE6, 0x0A, 0x04})), Bytes({0xC8, 'A'}));
    EXPECT_FALSE(Sim::CommandOfRequest(Bytes({1, 5, 'I', 0xA8, 0x0A, 0x04})));
    EXPECT_FALSE(Sim::CommandOfRequest(Bytes({1, 6, 'I', 0xA7, 0x0A, 0x04})));

    std::string frame = Sim::EncodeAnswer({1, "AB"});
    EXPECT_EQ(frame.substr(0, 3), Bytes({0x06, 1, 6}));
    unsigned sum = 0;
    for (std::size_t i = 1; i < frame.size() - 1; ++i) sum += std::uint8_t(frame[i]);
    EXPECT_EQ(sum % 256, 0u) << "type, length, data, checksum and 0A sum to 0";

    std::string big = Sim::EncodeAnswer({2, std::string(295, 'x')});
    EXPECT_EQ(big.substr(0, 4), Bytes({0x06, 2, 0x01, 0x2C}));
    EXPECT_EQ(big.size(), 1 + 1 + 2 + 295 + 1 + 2u);
}

class SimulatorLine : public ::testing::Test {
protected:
    void Open(Sim::Options options) {
        sim = std::make_unique<Sim::Simulator>(Sim::ParseStore(storeText), std::move(options));
        sim->Start();
        Win32::MapSerialPort(u"COM51", sim->DevicePath());
        port = CreateFileA("\\\\.\\COM51", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(port, INVALID_HANDLE_VALUE);
        COMMTIMEOUTS t{0, 0, 1000, 0, 1000};  // generous for loaded machines; only a cut answer waits it out
        SetCommTimeouts(port, &t);
    }
    void TearDown() override {
        if (port != INVALID_HANDLE_VALUE) CloseHandle(port);
        Win32::MapSerialPort(u"COM51", "");
    }
    std::string Exchange(const std::string& request, DWORD expect) {
        DWORD done = 0;
        WriteFile(port, request.data(), DWORD(request.size()), &done, nullptr);
        std::string answer(expect, '\0');
        ReadFile(port, answer.data(), expect, &done, nullptr);
        answer.resize(done);
        return answer;
    }

    std::unique_ptr<Sim::Simulator> sim;
    HANDLE port = INVALID_HANDLE_VALUE;
};

TEST_F(SimulatorLine, AnswersAndInjectsFaultsOnChosenRequests) {
    Open({0, {Sim::ParseFault("nak@2"), Sim::ParseFault("checksum@3"), Sim::ParseFault("cut@4")}, 5});
    const std::string ident = Bytes({1, 5, 'I', 0xA7, 0x0A, 0x04});
    const std::string good = Exchange(ident, 36);
    ASSERT_EQ(good.size(), 36u);
    EXPECT_EQ(good.substr(0, 3), Bytes({0x06, 1, 34}));
    EXPECT_EQ(good.substr(3, 7), "KSTA640");
    EXPECT_EQ(Exchange(ident, 1), Bytes({0x15}));
    std::string bad = Exchange(ident, 36);
    ASSERT_EQ(bad.size(), 36u);
    EXPECT_EQ(std::uint8_t(bad[33]), std::uint8_t(good[33] + 1));
    EXPECT_EQ(Exchange(ident, 36).size(), 18u);
    EXPECT_EQ(Exchange(ident, 36), good) << "request 5 is the last one answered";
    DWORD done = 0;
    WriteFile(port, ident.data(), DWORD(ident.size()), &done, nullptr);
    char byte;
    EXPECT_FALSE(ReadFile(port, &byte, 1, &done, nullptr)) << "request 6 meets a vanished port";
    EXPECT_EQ(sim->Requests(), 5u);
    // What crossed the line: six requests in, the answers as sent (NAK and the cut half included).
    EXPECT_EQ(sim->BytesReceived(), 6 * ident.size());
    EXPECT_EQ(sim->BytesSent(), 36u + 1 + 36 + 18 + 36);
}

TEST(SimulatorFaults, ParsesKindsAndRequestNumbers) {
    EXPECT_EQ(Sim::ParseFault("silence").frame, 0u);
    EXPECT_EQ(Sim::ParseFault("cut@12").frame, 12u);
    EXPECT_EQ(Sim::ParseFault("checksum").kind, Sim::FaultKind::BadChecksum);
    EXPECT_THROW(Sim::ParseFault("noise"), std::invalid_argument);
    EXPECT_THROW(Sim::ParseFault("nak@0"), std::invalid_argument);
    EXPECT_THROW(Sim::ParseFault("nak@x"), std::invalid_argument);
}

}  // namespace
