#include "platform/posix/LastWords.h"

#include <cstdlib>
#include <exception>
#include <new>
#include <unistd.h>

namespace Posix {
namespace {

TTellLackOfMemory gTell = nullptr;
std::terminate_handler gRuntime = nullptr;

// Whether the process ends for want of memory: the exception that ends it tells of that, or none is
// left, not even for a small allocation (where none could be made, the allocation that failed was
// smaller still).
bool LackOfMemory() noexcept {
    if (std::current_exception()) {
        try {
            throw;
        } catch (const std::bad_alloc&) {
            return true;
        } catch (...) {
        }
    }
    // Kept where the compiler cannot take the allocation away as unused.
    void* volatile probe = std::malloc(4096);
    if (!probe) return true;
    std::free(probe);
    return false;
}

[[noreturn]] void OnTerminate() {
    if (gTell && LackOfMemory()) _exit(gTell());
    if (gRuntime) gRuntime();
    std::abort();
}

}  // namespace

void EndLackOfMemoryWith(TTellLackOfMemory tell) noexcept {
    gTell = tell;
    if (const std::terminate_handler previous = std::set_terminate(&OnTerminate); previous != &OnTerminate)
        gRuntime = previous;
}

}  // namespace Posix
