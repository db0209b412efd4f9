#include "platform/win32/SerialComm.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>

#include "platform/win32/LastError.h"
#include "platform/win32/MemorySerialLine.h"
#include "platform/win32/SerialPortMap.h"

namespace {

using Clock = std::chrono::steady_clock;

// The input of a memory line: what its far end answered and the PC has not read yet.
struct MemoryLine {
    Win32::MemoryLineAnswer answer;
    std::string input;
    std::u16string name;  // upper case, as mapped
};

// What the device has ready is read at once into the receive queue, as a UART driver does;
// ReadFile takes its bytes from there.
constexpr std::size_t ReceiveQueueSize = 4096;

struct CommPort {
    int fd = -1;
    std::unique_ptr<MemoryLine> memory;
    DCB dcb{};
    COMMTIMEOUTS timeouts{};
    char queue[ReceiveQueueSize];
    std::size_t queueFirst = 0;
    std::size_t queueEnd = 0;
    // The last read of the device left nothing behind: until the device is waited for, another
    // read would only find the line empty.
    bool lineDrained = false;

    std::size_t Queued() const { return queueEnd - queueFirst; }
};

std::mutex handleLock;
std::set<CommPort*> openPorts;

std::map<std::u16string, Win32::MemoryLineAnswer>& MemoryLines() {
    static std::map<std::u16string, Win32::MemoryLineAnswer> lines;
    return lines;
}

// Per mapped memory line: what its reads of an empty input would have waited on a real line.
std::map<std::u16string, unsigned long long>& MemoryLineWaits() {
    static std::map<std::u16string, unsigned long long> waits;
    return waits;
}

Win32::MemoryLineAnswer MemoryLineOf(const UnicodeString& name) {
    std::lock_guard guard(handleLock);
    auto found = MemoryLines().find(name.UpperCase().str());
    return found == MemoryLines().end() ? Win32::MemoryLineAnswer() : found->second;
}

CommPort* PortOf(HANDLE handle) {
    std::lock_guard guard(handleLock);
    auto* port = static_cast<CommPort*>(handle);
    if (openPorts.count(port) == 0) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    return port;
}

BOOL Fail(DWORD error) {
    SetLastError(error);
    return FALSE;
}

// A vanished device (unplugged adapter, closed pseudo-terminal peer) reads as a device
// that no longer understands requests, which is what Windows reports for a lost USB port.
DWORD ErrorOfErrno(int error) {
    switch (error) {
        case ENOENT:
            return ERROR_FILE_NOT_FOUND;
        case EACCES:
        case EBUSY:
        case EWOULDBLOCK:
            return ERROR_ACCESS_DENIED;
        case EIO:
        case ENXIO:
        case ENODEV:
            return ERROR_BAD_COMMAND;
        case EINVAL:
            return ERROR_INVALID_PARAMETER;
        default:
            return ERROR_GEN_FAILURE;
    }
}

struct BaudEntry {
    DWORD rate;
    speed_t speed;
};

constexpr BaudEntry baudTable[] = {
    {50, B50},       {75, B75},         {110, B110},       {134, B134},       {150, B150},
    {200, B200},     {300, B300},       {600, B600},       {1200, B1200},     {1800, B1800},
    {2400, B2400},   {4800, B4800},     {9600, B9600},     {19200, B19200},   {38400, B38400},
    {57600, B57600}, {115200, B115200}, {230400, B230400}, {460800, B460800}, {921600, B921600},
};

std::optional<speed_t> SpeedOfRate(DWORD rate) {
    for (const auto& entry : baudTable)
        if (entry.rate == rate) return entry.speed;
    return std::nullopt;
}

DWORD RateOfSpeed(speed_t speed) {
    for (const auto& entry : baudTable)
        if (entry.speed == speed) return entry.rate;
    return 9600;
}

// "\\.\COM3" and "COM3" name the same port; anything else is no serial port.
std::optional<UnicodeString> PortNameOfPath(std::u16string path) {
    if (path.rfind(u"\\\\.\\", 0) == 0) path.erase(0, 4);
    UnicodeString name(path);
    UnicodeString upper = name.UpperCase();
    if (upper.Length() < 4 || upper.SubString(1, 3) != UnicodeString(u"COM")) return std::nullopt;
    for (int i = 4; i <= upper.Length(); ++i)
        if (upper[i] < u'0' || upper[i] > u'9') return std::nullopt;
    return upper;
}

DCB DefaultDcb() {
    DCB dcb{};
    dcb.DCBlength = sizeof(DCB);
    dcb.BaudRate = 9600;
    dcb.fBinary = 1;
    dcb.ByteSize = 8;
    dcb.Parity = NOPARITY;
    dcb.StopBits = ONESTOPBIT;
    dcb.XonChar = 0x11;
    dcb.XoffChar = 0x13;
    return dcb;
}

DCB DcbOfTermios(const termios& tio) {
    DCB dcb = DefaultDcb();
    dcb.BaudRate = RateOfSpeed(cfgetospeed(&tio));
    switch (tio.c_cflag & CSIZE) {
        case CS5:
            dcb.ByteSize = 5;
            break;
        case CS6:
            dcb.ByteSize = 6;
            break;
        case CS7:
            dcb.ByteSize = 7;
            break;
        default:
            dcb.ByteSize = 8;
            break;
    }
    if (tio.c_cflag & PARENB) {
        bool odd = tio.c_cflag & PARODD;
        if (tio.c_cflag & CMSPAR)
            dcb.Parity = odd ? MARKPARITY : SPACEPARITY;
        else
            dcb.Parity = odd ? ODDPARITY : EVENPARITY;
    }
    dcb.StopBits = (tio.c_cflag & CSTOPB) ? (dcb.ByteSize == 5 ? ONE5STOPBITS : TWOSTOPBITS) : ONESTOPBIT;
    dcb.fParity = (tio.c_iflag & INPCK) ? 1 : 0;
    dcb.fOutxCtsFlow = (tio.c_cflag & CRTSCTS) ? 1 : 0;
    dcb.fOutX = (tio.c_iflag & IXON) ? 1 : 0;
    dcb.fInX = (tio.c_iflag & IXOFF) ? 1 : 0;
    return dcb;
}

// Checks the DCB the way the Windows driver does and writes it into tio.
bool ApplyDcb(const DCB& dcb, termios& tio) {
    auto speed = SpeedOfRate(dcb.BaudRate);
    if (!speed || dcb.ByteSize < 5 || dcb.ByteSize > 8 || dcb.Parity > SPACEPARITY || dcb.StopBits > TWOSTOPBITS)
        return false;
    // 1.5 stop bits exist only for 5 data bits, 2 stop bits only for 6 to 8.
    if ((dcb.StopBits == ONE5STOPBITS) != (dcb.ByteSize == 5) && dcb.StopBits != ONESTOPBIT) return false;
    static constexpr tcflag_t sizes[] = {CS5, CS6, CS7, CS8};
    tio.c_cflag &= ~(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS);
    tio.c_cflag |= sizes[dcb.ByteSize - 5] | CLOCAL | CREAD;
    switch (dcb.Parity) {
        case ODDPARITY:
            tio.c_cflag |= PARENB | PARODD;
            break;
        case EVENPARITY:
            tio.c_cflag |= PARENB;
            break;
        case MARKPARITY:
            tio.c_cflag |= PARENB | PARODD | CMSPAR;
            break;
        case SPACEPARITY:
            tio.c_cflag |= PARENB | CMSPAR;
            break;
        default:
            break;
    }
    if (dcb.StopBits != ONESTOPBIT) tio.c_cflag |= CSTOPB;
    if (dcb.fOutxCtsFlow) tio.c_cflag |= CRTSCTS;
    tio.c_iflag &= ~(INPCK | IXON | IXOFF);
    if (dcb.fParity && dcb.Parity != NOPARITY) tio.c_iflag |= INPCK;
    if (dcb.fOutX) tio.c_iflag |= IXON;
    if (dcb.fInX) tio.c_iflag |= IXOFF;
    cfsetispeed(&tio, *speed);
    cfsetospeed(&tio, *speed);
    return true;
}

HANDLE OpenPort(std::u16string path, DWORD disposition) {
    auto name = PortNameOfPath(std::move(path));
    if (!name) return SetLastError(ERROR_PATH_NOT_FOUND), INVALID_HANDLE_VALUE;
    if (disposition != OPEN_EXISTING) return SetLastError(ERROR_INVALID_PARAMETER), INVALID_HANDLE_VALUE;
    if (auto answer = MemoryLineOf(*name)) {
        auto* port = new CommPort;
        port->memory = std::make_unique<MemoryLine>(MemoryLine{std::move(answer), {}, name->UpperCase().str()});
        port->dcb = DefaultDcb();
        std::lock_guard guard(handleLock);
        openPorts.insert(port);
        return port;
    }
    std::string device = Win32::SerialPortDevice(*name);
    if (device.empty()) return SetLastError(ERROR_FILE_NOT_FOUND), INVALID_HANDLE_VALUE;
    Win32::TellPortOpen(*name, device);

    int fd = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return SetLastError(ErrorOfErrno(errno)), INVALID_HANDLE_VALUE;
    termios tio{};
    DWORD error = ERROR_SUCCESS;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0)
        error = ERROR_ACCESS_DENIED;  // opened without sharing by someone else
    else if (::tcgetattr(fd, &tio) != 0)
        error = ERROR_GEN_FAILURE;  // not a terminal device
    if (error != ERROR_SUCCESS) {
        ::close(fd);
        return SetLastError(error), INVALID_HANDLE_VALUE;
    }
    // Binary line: no echo, no line editing, no character translation; reads never block in
    // the driver, the time-outs are ours.
    cfmakeraw(&tio);
    tio.c_cflag |= CLOCAL | CREAD;
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 0;
    ::tcsetattr(fd, TCSANOW, &tio);

    auto* port = new CommPort;
    port->fd = fd;
    port->dcb = DcbOfTermios(tio);
    std::lock_guard guard(handleLock);
    openPorts.insert(port);
    return port;
}

long long MillisecondsLeft(Clock::time_point deadline) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
}

// Waits until the fd is ready for the events; a hang-up or device error without them fails.
enum class WaitResult { Ready, TimedOut, Failed };

WaitResult WaitFor(int fd, short events, long long milliseconds) {
    pollfd p{fd, events, 0};
    int timeout = milliseconds < 0 ? -1 : int(std::min<long long>(milliseconds, 1 << 30));
    int rc;
    do rc = ::poll(&p, 1, timeout);
    while (rc < 0 && errno == EINTR);
    if (rc < 0) return WaitResult::Failed;
    if (rc == 0) return WaitResult::TimedOut;
    if (p.revents & (POLLHUP | POLLERR | POLLNVAL)) {
        // A hung-up line keeps reporting input: only bytes still queued count as ready.
        int queued = 0;
        bool pending = (events & POLLIN) && ::ioctl(fd, FIONREAD, &queued) == 0 && queued > 0;
        return pending ? WaitResult::Ready : WaitResult::Failed;
    }
    return (p.revents & events) ? WaitResult::Ready : WaitResult::Failed;
}

// Time one character takes on the line: start bit, data bits, parity bit, stop bits.
std::chrono::nanoseconds CharacterTime(const DCB& dcb) {
    const unsigned halfBits =
        2 * (1 + dcb.ByteSize + (dcb.Parity != NOPARITY ? 1 : 0)) + (dcb.StopBits == TWOSTOPBITS    ? 4
                                                                     : dcb.StopBits == ONE5STOPBITS ? 3
                                                                                                    : 2);
    const unsigned long long rate = dcb.BaudRate ? dcb.BaudRate : 9600;
    return std::chrono::nanoseconds(halfBits * 500'000'000ull / rate);
}

}  // namespace

HANDLE CreateFileA(LPCSTR name, DWORD, DWORD, void*, DWORD disposition, DWORD, HANDLE) {
    if (!name) return SetLastError(ERROR_INVALID_PARAMETER), INVALID_HANDLE_VALUE;
    return OpenPort(UnicodeString(AnsiString(name)).str(), disposition);
}

HANDLE CreateFileW(LPCWSTR name, DWORD, DWORD, void*, DWORD disposition, DWORD, HANDLE) {
    if (!name) return SetLastError(ERROR_INVALID_PARAMETER), INVALID_HANDLE_VALUE;
    return OpenPort(name, disposition);
}

BOOL CloseHandle(HANDLE handle) {
    std::lock_guard guard(handleLock);
    auto* port = static_cast<CommPort*>(handle);
    if (openPorts.erase(port) == 0) return Fail(ERROR_INVALID_HANDLE);
    if (!port->memory) ::close(port->fd);
    delete port;
    return TRUE;
}

// Win32 read time-outs: interval MAXDWORD with multiplier and constant 0 returns at once
// with what is waiting; interval and multiplier MAXDWORD with a constant T returns as soon
// as any byte is there, or after T with none; otherwise the total time-out is
// multiplier x bytes + constant (none when both are 0) and the interval time-out runs
// between bytes once the first has come.
namespace {
struct ReadTimeouts {
    bool atOnce = false;
    bool firstByte = false;
    unsigned long long total = 0;  // milliseconds for the whole read, 0: none
    bool useInterval = false;
};

ReadTimeouts ReadTimeoutsOf(const COMMTIMEOUTS& t, DWORD toRead) {
    ReadTimeouts r;
    r.atOnce =
        t.ReadIntervalTimeout == MAXDWORD && t.ReadTotalTimeoutMultiplier == 0 && t.ReadTotalTimeoutConstant == 0;
    r.firstByte = t.ReadIntervalTimeout == MAXDWORD && t.ReadTotalTimeoutMultiplier == MAXDWORD &&
                  t.ReadTotalTimeoutConstant > 0 && t.ReadTotalTimeoutConstant < MAXDWORD;
    if (r.firstByte)
        r.total = t.ReadTotalTimeoutConstant;
    else if (!r.atOnce)
        r.total = (unsigned long long)t.ReadTotalTimeoutMultiplier * toRead + t.ReadTotalTimeoutConstant;
    r.useInterval = !r.firstByte && !r.atOnce && t.ReadIntervalTimeout != 0;
    return r;
}

constexpr unsigned long long WaitsForever = ~0ull >> 1;

// How long a read of toRead bytes waits by the time-outs when the line has nothing more to
// give, some bytes having come in it or none.
unsigned long long EmptyLineWait(const COMMTIMEOUTS& t, DWORD toRead, bool someCame) {
    const ReadTimeouts r = ReadTimeoutsOf(t, toRead);
    if (r.atOnce || (r.firstByte && someCame)) return 0;
    const unsigned long long whole = r.total > 0 ? r.total : WaitsForever;
    return someCame && r.useInterval ? std::min<unsigned long long>(t.ReadIntervalTimeout, whole) : whole;
}

}  // namespace

BOOL ReadFile(HANDLE handle, void* buffer, DWORD toRead, DWORD* read, void*) {
    if (read) *read = 0;
    CommPort* port = PortOf(handle);
    if (!port) return FALSE;
    if (!buffer && toRead > 0) return Fail(ERROR_INVALID_PARAMETER);
    const COMMTIMEOUTS t = port->timeouts;
    if (port->memory) {
        std::string& input = port->memory->input;
        const DWORD n = DWORD(std::min<std::size_t>(toRead, input.size()));
        std::memcpy(buffer, input.data(), n);
        input.erase(0, n);
        if (read) *read = n;
        if (n < toRead) {
            std::lock_guard guard(handleLock);
            unsigned long long& waited = MemoryLineWaits()[port->memory->name];
            const unsigned long long wait = EmptyLineWait(t, toRead, n > 0);
            waited = wait > ~0ull - waited ? ~0ull : waited + wait;  // saturates instead of wrapping
        }
        return TRUE;
    }
    const auto [atOnce, firstByte, total, useInterval] = ReadTimeoutsOf(t, toRead);
    std::optional<Clock::time_point> deadline;
    if (total > 0) deadline = Clock::now() + std::chrono::milliseconds(total);

    auto* bytes = static_cast<char*>(buffer);
    DWORD got = 0;
    DWORD gotBeforeRest = 0;
    Clock::time_point lastByte{};
    while (got < toRead) {
        if (port->Queued() > 0) {
            const std::size_t take = std::min<std::size_t>(port->Queued(), toRead - got);
            std::memcpy(bytes + got, port->queue + port->queueFirst, take);
            port->queueFirst += take;
            got += DWORD(take);
            if (firstByte) break;
            if (useInterval) lastByte = Clock::now();
            continue;
        }
        if (!port->lineDrained || atOnce) {
            ssize_t n = ::read(port->fd, port->queue, sizeof port->queue);
            if (n > 0) {
                port->queueFirst = 0;
                port->queueEnd = std::size_t(n);
                port->lineDrained = std::size_t(n) < sizeof port->queue;
                continue;
            }
            // With VMIN and VTIME 0 an empty line reads as 0 bytes; a hang-up is an error.
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
                if (read) *read = got;
                return Fail(ErrorOfErrno(errno));
            }
            port->lineDrained = true;
        }
        if (atOnce) break;
        const Clock::time_point now = Clock::now();
        std::optional<Clock::time_point> until = deadline;
        if (useInterval && got > 0) {
            const Clock::time_point interval = lastByte + std::chrono::milliseconds(t.ReadIntervalTimeout);
            if (interval <= now) break;
            until = until ? std::min(*until, interval) : interval;
        }
        if (until && *until <= now) break;
        // Once the device is sending, the rest of the read is collected in one go: the wait lasts
        // as long as the missing bytes take on the line (a receive queue's worth at most), as a
        // UART hands over its FIFO, instead of waking for every chunk of the answer. Bytes that
        // came during the wait are read before the next one; a wait that did not bring the rest
        // is followed by waiting for the device.
        if (got > gotBeforeRest) {
            gotBeforeRest = got;
            const std::size_t missing = std::min<std::size_t>(toRead - got, sizeof port->queue);
            Clock::time_point rest = now + CharacterTime(port->dcb) * missing;
            if (until) rest = std::min(rest, *until);
            std::this_thread::sleep_until(rest);
            port->lineDrained = false;
            continue;
        }
        const long long wait = until ? std::max(1ll, MillisecondsLeft(*until)) : -1;
        WaitResult ready = WaitFor(port->fd, POLLIN, wait);
        if (ready == WaitResult::Failed) {
            if (read) *read = got;
            return Fail(ERROR_BAD_COMMAND);
        }
        if (ready == WaitResult::Ready) port->lineDrained = false;
    }
    if (read) *read = got;
    return TRUE;
}

// A write time-out (multiplier x bytes + constant, none when both are 0) ends the write
// successfully with fewer bytes written.
BOOL WriteFile(HANDLE handle, const void* buffer, DWORD toWrite, DWORD* written, void*) {
    if (written) *written = 0;
    CommPort* port = PortOf(handle);
    if (!port) return FALSE;
    if (!buffer && toWrite > 0) return Fail(ERROR_INVALID_PARAMETER);
    if (port->memory) {
        port->memory->input += port->memory->answer(std::string(static_cast<const char*>(buffer), toWrite));
        if (written) *written = toWrite;
        return TRUE;
    }
    const COMMTIMEOUTS t = port->timeouts;
    std::optional<Clock::time_point> deadline;
    if (t.WriteTotalTimeoutMultiplier != 0 || t.WriteTotalTimeoutConstant != 0)
        deadline =
            Clock::now() + std::chrono::milliseconds((unsigned long long)t.WriteTotalTimeoutMultiplier * toWrite +
                                                     t.WriteTotalTimeoutConstant);
    auto* bytes = static_cast<const char*>(buffer);
    DWORD done = 0;
    while (done < toWrite) {
        ssize_t n = ::write(port->fd, bytes + done, toWrite - done);
        if (n > 0) {
            done += DWORD(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
            if (written) *written = done;
            return Fail(ErrorOfErrno(errno));
        }
        long long wait = deadline ? MillisecondsLeft(*deadline) : -1;
        if (deadline && wait <= 0) break;
        WaitResult ready = WaitFor(port->fd, POLLOUT, wait);
        if (ready == WaitResult::Failed) {
            if (written) *written = done;
            return Fail(ERROR_BAD_COMMAND);
        }
    }
    if (written) *written = done;
    return TRUE;
}

BOOL GetCommState(HANDLE handle, DCB* dcb) {
    CommPort* port = PortOf(handle);
    if (!port) return FALSE;
    if (!dcb) return Fail(ERROR_INVALID_PARAMETER);
    *dcb = port->dcb;
    return TRUE;
}

BOOL SetCommState(HANDLE handle, DCB* dcb) {
    CommPort* port = PortOf(handle);
    if (!port) return FALSE;
    if (!dcb) return Fail(ERROR_INVALID_PARAMETER);
    termios tio{};
    if (port->memory) {
        if (!ApplyDcb(*dcb, tio)) return Fail(ERROR_INVALID_PARAMETER);
        port->dcb = *dcb;
        port->dcb.DCBlength = sizeof(DCB);
        return TRUE;
    }
    if (::tcgetattr(port->fd, &tio) != 0) return Fail(ErrorOfErrno(errno));
    if (!ApplyDcb(*dcb, tio)) return Fail(ERROR_INVALID_PARAMETER);
    if (::tcsetattr(port->fd, TCSANOW, &tio) != 0) return Fail(ErrorOfErrno(errno));
    port->dcb = *dcb;
    port->dcb.DCBlength = sizeof(DCB);
    return TRUE;
}

BOOL GetCommTimeouts(HANDLE handle, COMMTIMEOUTS* timeouts) {
    CommPort* port = PortOf(handle);
    if (!port) return FALSE;
    if (!timeouts) return Fail(ERROR_INVALID_PARAMETER);
    *timeouts = port->timeouts;
    return TRUE;
}

BOOL SetCommTimeouts(HANDLE handle, COMMTIMEOUTS* timeouts) {
    CommPort* port = PortOf(handle);
    if (!port) return FALSE;
    if (!timeouts) return Fail(ERROR_INVALID_PARAMETER);
    port->timeouts = *timeouts;
    return TRUE;
}

// The tty driver's buffers have a fixed size; the wish is accepted as Windows drivers do
// when they keep their own queues.
BOOL SetupComm(HANDLE handle, DWORD, DWORD) { return PortOf(handle) ? TRUE : FALSE; }

BOOL ClearCommError(HANDLE handle, DWORD* errors, COMSTAT* stat) {
    CommPort* port = PortOf(handle);
    if (!port) return FALSE;
    int inQueue = port->memory ? int(port->memory->input.size()) : 0;
    int outQueue = 0;
    if (!port->memory && ::ioctl(port->fd, FIONREAD, &inQueue) != 0) return Fail(ErrorOfErrno(errno));
    if (::ioctl(port->fd, TIOCOUTQ, &outQueue) != 0) outQueue = 0;
    // Line errors are not kept by the tty layer once the byte is delivered; none to report.
    if (errors) *errors = 0;
    if (stat) {
        *stat = COMSTAT{};
        stat->cbInQue = DWORD(inQueue) + DWORD(port->Queued());
        stat->cbOutQue = DWORD(outQueue);
    }
    return TRUE;
}

BOOL GetCommModemStatus(HANDLE handle, DWORD* status) {
    CommPort* port = PortOf(handle);
    if (!port) return FALSE;
    if (!status) return Fail(ERROR_INVALID_PARAMETER);
    int lines = 0;
    if (port->memory || ::ioctl(port->fd, TIOCMGET, &lines) != 0) {
        if (!port->memory && errno != ENOTTY && errno != EINVAL) return Fail(ErrorOfErrno(errno));
        // A pseudo-terminal has no modem lines: it behaves like a null-modem cable whose
        // peer is always ready.
        *status = MS_CTS_ON | MS_DSR_ON;
        return TRUE;
    }
    *status = ((lines & TIOCM_CTS) ? MS_CTS_ON : 0) | ((lines & TIOCM_DSR) ? MS_DSR_ON : 0) |
              ((lines & TIOCM_RI) ? MS_RING_ON : 0) | ((lines & TIOCM_CD) ? MS_RLSD_ON : 0);
    return TRUE;
}

BOOL PurgeComm(HANDLE handle, DWORD flags) {
    CommPort* port = PortOf(handle);
    if (!port) return FALSE;
    if (flags & ~(PURGE_TXABORT | PURGE_RXABORT | PURGE_TXCLEAR | PURGE_RXCLEAR)) return Fail(ERROR_INVALID_PARAMETER);
    if (port->memory) {
        if (flags & (PURGE_RXABORT | PURGE_RXCLEAR)) port->memory->input.clear();
        return TRUE;
    }
    if (flags & (PURGE_RXABORT | PURGE_RXCLEAR)) {
        port->queueFirst = port->queueEnd = 0;
        port->lineDrained = false;
        if (::tcflush(port->fd, TCIFLUSH) != 0) return Fail(ErrorOfErrno(errno));
    }
    if ((flags & (PURGE_TXABORT | PURGE_TXCLEAR)) && ::tcflush(port->fd, TCOFLUSH) != 0)
        return Fail(ErrorOfErrno(errno));
    return TRUE;
}

BOOL GetDefaultCommConfigA(LPCSTR name, COMMCONFIG* config, DWORD* size) {
    if (!name || !size) return Fail(ERROR_INVALID_PARAMETER);
    if (*size < sizeof(COMMCONFIG) || !config) {
        *size = sizeof(COMMCONFIG);
        return Fail(ERROR_INSUFFICIENT_BUFFER);
    }
    auto portName = PortNameOfPath(UnicodeString(AnsiString(name)).str());
    if (!portName) return Fail(ERROR_FILE_NOT_FOUND);
    // A device file that is no port (Win32::PortDevice::IsPort) is none, as a missing one is.
    if (!MemoryLineOf(*portName)) {
        const std::string device = Win32::SerialPortDevice(*portName);
        if (device.empty() || !Win32::LookAtPortDevice(device).IsPort()) return Fail(ERROR_FILE_NOT_FOUND);
    }
    *config = COMMCONFIG{};
    config->dwSize = sizeof(COMMCONFIG);
    config->wVersion = 1;
    config->dcb = DefaultDcb();
    config->dwProviderSubType = 1;  // RS-232 port
    *size = sizeof(COMMCONFIG);
    return TRUE;
}

void Win32::MapSerialPortToMemory(const UnicodeString& portName, MemoryLineAnswer answer) {
    std::lock_guard guard(handleLock);
    MemoryLineWaits().erase(portName.UpperCase().str());
    if (answer)
        MemoryLines()[portName.UpperCase().str()] = std::move(answer);
    else
        MemoryLines().erase(portName.UpperCase().str());
}

unsigned long long Win32::MemoryLineWaited(const UnicodeString& portName) {
    std::lock_guard guard(handleLock);
    const auto found = MemoryLineWaits().find(portName.UpperCase().str());
    return found == MemoryLineWaits().end() ? 0 : found->second;
}
