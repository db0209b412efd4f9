// A pseudo-terminal pair for the simulator and the tests: the master side is ours, the
// device path of the slave side is what a serial port is mapped to.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>

namespace Posix {

class PseudoTerminal {
public:
    // Opens a master in raw mode and keeps one handle on the slave, so the line stays up
    // while clients open and close it. Throws std::system_error on failure.
    PseudoTerminal();
    ~PseudoTerminal();
    PseudoTerminal(const PseudoTerminal&) = delete;
    PseudoTerminal& operator=(const PseudoTerminal&) = delete;

    const std::string& DevicePath() const { return devicePath_; }
    // Our handle on the slave side: a terminal, as a program's output on one is.
    int SlaveHandle() const { return slave_; }

    // Writes all bytes; false when the line is gone.
    bool Write(const void* data, std::size_t size);
    // Reads what is there, waiting at most timeout for the first byte; returns the bytes read
    // (0 on a time-out), -1 when the line is gone or closed.
    long Read(void* buffer, std::size_t size, std::chrono::milliseconds timeout);
    // Hangs the line up: clients then read an error, as from an unplugged adapter.
    void Close();
    bool IsOpen() const { return master_ >= 0; }

    // Creates (or replaces) a symbolic link at path that points to the device.
    void LinkTo(const std::string& path) const;

private:
    int master_ = -1;
    int slave_ = -1;
    std::string devicePath_;
};

}  // namespace Posix
