#include "simulator/Simulator.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <iterator>
#include <stdexcept>
#include <utility>

#include "platform/posix/PseudoTerminal.h"
#include "platform/rtl/Strings.h"
#include "simulator/Protocol.h"

namespace Sim {
namespace {

using namespace std::chrono_literals;

constexpr std::pair<const char*, FaultKind> faultNames[] = {
    {"silence", FaultKind::Silence},
    {"nak", FaultKind::Nak},
    {"checksum", FaultKind::BadChecksum},
    {"cut", FaultKind::CutFrame},
};

// As the README's answer table names the requests.
constexpr std::pair<const char*, Command> commandNames[] = {
    {"identification", Command::Identification},
    {"markers", Command::Markers},
    {"text", Command::Text},
    {"count", Command::Count},
    {"list", Command::List},
    {"header", Command::Header},
    {"data", Command::Data},
};

[[noreturn]] void Refuse(const std::string& text, const std::string& what) {
    throw std::invalid_argument("\"" + text + "\": " + what);
}

bool Digits(const std::string& text) {
    return !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
}

// A count from 1: digits only, not 0, within unsigned.
std::optional<unsigned> Ordinal(const std::string& digits) {
    unsigned value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (error != std::errc() || end != digits.data() + digits.size() || value == 0) return std::nullopt;
    return value;
}

// The one code page 1252 byte a marker letter given in UTF-8 stands for.
std::optional<char> MarkerLetter(const std::string& utf8) {
    const std::u16string text = UnicodeString::FromUtf8(utf8).str();
    unsigned char byte = 0;
    if (text.size() != 1 || !Utf16ToCp1252(text[0], byte)) return std::nullopt;
    return char(byte);
}

// The aim written after a fault's "@" or given to --close-after; `text` is what the user wrote,
// `lead` says where the aim stands in it.
Aim AimAt(const std::string& text, const std::string& where, const char* lead) {
    Aim aim;
    if (Digits(where)) {
        const auto number = Ordinal(where);
        if (!number) Refuse(text, "a request number counts from 1");
        aim.frame = *number;
        return aim;
    }
    const std::size_t colon = where.find(':');
    const std::string command = where.substr(0, colon);
    const auto request = std::find_if(std::begin(commandNames), std::end(commandNames),
                                      [&](const auto& entry) { return command == entry.first; });
    if (request == std::end(commandNames))
        Refuse(text, std::string(lead) +
                         " a request number or a request (identification, markers, text, count, list, header or "
                         "data), not \"" +
                         where + "\"");
    aim.command = request->second;
    if (colon == std::string::npos) return aim;

    // A count takes precedence: a marker whose letter is a digit is aimed at by its count.
    const std::string which = where.substr(colon + 1);
    const bool ofMarker = aim.command == Command::Text || aim.command == Command::Count || aim.command == Command::List;
    if (const auto occurrence = Ordinal(which))
        aim.occurrence = *occurrence;
    else if (const auto letter = ofMarker && !Digits(which) ? MarkerLetter(which) : std::nullopt)
        aim.marker = *letter;
    else
        Refuse(text, "after \"" + command + ":\" comes N from 1 (the N-th " + command + " request)" +
                         (ofMarker ? " or one marker letter" : ""));
    return aim;
}

}  // namespace

bool Aim::Fits(unsigned request, const std::optional<std::string>& bytes, unsigned nth) const {
    if (frame != 0 && frame != request) return false;
    if (command && command != (bytes ? CommandOf(*bytes) : std::nullopt)) return false;
    if (occurrence != 0 && occurrence != nth) return false;
    if (marker && (bytes->size() != 2 || (*bytes)[1] != *marker)) return false;
    return true;
}

Aim ParseAim(const std::string& text) { return AimAt(text, text, "WHERE is"); }

Fault ParseFault(const std::string& text) {
    const std::size_t at = text.find('@');
    const std::string kind = text.substr(0, at);
    const auto named = std::find_if(std::begin(faultNames), std::end(faultNames),
                                    [&](const auto& entry) { return kind == entry.first; });
    if (named == std::end(faultNames)) Refuse(text, "unknown kind \"" + kind + "\" (silence, nak, checksum or cut)");
    Fault fault{named->second};
    if (at != std::string::npos) fault.aim = AimAt(text, text.substr(at + 1), "after \"@\" comes");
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
        // The line goes down on the request after the one closeAfter aims at, so that answer
        // is still delivered and the next request meets a vanished port.
        if (hangUp_) {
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

// The first fault that strikes this request, the `occurrence`-th of its command.
const Fault* Simulator::FaultFor(unsigned request, const std::optional<std::string>& command,
                                 unsigned occurrence) const {
    for (const auto& fault : options_.faults)
        if (fault.aim.Fits(request, command, occurrence)) return &fault;
    return nullptr;
}

void Simulator::Serve(const std::string& frame) {
    unsigned request = ++requests_;
    auto command = CommandOfRequest(frame);
    const std::optional<Command> which = command ? CommandOf(*command) : std::nullopt;
    const unsigned occurrence = which ? ++commandRequests_[std::size_t(*which)] : 0;
    if (options_.closeAfter && options_.closeAfter->Fits(request, command, occurrence)) hangUp_ = true;
    auto answer = command ? AnswerCommand(store_, *command) : std::nullopt;
    std::string bytes = answer ? EncodeAnswer(*answer) : std::string(1, NAK);
    if (const Fault* fault = FaultFor(request, command, occurrence)) {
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
