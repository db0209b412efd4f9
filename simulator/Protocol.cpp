/*
 * Checks request frames and builds the replies to them, without keeping any state of its own. A
 * request's first two bytes go to RequestRemainder, which tells how much more to read;
 * CommandOfRequest then verifies the whole frame and strips it to the command, AnswerCommand looks
 * up the reply in the store, and EncodeAnswer frames it. An empty result from the middle two steps
 * is what the simulator answers with a NAK.
 */
#include "simulator/Protocol.h"

#include <utility>

namespace Sim {
namespace {

std::string Padded(const std::string& text, std::size_t width) {
    std::string padded = text;
    // Also cuts text longer than the width, so the identification answer is always 8 + 8 + 14 = 30
    // bytes.
    padded.resize(width, ' ');
    return padded;
}

std::string BigEndian16(unsigned value) { return {char(value >> 8), char(value & 0xFF)}; }

Answer Record(const std::string& bytes) {
    // Type 1 carries up to 251 data bytes in its one-byte length.
    return {bytes.size() + 4 <= 255 ? 1 : 2, bytes};
}

}  // namespace

std::uint8_t FrameChecksum(int type, const std::string& data) {
    unsigned k = type == 1 ? 4 : type == 2 ? 5 : 0;
    if (data.size() > 255) ++k;
    unsigned sum = unsigned(std::int8_t(type)) + 10 + unsigned(data.size() % 256) + k;
    for (char c : data) sum += std::uint8_t(c);
    // For type 1 with the single data byte 'I' (73) the sum is 1 + 10 + 1 + 4 + 73 = 89, giving
    // 167. A sum that is already a multiple of 256 gives 256, which the cast turns into 0.
    return std::uint8_t(256 - sum % 256);
}

std::size_t RequestRemainder(std::uint8_t type, std::uint8_t length) {
    // Type 1: L = n + 4, type 2: L = n + 5; after T and L come n command bytes, C, 0A, 04.
    int n = type == 2 ? length - 5 : length - 4;
    // A type 1 length of 5 means one command byte and 4 bytes still to read. A length too small
    // for its type gives 0, and the two-byte frame left over fails the size check in
    // CommandOfRequest.
    return n < 0 ? 0 : std::size_t(n) + 3;
}

std::optional<std::string> CommandOfRequest(const std::string& frame) {
    // Five bytes are a frame with an empty command; the check also keeps the subtractions below
    // from wrapping.
    if (frame.size() < 5) return std::nullopt;
    int type = std::uint8_t(frame[0]);
    if ((type != 1 && type != 2) || RequestRemainder(type, std::uint8_t(frame[1])) + 2 != frame.size())
        return std::nullopt;
    std::string command = frame.substr(2, frame.size() - 5);
    if (std::uint8_t(frame[frame.size() - 3]) != FrameChecksum(type, command) || frame[frame.size() - 2] != 0x0A ||
        frame[frame.size() - 1] != 0x04)
        return std::nullopt;
    return command;
}

std::optional<Command> CommandOf(const std::string& command) {
    static constexpr std::pair<std::uint8_t, Command> bytes[] = {
        {'I', Command::Identification}, {0xB3, Command::Markers}, {0xB4, Command::Text}, {0xC8, Command::Count},
        {0xC5, Command::List},          {0xC6, Command::Header},  {0xC7, Command::Data},
    };
    // Arguments are not checked here: 0xB4 without a marker letter still counts as Text, though
    // AnswerCommand gives it no answer.
    if (!command.empty())
        for (const auto& [byte, which] : bytes)
            if (std::uint8_t(command[0]) == byte) return which;
    return std::nullopt;
}

std::optional<Answer> AnswerCommand(const Store& store, const std::string& command) {
    if (command.empty()) return std::nullopt;
    const auto code = std::uint8_t(command[0]);
    const std::string argument = command.substr(1);
    if (code == 'I' && argument.empty()) {
        const Identity& id = store.identity;
        return Answer{1, Padded(id.model, 8) + Padded(id.serial, 8) + Padded(id.firmware, 14)};
    }
    if (code == 0xB3 && argument.empty()) {
        std::string letters;
        for (const auto& marker : store.markers) letters += marker.letter;
        return Answer{1, letters};
    }
    if ((code == 0xB4 || code == 0xC8 || code == 0xC5) && argument.size() == 1) {
        const Marker* marker = store.FindMarker(argument[0]);
        if (!marker) return std::nullopt;
        if (code == 0xB4) return Record(std::string{marker->letter, ' '} + marker->text);
        if (code == 0xC8) {
            unsigned count = unsigned(marker->tests.size());
            // The width depends on the value: 255 tests take one byte, 300 take two, 01 2C.
            return Answer{1, count < 256 ? std::string(1, char(count)) : BigEndian16(count)};
        }
        std::string numbers;
        for (const auto& test : marker->tests) numbers += BigEndian16(test.number);
        return Answer{2, numbers};  // test numbers always come in a type-2 frame
    }
    // Header: 0xC6 and the test number; data: 0xC7, the test number and a key character.
    if ((code == 0xC6 && argument.size() == 2) || (code == 0xC7 && argument.size() == 3)) {
        // The casts keep bytes above 0x7F from turning negative where char is signed; 01 2C gives
        // 300.
        unsigned number = std::uint8_t(argument[0]) * 256u + std::uint8_t(argument[1]);
        const StoredTest* test = store.FindTest(number);
        if (!test) return std::nullopt;
        return Record(code == 0xC6 ? test->header : test->data);
    }
    return std::nullopt;
}

std::string EncodeAnswer(const Answer& answer) {
    std::string frame{ACK, char(answer.type)};
    std::size_t count = answer.data.size();
    // The length field includes the frame's constant part: 300 data bytes are sent as 305, or 01
    // 31.
    if (answer.type == 2)
        frame += BigEndian16(unsigned(count + 5));
    else
        frame += char(count + 4);
    frame += answer.data;
    frame += char(FrameChecksum(answer.type, answer.data));
    frame += "\x0A\x04";
    return frame;
}

}  // namespace Sim
