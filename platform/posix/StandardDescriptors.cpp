#include "platform/posix/StandardDescriptors.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace Posix {

int OpenClosedStandardDescriptors(const char* nullDevice) {
    for (int descriptor = STDIN_FILENO; descriptor <= STDERR_FILENO; ++descriptor) {
        if (::fcntl(descriptor, F_GETFD) != -1 || errno != EBADF) continue;
        // Those below it are open, so the open takes this number.
        if (::open(nullDevice, descriptor == STDIN_FILENO ? O_RDONLY : O_WRONLY) != descriptor) return descriptor;
    }
    return -1;
}

}  // namespace Posix
