// The instrument simulator: answers request frames on a pseudo-terminal from a store, paced
// at a line rate, with faults injected on chosen frames.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "resources/KS6_Version.h"
#include "simulator/Protocol.h"
#include "simulator/Store.h"

namespace Posix {
class PseudoTerminal;
}

namespace Sim {

// ks6sim's version: that of the add-in it is built with.
inline constexpr const char* kVersion = KS6::kFileVersion;

enum class FaultKind {
    Silence,      // no answer at all
    Nak,          // NAK instead of the answer
    BadChecksum,  // the answer with its checksum off by one
    CutFrame,     // the first half of the answer, then nothing
};

// The requests a fault or the hang-up is aimed at: every request, request N, or the requests of
// one command: all of them, its N-th, or those for one marker.
struct Aim {
    unsigned frame = 0;                             // 1-based request number; 0 = every request
    std::optional<Command> command = std::nullopt;  // only requests of this command
    unsigned occurrence = 0;                        // with a command: only its N-th request (from 1); 0 = every one
    std::optional<char> marker = std::nullopt;      // with text, count or list: only the requests for this letter

    // Whether request number `request` with these command bytes, the `nth` of its command, is
    // aimed at.
    bool Fits(unsigned request, const std::optional<std::string>& bytes, unsigned nth) const;
};

struct Fault {
    FaultKind kind;
    Aim aim = {};
};

struct Options {
    unsigned baud = 115200;  // 0 = no pacing
    std::vector<Fault> faults;
    // Answer the requests up to the first this aims at, hang up on the next; none = never.
    std::optional<Aim> closeAfter = std::nullopt;
};

// Parses where a request is aimed as the command line gives it: N, COMMAND, COMMAND:N and
// COMMAND:LETTER ("3", "header", "count:1", "text:B"); throws std::invalid_argument saying
// what is wrong.
Aim ParseAim(const std::string& text);

// Parses a fault as the command line gives it: KIND or KIND@ and an aim as above ("nak",
// "silence@3", "nak@count:1", "cut@header", "nak@text:B"); throws std::invalid_argument saying
// what is wrong.
Fault ParseFault(const std::string& text);

class Simulator {
public:
    Simulator(Store store, Options options);
    ~Simulator();
    Simulator(const Simulator&) = delete;
    Simulator& operator=(const Simulator&) = delete;

    const std::string& DevicePath() const;
    void LinkTo(const std::string& path) const;

    // Serves requests on a thread of its own until Stop or destruction.
    void Start();
    void Stop();
    // Serves requests on the calling thread until stop is set or the line is closed.
    void Run(const std::atomic<bool>& stop);

    unsigned Requests() const { return requests_; }
    unsigned AcksReceived() const { return acks_; }
    // Bytes that crossed the line in each direction, as the wire-time measure of a download.
    std::uint64_t BytesReceived() const { return bytesIn_; }
    std::uint64_t BytesSent() const { return bytesOut_; }
    bool LineClosed() const;

private:
    void Serve(const std::string& frame);
    const Fault* FaultFor(unsigned request, const std::optional<std::string>& command, unsigned occurrence) const;
    void Send(const std::string& bytes);
    bool ReadExact(std::string& into, std::size_t size);
    std::chrono::nanoseconds WireTime(std::size_t bytes) const;
    void Arrived(std::size_t bytes, bool sameFrame);

    Store store_;
    Options options_;
    std::unique_ptr<Posix::PseudoTerminal> line_;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::atomic<unsigned> requests_{0};
    std::atomic<unsigned> acks_{0};
    std::array<unsigned, kCommands> commandRequests_{};  // requests served of each command
    bool hangUp_ = false;                                // the request closeAfter aims at was served
    std::atomic<std::uint64_t> bytesIn_{0};
    std::atomic<std::uint64_t> bytesOut_{0};
    std::chrono::steady_clock::time_point lineIn_{};  // end of the wire time of the last byte received
};

}  // namespace Sim
