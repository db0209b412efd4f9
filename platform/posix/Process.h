// Runs a program and collects what it wrote: for tests and tools that drive our own programs
// (qmhost, ks6sim). The arguments go to the program as they are; no shell sees them.
#pragma once

#include <string>
#include <vector>

namespace Posix {

struct ProcessResult {
    std::string output;  // standard output
    std::string errors;  // standard error
    // The exit code; -1 when the program could not be started or did not exit normally.
    int exitCode = -1;
};

// Runs program (a path, or a name looked up on PATH) with the arguments and waits for it.
// Standard input is empty.
ProcessResult RunProcess(const std::string& program, const std::vector<std::string>& arguments);

}  // namespace Posix
