// qmhost names at its start each serial device of the machine that the account may not open
// ("qmhost: COM1 (/dev/ttyS0): ..."): those lines tell of the machine the tests run on, not of the
// case a test makes.
#pragma once

#include <sstream>
#include <string>

namespace ks6test {

// qmhost's standard error without its lines about the machine's own serial devices.
inline std::string WithoutMachinePorts(const std::string& errors) {
    std::istringstream lines(errors);
    std::string kept, line;
    while (std::getline(lines, line))
        if (!(line.starts_with("qmhost: COM") && line.find(" (/dev/") != std::string::npos)) kept += line + "\n";
    return kept;
}

}  // namespace ks6test
