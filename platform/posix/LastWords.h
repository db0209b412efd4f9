// The end of a process that runs out of memory where the runtime would end it with abort ("terminate
// called ..."): an exception that tells of the lack (std::bad_alloc) that nothing catches, or none at
// all, where the runtime finds no memory to make one (its reserve for exceptions used up, or never had:
// under a tight ulimit -v a process may start without it, and fail in the making of its static objects).
#pragma once

namespace Posix {

// From now on such an end calls tell instead of the runtime's abort, and the process ends at once with
// the status tell gives. tell must take no memory (Posix::WriteLastWords). Any other end by
// std::terminate stays the runtime's. Called from a constructor of a high priority, it holds before
// the program's static objects are made.
using TTellLackOfMemory = int (*)() noexcept;
void EndLackOfMemoryWith(TTellLackOfMemory tell) noexcept;

}  // namespace Posix
