#include "platform/posix/DeviceAccess.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

namespace Posix {
namespace {

namespace fs = std::filesystem;

fs::file_type TypeOf(mode_t mode) {
    if (S_ISREG(mode)) return fs::file_type::regular;
    if (S_ISDIR(mode)) return fs::file_type::directory;
    if (S_ISCHR(mode)) return fs::file_type::character;
    if (S_ISBLK(mode)) return fs::file_type::block;
    if (S_ISFIFO(mode)) return fs::file_type::fifo;
    if (S_ISSOCK(mode)) return fs::file_type::socket;
    return fs::file_type::unknown;
}

// The name of a user or group number in its database (getpwuid_r, getgrgid_r), else the number.
template <class Entry, class Id, class Lookup>
std::string NameOf(Id id, Lookup lookup, char* Entry::*name) {
    std::vector<char> buffer(1024);
    Entry entry{};
    Entry* found = nullptr;
    int error = 0;
    while ((error = lookup(id, &entry, buffer.data(), buffer.size(), &found)) == ERANGE &&
           buffer.size() < (std::size_t(1) << 20))
        buffer.resize(buffer.size() * 2);
    return error == 0 && found && found->*name ? std::string(found->*name) : std::to_string(id);
}

}  // namespace

CDeviceAccess DeviceAccess(const std::string& path) {
    CDeviceAccess access;
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        access.type = errno == ENOENT || errno == ENOTDIR ? fs::file_type::not_found : fs::file_type::none;
        return access;
    }
    access.type = TypeOf(st.st_mode);
    access.owner = NameOf<passwd>(st.st_uid, ::getpwuid_r, &passwd::pw_name);
    access.group = NameOf<group>(st.st_gid, ::getgrgid_r, &group::gr_name);
    access.permissions = fs::perms(st.st_mode & 07777);
    // The rights an open would be judged by: the effective user and groups.
    if (access.type == fs::file_type::character && ::faccessat(AT_FDCWD, path.c_str(), R_OK | W_OK, AT_EACCESS) != 0)
        access.denied = std::error_code(errno, std::generic_category());
    return access;
}

}  // namespace Posix
