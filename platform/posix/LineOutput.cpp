/*
 * Keeps track of whether the last line of standard output stands open, across three stream
 * buffers. Output gathers in fPending and leaves through Write, which notes how the line ended and
 * shares one atomic state word with the signal handler. Another writer's text is passed on between
 * SetAside and Restore, and terminal input reports an echoed Enter through LineEnded.
 */
#include "platform/posix/LineOutput.h"

#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace Posix {

CLineOutput::CLineOutput(int fd) : fFd(fd), fTerminal(isatty(fd) == 1) {}

int CLineOutput::overflow(int c) {
    if (c == traits_type::eof()) return traits_type::not_eof(c);
    fPending += char(c);
    return c != '\n' || Write() ? c : traits_type::eof();
}

// A newline anywhere sends all that waits: "a\nb" goes out whole and leaves the line open after b.
std::streamsize CLineOutput::xsputn(const char* data, std::streamsize count) {
    fPending.append(data, std::size_t(count));
    return !std::memchr(data, '\n', std::size_t(count)) || Write() ? count : 0;
}

int CLineOutput::sync() { return Write() ? 0 : -1; }

bool CLineOutput::Write() {
    if (fReaderGone) {
        fPending.clear();
        return true;
    }
    fWriteState = kWriting;
    std::size_t done = 0;
    while (done < fPending.size()) {
        const ssize_t n = write(fFd, fPending.data() + done, fPending.size() - done);
        if (n > 0) done += std::size_t(n);
        if (n < 0 && errno == EPIPE) fReaderGone = true;
        // A held signal ends the program: what did not go out is not waited for.
        if (fWriteState != kWriting || n == 0 || (n < 0 && errno != EINTR)) break;
    }
    if (done > 0) fLineOpen = fPending[done - 1] != '\n';
    // Only a terminal's open line is drawn again (SetAside).
    if (done > 0 && fTerminal) {
        // Only bytes that went out count: "ok\n50%" with done 6 finds the newline at 2 and keeps
        // the 3 bytes "50%".
        const std::size_t end = fPending.find_last_of("\r\n", done - 1);
        if (end == std::string::npos)
            fOpenText.append(fPending, 0, done);
        else
            fOpenText.assign(fPending, end + 1, done - end - 1);
    }
    const bool written = done == fPending.size() || fReaderGone;
    fPending.clear();
    // Reading the held signal and ending the write are one atomic step, so no signal slips in
    // between. The line state is settled and fPending emptied before, as fOnHeld may not return.
    const std::uint64_t held = fWriteState.exchange(0);
    if (held != kWriting && fOnHeld) fOnHeld(int(held >> 1 & 0xff), int(std::uint32_t(held >> 32)));
    return written;
}

bool CLineOutput::SetAside() {
    Write();
    if (!fLineOpen) return false;
    if (fTerminal) {
        // Copied before the erase sequence goes out, because its carriage return makes Write
        // replace fOpenText.
        fAside = fOpenText;
        fPending += "\r\x1b[K";
        Write();
        // The cursor stands at the start of an empty line.
        fLineOpen = false;
    } else {
        fPending += '\n';
        Write();
    }
    return true;
}

void CLineOutput::Restore() {
    if (fAside.empty()) return;
    fPending += fAside;
    fAside.clear();
    Write();
}

int CLinesBeside::overflow(int c) {
    if (c == traits_type::eof()) return traits_type::not_eof(c);
    fPending += char(c);
    if (c == '\n') Pass(true);
    return c;
}

std::streamsize CLinesBeside::xsputn(const char* data, std::streamsize count) {
    fPending.append(data, std::size_t(count));
    // Only the last byte decides, so the output's line is not restored behind an unfinished one.
    if (!fPending.empty() && fPending.back() == '\n') Pass(true);
    return count;
}

int CLinesBeside::sync() {
    Pass(false);
    return fTarget->pubsync();
}

// A flush in mid-line keeps fAside set: "war", a flush, then "ning\n" sets the line aside once and
// restores it once, after the newline.
void CLinesBeside::Pass(bool lineEnded) {
    if (!fPending.empty()) {
        if (!fAside && fOutput) fAside = fOutput->SetAside();
        fTarget->sputn(fPending.data(), std::streamsize(fPending.size()));
        fTarget->pubsync();
        fPending.clear();
    }
    if (lineEnded && fAside) {
        fOutput->Restore();
        fAside = false;
    }
}

bool CLineOutput::HoldSignal(int signal, int code) {
    std::uint64_t state = fWriteState;
    // Signal 2 with code 128 gives 5 in the low half and 128 in the high one; Write gets 2 back
    // from 5 >> 1.
    const std::uint64_t held = std::uint64_t(std::uint32_t(code)) << 32 | std::uint64_t(signal & 0xff) << 1 | kWriting;
    while (state == kWriting && !fWriteState.compare_exchange_weak(state, held)) {
    }
    // Not writing: the handler may go on; a signal held before this one goes first.
    return state != 0;
}

CTerminalInput::int_type CTerminalInput::underflow() {
    if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
    // A line typed ahead was echoed before what was written since: it ends nothing now. (A
    // terminal counts only complete lines here.)
    int waiting = 0;
    if (fLineStart) fTypedAhead = ioctl(fFd, FIONREAD, &waiting) == 0 && waiting > 0;
    ssize_t n;
    do n = read(fFd, &fByte, 1);
    while (n < 0 && errno == EINTR);
    if (n != 1) return traits_type::eof();
    setg(&fByte, &fByte, &fByte + 1);
    fLineStart = fByte == '\n';
    termios modes{};
    // With echo off, as for a password, Enter shows nothing and the line stays open, unless ECHONL
    // echoes the newline alone.
    if (fLineStart && !fTypedAhead && tcgetattr(fFd, &modes) == 0 && (modes.c_lflag & ICANON) &&
        (modes.c_lflag & (ECHO | ECHONL)))
        fOutput.LineEnded();
    return traits_type::to_int_type(fByte);
}

}  // namespace Posix
