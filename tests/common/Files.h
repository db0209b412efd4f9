// Whole-file reads for tests that compare what was written byte for byte, and named pipes and
// sockets for tests of readers and writers that must never open one.
#pragma once

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <cstring>
#include <string>

namespace ks6test {

// Every byte of the file; empty when it cannot be opened.
inline std::string FileBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A named pipe at the path, which blocks whoever opens it to read; false when it cannot be made.
inline bool MakePipe(const std::filesystem::path& path) { return ::mkfifo(path.c_str(), 0600) == 0; }

// Lets go of whoever waits on the named pipe at the path, reading or opening it to read: some
// bytes written, then the end. A test that finds a reader held calls it, so that it fails rather
// than hangs.
inline void FreePipe(const std::filesystem::path& path) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK);
    if (fd < 0) return;
    const std::string bytes(4096, '\0');
    [[maybe_unused]] const auto written = ::write(fd, bytes.data(), bytes.size());
    ::close(fd);
}

// A socket bound to the path, closed again: its name stays; false when it cannot be made.
inline bool MakeSocket(const std::filesystem::path& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.native().size() >= sizeof address.sun_path) return false;
    std::strcpy(address.sun_path, path.c_str());
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    const bool bound = fd >= 0 && ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    if (fd >= 0) ::close(fd);
    return bound;
}

}  // namespace ks6test
