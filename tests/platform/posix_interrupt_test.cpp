#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstddef>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>

#include "platform/posix/Interrupt.h"
#include "platform/win32/FileApi.h"
#include "tests/common/AwaitSleep.h"
#include "tests/common/HangLimit.h"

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
    // terminal; at most the hang limit.
    std::string ReadUntil(const std::string& end) {
        const auto deadline = std::chrono::steady_clock::now() + ks6test::kHangLimit;
        while (!shown_.ends_with(end) && std::chrono::steady_clock::now() < deadline) {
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

// What a child that writes to a pipe as its standard output showed, with its exit status: it runs
// body with the stop signals' lines "interrupted", "hung up", "terminated", and exits 91 after it.
// The signal given is ignored from its start.
struct CChildEnd {
    std::string shown;
    int status = -1;
};
CChildEnd RunChild(void (*body)(), int ignored = 0) {
    CChildEnd end;
    int out[2];
    if (::pipe(out) != 0) return end;
    const pid_t child = ::fork();
    if (child < 0) return end;
    if (child == 0) {
        if (::dup2(out[1], STDOUT_FILENO) < 0 || (ignored != 0 && ::signal(ignored, SIG_IGN) == SIG_ERR)) ::_exit(90);
        Posix::ExitOnStopSignals("", {{{"interrupted"}, {"hung up"}, {"terminated"}}});
        body();
        ::_exit(91);
    }
    ::close(out[1]);
    char bytes[256];
    // Until the child lets go of the pipe, at most the hang limit.
    for (pollfd p{out[0], POLLIN, 0}; ::poll(&p, 1, int(ks6test::kHangLimitMs)) == 1;) {
        const ssize_t n = ::read(out[0], bytes, sizeof bytes);
        if (n <= 0) break;
        end.shown.append(bytes, std::size_t(n));
    }
    ::close(out[0]);
    int status = 0;
    EXPECT_TRUE(ks6test::WaitForChild(child, status))
        << "the child ran past the hang limit, or it cannot be waited for";
    if (WIFEXITED(status)) end.status = WEXITSTATUS(status);
    return end;
}

// Where the program's answer comes from, if it reads one after the text.
enum class Answer {
    None,
    Typed,       // typed on the terminal once the text shows
    TypedAhead,  // typed on the terminal before it
    Unechoed,    // typed on a terminal that echoes nothing
    Piped,       // from a pipe: nothing is echoed
};

// A program on the terminal (its standard input there too, unless a pipe) writes the text and
// may read an answer, then gets Ctrl-C typed on the terminal or a stop request from outside
// (SIGTERM), held back until the terminal shows what the signal made it echo. Its outcome line
// stands on a line of its own: after the line is ended where the text left it open or the terminal
// echoed "^C" after it, with no empty line before it otherwise; the echo of an answer's Enter
// typed after the prompt ended the prompt's line.
TEST(StopSignals, TheOutcomeLineFollowsTheTerminalsLastLineWithoutAnEmptyLine) {
    const struct {
        std::string written;
        Answer answer;
        bool ctrlC;
        std::string shown;  // what the terminal shows in the end
        int status;
    } cases[] = {
        {"a line\n", Answer::None, true, "a line\n^C\ninterrupted\n", 130},
        {"> ", Answer::None, true, "> ^C\ninterrupted\n", 130},
        {"a line\n", Answer::None, false, "a line\nterminated\n", 143},
        {"> ", Answer::None, false, "> \nterminated\n", 143},
        {"> ", Answer::Typed, false, "> 3\nterminated\n", 143},
        {"> ", Answer::TypedAhead, false, "3\n> \nterminated\n", 143},
        {"> ", Answer::Unechoed, false, "> \nterminated\n", 143},
        {"> ", Answer::Piped, false, "> \nterminated\n", 143},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown);
        Terminal terminal;
        ASSERT_FALSE(terminal.Device().empty());
        int go[2], ready[2], piped[2];
        ASSERT_EQ(::pipe(go), 0);
        ASSERT_EQ(::pipe(ready), 0);
        ASSERT_EQ(::pipe(piped), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // A session of its own, whose controlling terminal this is: Ctrl-C there reaches it.
            ::setsid();
            const int tty = ::open(terminal.Device().c_str(), O_RDWR);
            if (tty < 0 || ::dup2(tty, STDOUT_FILENO) < 0) ::_exit(90);
            if (::dup2(c.answer == Answer::Piped ? piped[0] : tty, STDIN_FILENO) < 0) ::_exit(90);
            if (c.answer == Answer::Unechoed) {
                termios modes{};
                if (::tcgetattr(tty, &modes) != 0) ::_exit(90);
                modes.c_lflag &= ~tcflag_t(ECHO);
                if (::tcsetattr(tty, TCSANOW, &modes) != 0) ::_exit(90);
            }
            Posix::ExitOnStopSignals("", {{{"interrupted"}, {"hung up"}, {"terminated"}}});
            {
                Posix::CStopHold hold(true);
                char byte;
                if (::write(ready[1], "r", 1) != 1) ::_exit(90);
                while (::read(go[0], &byte, 1) < 0 && errno == EINTR) {
                }
                std::cout << c.written << std::flush;
                std::string line;
                if (c.answer != Answer::None && (!std::getline(std::cin, line) || line != "3")) ::_exit(92);
                while (::read(go[0], &byte, 1) < 0 && errno == EINTR) {
                }
            }
            ::_exit(91);  // no signal came
        }
        ::close(go[0]);
        ::close(ready[1]);
        ::close(piped[0]);
        char byte;
        ASSERT_EQ(::read(ready[0], &byte, 1), 1);
        if (c.answer == Answer::TypedAhead) {
            terminal.Type("3\n");
            terminal.ReadUntil(OnScreen("3\n"));
        }
        if (c.answer == Answer::Piped) {
            EXPECT_EQ(::write(piped[1], "3\n", 2), 2);
        }
        EXPECT_EQ(::write(go[1], "x", 1), 1);
        terminal.ReadUntil(OnScreen(c.written));
        if (c.answer == Answer::Typed || c.answer == Answer::Unechoed) {
            // Typed once the program waits for it, not ahead.
            ks6test::AwaitSleep(child);
            terminal.Type("3\n");
            if (c.answer == Answer::Typed) terminal.ReadUntil(OnScreen("3\n"));
        }
        if (c.ctrlC) {
            terminal.Type("\x03");
            terminal.ReadUntil("^C");
        } else {
            ::kill(child, SIGTERM);
        }
        EXPECT_EQ(::write(go[1], "x", 1), 1);
        ::close(go[1]);
        ::close(ready[0]);
        ::close(piped[1]);
        const std::string shown = OnScreen(c.shown);
        EXPECT_EQ(terminal.ReadUntil(shown), shown);
        int status = 0;
        ASSERT_TRUE(ks6test::WaitForChild(child, status))
            << "the child ran past the hang limit, or it cannot be waited for";
        EXPECT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), c.status);
    }
}

// A stop request that comes while a screen is being written to a reader that takes nothing yet:
// the outcome line follows what went out of it, on a line of its own.
TEST(StopSignals, AStopDuringAWriteEndsTheLineThatWentOut) {
    int out[2];
    ASSERT_EQ(::pipe(out), 0);
    const std::string screen = std::string(1 << 20, 'x') + "> ";  // more than a pipe holds
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (::dup2(out[1], STDOUT_FILENO) < 0) ::_exit(90);
        Posix::ExitOnStopSignals("", {{{"interrupted"}, {"hung up"}, {"terminated"}}});
        std::cout << screen << std::flush;
        ::_exit(91);  // no signal came
    }
    ::close(out[1]);
    // The write began, and waits for room.
    pollfd p{out[0], POLLIN, 0};
    ASSERT_EQ(::poll(&p, 1, int(ks6test::kHangLimitMs)), 1);
    ks6test::AwaitSleep(child);
    ::kill(child, SIGTERM);
    std::string shown;
    char bytes[65536];
    for (ssize_t n; (n = ::read(out[0], bytes, sizeof bytes)) > 0;) shown.append(bytes, std::size_t(n));
    ::close(out[0]);
    ASSERT_TRUE(shown.ends_with("x\nterminated\n")) << shown.substr(shown.size() > 40 ? shown.size() - 40 : 0);
    EXPECT_LT(shown.size(), screen.size());
    int status = 0;
    ASSERT_TRUE(ks6test::WaitForChild(child, status))
        << "the child ran past the hang limit, or it cannot be waited for";
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 143);
}

// Holds nest: a signal that comes while an inner hold lives takes effect only when the outermost
// ends, also where the handler's file and lines are set anew meanwhile.
TEST(StopSignals, NestedHoldsLetTheSignalGoWhenTheOutermostEnds) {
    const CChildEnd end = RunChild([] {
        Posix::CStopHold outer(true);
        {
            Posix::CStopHold inner(true);
            ::raise(SIGTERM);
        }
        std::cout << "inner ended\n" << std::flush;
        Posix::ExitOnStopSignals("", {{{"interrupted"}, {"hung up"}, {"terminated at last"}}});
        std::cout << "set anew\n" << std::flush;
    });
    EXPECT_EQ(end.shown, "inner ended\nset anew\nterminated at last\n");
    EXPECT_EQ(end.status, 143);
}

// A stop signal held back is ended where the program asks for it, with its line and status, whatever
// holds are alive; where none came, the program goes on. Once the program has written its outcome
// line, a signal ends it with that line's status and writes no line of its own.
TEST(StopSignals, AHeldSignalEndsTheRunWhereAskedAndNoneFollowsTheOutcomeLine) {
    const struct {
        const char* label;
        void (*run)();
        std::string shown;
        int status;
    } cases[] = {
        {"a signal held back, asked for",
         [] {
             const Posix::CStopHold outer(true), inner(true);
             ::raise(SIGINT);
             std::cout << "held\n" << std::flush;
             Posix::StopIfPending();
         },
         "held\ninterrupted\n", 130},
        {"none held back",
         [] {
             const Posix::CStopHold hold(true);
             Posix::StopIfPending();
             std::cout << "went on\n" << std::flush;
         },
         "went on\n", 91},
        {"after the outcome line",
         [] {
             {
                 const Posix::CStopHold hold(true);
                 std::cout << "outcome: nothing to import (exit status 6)\n" << std::flush;
                 Posix::OutcomeTold(6);
                 ::raise(SIGTERM);
             }
             ::raise(SIGINT);
         },
         "outcome: nothing to import (exit status 6)\n", 6},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const CChildEnd end = RunChild(c.run);
        EXPECT_EQ(end.shown, c.shown);
        EXPECT_EQ(end.status, c.status);
    }
}

// A stop signal the program was started with ignored (nohup's SIGHUP, SIGINT of a script's
// background job) stays ignored, also after a later call; where a mask other than a hold's keeps it
// back (a whole-file write's), it is pending, and neither StopSignalPending tells it nor
// StopIfPending takes it. A signal not ignored still ends the run.
TEST(StopSignals, ASignalIgnoredAsTheProgramStartedStaysIgnored) {
    const struct {
        const char* label;
        int ignored;
        void (*run)();
    } cases[] = {
        {"SIGHUP", SIGHUP, [] { ::raise(SIGHUP); }},
        {"SIGINT after a later call", SIGINT,
         [] {
             Posix::ExitOnStopSignals("", {{{"interrupted"}, {"hung up"}, {"terminated"}}});
             ::raise(SIGINT);
         }},
        {"SIGHUP pending under a hold", SIGHUP,
         [] {
             const Posix::CStopHold hold(true);
             sigset_t set;
             ::sigemptyset(&set);
             ::sigaddset(&set, SIGHUP);
             ::pthread_sigmask(SIG_BLOCK, &set, nullptr);
             ::raise(SIGHUP);
             if (Win32::StopSignalPending()) std::cout << "pending\n";
             Posix::StopIfPending();
             ::pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const CChildEnd end = RunChild(c.run, c.ignored);
        EXPECT_EQ(end.shown, "");
        EXPECT_EQ(end.status, 91);
    }
    const CChildEnd end = RunChild([] { ::raise(SIGTERM); }, SIGHUP);
    EXPECT_EQ(end.shown, "terminated\n");
    EXPECT_EQ(end.status, 143);
}

}  // namespace
