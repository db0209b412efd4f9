// The instrument's side of the frame protocol: checking a request frame and building the
// answer to its command from the store.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "simulator/Store.h"

namespace Sim {

constexpr char ACK = 0x06;
constexpr char NAK = 0x15;

// The instrument's requests, by their command byte: I, 0xB3, 0xB4, 0xC8, 0xC5, 0xC6, 0xC7.
enum class Command { Identification, Markers, Text, Count, List, Header, Data };
constexpr std::size_t kCommands = std::size_t(Command::Data) + 1;

// The request its command bytes make, by the first byte alone, or nothing for a byte the
// instrument does not know.
std::optional<Command> CommandOf(const std::string& command);

// Frame checksum: the byte that makes type, count, the constant part and the data sum to a
// multiple of 256 (k is 4 for type 1, 5 for type 2, one more above 255 data bytes).
std::uint8_t FrameChecksum(int type, const std::string& data);

// The command bytes of a complete request frame (type, length, command, checksum, 0A, 04),
// or nothing when its length or checksum is wrong.
std::optional<std::string> CommandOfRequest(const std::string& frame);

// Bytes that follow a request's first two bytes (type and length).
std::size_t RequestRemainder(std::uint8_t type, std::uint8_t length);

struct Answer {
    int type = 1;
    std::string data;
};

// The answer to a command, or nothing for a command the instrument does not know.
std::optional<Answer> AnswerCommand(const Store& store, const std::string& command);

// The answer as sent: ACK, type, length (one byte for type 1, two for type 2), data,
// checksum, 0A, 04.
std::string EncodeAnswer(const Answer& answer);

}  // namespace Sim
