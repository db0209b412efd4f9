// Test seam under the serial layer: a port whose far end is a function in this process. Each
// write hands the bytes written to the function and what it returns becomes readable input; a
// read of an empty line times out at once, and the time its read time-outs would have made it
// wait on a real line is added up. The port opens like any other "COMn".
#pragma once

#include <functional>
#include <string>

#include "platform/rtl/Strings.h"

namespace Win32 {

using MemoryLineAnswer = std::function<std::string(const std::string& written)>;
// Makes the port name a memory line; an empty function removes it again.
void MapSerialPortToMemory(const UnicodeString& portName, MemoryLineAnswer answer);
// Milliseconds the reads of the line's empty input would have waited since it was mapped (a read
// whose time-outs let it wait without end counts as half the range).
unsigned long long MemoryLineWaited(const UnicodeString& portName);

}  // namespace Win32
