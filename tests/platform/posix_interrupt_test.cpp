#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <csignal>
#include <cstdlib>
#include <iostream>
#include <string>

#include "platform/posix/Interrupt.h"

namespace {

// A terminal as a user has it (echo on, control characters echoed as "^C"): the test reads what
// the program shows and types on the other end.
class Terminal {
public:
    Terminal() {
        master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (master_ >= 0 && ::grantpt(master_) == 0 && ::unlockpt(master_) == 0) device_ = ::ptsname(master_);
    }
    ~Terminal() {
        if (master_ >= 0) ::close(master_);
    }
    Terminal(const Terminal&) = delete;
    Terminal& operator=(const Terminal&) = delete;

    const std::string& Device() const { return device_; }
    void Type(const std::string& keys) const {
        EXPECT_EQ(::write(master_, keys.data(), keys.size()), ssize_t(keys.size()));
    }
    // What the screen shows until it ends with the text, or until the program has let go of the
    // terminal; at most 10 s.
    std::string ReadUntil(const std::string& end) {
        for (int waited = 0; !shown_.ends_with(end) && waited < 10000; waited += 10) {
            pollfd p{master_, POLLIN, 0};
            if (::poll(&p, 1, 10) <= 0) continue;
            char bytes[256];
            const ssize_t n = ::read(master_, bytes, sizeof bytes);
            if (n <= 0) break;  // EIO: nobody holds the terminal any more
            shown_.append(bytes, std::size_t(n));
        }
        return shown_;
    }

private:
    int master_ = -1;
    std::string device_;
    std::string shown_;
};

// Text as the terminal shows it: each line ends with CR LF.
std::string OnScreen(std::string text) {
    for (std::size_t at = 0; (at = text.find('\n', at)) != std::string::npos; at += 2) text.insert(at, 1, '\r');
    return text;
}

// A program on the terminal writes the text, then gets Ctrl-C typed on the terminal or a stop
// request from outside (SIGTERM), held back until the terminal shows what the signal made it echo.
// Its outcome line stands on a line of its own: after the line is ended where the text left it open
// or the terminal echoed "^C" after it, with no empty line before it otherwise.
TEST(StopSignals, TheOutcomeLineFollowsTheTerminalsLastLineWithoutAnEmptyLine) {
    const struct {
        std::string written;
        bool ctrlC;
        std::string after;  // what the terminal shows after it
        int status;
    } cases[] = {
        {"a line\n", true, "^C\ninterrupted\n", 130},
        {"> ", true, "^C\ninterrupted\n", 130},
        {"a line\n", false, "terminated\n", 143},
        {"> ", false, "\nterminated\n", 143},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.written + (c.ctrlC ? ", Ctrl-C" : ", SIGTERM"));
        Terminal terminal;
        ASSERT_FALSE(terminal.Device().empty());
        int go[2];
        ASSERT_EQ(::pipe(go), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // A session of its own, whose controlling terminal this is: Ctrl-C there reaches it.
            ::setsid();
            const int tty = ::open(terminal.Device().c_str(), O_RDWR);
            if (tty < 0 || ::dup2(tty, STDOUT_FILENO) < 0) ::_exit(90);
            Posix::ExitOnStopSignals("", {{{"interrupted"}, {"hung up"}, {"terminated"}}});
            {
                Posix::CStopHold hold(true);
                std::cout << c.written << std::flush;
                char byte;
                while (::read(go[0], &byte, 1) < 0 && errno == EINTR) {
                }
            }
            ::_exit(91);  // no signal came
        }
        ::close(go[0]);
        terminal.ReadUntil(OnScreen(c.written));
        if (c.ctrlC) {
            terminal.Type("\x03");
            terminal.ReadUntil("^C");
        } else {
            ::kill(child, SIGTERM);
        }
        EXPECT_EQ(::write(go[1], "x", 1), 1);
        ::close(go[1]);
        const std::string shown = OnScreen(c.written + c.after);
        EXPECT_EQ(terminal.ReadUntil(shown), shown);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), c.status);
    }
}

}  // namespace
