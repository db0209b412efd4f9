/*
 * Judges access from what the system reports about a path, without opening it.
 */
#include "platform/posix/FileAccess.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>

namespace Posix {

bool AccessLack(const std::string& path, const std::string& wanted, CAccessLack& lack) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return false;
    // Reset only after stat succeeded, so a false return leaves the caller's value untouched.
    lack = {};
    lack.owner = st.st_uid;
    lack.own = st.st_uid == ::geteuid();
    for (const char letter : wanted) {
        const int mode = letter == 'r' ? R_OK : letter == 'w' ? W_OK : X_OK;
        const mode_t ownerBit = letter == 'r' ? S_IRUSR : letter == 'w' ? S_IWUSR : S_IXUSR;
        // Other errors, such as EROFS on a read-only mount, are not counted as lacking permission.
        if (::faccessat(AT_FDCWD, path.c_str(), mode, AT_EACCESS) != 0 && errno == EACCES) lack.lacked += letter;
        // Mode 0444 with "rw" wanted gives "w", even for root.
        if ((st.st_mode & ownerBit) == 0) lack.ownerLacks += letter;
    }
    return true;
}

bool OnReadOnlyFileSystem(const std::string& path) {
    struct statvfs fs {};
    return ::statvfs(path.c_str(), &fs) == 0 && (fs.f_flag & ST_RDONLY) != 0;
}

}  // namespace Posix
