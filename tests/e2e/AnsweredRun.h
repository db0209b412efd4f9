// A program run as a user sits at its terminal: each question it asks (a dialog's "> ", a list's
// "? ") is answered once it stands on the screen, by what the screen shows, so a box that comes in
// between takes its own answer instead of one meant for the dialog after it.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <functional>
#include <optional>
#include <string>
#include <vector>

extern char** environ;

namespace ks6test {

struct AnsweredResult {
    std::string output, errors;
    int exitCode = -1;  // -1 where it did not exit by itself
    int signal = 0;     // the signal that ended it, if one did
    bool timedOut = false;
    pid_t pid = -1;  // the process's number, which it keeps through exec
};

// Whether the output ends at a question: a dialog's prompt line ("> ") or a list's ("host: ...? ").
inline bool AtQuestion(const std::string& output) {
    if (output == "> " || output.ends_with("\n> ")) return true;
    if (!output.ends_with("? ")) return false;
    const std::size_t line = output.rfind('\n', output.size() - 2);
    return output.compare(line == std::string::npos ? 0 : line + 1, 6, "host: ") == 0;
}

// The answer to the question at the end of the screen (what came since the last answer), without its
// line end; none ends the input.
using Answerer = std::function<std::optional<std::string>(const std::string& screen)>;

// Runs the command (its first word a path or a name on PATH), answering each question; a program still
// running after timeout is killed.
inline AnsweredResult RunAnswered(const std::vector<std::string>& command, const Answerer& answer,
                                  std::chrono::milliseconds timeout) {
    AnsweredResult result;
    int input[2], output[2], errors[2];
    // The input is a socket: an answer sent after the program ended must not end us by SIGPIPE.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, input) != 0) return result;
    if (::pipe2(output, O_CLOEXEC) != 0 || ::pipe2(errors, O_CLOEXEC) != 0) return result;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, input[0], 0);
    posix_spawn_file_actions_adddup2(&actions, output[1], 1);
    posix_spawn_file_actions_adddup2(&actions, errors[1], 2);
    std::vector<char*> argv;
    for (const std::string& word : command) argv.push_back(const_cast<char*>(word.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    const int spawned = ::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    result.pid = pid;
    for (int fd : {input[0], output[1], errors[1]}) ::close(fd);
    int toProgram = input[1];
    if (spawned != 0) {
        for (int fd : {toProgram, output[0], errors[0]}) ::close(fd);
        return result;
    }

    const auto deadline = std::chrono::steady_clock::now() + timeout;
    pollfd fds[2] = {{output[0], POLLIN, 0}, {errors[0], POLLIN, 0}};
    std::string* targets[2] = {&result.output, &result.errors};
    std::size_t answeredAt = 0;
    char buffer[8192];
    while (fds[0].fd >= 0 || fds[1].fd >= 0) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            result.timedOut = true;
            ::kill(pid, SIGKILL);
            break;
        }
        const int ready = ::poll(fds, 2, int(left.count()));
        if (ready < 0 && errno != EINTR) break;
        for (int i = 0; i < 2 && ready > 0; ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0) continue;
            const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                targets[i]->append(buffer, std::size_t(n));
            } else if (n == 0 || errno != EINTR) {
                ::close(fds[i].fd);
                fds[i].fd = -1;
            }
        }
        if (toProgram >= 0 && result.output.size() > answeredAt && AtQuestion(result.output)) {
            const std::optional<std::string> line = answer(result.output.substr(answeredAt));
            answeredAt = result.output.size();
            const std::string typed = line ? *line + "\n" : "";
            if (!line || ::send(toProgram, typed.data(), typed.size(), MSG_NOSIGNAL) != ssize_t(typed.size())) {
                ::close(toProgram);
                toProgram = -1;
            }
        }
    }
    for (int fd : {toProgram, fds[0].fd, fds[1].fd})
        if (fd >= 0) ::close(fd);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
    return result;
}

}  // namespace ks6test
