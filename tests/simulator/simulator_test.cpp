#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "platform/posix/Process.h"
#include "platform/win32/SerialComm.h"
#include "platform/win32/SerialPortMap.h"
#include "simulator/Protocol.h"
#include "simulator/Simulator.h"
#include "simulator/Store.h"
#include "tests/common/Files.h"
#include "tests/common/HangLimit.h"
#include "tests/common/TempFolder.h"
#include "tests/e2e/AsUser.h"

namespace {

// How long a run that ends at once, before it serves the line, may take: it fails within seconds
// where it waits on something instead.
constexpr auto kEndsAtOnce = std::chrono::seconds(20);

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

// A store that the simulator takes, with nothing in it: a blank identity, no markers.
const char* const kBlankStore = R"({"identity": {"model": "", "serial": "", "firmware": ""}, "markers": []})";

std::string Bytes(std::initializer_list<int> values) {
    std::string s;
    for (int v : values) s += char(v);
    return s;
}

// A text a parser refuses, and words its refusal must hold.
struct Refusal {
    const char* text;
    const char* message;
};

template <class Error, class Parse>
void ExpectRefusals(Parse parse, std::initializer_list<Refusal> refusals) {
    for (const Refusal& refusal : refusals) {
        try {
            parse(refusal.text);
            ADD_FAILURE() << refusal.text;
        } catch (const Error& e) {
            EXPECT_NE(std::string(e.what()).find(refusal.message), std::string::npos) << e.what();
        }
    }
}

// Each store text of the cases (text, said) is refused with exactly the words said.
template <class Cases>
void ExpectStoreRefusedSaying(const Cases& cases) {
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        try {
            Sim::ParseStore(c.text);
            ADD_FAILURE() << "taken";
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(std::string(e.what()), c.said);
        }
    }
}

TEST(SimulatorStore, RejectsBrokenStoresWithTheirPlace) {
    ExpectRefusals<std::runtime_error>(
        Sim::ParseStore,
        {
            {"{", "store: not JSON: line 1, column 2: the file ends inside an object"},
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
        });
}

// A store without a key the simulator answers from is refused with the keys it lacks, and a key no
// store holds (a typo, as "marker" for "markers") by its name, with the keys that belong there: once
// such a store ran with a blank identity and no markers. A blank text and no markers are given so.
TEST(SimulatorStore, NamesAKeyItLacksOrDoesNotKnow) {
    const std::string identity = R"("identity": {"model": "KSTA640", "serial": "1", "firmware": "V1"})";
    const struct {
        std::string text;
        const char* said;
    } cases[] = {
        {"{}", "store: \"identity\" and \"markers\" are missing."},
        {"{" + identity + "}", "store: \"markers\" is missing."},
        {R"({"markers": []})", "store: \"identity\" is missing."},
        {"{" + identity + R"(, "marker": [{"letter": "A"}]})",
         "store: unknown key \"marker\": a store holds \"identity\" and \"markers\"."},
        {R"({"identity": {"model": "KSTA640"}, "markers": []})",
         "store: identity: \"serial\" and \"firmware\" are missing."},
        {R"({"identity": {"model": "K", "serial": "1", "firmware": "V", "Serial": "2"}, "markers": []})",
         "store: identity: unknown key \"Serial\": an identity holds \"model\", \"serial\" and \"firmware\"."},
        {"{" + identity + R"(, "markers": [{"letter": "A", "name": "Küche"}]})",
         "store: markers[0]: unknown key \"name\": a marker holds \"letter\", \"text\" and \"tests\"."},
        {"{" + identity + R"(, "markers": [{"letter": "A", "tests": [{"number": 1, "head": "", "data": ""}]}]})",
         "store: markers[0].tests[0]: unknown key \"head\": a test holds \"number\", \"header\" and \"data\"."},
    };
    ExpectStoreRefusedSaying(cases);
    const Sim::Store blank =
        Sim::ParseStore(R"({"identity": {"model": "", "serial": "", "firmware": ""}, "markers": []})");
    EXPECT_EQ(blank.identity.model, "");
    EXPECT_TRUE(blank.markers.empty());
}

// A text that is no JSON is told with the line and column where it goes wrong, counted in characters
// as an editor counts them, and in plain words: once it read in the parser's ("syntax error while
// parsing object key - unexpected end of input; expected string literal").
TEST(SimulatorStore, SaysWhereAndWhyATextIsNoJson) {
    const struct {
        const char* text;
        const char* said;
    } cases[] = {
        {"", "store: the file is empty."},
        {" \n", "store: the file is empty."},
        {"{\n", "store: not JSON: line 2, column 1: the file ends inside an object, before its closing \"}\"."},
        {"{\"markers\": [{\"letter\": \"A\"}",
         "store: not JSON: line 1, column 29: the file ends inside a list, before its closing \"]\"."},
        {"{\"identity\": {\"model\": \"KSTA",
         "store: not JSON: line 1, column 29: the file ends inside a text, "
         "before its closing quote."},
        {"{\"markers\": [],\n}", "store: not JSON: line 2, column 1: a key in double quotes belongs here, not \"}\"."},
        {"{\"identity\": {\"model\": \"KSTA640\"\n  \"serial\": \"1\"}}",
         "store: not JSON: line 2, column 3: \",\" or \"}\" belongs here, not a text."},
        {"{\"markers\" []}", "store: not JSON: line 1, column 12: \":\" belongs after the key here, not \"[\"."},
        {"{\"markers\": [{\"letter\": \"A\"},]}",
         "store: not JSON: line 1, column 30: a value belongs here, not \"]\"."},
        {"{\"markers\": [{} {}]}", "store: not JSON: line 1, column 17: \",\" or \"]\" belongs here, not \"{\"."},
        {"{identity: {}}",
         "store: not JSON: line 1, column 2: a key in double quotes belongs here, not \"identity\" "
         "(a text goes in double quotes; true, false and null in small letters)."},
        {"{\"markers\": nul}",
         "store: not JSON: line 1, column 13: a value belongs here, not \"nul\" (a text goes in "
         "double quotes; true, false and null in small letters)."},
        {"{\"markers\": 'A'}",
         "store: not JSON: line 1, column 13: a value belongs here, not \"'A'\" (a text goes in "
         "double quotes; true, false and null in small letters)."},
        {"{}\n{}", "store: not JSON: line 2, column 1: \"{\" follows the end of the JSON."},
        {"{\"Küche\": -x}", "store: not JSON: line 1, column 11: \"-x\" is no number."},
        {"{\"a\": 1e500}", "store: not JSON: line 1, column 7: \"1e500\" is too large a number."},
        {"{\"Küche\": 1}\nx", "store: not JSON: line 2, column 1: \"x\" follows the end of the JSON."},
        {"\xEF\xBB\xBF{\"a\": ]}", "store: not JSON: line 1, column 7: a value belongs here, not \"]\"."},
        {"{\"identity\": {\"model\": \"KSTA640\n\"}}",
         "store: not JSON: line 1, column 32: a text goes on past the end of the line: its closing quote is missing, "
         "or a line break in it must be written \\n."},
        {"{\"a\": \"\t\"}", "store: not JSON: line 1, column 8: a text holds a tab, which must be written \\t."},
        {"{\"a\": \"\x01\"}",
         "store: not JSON: line 1, column 8: a text holds a control character, which must be written \\u0001."},
        {"{\"a\": \"K\xFC\"}",
         "store: not JSON: line 1, column 9: a text holds a byte that is no UTF-8, as the store is."},
        {"{\"a\": \"\\q\"}",
         "store: not JSON: line 1, column 9: a backslash in a text stands before a character that "
         "no escape begins with (\\\", \\\\, \\/, \\b, \\f, \\n, \\r, \\t, \\u)."},
        {"[]", "store: not a JSON object."},
    };
    ExpectStoreRefusedSaying(cases);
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
    EXPECT_NO_THROW(Sim::ParseStore(R"({"identity":{"model":"Prüfgerä","serial":"","firmware":""},"markers":[]})"))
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
        // Each read wants what the simulator is to send and ends once it has it; the time-out only
        // guards against a hang.
        COMMTIMEOUTS t{0, 0, ks6test::kHangLimitMs, 0, ks6test::kHangLimitMs};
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
    Open({0, {Sim::ParseFault("nak@2"), Sim::ParseFault("checksum@3"), Sim::ParseFault("cut@4")}, Sim::Aim{5}});
    const std::string ident = Bytes({1, 5, 'I', 0xA7, 0x0A, 0x04});
    const std::string good = Exchange(ident, 36);
    ASSERT_EQ(good.size(), 36u);
    EXPECT_EQ(good.substr(0, 3), Bytes({0x06, 1, 34}));
    EXPECT_EQ(good.substr(3, 7), "KSTA640");
    EXPECT_EQ(Exchange(ident, 1), Bytes({0x15}));
    std::string bad = Exchange(ident, 36);
    ASSERT_EQ(bad.size(), 36u);
    EXPECT_EQ(std::uint8_t(bad[33]), std::uint8_t(good[33] + 1));
    EXPECT_EQ(Exchange(ident, 18), good.substr(0, 18));
    EXPECT_EQ(Exchange(ident, 36), good) << "request 5 is the last one answered, nothing after the cut half";
    DWORD done = 0;
    WriteFile(port, ident.data(), DWORD(ident.size()), &done, nullptr);
    char byte;
    EXPECT_FALSE(ReadFile(port, &byte, 1, &done, nullptr)) << "request 6 meets a vanished port";
    EXPECT_EQ(sim->Requests(), 5u);
    // What crossed the line: six requests in, the answers as sent (NAK and the cut half included).
    EXPECT_EQ(sim->BytesReceived(), 6 * ident.size());
    EXPECT_EQ(sim->BytesSent(), 36u + 1 + 36 + 18 + 36);
}

// A request frame of type 1 as the PC sends it.
std::string Request(const std::string& command) {
    return std::string{1, char(command.size() + 4)} + command + char(Sim::FrameChecksum(1, command)) + "\x0A\x04";
}

// Each fault strikes the requests it is aimed at, whatever their numbers: here the second count
// request, marker B's text, every list and the first header.
TEST_F(SimulatorLine, AimsFaultsAtRequestsByCommandAndOccurrenceOrMarker) {
    Open({0,
          {Sim::ParseFault("nak@count:2"), Sim::ParseFault("cut@text:B"), Sim::ParseFault("checksum@list"),
           Sim::ParseFault("silence@header:1")}});
    const Sim::Store store = Sim::ParseStore(storeText);
    enum Fate { Answered, Naked, Cut, BadChecksum, Silent };
    const struct {
        std::string command;
        Fate fate;
    } steps[] = {
        {Bytes({0xC8, 'A'}), Answered},
        {Bytes({0xC8, 'A'}), Naked},
        {Bytes({0xC8, 'B'}), Answered},
        {Bytes({0xB4, 'B'}), Cut},
        {Bytes({0xB4, 'A'}), Answered},
        {Bytes({0xC5, 'B'}), BadChecksum},
        {Bytes({0xC5, 'A'}), BadChecksum},
        {Bytes({0xC6, 0, 7}), Silent},
        {Bytes({0xC6, 0, 7}), Answered},
        {Bytes({0xC7, 0, 7, 'x'}), Answered},
        {"I", Answered},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(testing::PrintToString(step.command));
        const std::string good = Sim::EncodeAnswer(*Sim::AnswerCommand(store, step.command));
        std::string expected = good;
        if (step.fate == Naked) expected = Bytes({0x15});
        if (step.fate == Cut) expected.resize(good.size() / 2);
        if (step.fate == BadChecksum) expected[good.size() - 3] = char(good[good.size() - 3] + 1);
        if (step.fate == Silent) expected.clear();
        // What the fault leaves of the answer; a byte more would stand before the next answer.
        EXPECT_EQ(Exchange(Request(step.command), DWORD(expected.size())), expected);
    }
    EXPECT_EQ(sim->Requests(), std::size(steps));
}

// The line goes down on the request after the one --close-after aims at, whatever its number:
// here marker B's count, after a count and a text.
TEST_F(SimulatorLine, HangsUpAfterTheRequestItIsAimedAt) {
    Open({0, {}, Sim::ParseAim("count:B")});
    const Sim::Store store = Sim::ParseStore(storeText);
    for (const std::string& command : {Bytes({0xC8, 'A'}), Bytes({0xB4, 'B'}), Bytes({0xC8, 'B'})}) {
        const std::string good = Sim::EncodeAnswer(*Sim::AnswerCommand(store, command));
        EXPECT_EQ(Exchange(Request(command), DWORD(good.size())), good);
    }
    const std::string next = Request("I");
    DWORD done = 0;
    WriteFile(port, next.data(), DWORD(next.size()), &done, nullptr);
    char byte;
    EXPECT_FALSE(ReadFile(port, &byte, 1, &done, nullptr))
        << "the request after marker B's count meets a vanished port";
    EXPECT_EQ(sim->Requests(), 3u);
}

TEST(SimulatorFaults, ParsesKindsAndWhereTheyStrike) {
    using Sim::Command;
    const struct {
        const char* text;
        Sim::FaultKind kind;
        unsigned frame;
        std::optional<Command> command;
        unsigned occurrence;
        std::optional<char> marker;
    } valid[] = {
        {"silence", Sim::FaultKind::Silence, 0, {}, 0, {}},
        {"cut@12", Sim::FaultKind::CutFrame, 12, {}, 0, {}},
        {"checksum@header", Sim::FaultKind::BadChecksum, 0, Command::Header, 0, {}},
        {"nak@count:1", Sim::FaultKind::Nak, 0, Command::Count, 1, {}},
        {"silence@data:2", Sim::FaultKind::Silence, 0, Command::Data, 2, {}},
        {"nak@text:B", Sim::FaultKind::Nak, 0, Command::Text, 0, 'B'},
        {"nak@list:\xC3\x84", Sim::FaultKind::Nak, 0, Command::List, 0, '\xC4'},  // Ä, one byte on the line
        {"nak@identification", Sim::FaultKind::Nak, 0, Command::Identification, 0, {}},
        {"nak@markers:1", Sim::FaultKind::Nak, 0, Command::Markers, 1, {}},
    };
    for (const auto& c : valid) {
        SCOPED_TRACE(c.text);
        const Sim::Fault fault = Sim::ParseFault(c.text);
        EXPECT_EQ(fault.kind, c.kind);
        EXPECT_EQ(fault.aim.frame, c.frame);
        EXPECT_EQ(fault.aim.command, c.command);
        EXPECT_EQ(fault.aim.occurrence, c.occurrence);
        EXPECT_EQ(fault.aim.marker, c.marker);
    }

    ExpectRefusals<std::invalid_argument>(
        Sim::ParseFault,
        {
            {"noise", "\"noise\": unknown kind \"noise\" (silence, nak, checksum or cut)"},
            {"nak@0", "\"nak@0\": a request number counts from 1"},
            {"nak@99999999999", "a request number counts from 1"},
            {"nak@",
             "after \"@\" comes a request number or a request (identification, markers, text, count, list, "
             "header or data), not \"\""},
            {"nak@headers", "not \"headers\""},
            {"nak@3:1", "not \"3:1\""},
            {"nak@count:", "after \"count:\" comes N from 1 (the N-th count request) or one marker letter"},
            {"nak@count:0", "after \"count:\" comes N from 1"},
            {"nak@text:AB", "or one marker letter"},
            {"nak@text:\xE2\x98\x83", "or one marker letter"},  // not in code page 1252
            {"nak@header:B", "after \"header:\" comes N from 1 (the N-th header request)"},
            {"nak@identification:1:2", "after \"identification:\" comes N from 1"},
        });
}

// --close-after takes a fault's WHERE alone.
TEST(SimulatorFaults, ParsesWhereTheLineGoesDown) {
    using Sim::Command;
    const struct {
        const char* text;
        unsigned frame;
        std::optional<Command> command;
        unsigned occurrence;
        std::optional<char> marker;
    } valid[] = {
        {"5", 5, {}, 0, {}},
        {"header", 0, Command::Header, 0, {}},
        {"data:2", 0, Command::Data, 2, {}},
        {"list:B", 0, Command::List, 0, 'B'},
    };
    for (const auto& c : valid) {
        SCOPED_TRACE(c.text);
        const Sim::Aim aim = Sim::ParseAim(c.text);
        EXPECT_EQ(aim.frame, c.frame);
        EXPECT_EQ(aim.command, c.command);
        EXPECT_EQ(aim.occurrence, c.occurrence);
        EXPECT_EQ(aim.marker, c.marker);
    }
    ExpectRefusals<std::invalid_argument>(
        Sim::ParseAim,
        {
            {"0", "\"0\": a request number counts from 1"},
            {"",
             "\"\": WHERE is a request number or a request (identification, markers, text, count, list, header "
             "or data), not \"\""},
            {"nak@3", "not \"nak@3\""},
            {"header:B", "\"header:B\": after \"header:\" comes N from 1 (the N-th header request)"},
        });
}

// A fault or a hang-up the command line cannot aim is a usage error: said on standard error,
// status 2, before any device is opened. The help names every way to aim them.
TEST(SimulatorCommandLine, RefusesAFaultItCannotAimAndTellsHowToAim) {
    const std::string program = std::string(KS6_BINARY_DIR) + "/ks6sim";
    const std::string store = std::string(KS6_SOURCE_DIR) + "/examples/sample_store.json";
    // A fault taken by mistake would start the simulator, which runs until it is stopped.
    using ks6test::kHangLimit;
    const struct {
        const char* option;
        const char* value;
    } refused[] = {
        {"--fault", "nak@header:B"},   {"--fault", "noise@3"}, {"--fault", "nak@count:0"},
        {"--close-after", "header:B"}, {"--close-after", "0"}, {"--close-after", "headers"},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(std::string(c.option) + " " + c.value);
        const Posix::ProcessResult run =
            Posix::RunProcess(program, {store, "--fault", "nak@2", c.option, c.value}, "", kHangLimit);
        ASSERT_FALSE(run.timedOut);
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_EQ(run.output, "");
        EXPECT_EQ(run.errors.rfind("ks6sim: " + std::string(c.option) + ": \"" + c.value + "\": ", 0), 0u)
            << run.errors;
        EXPECT_NE(run.errors.find("Run with --help"), std::string::npos) << run.errors;
    }
    const Posix::ProcessResult help = Posix::RunProcess(program, {"--help"}, "", kHangLimit);
    EXPECT_EQ(help.exitCode, 0);
    for (const char* line :
         {"--fault KIND[@WHERE]", "--close-after WHERE", "  REQUEST:N       the N-th request of that kind\n",
          "identification, markers, text, count, list, header or data", "2 usage error"})
        EXPECT_NE(help.output.find(line), std::string::npos) << line << " in\n" << help.output;
}

// A store that ks6sim cannot use ends it with status 1 and one line of its own, a sentence that names
// the store and what is wrong, before any device is opened: a file that cannot be read (none there, a
// folder, one this account may not read) as much as a broken one. A store that was not there was once
// a usage error in the argument parser's words ("store: File does not exist"), status 2.
TEST(SimulatorCommandLine, AStoreItCannotUseEndsItWithStatus1AndASentence) {
    ks6test::TempFolder folder("ks6sim-store-");
    const std::string none = folder / "none.json", unreadable = folder / "unreadable.json",
                      notJson = folder / "broken.json", badField = folder / "field.json", empty = folder / "empty.json",
                      typo = folder / "typo.json";
    std::filesystem::create_directory(folder / "folder.json");
    ASSERT_TRUE(ks6test::MakePipe(folder / "pipe.json"));
    for (const auto& [file, text] :
         {std::pair{unreadable, "{}"}, std::pair{notJson, "{\n"},
          std::pair{badField, R"({"markers":[{"letter":"A"},{"letter":"A"}]})"}, std::pair{empty, "{}"},
          std::pair{typo, R"({"identity":{"model":"K","serial":"1","firmware":"V"},"marker":[]})"}})
        std::ofstream(file) << text;
    std::filesystem::permissions(unreadable, std::filesystem::perms::none);
    const struct {
        std::string store;
        std::string said;
    } cases[] = {
        {none, "ks6sim: store: " + none + ": no such file.\n"},
        {folder / "folder.json", "ks6sim: store: " + folder / "folder.json" + ": a folder, not a file.\n"},
        {folder / "pipe.json", "ks6sim: store: " + folder / "pipe.json" + ": not a plain file.\n"},
        {unreadable, "ks6sim: store: " + unreadable + ": this account may not read it.\n"},
        {notJson, "ks6sim: store: " + notJson +
                      ": not JSON: line 2, column 1: the file ends inside an object, before its closing \"}\".\n"},
        {badField, "ks6sim: store: " + badField + ": markers[1].letter: used twice.\n"},
        // Once taken in silence: it ran with a blank identity and no markers until it was stopped.
        {empty, "ks6sim: store: " + empty + ": \"identity\" and \"markers\" are missing.\n"},
        {typo, "ks6sim: store: " + typo + ": unknown key \"marker\": a store holds \"identity\" and \"markers\".\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.store);
        if (c.store == unreadable && !ks6test::CanRunAsUser()) continue;
        // Where file permissions hold: root gives up the rights that let it read any file.
        std::vector<std::string> command = ks6test::AsUser();
        // A store taken starts the simulator, which makes its link and then serves until it is
        // stopped: stopped there at once.
        const std::string link = folder / "device";
        command.insert(command.end(), {std::string(KS6_BINARY_DIR) + "/ks6sim", c.store, "--link", link});
        // A store opened would have it wait on the pipe for ever.
        const Posix::ProcessResult run =
            Posix::RunProcess(command.front(), std::vector<std::string>(command.begin() + 1, command.end()), "",
                              c.store == folder / "pipe.json" ? kEndsAtOnce : ks6test::kHangLimit, [&link] {
                                  std::error_code error;
                                  return std::filesystem::is_symlink(link, error);
                              });
        ASSERT_FALSE(run.timedOut) << "it started on the store, or waits on it";
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.output, "");
        EXPECT_EQ(run.errors, c.said);
    }
}

// --version prints the version, which is the add-in's (AddInVersionResource holds them equal), and
// ends without a store or a device.
TEST(SimulatorCommandLine, PrintsItsVersionWithoutAStore) {
    const Posix::ProcessResult run =
        Posix::RunProcess(std::string(KS6_BINARY_DIR) + "/ks6sim", {"--version"}, "", ks6test::kHangLimit);
    ASSERT_FALSE(run.timedOut);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.output, "ks6sim " + std::string(Sim::kVersion) + "\n");
    EXPECT_EQ(run.errors, "");
}

// SIGINT, SIGHUP and SIGTERM stop ks6sim alike: it ends with status 0 and takes its --link away.
// One it was started with ignored (a script's background job starts it with SIGINT so, nohup with
// SIGHUP) stays ignored: it answers on, and another of them stops it. SIGPIPE stops nothing (it once
// killed it, and the link stayed): it answers on, and a stop signal ends it as ever.
TEST(SimulatorCommandLine, StopsOnEachStopSignalUnlessItWasStartedWithItIgnoredAndNotOnSigpipe) {
    const std::string store = std::string(KS6_SOURCE_DIR) + "/examples/sample_store.json";
    const std::string identify = Bytes({1, 5, 'I', 0xA7, 0x0A, 0x04});
    const std::string identity = Sim::EncodeAnswer(*Sim::AnswerCommand(Sim::LoadStore(store), "I"));
    const struct {
        int signal;
        const char* name;  // as trap names it
        bool ignored;
    } cases[] = {{SIGINT, "INT", false}, {SIGHUP, "HUP", false},  {SIGTERM, "TERM", false}, {SIGINT, "INT", true},
                 {SIGHUP, "HUP", true},  {SIGTERM, "TERM", true}, {SIGPIPE, "PIPE", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.ignored ? "started with SIG" : "SIG") + c.name + (c.ignored ? " ignored" : ""));
        ks6test::TempFolder folder("ks6sim-signal-");
        const std::filesystem::path link = folder.Path() / "port";
        // The shell's process becomes the simulator's: its number is the simulator's.
        Posix::BackgroundProcess sim("/bin/sh", {"-c",
                                                 std::string(c.ignored ? "trap '' " + std::string(c.name) + "; " : "") +
                                                     "echo $$; exec \"$0\" \"$1\" --link \"$2\"",
                                                 std::string(KS6_BINARY_DIR) + "/ks6sim", store, link.string()});
        std::string pid, device;
        ASSERT_TRUE(sim.ReadLine(pid, ks6test::kHangLimit));
        ASSERT_TRUE(sim.ReadLine(device, ks6test::kHangLimit));
        Win32::MapSerialPort(u"COM51", device);
        HANDLE port = CreateFileA("\\\\.\\COM51", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(port, INVALID_HANDLE_VALUE);
        COMMTIMEOUTS t{0, 0, ks6test::kHangLimitMs, 0, ks6test::kHangLimitMs};
        SetCommTimeouts(port, &t);
        const auto exchange = [&] {
            DWORD done = 0;
            WriteFile(port, identify.data(), DWORD(identify.size()), &done, nullptr);
            std::string answer(identity.size(), '\0');
            ReadFile(port, answer.data(), DWORD(answer.size()), &done, nullptr);
            answer.resize(done);
            return answer;
        };
        // Answered: its handlers are set.
        EXPECT_EQ(exchange(), identity);
        ::kill(pid_t(std::stol(pid)), c.signal);
        if (c.ignored || c.signal == SIGPIPE) {
            EXPECT_EQ(exchange(), identity);
            EXPECT_EQ(exchange(), identity);
            ::kill(pid_t(std::stol(pid)), c.signal == SIGINT ? SIGTERM : SIGINT);
        }
        // Its output ends as it does.
        std::string more;
        EXPECT_FALSE(sim.ReadLine(more, ks6test::kHangLimit)) << "still running: " << more;
        CloseHandle(port);
        Win32::MapSerialPort(u"COM51", "");
        EXPECT_EQ(sim.Stop(), 0);
        EXPECT_FALSE(std::filesystem::is_symlink(link));
    }
}

// A stop signal that comes the moment a caller has read the device's line (as a script does that
// starts ks6sim and stops it again at once) ends it as any other does: status 0, its link taken away.
// Its handlers were once set only after that line, so such a signal killed it and left the link.
TEST(SimulatorCommandLine, AStopSignalRightAfterTheDevicesLineEndsItWithItsLinkTakenAway) {
    ks6test::TempFolder folder("ks6sim-first-moment-");
    const std::string store = folder / "store.json";
    std::ofstream(store) << kBlankStore;
    const std::filesystem::path link = folder.Path() / "port";
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(::strsignal(signal));
        // The moment varies from run to run: each of these few has hit it more often than not.
        for (int run = 0; run < 12; ++run) {
            // The shell's process becomes the simulator's: its number is the simulator's.
            Posix::BackgroundProcess sim("/bin/sh", {"-c", "echo $$; exec \"$0\" \"$1\" --link \"$2\"",
                                                     std::string(KS6_BINARY_DIR) + "/ks6sim", store, link.string()});
            std::string pid, device, more;
            ASSERT_TRUE(sim.ReadLine(pid, ks6test::kHangLimit));
            ASSERT_TRUE(sim.ReadLine(device, ks6test::kHangLimit));
            ::kill(pid_t(std::stol(pid)), signal);
            ASSERT_FALSE(sim.ReadLine(more, ks6test::kHangLimit)) << "still running: " << more;
            ASSERT_EQ(sim.Stop(), 0) << "run " << run;
            ASSERT_FALSE(std::filesystem::is_symlink(link)) << "run " << run;
        }
    }
}

// Nobody learns the device where its line cannot be written to standard output: a pipe whose reader
// went away (that once killed it by SIGPIPE, its link left behind), or a full disk (that once went
// unnoticed, and it served a line nobody knew). It ends with status 1 and says why, and its --link
// goes with it, as it does however its line fails.
TEST(SimulatorCommandLine, ADeviceLineThatCannotBeWrittenEndsItWithStatus1AndItsLinkTakenAway) {
    ks6test::TempFolder folder("ks6sim-output-");
    const std::string store = folder / "store.json";
    std::ofstream(store) << kBlankStore;
    const std::string link = folder / "port";
    ASSERT_TRUE(ks6test::MakePipe(folder / "pipe"));
    const struct {
        const char* output;
        // $0 ks6sim, $1 the store, $2 the link, $3 a named pipe
        const char* script;
        const char* why;
    } cases[] = {
        // The pipe opened to read and write, then to write, then the reader closed.
        {"a pipe whose reader went away",
         "exec 3<>\"$3\"; exec 4>\"$3\"; exec 3<&-; exec \"$0\" \"$1\" --link \"$2\" >&4 4>&-", "Broken pipe"},
        {"a full disk", "exec \"$0\" \"$1\" --link \"$2\" >/dev/full", "No space left on device"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.output);
        const Posix::ProcessResult run = Posix::RunProcess(
            "/bin/sh", {"-c", c.script, std::string(KS6_BINARY_DIR) + "/ks6sim", store, link, folder / "pipe"}, "",
            kEndsAtOnce);
        ASSERT_FALSE(run.timedOut) << "it serves a line nobody knows";
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.errors,
                  "ks6sim: standard output: the device's path cannot be written (" + std::string(c.why) + ").\n");
        EXPECT_FALSE(std::filesystem::is_symlink(link));
    }
}

}  // namespace
