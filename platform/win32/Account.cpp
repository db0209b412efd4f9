#include "platform/win32/Account.h"

#include <cerrno>
#include <cstddef>
#include <vector>

#include <grp.h>
#include <pwd.h>
#include <unistd.h>

namespace {

// The buffer of a look-up where the system suggests none, and the most it grows to while the entry
// does not fit (ERANGE).
constexpr std::size_t kFirstEntryBuffer = 4096;
constexpr std::size_t kLargestEntryBuffer = std::size_t(1) << 20;

// An entry of an account database (getpwuid_r, getgrgid_r and the size the system suggests for
// them), read into `entry` and `buffer`; null where the database has none or cannot be read.
template <class Entry, class Id, class Lookup>
const Entry* LookUp(Id id, Lookup lookup, int suggestedSize, Entry& entry, std::vector<char>& buffer) {
    const long suggested = ::sysconf(suggestedSize);
    buffer.resize(suggested > 0 ? std::size_t(suggested) : kFirstEntryBuffer);
    Entry* found = nullptr;
    int error = 0;
    while ((error = lookup(id, &entry, buffer.data(), buffer.size(), &found)) == ERANGE &&
           buffer.size() < kLargestEntryBuffer)
        buffer.resize(buffer.size() * 2);
    return error == 0 ? found : nullptr;
}

}  // namespace

bool Win32::ProcessAccount(CAccount& account) {
    passwd entry{};
    std::vector<char> buffer;
    const passwd* found = LookUp(::getuid(), ::getpwuid_r, _SC_GETPW_R_SIZE_MAX, entry, buffer);
    if (!found) return false;
    account.login = found->pw_name ? found->pw_name : "";
    account.home = found->pw_dir ? found->pw_dir : "";
    return true;
}

std::string Win32::UserName(unsigned user) {
    passwd entry{};
    std::vector<char> buffer;
    const passwd* found = LookUp(uid_t(user), ::getpwuid_r, _SC_GETPW_R_SIZE_MAX, entry, buffer);
    return found && found->pw_name ? found->pw_name : std::to_string(user);
}

std::string Win32::GroupName(unsigned group) {
    ::group entry{};
    std::vector<char> buffer;
    const ::group* found = LookUp(gid_t(group), ::getgrgid_r, _SC_GETGR_R_SIZE_MAX, entry, buffer);
    return found && found->gr_name ? found->gr_name : std::to_string(group);
}
