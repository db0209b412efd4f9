// A program whose standard input stays open, as a terminal's does: it reads the answers it was
// given and then waits at its next question instead of meeting the end of its input. The input
// is a named pipe that the test holds open; the standard output goes to a file that the test can
// watch while the program runs, and so can it watch whether the program sleeps.
#pragma once

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "platform/posix/Process.h"
#include "tests/common/Files.h"
#include "tests/common/TempFolder.h"

namespace ks6test {

class HeldInput {
public:
    HeldInput() {
        Posix::RunProcess("mkfifo", {Pipe()});
        // Read and write: the open does not wait for a reader, and the program never sees the end.
        pipe_.open(Pipe(), std::ios::in | std::ios::out | std::ios::binary);
    }

    bool Ready() const { return pipe_.is_open(); }
    // Types more input while the program runs (from signalWhen, say).
    void Type(const std::string& text) { pipe_ << text << std::flush; }
    // Ends the input: the program reads to its end.
    void End() { pipe_.close(); }
    // What the program wrote on its standard output so far.
    std::string Output() const { return FileBytes(folder_.Path() / "output"); }
    // The program sleeps: it waits for something (its input, a lock, a timer) instead of running.
    // False before it has started.
    bool Asleep() const {
        const std::string pid = FileBytes(folder_.Path() / "pid");
        if (pid.empty()) return false;
        // "pid (name) state ...": the name may hold blanks and parentheses.
        const std::string stat = FileBytes("/proc/" + pid.substr(0, pid.find('\n')) + "/stat");
        const std::size_t name = stat.rfind(") ");
        return name != std::string::npos && stat.compare(name + 2, 1, "S") == 0;
    }

    // Runs the program with the answers waiting in its input; it gets the signal as soon as
    // signalWhen says so, and SIGKILL when it runs past the time-out (then its exit code is -1).
    // The result's output is what the program wrote on its standard output.
    Posix::ProcessResult Run(const std::string& program, const std::vector<std::string>& arguments,
                             const std::string& answers, std::chrono::milliseconds timeout,
                             const std::function<bool()>& signalWhen, int signal) {
        pipe_ << answers << std::flush;
        // Standard error stays with the caller's pipe: while it is open, signalWhen is asked.
        // The shell's process becomes the program's: its number is the program's.
        std::vector<std::string> command{
            "-c",
            "echo $$ >'" + folder_ / "pid" + "'; exec \"$0\" \"$@\" <'" + Pipe() + "' >'" + folder_ / "output" + "'",
            program};
        command.insert(command.end(), arguments.begin(), arguments.end());
        Posix::ProcessResult result = Posix::RunProcess("/bin/sh", command, "", timeout, signalWhen, signal);
        result.output = Output();
        return result;
    }

private:
    std::string Pipe() const { return folder_ / "input"; }

    TempFolder folder_{"held-input-"};
    std::fstream pipe_;
};

}  // namespace ks6test
