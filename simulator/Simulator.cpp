#include "simulator/Simulator.h"

#include <algorithm>
#include <chrono>
#include <stdexcept>

#include "platform/posix/PseudoTerminal.h"
#include "simulator/Protocol.h"

namespace Sim {
namespace {

using namespace std::chrono_literals;

struct FaultName {
    const char* name;
    FaultKind kind;
};

constexpr FaultName faultNames[] = {
    {"silence", FaultKind::Silence},
    {"nak", FaultKind::Nak},
    {"checksum", FaultKind::BadChecksum},
    {"cut", FaultKind::CutFrame},
};

}  // namespace

Fault ParseFault(const std::string& text) {
    std::string name = text.substr(0, text.find('@'));
    Fault fault{FaultKind::Silence, 0};
    bool known = false;
    for (const auto& entry : faultNames)
        if (name == entry.name) fault.kind = entry.kind, known = true;
    if (!known) throw std::invalid_argument("unknown fault: " + text);
    if (name.size() < text.size()) {
        std::string number = text.substr(name.size() + 1);
        if (number.empty() || number.find_first_not_of("0123456789") != std::string::npos || std::stoul(number) == 0)
            throw std::invalid_argument("fault request number must be 1 or more: " + text);
        fault.frame = unsigned(std::stoul(number));
    }
    return fault;
}

Simulator::Simulator(Store store, Options options)
    : store_(std::move(store)), options_(std::move(options)), line_(std::make_unique<Posix::PseudoTerminal>()) {}

Simulator::~Simulator() { Stop(); }

const std::string& Simulator::DevicePath() const { return line_->DevicePath(); }

void Simulator::LinkTo(const std::string& path) const { line_->LinkTo(path); }

bool Simulator::LineClosed() const { return !line_->IsOpen(); }

void Simulator::Start() {
    stop_ = false;
    thread_ = std::thread([this] { Run(stop_); });
}

void Simulator::Stop() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
}

void Simulator::Run(const std::atomic<bool>& stop) {
    while (!stop && line_->IsOpen()) {
        char first = 0;
        long n = line_->Read(&first, 1, 50ms);
        if (n < 0) break;
        if (n == 0) continue;
        ++bytesIn_;
        Arrived(1, false);
        if (first == ACK) {
            ++acks_;
            continue;
        }
        if (first != 1 && first != 2) continue;  // noise between frames
        std::string frame(1, first);
        if (!ReadExact(frame, 1) || !ReadExact(frame, RequestRemainder(std::uint8_t(first), std::uint8_t(frame[1]))))
            continue;
        // The line goes down on the request after the last one answered, so that answer
        // is still delivered and the next request meets a vanished port.
        if (options_.closeAfter != 0 && requests_ >= options_.closeAfter) {
            line_->Close();
            break;
        }
        Serve(frame);
    }
}

bool Simulator::ReadExact(std::string& into, std::size_t size) {
    std::size_t end = into.size() + size;
    into.resize(end);
    std::size_t done = end - size;
    while (done < end) {
        long n = line_->Read(into.data() + done, end - done, 500ms);
        if (n <= 0) return false;  // a request cut short is dropped
        done += std::size_t(n);
        bytesIn_ += std::uint64_t(n);
        Arrived(std::size_t(n), true);
    }
    return true;
}

const Fault* Simulator::FaultFor(unsigned request) const {
    for (const auto& fault : options_.faults)
        if (fault.frame == 0 || fault.frame == request) return &fault;
    return nullptr;
}

void Simulator::Serve(const std::string& frame) {
    unsigned request = ++requests_;
    auto command = CommandOfRequest(frame);
    auto answer = command ? AnswerCommand(store_, *command) : std::nullopt;
    std::string bytes = answer ? EncodeAnswer(*answer) : std::string(1, NAK);
    if (const Fault* fault = FaultFor(request)) {
        switch (fault->kind) {
            case FaultKind::Silence:
                return;
            case FaultKind::Nak:
                bytes = std::string(1, NAK);
                break;
            case FaultKind::BadChecksum:
                if (bytes.size() > 3) bytes[bytes.size() - 3] = char(bytes[bytes.size() - 3] + 1);
                break;
            case FaultKind::CutFrame:
                bytes.resize(bytes.size() / 2);
                break;
        }
    }
    Send(bytes);
}

// Ten bit times per byte (start, eight data bits, stop), so a download takes as long as on
// the real line: each chunk of an answer is handed over once its last byte's wire time has
// ended, and the answer starts only after the request has crossed the line.
void Simulator::Send(const std::string& bytes) {
    if (options_.baud == 0) {
        if (line_->Write(bytes.data(), bytes.size())) bytesOut_ += bytes.size();
        return;
    }
    // The answer follows the request's last byte on the wire, however late this thread woke.
    const auto start = lineIn_;
    constexpr std::size_t chunk = 16;
    for (std::size_t done = 0; done < bytes.size();) {
        std::size_t size = std::min(chunk, bytes.size() - done);
        std::this_thread::sleep_until(start + WireTime(done + size));
        if (!line_->Write(bytes.data() + done, size)) return;
        done += size;
        bytesOut_ += size;
    }
}

std::chrono::nanoseconds Simulator::WireTime(std::size_t bytes) const {
    return std::chrono::nanoseconds(bytes * 10'000'000'000ull / options_.baud);
}

// Bytes of the host count as received once their wire time has ended. The bytes of one request
// follow each other without a gap; a request's first byte starts when it is seen.
void Simulator::Arrived(std::size_t bytes, bool sameFrame) {
    if (options_.baud == 0) return;
    const auto now = std::chrono::steady_clock::now();
    const auto start = sameFrame || now - lineIn_ < WireTime(1) ? lineIn_ : now;
    lineIn_ = start + WireTime(bytes);
    std::this_thread::sleep_until(lineIn_);
}

}  // namespace Sim
