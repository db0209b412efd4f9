// A program started with standard input, output or error closed (`0<&-`, `1>&-`, `2>&-`, as some
// daemons and broken scripts start programs) would give that number to the next file it opens: that
// file would then be read as its input, or written with its screen lines.
#pragma once

namespace Posix {

// Opens each standard descriptor that is closed on the null device (for reading as 0, for writing as
// 1 and 2), so that the program runs as for input that ended and output that goes nowhere. To be
// called first in main, before anything is opened. Returns the descriptor that could not be opened
// so (errno says why), else -1. The null device is a parameter for the tests.
int OpenClosedStandardDescriptors(const char* nullDevice = "/dev/null");

}  // namespace Posix
