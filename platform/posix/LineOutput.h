// A program's standard output as std::cout writes it: what is written goes out as soon as a line
// ends, and what one write to the stream holds (a screen of lines, handed over whole) in one write
// call; a line not yet ended waits until it ends or the stream is flushed. So nothing but such a
// line waits in the buffer when a signal ends the program. Standard input from the terminal that
// shows the output, read a byte at a time, tells it when the terminal's echo of Enter ended its line.
// A line of another writer (standard error on the same terminal) is kept off the line this output
// left open: CLinesBeside. Once the reader of a pipe it writes to has gone away, it takes what is
// written and drops it, so that the program runs on without its output.
#pragma once

#include <atomic>
#include <cstdint>
#include <streambuf>
#include <string>

namespace Posix {

class CLineOutput : public std::streambuf {
public:
    // Writes to the open file descriptor, which stays the caller's.
    explicit CLineOutput(int fd);
    ~CLineOutput() override { Write(); }
    CLineOutput(const CLineOutput&) = delete;
    CLineOutput& operator=(const CLineOutput&) = delete;

    // Whether the last byte written was no line end: a prompt, or a progress bar redrawn in place,
    // holds the line. Safe in a signal handler.
    bool LineOpen() const { return fLineOpen.load(); }
    // The line was ended where this buffer does not see it: the terminal echoed the Enter of an
    // answer typed after the last write.
    void LineEnded() { fLineOpen = false; }

    // Before a line of another writer: the line left open (a progress bar redrawn in place, a
    // prompt) is cleared on a terminal, to be shown again by Restore once that line has ended, and
    // ended elsewhere. False where no line was open.
    bool SetAside();
    void Restore();

    // A signal whose handler must know the line, and came while a write was under way (its bytes
    // not yet counted), is held: true, and the handler returns. The write, cut short by the signal
    // or done, counts what went out, drops the rest and hands the signal (the first one held, with
    // its siginfo code) to the function given. Safe in a signal handler.
    bool HoldSignal(int signal, int code);
    void OnHeldSignal(void (*handler)(int signal, int code)) { fOnHeld = handler; }

protected:
    int overflow(int c) override;
    std::streamsize xsputn(const char* data, std::streamsize count) override;
    int sync() override;

private:
    // Writes what waits; false when the descriptor took not all of it (what is left is dropped).
    bool Write();

    int fFd;
    bool fTerminal;
    // A pipe whose reader went away (EPIPE, with SIGPIPE not ending the program): from then on what
    // is written is dropped, and counts as written.
    bool fReaderGone = false;
    std::string fPending;
    std::atomic<bool> fLineOpen{false};
    // On a terminal, what it shows of the open line: the bytes written after the last line end or
    // carriage return; and what SetAside cleared of it.
    std::string fOpenText, fAside;
    static_assert(std::atomic<bool>::is_always_lock_free);
    // 0 while no write is under way, kWriting while one is; a held signal adds its number (bits
    // 1 to 8) and code (the high half).
    static constexpr std::uint64_t kWriting = 1;
    std::atomic<std::uint64_t> fWriteState{0};
    static_assert(std::atomic<std::uint64_t>::is_always_lock_free);
    void (*fOnHeld)(int signal, int code) = nullptr;
};

// Passes another stream's lines to its buffer, each on a line of its own: where the output left a
// line open, it is set aside before the line and shown again after it (CLineOutput::SetAside). A
// line goes out when it ends or the stream is flushed.
class CLinesBeside : public std::streambuf {
public:
    // Both buffers stay the caller's; without an output the lines just pass.
    CLinesBeside(std::streambuf* target, CLineOutput* output) : fTarget(target), fOutput(output) {}
    ~CLinesBeside() override { Pass(true); }
    CLinesBeside(const CLinesBeside&) = delete;
    CLinesBeside& operator=(const CLinesBeside&) = delete;

protected:
    int overflow(int c) override;
    std::streamsize xsputn(const char* data, std::streamsize count) override;
    int sync() override;

private:
    void Pass(bool lineEnded);

    std::streambuf* fTarget;
    CLineOutput* fOutput;
    std::string fPending;
    bool fAside = false;  // the output's line is set aside until this line ends
};

// Standard input as std::cin reads it from a terminal that is also the output's: a byte at a time,
// so nothing waits in a buffer where a poll of the descriptor misses it. The Enter of a line typed
// after the last write (none waited when its reading began), with the terminal echoing it, ended
// the output's line.
class CTerminalInput : public std::streambuf {
public:
    // Reads the open file descriptor, which stays the caller's.
    CTerminalInput(int fd, CLineOutput& output) : fFd(fd), fOutput(output) {}
    CTerminalInput(const CTerminalInput&) = delete;
    CTerminalInput& operator=(const CTerminalInput&) = delete;

protected:
    int_type underflow() override;

private:
    int fFd;
    CLineOutput& fOutput;
    char fByte = 0;
    bool fLineStart = true;
    bool fTypedAhead = false;  // the line being read was complete when its reading began
};

}  // namespace Posix
