#include "platform/posix/Process.h"

#include <cerrno>
#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <system_error>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace Posix {

namespace {

using Clock = std::chrono::steady_clock;

// Closes both ends of a pipe that are still open.
struct Pipe {
    int ends[2] = {-1, -1};
    bool Open() { return pipe2(ends, O_CLOEXEC) == 0; }
    void Close(int i) {
        if (ends[i] >= 0) close(ends[i]);
        ends[i] = -1;
    }
    ~Pipe() {
        Close(0);
        Close(1);
    }
};

// Milliseconds left until deadline for poll: -1 without a deadline, never below 0.
int PollTimeout(const Clock::time_point* deadline) {
    if (!deadline) return -1;
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - Clock::now()).count();
    return left > 0 ? int(left) : 0;
}

enum class EExchange { Done, PastDeadline, KillCondition };

// Writes input to the program and reads both of its output pipes until it has closed them, so
// neither side can fill up and stall; or until the deadline passed or killWhen said so.
EExchange Exchange(int inFd, const std::string& input, int outFd, std::string& output, int errFd, std::string& errors,
                   const Clock::time_point* deadline, const std::function<bool()>* killWhen) {
    pollfd fds[3] = {{outFd, POLLIN, 0}, {errFd, POLLIN, 0}, {inFd, POLLOUT, 0}};
    std::string* targets[2] = {&output, &errors};
    std::size_t written = 0;
    char buffer[4096];
    while (fds[0].fd >= 0 || fds[1].fd >= 0) {
        const int timeout = PollTimeout(deadline);
        // With a kill condition, poll wakes every millisecond to ask it.
        const int wait = killWhen && (timeout < 0 || timeout > 1) ? 1 : timeout;
        const int ready = poll(fds, 3, wait);
        if (ready < 0) {
            if (errno == EINTR) continue;
            break;
        }
        // Nothing came within the time left (rounded up): the deadline has passed.
        const bool past = ready == 0 && wait == timeout;
        if (past || (killWhen && (*killWhen)())) {
            if (fds[2].fd >= 0) close(fds[2].fd);
            return past ? EExchange::PastDeadline : EExchange::KillCondition;
        }
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0) continue;
            ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                targets[i]->append(buffer, std::size_t(n));
            } else if (n == 0 || errno != EINTR) {
                fds[i].fd = -1;
            }
        }
        if (fds[2].fd >= 0 && fds[2].revents != 0) {
            ssize_t n = (fds[2].revents & POLLOUT) ? send(fds[2].fd, input.data() + written, input.size() - written,
                                                          MSG_NOSIGNAL | MSG_DONTWAIT)
                                                   : -1;
            if (n > 0) written += std::size_t(n);
            // Done, or the program closed its input: it gets no more.
            if (written == input.size() || (n < 0 && errno != EINTR && errno != EAGAIN)) {
                close(fds[2].fd);
                fds[2].fd = -1;
            }
        }
    }
    if (fds[2].fd >= 0) close(fds[2].fd);
    return EExchange::Done;
}

int ExitCode(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : -1; }

// Starts program with its standard input, output and error on these descriptors (-1 keeps the
// caller's; input -1 reads /dev/null); the process id, or -1.
pid_t Spawn(const std::string& program, const std::vector<std::string>& arguments, int in, int out, int err) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (in >= 0)
        posix_spawn_file_actions_adddup2(&actions, in, 0);
    else
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    if (out >= 0) posix_spawn_file_actions_adddup2(&actions, out, 1);
    if (err >= 0) posix_spawn_file_actions_adddup2(&actions, err, 2);
    // Nothing else of ours: a write end of its input left open in it would keep that from ending.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);

    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);

    pid_t pid = -1;
    const int spawned = posix_spawnp(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return spawned == 0 ? pid : -1;
}

ProcessResult Run(const std::string& program, const std::vector<std::string>& arguments, const std::string& input,
                  const Clock::time_point* deadline, const std::function<bool()>* killWhen = nullptr,
                  int signal = SIGKILL) {
    ProcessResult result;
    Pipe in, out, err;
    // The input goes through a socket pair: a program that closes its input early must not end
    // us by SIGPIPE, and send can refuse that signal where write cannot.
    if (!input.empty() && socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, in.ends) != 0) return result;
    if (!out.Open() || !err.Open()) return result;

    const pid_t pid = Spawn(program, arguments, input.empty() ? -1 : in.ends[0], out.ends[1], err.ends[1]);
    in.Close(0);
    out.Close(1);
    err.Close(1);
    if (pid < 0) return result;

    const int inFd = input.empty() ? -1 : in.ends[1];
    in.ends[1] = -1;  // Exchange closes it
    const EExchange exchange =
        Exchange(inFd, input, out.ends[0], result.output, err.ends[0], result.errors, deadline, killWhen);
    int status = 0;
    rusage usage{};
    bool reaped = false;
    if (exchange != EExchange::Done) {
        result.timedOut = true;
        const bool signalled = exchange == EExchange::KillCondition && signal != SIGKILL;
        kill(pid, signalled ? signal : SIGKILL);
        // A program may handle a signal other than SIGKILL; it is killed if it has not ended by the
        // deadline.
        while (signalled && !reaped) {
            const pid_t ended = wait4(pid, &status, WNOHANG, &usage);
            if (ended < 0 && errno != EINTR) return result;
            reaped = ended == pid;
            if (!reaped && deadline && Clock::now() >= *deadline) {
                kill(pid, SIGKILL);
                break;
            }
            if (!reaped) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    while (!reaped && wait4(pid, &status, 0, &usage) < 0)
        if (errno != EINTR) return result;
    result.exitCode = ExitCode(status);
    result.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    result.cpuSeconds = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                        double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    result.peakMemoryKiB = usage.ru_maxrss;
    return result;
}

}  // namespace

ProcessResult RunProcess(const std::string& program, const std::vector<std::string>& arguments) {
    return Run(program, arguments, {}, nullptr);
}

ProcessResult RunProcess(const std::string& program, const std::vector<std::string>& arguments,
                         const std::string& input, std::chrono::milliseconds timeout) {
    const Clock::time_point deadline = Clock::now() + timeout;
    return Run(program, arguments, input, &deadline);
}

ProcessResult RunProcess(const std::string& program, const std::vector<std::string>& arguments,
                         const std::string& input, std::chrono::milliseconds timeout,
                         const std::function<bool()>& killWhen, int signal) {
    const Clock::time_point deadline = Clock::now() + timeout;
    return Run(program, arguments, input, &deadline, &killWhen, signal);
}

BackgroundProcess::BackgroundProcess(const std::string& program, const std::vector<std::string>& arguments) {
    Pipe out;
    if (!out.Open()) throw std::system_error(errno, std::generic_category(), "pipe");
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    // A report pipe closed by a successful exec, or carrying the errno of a failed one.
    Pipe report;
    if (!report.Open()) throw std::system_error(errno, std::generic_category(), "pipe");
    const pid_t parent = getpid();
    pid_ = fork();
    if (pid_ < 0) throw std::system_error(errno, std::generic_category(), "fork");
    if (pid_ == 0) {
        // Only calls that are safe after fork: the program must not outlive a caller that dies
        // without stopping it (a crashed test), so it gets SIGTERM when the caller goes.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (getppid() != parent) _exit(127);
        const int null = open("/dev/null", O_RDONLY);
        if (null >= 0) dup2(null, 0);
        dup2(out.ends[1], 1);
        execvp(argv[0], argv.data());
        const int error = errno;
        (void)!write(report.ends[1], &error, sizeof error);
        _exit(127);
    }
    report.Close(1);
    int error = 0;
    ssize_t n = 0;
    while ((n = read(report.ends[0], &error, sizeof error)) < 0 && errno == EINTR) {
    }
    if (n > 0) {
        int status = 0;
        waitpid(pid_, &status, 0);
        pid_ = -1;
        throw std::system_error(error, std::generic_category(), "cannot start " + program);
    }
    output_ = out.ends[0];
    out.ends[0] = -1;
}

BackgroundProcess::~BackgroundProcess() {
    Stop();
    if (output_ >= 0) close(output_);
}

bool BackgroundProcess::ReadLine(std::string& line, std::chrono::milliseconds timeout) {
    const Clock::time_point deadline = Clock::now() + timeout;
    for (;;) {
        if (const std::size_t end = pending_.find('\n'); end != std::string::npos) {
            line = pending_.substr(0, end);
            pending_.erase(0, end + 1);
            return true;
        }
        if (output_ < 0) return false;
        pollfd fd{output_, POLLIN, 0};
        const int ready = poll(&fd, 1, PollTimeout(&deadline));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return false;
        char buffer[1024];
        const ssize_t n = read(output_, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            close(output_);
            output_ = -1;
            return false;
        }
        pending_.append(buffer, std::size_t(n));
    }
}

int BackgroundProcess::Stop(std::chrono::milliseconds grace) {
    if (pid_ < 0) return exitCode_;
    kill(pid_, SIGTERM);
    const Clock::time_point deadline = Clock::now() + grace;
    int status = 0;
    pid_t done = 0;
    while ((done = waitpid(pid_, &status, WNOHANG)) == 0 && Clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (done == 0) {
        kill(pid_, SIGKILL);
        while ((done = waitpid(pid_, &status, 0)) < 0 && errno == EINTR) {
        }
    }
    exitCode_ = done == pid_ ? ExitCode(status) : -1;
    pid_ = -1;
    return exitCode_;
}

double ThreadCpuSeconds() {
    timespec used{};
    if (::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &used) != 0) return 0;
    return double(used.tv_sec) + double(used.tv_nsec) / 1e9;
}

}  // namespace Posix
