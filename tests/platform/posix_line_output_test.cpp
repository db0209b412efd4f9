#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <ostream>
#include <string>
#include <vector>

#include "platform/posix/LineOutput.h"
#include "platform/posix/PseudoTerminal.h"

namespace {

// A socket that keeps each write apart: what arrived, a write at a time. Its writing end never
// waits: a write it has no room for fails at once (a screen written a line at a time fills it).
class Writes {
public:
    Writes() {
        ok_ = ::socketpair(AF_UNIX, SOCK_SEQPACKET, 0, ends_) == 0 &&
              ::fcntl(ends_[0], F_SETFL, ::fcntl(ends_[0], F_GETFL) | O_NONBLOCK) == 0;
    }
    ~Writes() {
        if (!ok_) return;
        ::close(ends_[0]);
        ::close(ends_[1]);
    }
    bool Ready() const { return ok_; }
    int Handle() const { return ends_[0]; }
    std::vector<std::string> Arrived() {
        std::vector<std::string> writes;
        std::string piece(1 << 20, '\0');
        for (ssize_t n; (n = ::recv(ends_[1], piece.data(), piece.size(), MSG_DONTWAIT)) > 0;)
            writes.push_back(piece.substr(0, std::size_t(n)));
        return writes;
    }

private:
    int ends_[2] = {-1, -1};
    bool ok_ = false;
};

// A pipe whose reader went away (SIGPIPE kept from ending the program, as qmhost keeps it) takes
// every line from then on and drops it: the stream stays good, so the program runs on.
TEST(LineOutput, APipeWhoseReaderWentAwayTakesEveryLineQuietly) {
    struct sigaction ignore {
    }, before{};
    ignore.sa_handler = SIG_IGN;
    ASSERT_EQ(::sigaction(SIGPIPE, &ignore, &before), 0);
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    ::close(ends[0]);
    {
        Posix::CLineOutput buffer(ends[1]);
        std::ostream out(&buffer);
        for (const char* text : {"a line\n", "a screen\nof lines\n> ", "the answer\n"}) {
            out << text << std::flush;
            EXPECT_TRUE(out.good()) << text;
        }
    }
    ::close(ends[1]);
    ::sigaction(SIGPIPE, &before, nullptr);
}

// A line goes out when it ends; a screen of lines handed over in one piece goes out in one write,
// its prompt after the last line with it; what no line end follows waits for a flush.
TEST(LineOutput, WritesALineWhenItEndsAndAScreenInOneWrite) {
    Writes writes;
    ASSERT_TRUE(writes.Ready());
    {
        Posix::CLineOutput buffer(writes.Handle());
        std::ostream out(&buffer);
        out << "half";
        EXPECT_TRUE(writes.Arrived().empty());
        out << " a line\n";
        EXPECT_EQ(writes.Arrived(), std::vector<std::string>{"half a line\n"});

        std::string screen;
        for (int i = 1; i <= 2000; ++i) screen += "  " + std::to_string(i) + ". an entry of the tree\n";
        screen += "> ";
        out.write(screen.data(), std::streamsize(screen.size()));
        EXPECT_EQ(writes.Arrived(), std::vector<std::string>{screen});

        out << "typed";
        EXPECT_TRUE(writes.Arrived().empty());
        out.flush();
        out << " and left";
        EXPECT_EQ(writes.Arrived(), std::vector<std::string>{"typed"});
    }
    EXPECT_EQ(writes.Arrived(), std::vector<std::string>{" and left"}) << "written when the buffer goes";

    // A descriptor that takes nothing fails the stream, as a closed standard output does.
    Posix::CLineOutput closed(-1);
    std::ostream out(&closed);
    out << "a line\n";
    EXPECT_TRUE(out.bad());
}

// Another writer's line never joins the line the output left open (a progress bar redrawn in place,
// a prompt): on a terminal that line is cleared before it and drawn again after it, elsewhere it is
// ended; a line of the output's own that had ended is left alone.
TEST(LineOutput, AnotherWritersLineStandsOnALineOfItsOwn) {
    const struct {
        bool terminal;
        std::string open;  // what the output left on its line
        std::string shown;
    } cases[] = {
        {true, "\r[##--] 1/2\x1b[K", "\r[##--] 1/2\x1b[K\r\x1b[Kqmhost: a line\n[##--] 1/2\x1b[K"},
        {true, "a line\n> ", "a line\n> \r\x1b[Kqmhost: a line\n> "},
        {true, "a line\n", "a line\nqmhost: a line\n"},
        {false, "a line\n> ", "a line\n> \nqmhost: a line\n"},
        {false, "a line\n", "a line\nqmhost: a line\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown);
        Posix::PseudoTerminal terminal;
        Writes writes;
        ASSERT_TRUE(writes.Ready());
        Posix::CLineOutput buffer(c.terminal ? terminal.SlaveHandle() : writes.Handle());
        std::ostream out(&buffer);
        out << c.open << std::flush;
        // The other writer's line, here to the same output.
        Posix::CLinesBeside beside(&buffer, &buffer);
        std::ostream lines(&beside);
        lines << "qmhost: "
              << "a line";
        lines << '\n';
        std::string shown;
        if (c.terminal) {
            char bytes[4096];
            for (long n; (n = terminal.Read(bytes, sizeof bytes, std::chrono::milliseconds(100))) > 0;)
                shown.append(bytes, std::size_t(n));
        } else {
            for (const std::string& write : writes.Arrived()) shown += write;
        }
        EXPECT_EQ(shown, c.shown);
    }
}

}  // namespace
