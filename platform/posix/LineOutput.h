// A program's standard output as std::cout writes it: what is written goes out as soon as a line
// ends, and what one write to the stream holds (a screen of lines, handed over whole) in one write
// call; a line not yet ended waits until it ends or the stream is flushed. So nothing but such a
// line waits in the buffer when a signal ends the program.
#pragma once

#include <atomic>
#include <streambuf>
#include <string>

namespace Posix {

class CLineOutput : public std::streambuf {
public:
    // Writes to the open file descriptor, which stays the caller's.
    explicit CLineOutput(int fd) : fFd(fd) {}
    ~CLineOutput() override { Write(); }
    CLineOutput(const CLineOutput&) = delete;
    CLineOutput& operator=(const CLineOutput&) = delete;

    // Whether the last byte written was no line end: a prompt, or a progress bar redrawn in place,
    // holds the line. Safe in a signal handler.
    bool LineOpen() const { return fLineOpen.load(); }

protected:
    int overflow(int c) override;
    std::streamsize xsputn(const char* data, std::streamsize count) override;
    int sync() override;

private:
    // Writes what waits; false when the descriptor took not all of it (what is left is dropped).
    bool Write();

    int fFd;
    std::string fPending;
    std::atomic<bool> fLineOpen{false};
    static_assert(std::atomic<bool>::is_always_lock_free);
};

}  // namespace Posix
