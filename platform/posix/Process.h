// Runs a program and collects what it wrote: for tests and tools that drive our own programs
// (qmhost, ks6sim). The arguments go to the program as they are; no shell sees them.
#pragma once

#include <chrono>
#include <csignal>
#include <functional>
#include <string>
#include <vector>

namespace Posix {

struct ProcessResult {
    std::string output;  // standard output
    std::string errors;  // standard error
    // The exit code; -1 when the program could not be started or did not exit normally.
    int exitCode = -1;
    int signal = 0;          // the signal that ended it, 0 for none
    bool timedOut = false;   // killed because it ran past its time-out (or killWhen said so)
    double cpuSeconds = 0;   // processor time it used, user and system
    long peakMemoryKiB = 0;  // its peak resident memory
};

// Runs program (a path, or a name looked up on PATH) with the arguments and waits for it.
// Standard input is empty. It inherits no descriptor of the caller's but these three.
ProcessResult RunProcess(const std::string& program, const std::vector<std::string>& arguments);

// The same with input as the program's standard input; a program still running after timeout
// is killed.
ProcessResult RunProcess(const std::string& program, const std::vector<std::string>& arguments,
                         const std::string& input, std::chrono::milliseconds timeout);
// The same, and the program gets the signal (SIGKILL unless told) as soon as killWhen returns true
// (asked about every millisecond while it runs); timedOut is then set too, and the exit code is
// what the program made of the signal.
ProcessResult RunProcess(const std::string& program, const std::vector<std::string>& arguments,
                         const std::string& input, std::chrono::milliseconds timeout,
                         const std::function<bool()>& killWhen, int signal = SIGKILL);

// Processor time the calling thread has used so far, user and system, in seconds.
double ThreadCpuSeconds();

// A program running beside the caller, whose standard output is read line by line (standard
// input is empty, standard error is the caller's). It is stopped at the latest on destruction,
// and gets SIGTERM when the thread that started it ends without stopping it.

class BackgroundProcess {
public:
    // Throws std::system_error when the program cannot be started.
    BackgroundProcess(const std::string& program, const std::vector<std::string>& arguments);
    ~BackgroundProcess();
    BackgroundProcess(const BackgroundProcess&) = delete;
    BackgroundProcess& operator=(const BackgroundProcess&) = delete;

    // The next line of its output without the line feed; false when none came within timeout
    // or the output ended.
    bool ReadLine(std::string& line, std::chrono::milliseconds timeout);
    // Asks it to end (SIGTERM), kills it when it has not ended within grace, and returns its
    // exit code (-1 when it did not exit normally). Later calls return the same.
    int Stop(std::chrono::milliseconds grace = std::chrono::seconds(5));

private:
    int pid_ = -1;
    int output_ = -1;
    std::string pending_;
    int exitCode_ = -1;
};

}  // namespace Posix
